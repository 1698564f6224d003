/*
 * Tests that `compruebaCentro` accepts the centre code stored under `XNUM` in `claves` and refuses
 * any other one, showing a single warning and closing the window.
 */
#include "evaluation/common/compruebacentro.h"
#include "platform/db/database.h"
#include "platform/sys/settings.h"
#include "platform/ui/avisos.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

TEST(CompruebaCentro, AWindowShowingAnotherCentreSaysSoAndCloses) {
    QTemporaryDir config;
    // Points the configuration at a file in the temporary folder.
    qputenv("TIZANOVA_CONFIG", config.filePath(QStringLiteral("t.conf")).toUtf8());
    QSqlDatabase db = tz::db::openInMemory(QStringLiteral("centro"));
    tz::db::run(db, QStringLiteral("CREATE TABLE claves (clave, codigo, valor)"));
    tz::db::run(db, QStringLiteral("INSERT INTO claves VALUES ('XNUM', '99000001', '')"));
    ScriptedAvisos avisos;
    {
        QWidget window;
        window.show();
        EXPECT_TRUE(tz::evaluation::compruebaCentro(&window, db, QStringLiteral("99000001")));
        EXPECT_TRUE(avisos.shown.isEmpty());
        // A mismatch returns false and shows the problem text once.
        EXPECT_FALSE(tz::evaluation::compruebaCentro(&window, db, QStringLiteral("12345678")));
        EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral(
                                      "Hay un problema con el código de centro: No se puede continuar")});
        // The window closes after the call returns, so the test waits up to 30 seconds for it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 30000));
    }
    // Releases this handle before the named connection is closed, so no copy of it is still held.
    db = QSqlDatabase();
    tz::db::close(QStringLiteral("centro"));
    qunsetenv("TIZANOVA_CONFIG");
}
