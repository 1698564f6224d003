// A session that ends (a logout, a shutdown, a closed terminal) ends a signed-in program the way the
// teacher's own closing does: the windows open close, and the main window's clean-up leaves no school
// table in the data folder and neither the lock nor the socket of the single-instance guard in the
// runtime folder. What a teacher typed and had not saved is kept on the computer as unsent work,
// nothing is asked of anyone, and the program opened again shows that work and sends it with the next
// save. The program runs as a process of its own (test_signed_in_program), signed in to the demo
// school on the test program's loopback server.
#include "data/schooltables.h"
#include "evaluation/common/evaluationwindow.h"
#include "platform/sys/files.h"
#include "shell/typedwork.h"
#include "support/endtoend.h"

#include <csignal>
#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>

using tz::test::sftpServer;

namespace {

const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 20);
    return instance;
}

// The same demo school, grading per subject.
const tz::test::ServedSchool& perSubjectSchool() {
    static const tz::test::ServedSchool instance(sftpServer(), 20, true);
    return instance;
}

// A demo school large enough for its secondary group to hold several students.
const tz::test::ServedSchool& schoolWithSecondaryGroup() {
    static const tz::test::ServedSchool instance(sftpServer(), 60);
    return instance;
}

struct Ending {
    const char* name;
    int signal;
    const char* command; // the window open when the signal comes; none when empty
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

QStringList schoolTablesIn(const QString& folder) {
    QStringList found;
    for (const QString& table : tz::data::schoolTableFiles())
        if (const QString name = tz::sys::findCaseInsensitive(folder, table); !name.isEmpty())
            found << name;
    return found;
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The signed-in program on the computer "uno" of the test's home, its runtime folder there too.
class SignedInProgram : public tz::test::ProgramEndToEnd {
protected:
    QString data() const { return home.filePath(QStringLiteral("uno/Data")); }
    QString runtime() const { return home.filePath(QStringLiteral("run")); }
    // The school the program signs in to, and the teacher.
    const tz::test::ServedSchool* served = &school();
    bool secondaryTutor = false;
    QString teacher() const {
        return secondaryTutor ? served->summary().secondaryTutorDni : served->summary().tutorDni;
    }

    // Starts it with `extra` after the sign-in's arguments; what it says once inside ("dentro" and
    // what follows), empty when it never got there.
    QByteArray startInside(QProcess& program, const QStringList& extra) {
        return startSignedIn(program, QStringLiteral(TZ_SIGNED_IN_PROGRAM), QStringLiteral("uno"), teacher(),
                             runtime(), extra);
    }

    // Sends `signal` (0: the desktop's session manager's quit) and waits, for a bounded time, for the
    // program to end: a program that waits for an answer nobody gives is killed and fails the test.
    // What it wrote to standard error.
    QByteArray endWith(QProcess& program, int signal) {
        if (signal)
            EXPECT_EQ(::kill(pid_t(program.processId()), signal), 0);
        else
            EXPECT_EQ(program.write("fin-de-sesion\n"), 14);
        if (!program.waitForFinished(60000)) {
            program.kill();
            program.waitForFinished(5000);
            ADD_FAILURE() << "the program did not end within a minute of the signal: it waits for someone";
        }
        const QByteArray told = program.readAllStandardError();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << told.constData();
        EXPECT_EQ(program.exitCode(), 0) << told.constData();
        return told;
    }
};

class SessionEnd : public SignedInProgram, public ::testing::WithParamInterface<Ending> {
protected:
    void SetUp() override { useSchool(school()); }
};

TEST_P(SessionEnd, EndsTheSignedInProgramThroughItsClosingAndLeavesTheFoldersClean) {
    const Ending& ending = GetParam();
    const QString data = this->data();
    const QString runtime = this->runtime();
    QProcess program;
    QStringList extra;
    if (*ending.command)
        extra << QString::fromLatin1(ending.command);
    ASSERT_EQ(startInside(program, extra), "dentro") << program.readAllStandardError().constData();

    // Signed in: the school's tables in the data folder, the guard's lock and socket in the runtime
    // folder.
    EXPECT_FALSE(schoolTablesIn(data).isEmpty());
    EXPECT_EQ(entriesOf(runtime).size(), 2) << entriesOf(runtime).join(u' ').toStdString();

    endWith(program, ending.signal);
    EXPECT_TRUE(schoolTablesIn(data).isEmpty()) << schoolTablesIn(data).join(u' ').toStdString();
    EXPECT_TRUE(entriesOf(runtime).isEmpty()) << entriesOf(runtime).join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionEnd,
                         ::testing::Values(Ending{"SIGTERM", SIGTERM, ""},
                                           Ending{"SIGHUP_con_Alumnado_abierto", SIGHUP, "BtnAlumnos"}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param.name);
                         });

// A teacher's unsaved work in a window when the session ends: the program keeps it and ends without
// asking (its questions are real message boxes by then, with nobody to answer them); opened again
// on the same computer, the window shows the work as not sent yet, and its next save sends it.
struct TypedWork {
    const char* window; // tz::test::typedwork::windows()
    const char* ending;
    int signal; // 0: the desktop session manager's quit
};

void PrintTo(const TypedWork& work, std::ostream* out) {
    *out << work.window << "_" << work.ending;
}

class SessionEndWithTypedWork : public SignedInProgram, public ::testing::WithParamInterface<TypedWork> {
protected:
    void SetUp() override {
        const tz::test::typedwork::Window& window =
            *tz::test::typedwork::find(QString::fromLatin1(GetParam().window));
        if (window.perSubjectSchool)
            served = &perSubjectSchool();
        secondaryTutor = window.secondaryTutor;
        if (secondaryTutor)
            served = &schoolWithSecondaryGroup();
        useSchool(*served);
        served->serve();
        // The group's grades of the evaluation, as its teachers sent them: the observations wait for them.
        ASSERT_TRUE(serveDemoExchangeFile(QStringLiteral("2026P3A2P3.csv")));
    }
};

TEST_P(SessionEndWithTypedWork, KeepsItAsUnsentAsksNothingAndTheNextSaveSendsIt) {
    using tz::test::typedwork::Cell;
    const TypedWork& work = GetParam();
    const tz::test::typedwork::Window& window = *tz::test::typedwork::find(QString::fromLatin1(work.window));
    const QString schoolYear = served->summary().schoolYear;
    const QString serverFile = serverExchangeFile(window.fileName(served->summary()));
    const auto serverCopy = [&] {
        return QFile::exists(serverFile) ? tz::sys::readFile(serverFile) : QByteArray();
    };
    const QByteArray before = serverCopy();

    QProcess program;
    const QByteArray inside =
        startInside(program, {QString::fromLatin1(window.command), QString::fromLatin1(work.window)});
    ASSERT_TRUE(inside.startsWith("dentro "))
        << inside.constData() << program.readAllStandardError().constData();
    const QList<Cell> typed = tz::test::typedwork::decode(QString::fromUtf8(inside.mid(7)));
    ASSERT_FALSE(typed.isEmpty());

    const QByteArray told = endWith(program, work.signal);
    EXPECT_FALSE(told.contains("pregunta")) << "nobody is there to answer: " << told.constData();
    EXPECT_EQ(serverCopy(), before) << "the session's end sends nothing";

    QString saved; // the window's memo after the save
    fromMainWindow<tz::evaluation::EvaluationWindow>(
        QStringLiteral("uno"), teacher(), QString::fromLatin1(window.command),
        [&](tz::evaluation::EvaluationWindow& opened) {
            const tz::test::typedwork::Shown shown = window.reopen(&opened, typed);
            EXPECT_EQ(shown.cells, typed) << shown.memo.toStdString();
            EXPECT_TRUE(shown.memo.contains(QStringLiteral("aún no se han enviado al servidor")))
                << shown.memo.toStdString();
            EXPECT_TRUE(shown.unsentMark) << "the save button shows work to send";

            avisos.questionAnswers = {true};
            window.save(&opened);
            saved = window.reopen(&opened, {}).memo;
            opened.close();
        });
    ASSERT_TRUE(QFile::exists(serverFile)) << avisos.texts().join(u'\n').toStdString();
    for (const Cell& cell : typed)
        EXPECT_EQ(window.fileValue(serverCopy(), schoolYear, cell), cell.value)
            << cell.key.toStdString() << " " << cell.field.toStdString() << "\n"
            << saved.toStdString() << "\n"
            << avisos.questionsAsked.join(u'\n').toStdString() << avisos.texts().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, SessionEndWithTypedWork,
                         ::testing::Values(TypedWork{"calificaciones", "SIGTERM", SIGTERM},
                                           TypedWork{"observaciones", "SIGTERM", SIGTERM},
                                           TypedWork{"faltas", "SIGTERM", SIGTERM},
                                           TypedWork{"areas", "SIGTERM", SIGTERM},
                                           TypedWork{"observaciones_secundaria", "SIGTERM", SIGTERM},
                                           TypedWork{"calificaciones", "escritorio", 0}),
                         [](const ::testing::TestParamInfo<TypedWork>& info) {
                             return std::string(info.param.window) + "_" + info.param.ending;
                         });

} // namespace
