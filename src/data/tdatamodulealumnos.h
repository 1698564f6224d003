#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantMap>

// The school's centre record, the current school year and the shared queries on the school tables.
// Created at start-up, it lives until the program ends; the windows reach it through the run
// context (RunContext::alumnos).
class TDataModuleAlumnos : public QObject {
    Q_OBJECT

public:
    explicit TDataModuleAlumnos(const QSqlDatabase& db, QObject* parent = nullptr);
    ~TDataModuleAlumnos() override;

    // Re-reads the centre record and the school year (after the school tables were imported) and
    // announces it with datosCambiados().
    void reabre();

    // The centre record (`d_gene`), by upper-case field name, with the calculated TIPOCENLIT and
    // the looked-up TIPOLIT; empty until reabre() found a row.
    const QVariantMap& DatosGenerales() const { return m_generales; }
    QString codigoCentro() const { return m_generales.value(QStringLiteral("CODIGO")).toString(); }
    // qryAnnoAcademico: `valor` of the claves row "LASTOPI1"; empty without a row.
    QString annoAcademico() const { return m_annoAcademico; }

    // "PÚBLICO" for ownership "P", "CONCERTADO" for "C", empty otherwise.
    static QString tipoCentroLiteral(const QString& tipocen);

    // The shared queries, run with their values bound; each returns the query before its first row.
    QSqlQuery qryCursosNEW(const QString& pannoh) const;
    QSqlQuery qryCurGruactas(const QString& pannoh, const QString& paramcurso) const;
    QSqlQuery QrygruposPri(const QString& pannoh) const;
    QSqlQuery Qmasca(const QString& pannoh) const;
    QSqlQuery Qescala(const QString& petap, const QString& pley) const;
    QSqlQuery Qcompetencias(const QString& pley, const QString& petapa) const;
    QSqlQuery qryDGENE() const;

    QSqlDatabase database() const { return m_db; }

Q_SIGNALS:
    void datosCambiados();

private:
    QSqlDatabase m_db;
    QVariantMap m_generales;
    QString m_annoAcademico;
};
