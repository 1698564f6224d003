#include "platform/ui/avisos.h"
#include "shell/program.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

TEST(Program, AnUnusableDataFolderStopsTheStartWithItsReason) {
    QTemporaryDir home;
    const QString notAFolder = home.filePath(QStringLiteral("Data"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)); // a file where the data folder should be
    file.close();
    qputenv("TIZANOVA_CONFIG", QFile::encodeName(home.filePath(QStringLiteral("t.conf"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("usuario"))));
    QSettings(home.filePath(QStringLiteral("t.conf")), QSettings::IniFormat)
        .setValue(QStringLiteral("ESCUELA/PATH"), notAFolder);

    ScriptedAvisos avisos;
    Program program;
    EXPECT_FALSE(program.start());
    ASSERT_EQ(avisos.shown.size(), 1);
    EXPECT_TRUE(avisos.shown.first().text.contains(notAFolder)) << avisos.texts().join(u'\n').toStdString();
    EXPECT_EQ(program.window(), nullptr);
}
