#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace tz::evaluation {

// One absence of a student: a row of `regausal` and a line of the absence file.
struct Absence {
    QString anno;            // the school year, "2026/2027"
    QString numero;          // the student
    QDate fecha;             // the day
    bool justificada = true; // `justifi`
    QString sesion;          // "1" whole day, "2" morning, "3" afternoon, "R" late arrival
    QString observa;         // free text: what the tutor types is cut at kObservaLength characters

    // What the tutor may type. A longer text read from the file (up to its column,
    // AbsenceFile::kObservaColumn) is kept whole.
    static constexpr int kObservaLength = 75;

    friend bool operator==(const Absence&, const Absence&) = default;
};

// The period codes of an absence, in the order the window offers them.
bool isSesion(const QString& code);

// The group's absence file `archivoFaltas`: the absences of one group and school year travelling
// between the tutor's computers, one line per absence with six values (school year, student,
// "True"/"False", period, observation, day as dd/mm/yyyy), no header.
class AbsenceFile {
public:
    static constexpr int kFields = 6;
    // The width of the observation's column: what the reader takes, and what the writer writes.
    static constexpr int kObservaColumn = 76;

    // "<4-digit start year><group>_F.csv", e.g. "2015P4A_F.csv". Throws tz::Error when the year or
    // the group is not valid.
    static QString archivoFaltas(const QString& schoolYear, const QString& group);

    struct Contents {
        // The absences of the school year read, one per student and day (a later line of the same
        // day replaces an earlier one), in file order, and the bytes of the line each was read from.
        QList<Absence> absences;
        QList<QByteArray> lines;
        // Well-formed lines of other school years, as they stood: they are not this year's, but a
        // file sent from here keeps them.
        QList<QByteArray> otherYears;
        // Lines that are not a well-formed absence (six values, a school year, a student, "True" or
        // "False", a known period, an observation that fits, a day dd/mm/yyyy), as they stood, and
        // what is wrong with each ("línea 3: ..."): nothing is taken from them, and a file sent from
        // here keeps them.
        QList<QByteArray> unreadable;
        QStringList faults;
    };
    // Takes every complete line of the school year; never throws.
    static Contents parse(QByteArrayView bytes, const QString& schoolYear);
    // Reads and parses a local file; throws tz::Error when it cannot be read.
    static Contents read(const QString& path, const QString& schoolYear);

    // Whether an absence is written: it has a period, and its day falls in one of its school year's
    // two calendar years.
    static bool writable(const Absence& absence);
    // The lines of the writable absences; a ";" or a line break in an observation cannot break the
    // layout (exchangeLine), and an observation longer than the column (kObservaColumn) is cut.
    static QByteArray text(const QList<Absence>& absences, int* lines = nullptr);
    // Writes them at `path`, replacing the file atomically; returns the number of lines.
    static int write(const QList<Absence>& absences, const QString& path);
};

} // namespace tz::evaluation
