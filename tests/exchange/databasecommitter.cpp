// A second program that shares a data folder: it opens an enciphered database, says "listo", reads
// from its input the moment at which to commit (milliseconds since the epoch), commits one statement
// then and says "guardado" once the file holds it (it is written in the background), or the message
// it was given when the commit or its writing was refused. The fault table
// of the travelling databases starts two of them on one file and gives both the same moment.
//
// databasecommitter FILE PASSWORD STATEMENT [VALUE...]
#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"

#include <cstdio>
#include <iostream>
#include <QCoreApplication>
#include <QDateTime>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QString password = QString::fromLocal8Bit(argv[2]);
    const QString statement = QString::fromUtf8(argv[3]);
    QVariantList values;
    for (int i = 4; i < argc; ++i)
        values.append(QString::fromUtf8(argv[i]));
    const QString name = QStringLiteral("otro-programa");
    int status = 0;
    try {
        const QSqlDatabase db = tz::db::EncryptedDatabase::open(path, password, name);
        std::printf("listo\n");
        std::fflush(stdout);
        std::string at;
        std::getline(std::cin, at);
        const qint64 moment = QByteArray::fromStdString(at).trimmed().toLongLong();
        while (QDateTime::currentMSecsSinceEpoch() < moment) {
        }
        tz::db::Transaction transaction(db);
        tz::db::run(db, statement, values);
        transaction.commit();
        // The file is written in the background: the answer is whether it now holds the edit.
        tz::db::EncryptedDatabase::flush(path);
        std::printf("guardado\n");
    } catch (const tz::Error& error) {
        std::printf("%s\n", error.message().toUtf8().constData());
        status = 1;
    }
    std::fflush(stdout);
    tz::db::close(name);
    return status;
}
