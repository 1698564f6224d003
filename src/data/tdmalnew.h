#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantMap>

// The evaluation tables: writers of `eval`, `historia` and `esopromo`, and the course and group
// queries of the grade windows. Created at start-up; the windows reach it through
// the run context (RunContext::evaluacion).
class TDMalnew : public QObject {
    Q_OBJECT

public:
    explicit TDMalnew(const QSqlDatabase& db, QObject* parent = nullptr);
    ~TDMalnew() override;

    // EVAL: the row of a student, school year, course and evaluation gets `valores` (by column
    // name); a missing row is inserted. `numero` must not be empty.
    void escribeEval(const QString& numero, const QString& anno, const QString& curso, const QString& nEval,
                     const QVariantMap& valores);
    // Thistoria: the student's rows of the school year get `valores`.
    void escribeHistoria(const QString& numero, const QString& anno, const QVariantMap& valores);
    // Tesopromo: the student's secondary promotion of a school year and course.
    void escribeEsopromo(const QString& numero, const QString& anno, const QString& curso,
                         const QVariantMap& valores);

    QSqlQuery QNcursos(const QString& pannoh) const;
    QSqlQuery QNcurgru(const QString& paramcurso, const QString& paramanno) const;
    // qryContaralumnos: students of a group that count (not "T" nor "O"); 0 without a row.
    int qryContaralumnos(const QString& pannoh, const QString& paramcurso, const QString& paramgrupo) const;

    QSqlDatabase database() const { return m_db; }

Q_SIGNALS:
    // A writer changed a table ("eval", "historia", "esopromo").
    void tablaCambiada(const QString& tabla);

private:
    QSqlDatabase m_db;
};
