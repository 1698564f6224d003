// Commits edit after edit to an enciphered database, telling each one on standard output once it is
// committed, until it is killed: the test that runs it kills it at any moment and checks what the
// file holds. With "grande" the database is first made large enough to be written in the background:
// it then commits three edits at a time as fast as it can (a state waiting replaced by a later one)
// and tells the last once the file holds it.
//
// encryptedwriter FILE PASSWORD [grande]
#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"

#include <cstdio>
#include <QCoreApplication>
#include <QRandomGenerator>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4)
        return 2;
    const bool large = argc == 4 && qstrcmp(argv[3], "grande") == 0;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString password = QString::fromLocal8Bit(argv[2]);
    try {
        const QSqlDatabase db = tz::db::EncryptedDatabase::open(path, password, QStringLiteral("escritor"));
        tz::db::run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS ediciones (n INTEGER, texto TEXT)"));
        if (large) {
            QByteArray filler(3 << 20, Qt::Uninitialized);
            for (char& byte : filler)
                byte = char(QRandomGenerator::global()->generate());
            tz::db::run(db, QStringLiteral("CREATE TABLE relleno (datos BLOB)"));
            tz::db::run(db, QStringLiteral("INSERT INTO relleno VALUES (?)"), {filler});
        }
        for (int n = 1;; ++n) {
            tz::db::Transaction transaction(db);
            tz::db::run(db, QStringLiteral("INSERT INTO ediciones VALUES (?, ?)"),
                        {n, QStringLiteral("Edición número %1 de Ñuño Pérez").arg(n)});
            // A second statement in the same transaction: a kill between them must lose both.
            tz::db::run(db, QStringLiteral("UPDATE ediciones SET texto = texto || '.' WHERE n = ?"), {n});
            transaction.commit();
            if (large) {
                if (n % 3 != 0)
                    continue;
                tz::db::EncryptedDatabase::flush(path);
            }
            std::printf("%d\n", n);
            std::fflush(stdout);
        }
    } catch (const tz::Error& error) {
        std::fprintf(stderr, "%s\n", error.message().toLocal8Bit().constData());
        return 1;
    }
}
