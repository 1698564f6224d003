// One extraction of a school package in a process of its own, as the start-up meets it: started
// fresh, it does the one installation and ends, so that a benchmark can time it as a whole process
// beside `7z x`, which is one too.
//
//   install_package install ARCHIVE PASSWORD DATAFOLDER   the start-up's installation (installAll)
//   install_package extract ARCHIVE PASSWORD FOLDER       the extraction alone (extractAllAes256)
//
// Exits with 0 when it succeeded, 1 with the message on standard error otherwise.
#include "exchange/packageinstaller.h"
#include "platform/zip/zip.h"

#include <cstdio>
#include <QString>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s install|extract ARCHIVE PASSWORD FOLDER\n", argv[0]);
        return 2;
    }
    const QByteArrayView mode(argv[1]);
    const QString archive = QString::fromLocal8Bit(argv[2]);
    const QString password = QString::fromLocal8Bit(argv[3]);
    const QString folder = QString::fromLocal8Bit(argv[4]);
    try {
        // The start-up shows the progress in its window; the callback here only lets it go on.
        const tz::zip::Progress progress = [](double) { return true; };
        if (mode == "install")
            tz::exchange::PackageInstaller(folder).installAll(archive, password, progress);
        else if (mode == "extract")
            tz::zip::extractAllAes256(archive, password, folder, progress);
        else
            return 2;
    } catch (const tz::Error& error) {
        std::fprintf(stderr, "%s\n", error.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
