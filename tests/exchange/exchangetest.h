#pragma once

#include "demo-school/demoschool.h"
#include "exchange/schoolpackagedownload.h"
#include "platform/sftp/session.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace tz::test {

// The demo school that every test of this binary serves, generated once.
struct ServedSchool {
    tz::demo::Summary summary;
    // <centre>DIA.zip with one more member, "leeme.txt", that is no school table.
    QString zipWithReadme;
    // The members of each package by name.
    QMap<QString, QByteArray> encMembers;
    QMap<QString, QByteArray> zipMembers;
};
const ServedSchool& servedSchool();

// Every file under `folder` (hidden ones too) by path relative to it.
QMap<QString, QByteArray> filesUnder(const QString& folder);

// Every test has its own settings file, work folder, data folder and known-hosts file, and its own
// server root ("caso_<test>") holding an empty folder of the demo centre.
class ExchangeTest : public ::testing::Test {
public: // the cases of parameterised tests prepare the server through these
    void SetUp() override;
    void TearDown() override;

    QString centre() const { return servedSchool().summary.centreCode; }
    QString packageName(tz::exchange::SchoolPackageDownload::Form form) const {
        return tz::exchange::SchoolPackageDownload::packageName(centre(), form);
    }

    // Puts a file into the centre's server folder.
    void putOnServer(const QString& name, const QByteArray& contents);
    void copyToServer(const QString& name, const QString& from);
    void putFolderOnServer(const QString& name);
    // A link in the centre's server folder to `target` (relative to that folder).
    void putLinkOnServer(const QString& name, const QString& target);
    QString serverCentreFolder() const;

    void setSetting(const char* key, const QVariant& value);

    QString dataFolder() const;
    QString temporaryFolder() const;
    QString knownHostsFile() const;
    // Fills the data folder with tables from an earlier run.
    void putOldTables();
    // Makes the known-hosts file trust another key for the server, as after a change of the
    // server's key (or an impostor).
    void trustAnotherHostKey();

    // A Session on the test's settings, asking about unknown keys through Avisos.
    tz::sftp::Session session() const;

    QTemporaryDir m_home;
    QString m_root;
    QByteArray m_oldConfig;
    QByteArray m_oldDataHome;
};

} // namespace tz::test
