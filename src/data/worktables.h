#pragma once

#include <QSqlDatabase>
#include <QString>

namespace tz::data {

// The tables the program keeps between runs in the data folder (absence register, newest server
// version, remembered login...). Their schema is declared here, once, with a version number; a
// file of an older version is brought up to date when it is attached.
class WorkTables {
public:
    static constexpr auto kSchema = "trabajo";

    // Attaches the work file to the school database as schema "trabajo" (creating it, readable by
    // the user only) and brings its tables up to date. The admission rows (`vdradmision`: names,
    // identity numbers, addresses) are kept apart, in the enciphered file admissionFile() attached as
    // schema "admision" (tz::db::EncryptedDatabase), so that no plain copy of them is ever on disk; a
    // work file of an older version hands its rows over once and overwrites them.
    static void attach(const QSqlDatabase& db, const QString& path);
    // "vdradmision.ABS" beside the work file.
    static QString admissionFile(const QString& workFile);

    static int currentVersion();

    // Whether the school's data, at the last start that read them on this computer, carried identity
    // numbers in the old scrambled form, which the setting Cifrado/ConstanteDni reads. Reads the work
    // file on its own, for the settings check that runs before the school database is open; false
    // without the file or the mark.
    static bool scrambledDnisMet(const QString& workFile);
    // Marks (or clears) that the school's data carry them; `db` has the work file attached.
    static void rememberScrambledDnis(const QSqlDatabase& db, bool met);

private:
    static void restoreUnsentState(const QSqlDatabase& db);
};

} // namespace tz::data
