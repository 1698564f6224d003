#pragma once

#include "reportcards/cardabsences.h"
#include "reportcards/reportcard.h"

#include <QHash>
#include <QSqlDatabase>
#include <QStringList>

namespace tz::reportcards {

// Builds the report cards of selected students of one course, group and evaluation from the school
// tables: the enrolment and personal data, the subject rows of the course's law with their grades
// and the earlier evaluations of the year, observations, absences, competences, the complementary
// language, the tutor's assessments, honours and the individualised evaluations. Reads only; a table
// the school's data lack leaves its section empty.
class CardAssembly {
public:
    CardAssembly(QSqlDatabase db, CardScope scope);

    // The absences the cards show in place of the stored counts (when the tutor asks for them).
    void setAbsenceCounts(QHash<QString, AbsenceCount> counts);

    // The cards of the listed students that are enrolled in the scope's course and group (not left),
    // in surname order (Spanish collation). Throws tz::Error on a database error.
    CardRun assemble(const QStringList& numeros);

    // The pieces, per student (`reco`, `relit`: religion or alternative code and its printed name,
    // "NN" for none; `idico`, `idilit`: second foreign language, or the optional subject on a
    // secondary card).
    QList<SubjectRow> primarySubjects(const QString& numero, const QString& reco, const QString& relit,
                                      const QString& idico, const QString& idilit) const;
    QList<SubjectRow> secondarySubjects(const QString& numero, const QString& reco, const QString& relit,
                                        const QString& optaco, const QString& optalit) const;
    // The stored grades of earlier evaluations of the year into the rows, by the chosen evaluation.
    void previousEvaluations(const QString& numero, QList<SubjectRow>& rows) const;
    QList<CompetenceRow> competences(const QString& numero) const;
    QString competenceScale() const;

private:
    struct Student;
    QList<Student> students(const QStringList& numeros, CardRun& run) const;
    void primaryCard(const Student& s, ReportCard& card, CardRun& run) const;
    void secondaryCard(const Student& s, ReportCard& card, CardRun& run) const;
    void observationsAndAbsences(const QString& numero, ReportCard& card, bool withGroup) const;
    void bilingual(const Student& s, ReportCard& card, const QString& prefix) const;
    void honours(const ReportCard& card, const QString& id2, const QString& religion, ReportCard& out) const;
    void individualEvaluation(ReportCard& card) const;
    void complementaryLanguage(ReportCard& card) const;
    void assessments(ReportCard& card) const;
    QString secondaryPromotion(const QString& numero) const;
    // The student's `eval` row of an evaluation (columns in lower case, NULL as empty), through the
    // enrolment in the scope's group when `withGroup`; empty when there is none.
    QHash<QString, QString> evalRow(const QString& numero, const QString& nEval, bool withGroup) const;
    QString observation(const QString& code) const;
    bool hasTable(const QString& table) const;

    QSqlDatabase m_db;
    CardScope m_scope;
    QHash<QString, AbsenceCount> m_absences;
    bool m_countAbsences = false;
    mutable QHash<QString, bool> m_tables;
    mutable QHash<QString, QString> m_observations;
};

} // namespace tz::reportcards
