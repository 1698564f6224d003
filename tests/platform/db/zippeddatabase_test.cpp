/*
 * Packs a database file into a one-member archive under a password with db::packDatabase and
 * unpacks it with db::receiveDatabase, then checks what arrived through a read-only encrypted
 * connection. The fixture gives each test a temporary folder, and makeDatabase writes one row on a
 * connection that stays open until TearDown closes it, so packing happens while a window would
 * still hold the file. A refused archive or a wrong password must throw a tz Error and leave the
 * destination reading as before, and a failed pack must leave no archive behind.
 */
#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"
#include "platform/db/zippeddatabase.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/zip/zip.h"
#include "support/editedarchive.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace tz;

namespace {

class ZippedDatabase : public ::testing::Test {
protected:
    // QTemporaryDir::filePath creates no folders, so subfolders such as envio/ and otro/ exist
    // only if packing and receiving create them.
    QString path(const QString& name) const { return folder.filePath(name); }

    // A database file with one row, left open on `connection` as a window would leave it.
    void makeDatabase(const QString& file, const QString& text) {
        QSqlDatabase db = db::openFile(file, connection);
        db::run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS notes (texto TEXT)"));
        // Clearing the table first keeps exactly one row even when the file already held the table
        // from an earlier call.
        db::run(db, QStringLiteral("DELETE FROM notes"));
        db::run(db, QStringLiteral("INSERT INTO notes VALUES (?)"), {text});
    }

    static QString textIn(const QString& file) {
        const QString name = QStringLiteral("reader");
        QString text;
        {
            // Uses its own connection name and the password every test packs with, and opens
            // read-only so that checking a file never writes to it.
            QSqlDatabase db = db::EncryptedDatabase::open(file, QStringLiteral("clave"), name,
                                                          db::EncryptedDatabase::Mode::ReadOnly);
            QSqlQuery query = db::run(db, QStringLiteral("SELECT texto FROM notes"));
            // A table with no row gives an empty string.
            if (query.next())
                text = query.value(0).toString();
        }
        // The connection is closed only after the block above has destroyed the query and the
        // database handle that used it.
        db::close(name);
        return text;
    }

    // Closes the connection that makeDatabase leaves open, also in the tests that already closed
    // it themselves.
    void TearDown() override { db::close(connection); }

    QTemporaryDir folder;
    const QString connection = QStringLiteral("open-in-window");
};

TEST_F(ZippedDatabase, TravelsWholeWhileAConnectionIsOpenAndOnlyWithItsPassword) {
    // The connection stays open while the file is packed.
    makeDatabase(path(QStringLiteral("INFOR_P6A.ABS")), QStringLiteral("Evolución «buena», Ñandú"));
    db::packDatabase(path(QStringLiteral("INFOR_P6A.ABS")), path(QStringLiteral("envio/INFOR_P6A.ABS")),
                     QStringLiteral("clave"));

    // The archive holds a single member, named after the database file without the folder it was
    // packed from.
    const QList<tz::zip::Entry> members = tz::zip::list(path(QStringLiteral("envio/INFOR_P6A.ABS")));
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(members.front().name, QStringLiteral("INFOR_P6A.ABS"));

    const QString arrived = path(QStringLiteral("otro/INFOR_P6A.ABS"));
    db::receiveDatabase(path(QStringLiteral("envio/INFOR_P6A.ABS")), QStringLiteral("clave"), arrived);
    // What arrives is the enciphered file itself, and textIn can read it only with the password.
    EXPECT_FALSE(db::EncryptedDatabase::isPlain(arrived)) << "it arrives as it travelled, enciphered";
    EXPECT_EQ(textIn(arrived), QStringLiteral("Evolución «buena», Ñandú"));

    // FAIL inside the try reports a receive that did not throw, and the catch checks that the
    // message mentions the password.
    try {
        // One that the archive's password verifier refuses: one in 65,536 passes it and is told as damage.
        const QString wrong = test::wrongPassword(path(QStringLiteral("envio/INFOR_P6A.ABS")), false);
        db::receiveDatabase(path(QStringLiteral("envio/INFOR_P6A.ABS")), wrong, arrived);
        FAIL() << "a wrong password opened the archive";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("contraseña"))) << error.what();
    }
    // The refused receive leaves the copy that arrived earlier untouched.
    EXPECT_EQ(textIn(arrived), QStringLiteral("Evolución «buena», Ñandú"));
}

// Whatever the archive holds instead of one sound database, the local file stays as it was.
TEST_F(ZippedDatabase, RefusesAnythingButOneSoundDatabase) {
    const QString local = path(QStringLiteral("local.ABS"));
    makeDatabase(path(QStringLiteral("local-plano.ABS")), QStringLiteral("lo escrito aquí"));
    // The window's connection is closed before the file is packed, and again before a.ABS is
    // zipped below.
    db::close(connection);
    db::packDatabase(path(QStringLiteral("local-plano.ABS")), local, QStringLiteral("clave"));

    // Four kilobytes of 'x', which is not a database. It is used both as the member of an archive
    // and, later, as something that is not an archive at all.
    sys::writeFileAtomically(path(QStringLiteral("texto.ABS")), QByteArray(4096, 'x'));
    makeDatabase(path(QStringLiteral("a.ABS")), QStringLiteral("a"));
    db::close(connection);
    const QString twoMembers = path(QStringLiteral("dos.zip"));
    // Two members are refused even though each of them holds a sound database.
    tz::zip::create(twoMembers,
                    {{QStringLiteral("a.ABS"), path(QStringLiteral("a.ABS"))},
                     {QStringLiteral("b.ABS"), path(QStringLiteral("a.ABS"))}},
                    QStringLiteral("clave"), tz::zip::Encryption::Aes256);
    const QString notADatabase = path(QStringLiteral("texto.zip"));
    tz::zip::create(notADatabase, {{QStringLiteral("texto.ABS"), path(QStringLiteral("texto.ABS"))}},
                    QStringLiteral("clave"), tz::zip::Encryption::Aes256);
    const QString plain = path(QStringLiteral("plano.zip"));
    // No password and no encryption.
    tz::zip::create(plain, {{QStringLiteral("a.ABS"), path(QStringLiteral("a.ABS"))}}, {},
                    tz::zip::Encryption::None);
    const QString notAZip = path(QStringLiteral("texto.ABS"));

    // The plain database a.ABS, given where an archive is expected, is refused as well.
    for (const QString& archive : {twoMembers, notADatabase, plain, notAZip, path(QStringLiteral("a.ABS"))}) {
        SCOPED_TRACE(archive.toStdString());
        EXPECT_THROW(db::receiveDatabase(archive, QStringLiteral("clave"), local), Error);
        // After every refusal, local still reads the text it held before.
        EXPECT_EQ(textIn(local), QStringLiteral("lo escrito aquí"));
    }
}

TEST_F(ZippedDatabase, PackingAMissingDatabaseSaysSo) {
    EXPECT_THROW(db::packDatabase(path(QStringLiteral("nada.ABS")), path(QStringLiteral("nada.zip")),
                                  QStringLiteral("clave")),
                 Error);
    // A failed pack leaves no archive file behind.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("nada.zip"))));
}

} // namespace
