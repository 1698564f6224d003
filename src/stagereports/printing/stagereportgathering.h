#pragma once

#include "stagereports/printing/stagereportrequest.h"

#include <optional>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace tz::stagereports {

// Collects what one student's end-of-cycle or end-of-stage report shows: the centre, tutor, director
// and date texts (the report variables), and the student's personal data, relevant information,
// learning levels, grades, competences, texts, proposals and bilingual programme, written into the
// work tables `GLOBAL`, `BILIN` and `GLOBALPROP` of the group's report database. The sources are the
// school database (school tables and personal data) and the group database's own tables.
//
// The work tables hold one student at a time: beginStudent() empties them and inserts the student's
// work rows, one per course the report shows; the gatherers then fill them. Errors of the database
// throw tz::Error.
class StageReportGathering {
public:
    StageReportGathering(QSqlDatabase school, QSqlDatabase group, StageReportRequest request);

    // "delete from global", "delete from BILIN", "delete from GLOBALPROP".
    void VaciarGlobal();
    void Vaciar_BILIN();
    void VACIAR_Propuesta();
    void emptyWorkTables();

    // The report variables of the centre, tutor, director and date, read again for every student.
    void DC_vacios();
    void Datos_centro();
    void Datos_Tutor();
    void Datos_Director();
    void FechaImpre();

    // Empties the work tables, reads the variables, and inserts the student's work rows: P1 to P4
    // (ORDEN "12" to "15") for a stage report, then the previous course (k + 16) and the current
    // course (k + 17), `k` counting the students of the run from 1.
    void beginStudent(const QString& numero, const QString& alu, int k);
    // Every gatherer below, in the order the report needs them.
    void gatherStudent();

    void Datos_personales();
    void medidas1();
    void Niveles();
    void Calificaciones(const QString& course);
    void Segundoidioma(const QString& course);
    void Competencias();
    void Competencias_textos();
    void Evaindi();
    void Propuesta();
    void Evaindi_cali();
    void Bilinguismo();

    // The value of a report variable, its name compared without regard to case; nothing for a name
    // that is not one of them.
    std::optional<QVariant> variable(const QString& name) const;

    // Text look-ups.
    QString Tipotutor_literal(const QString& code) const;
    QString Provincia_literal(const QString& code) const;
    QString Nacion_literal(const QString& code) const;
    static QString DC_provi(const QString& provinceCode);
    static QString Cali_literal(const QString& grade);
    static QString Aprendizaje(const QString& level);
    // The two lines over the director's signature.
    static QString jefeCabecera(bool acting, const QString& sexo);
    // "En  <locality>  a, 5 de  marzo  de  2025".
    static QString fechaLinea(const QString& locality, const QDate& date);

    const QString& numero() const { return m_numero; }
    const StageReportRequest& request() const { return m_request; }

private:
    // The work row a one-value-per-student gatherer writes: the student's lowest ORDEN.
    void setFirstRow(const QVariantMap& values);
    void setCourseRow(const QString& course, const QVariantMap& values);
    void insertWorkRow(const QString& orden, const QString& course);
    QString lookup(const QString& table, const QString& keyColumn, const QString& code) const;
    QString competenceText(const QString& value, const QHash<QString, bool>& scale) const;
    void competencesOf(const QString& year, const QString& course, const QHash<QString, bool>& scale);

    QSqlDatabase m_school;
    QSqlDatabase m_group;
    StageReportRequest m_request;
    QString m_numero;
    QString m_alu;
    QString m_firstOrden;
    QHash<QString, QVariant> m_variables; // by lower-case name
};

} // namespace tz::stagereports
