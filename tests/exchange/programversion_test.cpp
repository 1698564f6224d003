/*
 * Tests ProgramVersion: how it reads dotted numbers, how it compares and steps to the next build,
 * and how it reads a version file. It also tests the free functions that decide whether to
 * announce or offer a server's version, and those that keep a version in the work tables. v and
 * shown turn literals into optional versions and back into text, with "(ninguna)" for none, so
 * that every table compares plain strings.
 */
#include "data/worktables.h"
#include "exchange/programversion.h"
#include "platform/db/database.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using tz::exchange::ProgramVersion;

namespace {

std::optional<ProgramVersion> v(const char* text) {
    return ProgramVersion::parse(QString::fromLatin1(text));
}

std::string shown(const std::optional<ProgramVersion>& version) {
    return version ? version->text().toStdString() : "(ninguna)";
}

} // namespace

TEST(ProgramVersion, ReadsDottedNumbersOnly) {
    struct Case {
        const char* text;
        const char* expected; // nullptr: no version
    };
    // A trailing dot is dropped and surrounding blanks, "\r" included, are trimmed. Signs,
    // letters, empty or blank-split parts, trailing words and a part too large to hold all give no
    // version.
    for (const Case& c : {Case{"8.9.1", "8.9.1"}, Case{"8.9.1.", "8.9.1"}, Case{" 8.9.2 \r", "8.9.2"},
                          Case{"8.10.0", "8.10.0"}, Case{"9", "9"}, Case{"", nullptr}, Case{"  ", nullptr},
                          Case{"8.a.1", nullptr}, Case{"8..1", nullptr}, Case{"-8.9.1", nullptr},
                          Case{"+8.9.1", nullptr}, Case{"8.9.1 beta", nullptr}, Case{"8. 9.1", nullptr},
                          Case{".", nullptr}, Case{"99999999999.1", nullptr}}) {
        SCOPED_TRACE(c.text);
        const auto version = v(c.text);
        EXPECT_EQ(shown(version), c.expected ? std::string(c.expected) : shown(std::nullopt));
    }
}

TEST(ProgramVersion, ComparesAsNumbersPartByPart) {
    EXPECT_GT(*v("8.10.0"), *v("8.9.9"));
    EXPECT_GT(*v("10.0.0"), *v("9.9.9"));
    EXPECT_EQ(*v("8.9"), *v("8.9.0"));
    EXPECT_LT(*v("8.9.1"), *v("8.9.1.1"));
    EXPECT_EQ(v("8.9.1")->nextBuild(), *v("8.9.2"));
    // nextBuild adds one to the third part, filling in zeros first: 8 becomes 8.0.1.
    EXPECT_EQ(v("8")->nextBuild(), *v("8.0.1"));
    // The build's 8.0.9.1 is major 8, release 9, build 1; the minor number takes no part.
    EXPECT_EQ(ProgramVersion::running(), *v("8.9.1"));
}

TEST(ProgramVersion, TheVersionFileCountsItsLastLineThatIsNotBlank) {
    struct Case {
        const char* contents;
        const char* expected;
    };
    // Only the last line that is not blank counts. When that line is text, the result is no
    // version, even if an earlier line holds one.
    for (const Case& c :
         {Case{"8.9.2", "8.9.2"}, Case{"7.0.0\n8.0.1\n8.9.2\n", "8.9.2"}, Case{"8.9.2\n\n", "8.9.2"},
          Case{"8.9.2\r\n \r\n\t\n", "8.9.2"}, Case{"8.9.3\nnotas de la versión\n", nullptr},
          Case{"", nullptr}, Case{"\n\n", nullptr}}) {
        SCOPED_TRACE(c.contents);
        EXPECT_EQ(shown(ProgramVersion::fromVersionFile(c.contents)),
                  c.expected ? std::string(c.expected) : shown(std::nullopt));
    }
}

TEST(ProgramVersion, AnnouncesAtStartupOnlyBeyondTheNextBuildAndOffersAnyNewerVersion) {
    struct Case {
        const char* installed; // nullptr: the installed version cannot be read
        const char* server;
        bool announced;
        bool offered;
    };
    // Announced only past the next build: from 8.9.1, 8.9.2 is offered but not announced, while
    // 8.9.3 is both. From 8.9.9 the next build is 8.9.10, below 8.10.0. When the installed version
    // is unknown, 0.0.1 is offered but not announced, and 8.9.1 is both.
    for (const Case& c : {
             Case{"8.9.1", "8.9.1", false, false},
             Case{"8.9.1", "8.9.0", false, false},
             Case{"8.9.1", "8.9.2", false, true},
             Case{"8.9.1", "8.9.3", true, true},
             Case{"8.9.1", "8.10.0", true, true},
             Case{"8.9.1", "9.0.0", true, true},
             Case{"8.9.9", "8.10.0", true, true},
             Case{nullptr, "0.0.1", false, true},
             Case{nullptr, "8.9.1", true, true},
         }) {
        SCOPED_TRACE(std::string(c.installed ? c.installed : "-") + " / " + c.server);
        const auto installed = c.installed ? v(c.installed) : std::nullopt;
        EXPECT_EQ(tz::exchange::announceAtStartup(installed, v(c.server)), c.announced);
        EXPECT_EQ(tz::exchange::isNewer(installed, *v(c.server)), c.offered);
    }
    EXPECT_FALSE(tz::exchange::announceAtStartup(v("8.9.1"), std::nullopt));
}

TEST(ProgramVersion, IsRememberedInTheWorkTables) {
    QTemporaryDir dir;
    QSqlDatabase db = tz::db::openInMemory(QStringLiteral("version"));
    tz::data::WorkTables::attach(db, dir.filePath(QStringLiteral("trabajo.db")));
    // A freshly attached work table holds no remembered version.
    EXPECT_FALSE(tz::exchange::rememberedVersion(db));
    tz::exchange::rememberVersion(db, v("8.9.3"));
    EXPECT_EQ(shown(tz::exchange::rememberedVersion(db)), "8.9.3");
    tz::exchange::rememberVersion(db, v("8.10.0"));
    EXPECT_EQ(shown(tz::exchange::rememberedVersion(db)), "8.10.0");
    // The server told no version: "0", which announces nothing.
    tz::exchange::rememberVersion(db, std::nullopt);
    EXPECT_EQ(shown(tz::exchange::rememberedVersion(db)), "0");
    EXPECT_FALSE(tz::exchange::announceAtStartup(v("8.9.1"), tz::exchange::rememberedVersion(db)));
    // A stored value that does not parse reads back as no version.
    tz::db::run(db, QStringLiteral("UPDATE trabajo.codigos SET valor = ? WHERE clave = ?"),
                {QStringLiteral("8.9.x"), QStringLiteral("VERSION")});
    EXPECT_FALSE(tz::exchange::rememberedVersion(db));
    // The last handle is released before close, so the named connection is no longer in use.
    db = {};
    tz::db::close(QStringLiteral("version"));
}
