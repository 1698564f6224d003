#pragma once

#include "evaluation/common/groupselection.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace tz::preschool {

// One line of a pre-school grade file: the grade of one ability of one student.
struct PreschoolGradeLine {
    QString numero;
    QString anno; // the start year, "2026"
    QString curso;
    QString grupo;
    QString tipohabi;
    QString habilidad;
    QString eval;
    QString nota;
    QString tipoinforme;

    friend bool operator==(const PreschoolGradeLine&, const PreschoolGradeLine&) = default;
};

// The pre-school grade exchange file of a group, course and evaluation: one line per graded ability,
// nine values (the exchange-file conventions of exchangetext.h). A file without lines is valid.
class PreschoolGradeFile {
public:
    // The widths of the nine values as the file's readers take them.
    static constexpr int kWidths[9] = {7, 10, 3, 4, 3, 3, 2, 3, 2};

    // Start year, group, evaluation and course, then ".csv": "2026I5AFI5.csv".
    static QString archivoNotasInfantil(const tz::evaluation::GroupSelection& selection);

    struct Read {
        QList<PreschoolGradeLine> lines;
        QList<QByteArray> rawLines; // the bytes of each of `lines`, as they stand in the file
        // Lines that are not nine values, or hold a value wider than its width: kept as they stand,
        // so that a save carries them on instead of dropping them.
        QList<QByteArray> unread;
    };
    static Read parse(QByteArrayView bytes);
    // The file's lines; nothing when it does not exist. Throws tz::Error when it cannot be read.
    static Read read(const QString& path);

    static QByteArray text(const QList<PreschoolGradeLine>& lines);
    // Writes the lines, replacing the file atomically. Throws tz::Error.
    static void write(const QString& path, const QList<PreschoolGradeLine>& lines);
};

} // namespace tz::preschool
