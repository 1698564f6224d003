#pragma once

#include "evaluation/common/groupselection.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::competences {

// One line of a competence file: the grades of one student's key competences in one evaluation.
struct CompetenceLine {
    QString numero;
    QString anno; // the start year, "2026"
    QString curso;
    QString eval;
    QStringList grades; // C1 to C8, each a scale expression or empty; always eight

    friend bool operator==(const CompetenceLine&, const CompetenceLine&) = default;
};

// The competence exchange file of a group, course and evaluation: one line per student of the grid,
// twelve values (the exchange-file conventions of exchangetext.h); C8 stays empty under the law that
// grades seven competences. A file without lines is valid, and an absent file reads as one.
class CompetenceFile {
public:
    static constexpr int kCompetences = 8;
    static constexpr int kValues = 4 + kCompetences;
    // The widths of the twelve values as the file's readers take them.
    static constexpr int kWidths[kValues] = {7, 5, 3, 2, 3, 3, 3, 3, 3, 3, 3, 3};

    // Start year, group, evaluation, course and "_C.csv": "2026P1A1P1_C.csv".
    static QString archivoCompetencias(const tz::evaluation::GroupSelection& selection);

    struct Read {
        QList<CompetenceLine> lines;
        QList<QByteArray> rawLines; // the bytes of each of `lines`, as they stand in the file
        // Lines that are not twelve values, have no student number, or hold a value wider than its
        // width: kept as they stand, so that a save carries them on instead of dropping them.
        QList<QByteArray> unread;
    };
    static Read parse(QByteArrayView bytes);
    // Throws tz::Error when the file exists and cannot be read.
    static Read read(const QString& path);
    // The lines of `read` that belong to the selection's file: of its start year, course and evaluation,
    // for a student of its group (selectionStudents). The others join the unread lines.
    static Read ofSelection(const QSqlDatabase& db, const tz::evaluation::GroupSelection& selection,
                            Read read);

    static QByteArray text(const QList<CompetenceLine>& lines);
    // Writes the lines, replacing the file atomically. Throws tz::Error.
    static void write(const QString& path, const QList<CompetenceLine>& lines);
};

} // namespace tz::competences
