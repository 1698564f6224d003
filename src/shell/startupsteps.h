#pragma once

#include "data/runcontext.h"
#include "platform/sftp/session.h"

#include <optional>
#include <QString>

class TDMDatosPersonales;
class TInicial;

// The steps of the start-up and of the closing that other parts of the program provide. The main
// window runs them in order and keeps only the sequence and its own labels; each step here is
// implemented where its work lives (login, download, deciphering, identification, update check).
class StartupSteps {
public:
    virtual ~StartupSteps() = default;

    // The sign-in: the centre to work on and how it was signed in (the centre's own code, typed or
    // remembered, or the service sign-in followed by the centre it names). Nothing when the user
    // cancelled; the program then ends.
    struct Login {
        QString centre;
        SignInKind kind = SignInKind::Centre;
    };
    virtual std::optional<Login> login(TInicial& window) = 0;

    // The teacher's DNI, trimmed and upper-cased; nothing when the user cancelled.
    virtual std::optional<QString> askDni(TInicial& window) = 0;

    enum class Download {
        Done,         // the data folder holds the new tables
        NoData,       // the server has no package for the centre: go on with what the folder holds
        NoConnection, // no connection, and the download said so: the program ends
        Failed,       // the download or the extraction failed, and said why: the program ends
    };
    virtual Download download(TInicial& window, const QString& centre) = 0;

    // Reads the school tables of the data folder into the school database, deciphering the personal
    // fields in memory. Throws tz::Error when the data cannot be used.
    virtual void importSchoolData(TInicial& window) = 0;

    struct Identification {
        QString role; // "S" teacher, "A" management, "N" not registered
        QString name;
    };
    virtual Identification identify(TInicial& window, const QString& dni, const QString& year4) = 0;

    // Loads the personal data this teacher may see and deletes the personal table files.
    virtual void loadPersonalData(TInicial& window, const QString& role, const QString& dni,
                                  const QString& year) = 0;
    // The module that holds the personal data once loaded, for the windows; it lives until
    // releasePersonalData().
    virtual TDMDatosPersonales* personalData() { return nullptr; }
    // The central server the download reached, for the windows' own connections.
    virtual tz::sftp::ConnectionParameters server() { return {}; }

    // True when the server offers a newer program version.
    virtual bool newVersionAvailable(TInicial& window) = 0;
    // At closing: remembers the server's version number. Errors are the caller's to ignore.
    virtual void storeVersion(TInicial& window) = 0;
    // At closing: frees the personal data.
    virtual void releasePersonalData() = 0;
};
