// The competence and honours files through the fault-injection table of the kinds of file a teacher
// edits (tests/evaluation/common/unsentfaults.h): two computers of the group's tutor, each giving its
// own grade or honour, on the loopback server. What a save wrote and could not send is kept in the
// work database, and every load puts it back, after a restart too.
#include "data/referencetables.h"
#include "data/schooltables.h"
#include "data/worktables.h"
#include "evaluation/common/evaluationcycle.h"
#include "evaluation/common/exchangechannel.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/gradetables.h"
#include "evaluation/common/groupexchangefixture.h"
#include "evaluation/common/unsentfaults.h"
#include "evaluation/common/unsentwork.h"
#include "evaluation/other/competences/competencegrades.h"
#include "evaluation/other/competences/honourmarks.h"
#include "exchange/serverconnection.h"
#include "platform/db/database.h"
#include "platform/sftp/session.h"
#include "platform/sys/error.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace tz::competences;
using tz::evaluation::EvaluationCycle;
using tz::evaluation::ExchangeSave;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GroupSelection;
using tz::evaluation::SessionChannel;
using tz::evaluation::UnsentWork;
using tz::exchange::ExchangeLocation;
using tz::exchange::TransferOutcome;

namespace {

// The entry every station edits. Both students are inserted, but only this one is changed.
const QString kStudent = QStringLiteral("000001");

// What every station of these windows shares: a school database that lives for the run (its tables as
// the school's data bring them, without the teacher's work), the work database that outlives it, the
// connection, and the load through the evaluation cycle.
class WindowStation : public tz::test::Station {
public:
    // Stores names only. Derived constructors call open(), and derived destructors call close(),
    // because close() calls the pure virtual forget(), which reaches the derived override only
    // while the derived object is still alive.
    WindowStation(QString name, QString serverFolder, QString fileName, QString curso, QString grupo)
        : m_name(std::move(name)), m_serverFolder(std::move(serverFolder)), m_fileName(std::move(fileName)),
          m_curso(std::move(curso)), m_grupo(std::move(grupo)) {}
    // Each kind closes in its own destructor, while what refers to the grid is still its own.
    ~WindowStation() override = default;

    // Throws like the window's save both before any load and after a failed load resets the cycle.
    // Only a Sent outcome clears the grid's modified flag.
    ExchangeSave::Result save() override {
        if (!m_cycle || !m_cycle->isLoaded())
            throw tz::Error(QStringLiteral("No hay datos cargados que grabar."));
        const ExchangeSave::Result result = m_cycle->save(steps(*m_cycle->channel()));
        if (result.outcome == ExchangeSave::Outcome::Sent)
            m_grid->setModified(false);
        return result;
    }
    // Opens UnsentWork over the work database on each call and looks for the exact triple of
    // student, field and value.
    bool keepsUnsent(const QString& value) const override {
        return UnsentWork(m_db, m_fileName).entries().contains({kStudent, field(), value});
    }
    // The in-memory school database is rebuilt, while the work database file inside m_work
    // persists, because m_work lives as long as the station.
    void restart() override {
        close();
        open();
    }
    // Dropping removes trabajo.sincronia and restarts. Otherwise the table stays but all its rows
    // are deleted.
    void damageState(bool drop) override {
        if (drop) {
            tz::db::run(m_db, QStringLiteral("DROP TABLE trabajo.sincronia"));
            restart();
            return;
        }
        tz::db::run(m_db, QStringLiteral("DELETE FROM trabajo.sincronia"));
    }

protected:
    // Each kind supplies these hooks: the field key that keepsUnsent looks up, the model built
    // before a load, the merge of the downloaded file, putting back unsent work, and the save
    // steps.
    virtual QString field() const = 0;
    virtual void build() = 0;
    virtual void merge(const QString& localFile) = 0;
    virtual void restoreUnsent() = 0;
    virtual ExchangeSave::Steps steps(tz::evaluation::ExchangeChannel& channel) = 0;

    void open() {
        // The database is opened under the station's own name, so the two computers never share a
        // school database, and close() can close it by that name.
        m_db = tz::db::openInMemory(m_name);
        for (const char* table : {"vdrcompete4", "historia", "alumnos"})
            tz::db::createTable(m_db, QString::fromLatin1(table),
                                tz::data::layout(QString::fromLatin1(table)));
        tz::data::loadReferenceTables(m_db);
        // Inserts two students with the same name fields, each with a 2026/2027 history row in
        // this station's course and group.
        for (const char* numero : {"000001", "000002"}) {
            tz::db::run(
                m_db,
                QStringLiteral(
                    "INSERT INTO alumnos (numero, ape1, ape2, nomb) VALUES (?, 'Gil', 'Sanz', 'Ana')"),
                {QString::fromLatin1(numero)});
            tz::db::run(
                m_db,
                QStringLiteral("INSERT INTO historia (numero, anno, etapa, curso, grupo, estado, reli) "
                               "VALUES (?, '2026/2027', 'P', ?, ?, 'A', '01')"),
                {QString::fromLatin1(numero), m_curso, m_grupo});
        }
        // The work tables live in a file inside the station's temporary folder, which outlives
        // restart().
        tz::data::WorkTables::attach(m_db, m_work.filePath(QStringLiteral("trabajo.sqlite")));
        m_session =
            std::make_unique<tz::sftp::Session>(tz::exchange::ServerConnection::parametersFromSettings());
        m_grid = std::make_unique<GradeGridModel>();
        m_cycle = std::make_unique<EvaluationCycle>(m_db);
        // There is no channel until loadThrough() succeeds.
        channel = nullptr;
    }
    // The order matters. The raw channel pointer is cleared before the cycle that owns the channel
    // goes. The models go before the grid they refer to. The session goes after the cycle whose
    // channel uses it. The database handle is released before the connection of that name is
    // closed.
    void close() {
        channel = nullptr;
        m_cycle.reset();
        forget();
        m_grid.reset();
        m_session.reset();
        m_db = {};
        tz::db::close(m_name);
    }
    // Drops what refers to the grid.
    virtual void forget() = 0;

    // The lock owner includes the station's name, so the two computers hold distinct locks on the
    // same file.
    void loadThrough() {
        build();
        auto inner = std::make_unique<SessionChannel>(
            *m_session, ExchangeLocation(tz::test::kCentre, m_fileName, {}, m_work.path()),
            tz::exchange::LockOwner{QStringLiteral("Tutora"), QStringLiteral("equipo-") + m_name},
            tz::test::kQuickLock);
        auto faulty = std::make_unique<tz::test::FaultyChannel>(std::move(inner), *m_session, m_serverFolder,
                                                                m_fileName);
        // The raw pointer and local path are taken before ownership of the channel moves into the
        // cycle.
        tz::test::FaultyChannel* raw = faulty.get();
        const QString local = raw->localFile();
        const tz::exchange::TransferResult result = m_cycle->load(std::move(faulty), [&] { merge(local); });
        // Unsent work is put back after every load, even one that failed.
        restoreUnsent();
        channel = raw;
        // Any outcome other than a download or an absent file resets the cycle. The next save then
        // throws, and the row's faults are not installed.
        if (result.outcome != TransferOutcome::Downloaded && result.outcome != TransferOutcome::NotOnServer) {
            m_cycle->reset();
            channel = nullptr;
        }
        m_grid->setModified(false);
    }

    QString m_name, m_serverFolder, m_fileName, m_curso, m_grupo;
    QTemporaryDir m_work;
    QSqlDatabase m_db;
    std::unique_ptr<tz::sftp::Session> m_session;
    std::unique_ptr<GradeGridModel> m_grid;
    std::unique_ptr<EvaluationCycle> m_cycle;
    // Counts edits across restarts because the station object persists; the values each edit gives
    // derive from it.
    int m_edits = 0;
};

const GroupSelection kCompetences{QStringLiteral("2026/2027"), QStringLiteral("P2A"), QStringLiteral("P2"),
                                  QStringLiteral("1")};

// Computer i grades competence i + 1 of the first student with the scale's values in turn.
class CompetenceStation : public WindowStation {
public:
    // Station 0 edits competence field 1 and station 1 edits field 2, so the two never edit the
    // same value.
    CompetenceStation(int index, const QString& serverFolder)
        : WindowStation(QStringLiteral("competencias%1").arg(index), serverFolder,
                        CompetenceFile::archivoCompetencias(kCompetences), kCompetences.curso,
                        kCompetences.grupo),
          m_field(CompetenceGrades::field(index + 1)) {
        open();
    }
    ~CompetenceStation() override { close(); }

    void load() override {
        loadThrough();
        m_grades->cargarvalores();
    }
    QString edit() override {
        // Cycles from 1 to 4: m_edits 0 gives "1", 3 gives "4" and 4 gives "1", so consecutive
        // edits always differ.
        const QString value = QString::number(1 + m_edits++ % 4);
        EXPECT_TRUE(m_grid->setValue(m_grid->rowOf(kStudent), m_field, value));
        return value;
    }
    // Takes the first line for the student in this evaluation. The field's text after its first
    // character, read as a 1-based number, picks the value, so a field ending in 3 reads value 2.
    // If there is no such line or value, the result is empty.
    QString onServer(const QByteArray& copy) const override {
        for (const CompetenceLine& line : CompetenceFile::parse(copy).lines)
            if (line.numero == kStudent && line.eval == kCompetences.nEval)
                return line.grades.value(m_field.mid(1).toInt() - 1);
        return {};
    }

protected:
    QString field() const override { return m_field; }
    void build() override {
        m_grades = std::make_unique<CompetenceGrades>(m_db, *m_grid);
        m_grades->build(kCompetences, CompetenceLaw::of(kCompetences.curso, QStringLiteral("2026")),
                        competenceStudents(m_db, kCompetences.anno, kCompetences.grupo, kCompetences.curso));
    }
    void merge(const QString& localFile) override {
        m_grades->actualizacalificaciones(CompetenceFile::read(localFile));
    }
    void restoreUnsent() override { m_grades->restoreUnsent(); }
    ExchangeSave::Steps steps(tz::evaluation::ExchangeChannel& through) override {
        return m_grades->saveSteps(through, {});
    }
    void forget() override { m_grades.reset(); }

private:
    QString m_field;
    std::unique_ptr<CompetenceGrades> m_grades;
};

// Computer i gives or takes away the first student's honour in area CN (0) or CS (1).
class HonoursStation : public WindowStation {
public:
    // Station 0 edits area CN and every other index edits CS.
    HonoursStation(int index, const QString& serverFolder)
        : WindowStation(QStringLiteral("menciones%1").arg(index), serverFolder,
                        HonoursFile::archivoMenciones(QStringLiteral("2026"), QStringLiteral("P6A")),
                        QStringLiteral("P6"), QStringLiteral("P6A")),
          m_area(index == 0 ? QStringLiteral("CN") : QStringLiteral("CS")) {
        open();
    }
    ~HonoursStation() override { close(); }

    void load() override { loadThrough(); }
    QString edit() override {
        // Even counts give the honour and odd counts give empty, so every second edit takes the
        // honour away.
        const QString value = m_edits++ % 2 == 0 ? HonourMarks::kHonour : QString();
        EXPECT_TRUE(m_grid->setValue(m_grid->rowOf(kStudent), m_area, value));
        return value;
    }
    QString onServer(const QByteArray& copy) const override {
        // If the area is missing from fileAreas, indexOf gives -1 and value() returns an empty
        // string.
        for (const HonoursLine& line : HonoursFile::parse(copy).lines)
            if (line.numero == kStudent)
                return line.marks.value(int(HonourMarks::fileAreas().indexOf(m_area)));
        return {};
    }

protected:
    QString field() const override { return m_area; }
    void build() override {
        m_marks = std::make_unique<HonourMarks>(m_db, *m_grid);
        m_marks->build(QStringLiteral("2026"), QStringLiteral("P6A"),
                       honoursStudents(m_db, QStringLiteral("2026/2027"), QStringLiteral("P6A")));
    }
    void merge(const QString& localFile) override {
        m_marks->actualizamenciones(HonoursFile::read(localFile), false);
    }
    void restoreUnsent() override { m_marks->restoreUnsent(); }
    ExchangeSave::Steps steps(tz::evaluation::ExchangeChannel& through) override {
        // The extra callback passed to saveSteps always returns true.
        return m_marks->saveSteps(through, {}, [] { return true; });
    }
    void forget() override { m_marks.reset(); }

private:
    QString m_area;
    std::unique_ptr<HonourMarks> m_marks;
};

class CompetenceFaults : public tz::test::UnsentFaultTable,
                         public ::testing::WithParamInterface<tz::test::FaultRow> {};
class HonoursFaults : public tz::test::UnsentFaultTable,
                      public ::testing::WithParamInterface<tz::test::FaultRow> {};

// Names each instantiated test after its row, for example Table/CompetenceFaults.InTurn/0.
std::string rowName(const ::testing::TestParamInfo<tz::test::FaultRow>& info) {
    return info.param.name;
}

} // namespace

TEST_P(CompetenceFaults, EveryGradeGivenIsOnTheServerOrKeptUnsent) {
    play(GetParam(), CompetenceFile::archivoCompetencias(kCompetences),
         [this](int index) { return std::make_unique<CompetenceStation>(index, serverFolder()); });
}

TEST_P(HonoursFaults, EveryHonourGivenIsOnTheServerOrKeptUnsent) {
    play(GetParam(), HonoursFile::archivoMenciones(QStringLiteral("2026"), QStringLiteral("P6A")),
         [this](int index) { return std::make_unique<HonoursStation>(index, serverFolder()); });
}

// Every row of the table runs for both kinds of file.
INSTANTIATE_TEST_SUITE_P(Table, CompetenceFaults, ::testing::ValuesIn(tz::test::unsentFaultRows()), rowName);
INSTANTIATE_TEST_SUITE_P(Table, HonoursFaults, ::testing::ValuesIn(tz::test::unsentFaultRows()), rowName);
