#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace tz::competences {

// One line of an honours file: the areas in which one student receives an honour in the school year.
struct HonoursLine {
    QString numero;
    QString anno; // the start year, "2026"
    // "MH" or empty, in the file's order: CN, CS, EA, EF, LC, ID1, ID2, MA, RE, VAL, LCA; always eleven.
    QStringList marks;

    friend bool operator==(const HonoursLine&, const HonoursLine&) = default;
};

// The honours exchange file of a year-6 group: one line per student with at least one honour, thirteen
// values (the exchange-file conventions of exchangetext.h). An absent file reads as one without lines.
class HonoursFile {
public:
    // The areas of the file after NUMERO and ANNO, in order.
    static const QStringList& areas();
    static constexpr int kValues = 13;
    static constexpr int kWidths[kValues] = {7, 5, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};

    // Start year, group and "MH.csv": "2026P6AMH.csv".
    static QString archivoMenciones(const QString& startYear, const QString& grupo);

    struct Read {
        QList<HonoursLine> lines;
        QList<QByteArray> rawLines; // the bytes of each of `lines`, as they stand in the file
        // Lines that are not thirteen values, have no student number or hold a value wider than its
        // width: kept as they stand, so that a save carries them on.
        QList<QByteArray> unread;
    };
    static Read parse(QByteArrayView bytes);
    // Throws tz::Error when the file exists and cannot be read.
    static Read read(const QString& path);

    static QByteArray text(const QList<HonoursLine>& lines);
    // Writes the lines, replacing the file atomically. Throws tz::Error.
    static void write(const QString& path, const QList<HonoursLine>& lines);
};

} // namespace tz::competences
