/*
 * Tests PlanRecord, which handles one student's plan of one type in a plan file. Opening creates a
 * missing plan row, save ("GUARDAR") stops at the first incomplete area slot, keep (a session's
 * end) stores every filled slot, and leave ("SALIR") removes only an untouched plan it created.
 * Each test gets a fresh folder and plan file. Area rows are set up by inserting them straight
 * into planmatelomloe and are read back through a second record, while the sync state read with
 * kClave shows whether edits mark the file unsent.
 */
#include "exchange/databasefileexchange.h"
#include "planfixture.h"
#include "platform/report/reporttesttools.h"
#include "supportplans/editor/planrecord.h"

#include <gtest/gtest.h>
#include <map>
#include <QTemporaryDir>

using namespace tz::supportplans::editor;

namespace {

// The key that DatabaseSyncState save and load take for this file; the writer and the reader must
// pass the same one.
const QString kClave = QStringLiteral("pupitresmadrugador");

class PlanRecordTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Declared after `folder`, so the folder exists when the plan file is built from its path.
    tz::test::PlanFile file{folder.path()};

    // The record key is year "2025", the student and the plan type; open() creates the plan row
    // when it is missing.
    PlanRecord opened(const QString& tipo, const QString& numero = QStringLiteral("100201")) {
        PlanRecord record(file.plans(), {QStringLiteral("2025"), numero, tipo});
        record.open();
        return record;
    }
    // Fills only the first section; the others stay default empty strings.
    static Sections sections(const QString& first) {
        Sections s;
        s[0] = first;
        return s;
    }
    // Area rows carry a year and a student but no type, so a record of type 104 reads them
    // whatever type the test opened.
    QList<AreaPlan> areaRows(const QString& numero = QStringLiteral("100201")) {
        PlanRecord reader(file.plans(), {QStringLiteral("2025"), numero, QStringLiteral("104")});
        return reader.storedAreas();
    }
    // Writes rows straight into the table for year 2025 and student 100201, to set up area plans
    // stored before the record opens.
    void storeAreas(const QList<AreaPlan>& areas) {
        for (const AreaPlan& area : areas)
            tz::db::run(file.db(),
                        QStringLiteral("INSERT INTO planmatelomloe VALUES ('2025', '100201', ?, ?, ?)"),
                        {area.materia, area.plan, area.profesor});
    }
};

// The second opening finds the row the first one created, so the table still holds one plan.
TEST_F(PlanRecordTest, OpeningCreatesTheMissingPlanOnceAndFindsItNextTime) {
    PlanRecord first = opened(QStringLiteral("102"));
    EXPECT_FALSE(first.existedOnOpening());
    EXPECT_TRUE(first.createdHere());
    EXPECT_EQ(file.count(QStringLiteral("planeslomloe")), 1);

    PlanRecord second = opened(QStringLiteral("102"));
    EXPECT_TRUE(second.existedOnOpening());
    EXPECT_FALSE(second.createdHere());
    EXPECT_EQ(file.count(QStringLiteral("planeslomloe")), 1);
}

TEST_F(PlanRecordTest, SavesTheSectionsAndTheChosenAreasInSlotOrder) {
    PlanRecord record = opened(QStringLiteral("104"));
    Sections texts;
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i] = QStringLiteral("Apartado %1").arg(i + 1);
    AreaSlots areas;
    // The padded text is kept as typed: the reopened record returns it with its spaces.
    areas[0] = {QStringLiteral("Matemáticas"), QStringLiteral("  Sumar llevando  "),
                QStringLiteral("11111111A")};
    areas[2] = {QStringLiteral("Música"), QStringLiteral("Ritmo"), QString()};
    EXPECT_EQ(record.save(texts, areas).outcome, PlanRecord::Outcome::Saved);

    EXPECT_EQ(record.storedSections(), texts);
    // Slot 2 was empty: the next opening shows the two areas in slots 1 and 2, texts as typed.
    const QList<AreaPlan> expected{areas[0], areas[2]};
    // Reopening reads the stored rows, and the empty slot 2 leaves no gap, so the Música row comes
    // second.
    EXPECT_EQ(opened(QStringLiteral("104")).storedAreas(), expected);
}

TEST_F(PlanRecordTest, AnIncompleteAreaSlotKeepsTheOldAreaRowsButSavesTheSections) {
    // One old row is stored first, to show that a refused save leaves it in place.
    storeAreas({{QStringLiteral("Inglés 1º idioma"), QStringLiteral("Vocabulario"), QString()}});
    struct Case {
        int slot;
        AreaPlan area;
    };
    // Each case fills one slot with a name but no text, or with text but no name; a plan text of
    // blanks counts as no text here, unlike in isBlank.
    const Case cases[] = {
        {1, {QStringLiteral("Matemáticas"), QString(), QString()}},           // a name and no text
        {4, {QString(), QStringLiteral("Texto sin área"), QString()}},        // a text and no name
        {8, {QString(), QStringLiteral("   "), QString()}},                   // blanks and no name
        {2, {QStringLiteral("Música"), QStringLiteral(" \n\t "), QString()}}, // name with blank text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        PlanRecord record = opened(QStringLiteral("104"));
        AreaSlots areas;
        // Slots are numbered from 1 in results and messages, so the index is slot - 1.
        areas[size_t(c.slot - 1)] = c.area;
        const PlanRecord::SaveResult result = record.save(sections(QStringLiteral("Trayectoria")), areas);
        EXPECT_EQ(result.outcome, PlanRecord::Outcome::AreaIncomplete);
        EXPECT_EQ(result.slot, c.slot);
        EXPECT_EQ(record.storedSections()[0], QStringLiteral("Trayectoria"));
        // ASSERT ends the case before front() could read an empty list.
        ASSERT_EQ(areaRows().size(), 1);
        EXPECT_EQ(areaRows().front().materia, QStringLiteral("Inglés 1º idioma"));
    }
    // The message ends with the slot number it was given.
    EXPECT_EQ(PlanRecord::incompleteAreaMessage(3),
              QStringLiteral("Falta de completar el contenido del plan o el nombre de la materia 3"));
}

// A session's end stores every slot that holds an area or a text, complete or not, in slot order, and
// marks the file unsent; "GUARDAR" stops at the first incomplete slot and leaves the area rows alone.
TEST_F(PlanRecordTest, ASessionEndKeepsIncompleteSlotsWhereGuardarStops) {
    using tz::exchange::DatabaseSyncState;
    // Completeness needs an area and a text. noTeacher counts as complete, while noText,
    // blanksOnly and noArea do not. teacherOnly, with neither, is an empty slot that is neither
    // stored nor named.
    const AreaPlan complete{QStringLiteral("Matemáticas"), QStringLiteral("Tablas"),
                            QStringLiteral("11111111A")};
    const AreaPlan noTeacher{QStringLiteral("Música"), QStringLiteral("Ritmo"), QString()};
    const AreaPlan noText{QStringLiteral("Música"), QString(), QStringLiteral("22222222B")};
    const AreaPlan blanksOnly{QStringLiteral("Tecnología"), QStringLiteral("  "), QString()};
    const AreaPlan noArea{QString(), QStringLiteral("Escrito sin área"), QString()};
    const AreaPlan teacherOnly{QString(), QString(), QStringLiteral("22222222B")};
    struct Case {
        const char* name;
        std::map<int, AreaPlan> slots; // by slot, 1 to 8
        QList<AreaPlan> kept;
        QList<int> incomplete;
    };
    const Case cases[] = {
        {"all complete", {{1, complete}, {3, noTeacher}}, {complete, noTeacher}, {}},
        {"an area without text", {{1, complete}, {2, noText}}, {complete, noText}, {2}},
        {"a text without an area", {{1, noArea}, {2, complete}}, {noArea, complete}, {1}},
        {"blanks and a teacher alone",
         {{2, blanksOnly}, {5, teacherOnly}, {6, complete}},
         {blanksOnly, complete},
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from one old area row, and the last step deletes every area row so the
        // cases don't mix.
        storeAreas({{QStringLiteral("Inglés 1º idioma"), QStringLiteral("Vocabulario"), QString()}});
        AreaSlots areas;
        for (const auto& [slot, area] : c.slots)
            areas[size_t(slot - 1)] = area;
        // incompleteSlots gives 1-based slot numbers in order; for "blanks and a teacher alone"
        // that is slot 2 only, since slot 5 holds just a teacher.
        EXPECT_EQ(incompleteSlots(areas), c.incomplete);

        PlanRecord record = opened(QStringLiteral("104"));
        const PlanRecord::SaveResult saved = record.save(sections(QStringLiteral("Guardar")), areas);
        EXPECT_EQ(saved.outcome,
                  c.incomplete.isEmpty() ? PlanRecord::Outcome::Saved : PlanRecord::Outcome::AreaIncomplete);
        // Checked only on a refused save, because a complete save replaces the old row.
        if (!c.incomplete.isEmpty()) {
            EXPECT_EQ(areaRows().size(), 1) << "GUARDAR leaves the old area rows";
        }

        // The state is first set to sent, so the unsent flag checked below can only come from
        // keep.
        DatabaseSyncState{false, {}, {}}.save(file.path(), kClave); // as if sent meanwhile
        // keep stores the sections and every slot holding an area or a text, in slot order,
        // replacing the old row. Slots 2, 5 and 6 of the last case keep blanksOnly and complete.
        EXPECT_EQ(record.keep(sections(QStringLiteral("Fin de sesión")), areas).outcome,
                  PlanRecord::Outcome::Saved);
        EXPECT_EQ(record.storedSections()[0], QStringLiteral("Fin de sesión"));
        EXPECT_EQ(areaRows(), c.kept);
        EXPECT_TRUE(DatabaseSyncState::load(file.path(), kClave).unsent);
        tz::db::run(file.db(), QStringLiteral("DELETE FROM planmatelomloe"));
    }
}

TEST_F(PlanRecordTest, AFailedAreaWriteLeavesTheOldAreaRowsWhole) {
    storeAreas({{QStringLiteral("Inglés 1º idioma"), QStringLiteral("Vocabulario"), QString()},
                {QStringLiteral("Matemáticas"), QStringLiteral("Tablas"), QString()}});
    // The trigger refuses only the Tecnología row, so the Música row of slot 1 goes in before the
    // write fails.
    tz::db::run(file.db(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON planmatelomloe "
                                          "WHEN NEW.materia = 'Tecnología' "
                                          "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"));
    PlanRecord record = opened(QStringLiteral("104"));
    AreaSlots areas;
    areas[0] = {QStringLiteral("Música"), QStringLiteral("Ritmo"), QString()};
    areas[1] = {QStringLiteral("Tecnología"), QStringLiteral("Robots"), QString()};
    try {
        record.save(sections(QStringLiteral("Trayectoria")), areas);
        FAIL() << "the refused row must be reported";
    } catch (const tz::Error& error) {
        EXPECT_TRUE(error.message().startsWith(
            QStringLiteral("Error al insertar registros en la tabla planmatelomloe.")));
    }
    // Both old rows are still there and Música is not, so the area rows are replaced all or
    // nothing.
    const QList<AreaPlan> rows = areaRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).materia, QStringLiteral("Inglés 1º idioma"));
    EXPECT_EQ(rows.at(1).materia, QStringLiteral("Matemáticas"));
}

TEST_F(PlanRecordTest, AreaRowsBeyondTheEighthSurviveASave) {
    QList<AreaPlan> stored;
    // Ten rows named after the first ten area names, two more than there are slots.
    for (int i = 0; i < 10; ++i)
        stored.append({areaNames().at(i), QStringLiteral("Plan %1").arg(i + 1), QString()});
    storeAreas(stored);
    PlanRecord record = opened(QStringLiteral("104"));
    AreaSlots areas;
    areas[0] = {QStringLiteral("Música"), QStringLiteral("Ritmo"), QString()};
    ASSERT_EQ(record.save(sections(QStringLiteral("x")), areas).outcome, PlanRecord::Outcome::Saved);
    // The one filled slot takes the place of the first eight stored rows, and rows 9 and 10 follow
    // it unchanged.
    const QList<AreaPlan> expected{areas[0], stored.at(8), stored.at(9)};
    EXPECT_EQ(areaRows(), expected);
}

TEST_F(PlanRecordTest, OtherPlanTypesLeaveTheStudentsAreaRowsAlone) {
    storeAreas({{QStringLiteral("Matemáticas"), QStringLiteral("Tablas"), QString()}});
    PlanRecord record = opened(QStringLiteral("102"));
    // A type 102 plan with no area slots is saved without touching the student's area row.
    EXPECT_EQ(record.save(sections(QStringLiteral("Refuerzo")), AreaSlots{}).outcome,
              PlanRecord::Outcome::Saved);
    EXPECT_EQ(areaRows().size(), 1);
}

TEST_F(PlanRecordTest, ABlankPlanWritesNothing) {
    PlanRecord record = opened(QStringLiteral("103"));
    // T1 is set outside the record, so any write of the blank plan would show.
    tz::db::run(file.db(), QStringLiteral("UPDATE planeslomloe SET T1 = 'antes'"));
    Sections blank;
    blank[3] = QStringLiteral(" \t\r\n ");
    // Only section 4 holds anything, and only whitespace, so nothing is written.
    EXPECT_EQ(record.save(blank, AreaSlots{}).outcome, PlanRecord::Outcome::Blank);
    EXPECT_EQ(record.storedSections()[0], QStringLiteral("antes"));
}

TEST_F(PlanRecordTest, BlankMeansTrimmedSectionsAndUntrimmedAreaTexts) {
    AreaSlots noAreas;
    EXPECT_TRUE(isBlank(Sections{}, noAreas));
    Sections controlOnly;
    controlOnly[7] = QStringLiteral("\x01 \x1f\n");
    EXPECT_TRUE(isBlank(controlOnly, noAreas));
    EXPECT_FALSE(isBlank(sections(QStringLiteral(" a ")), noAreas));
    AreaSlots blanks;
    // An area text of spaces alone is not blank, because area texts are not trimmed.
    blanks[5].plan = QStringLiteral("   ");
    EXPECT_FALSE(isBlank(Sections{}, blanks));
}

// "SALIR" removes only a plan that this opening created and in which nothing is stored.
TEST_F(PlanRecordTest, LeavingRemovesOnlyAnUntouchedPlanCreatedInThisOpening) {
    {
        // A new plan left untouched is removed, and leave reports that with true.
        PlanRecord record = opened(QStringLiteral("102"));
        EXPECT_TRUE(record.leave());
        EXPECT_EQ(file.count(QStringLiteral("planeslomloe")), 0);
    }
    {
        PlanRecord record = opened(QStringLiteral("102"));
        ASSERT_EQ(record.save(sections(QStringLiteral("Guardado")), AreaSlots{}).outcome,
                  PlanRecord::Outcome::Saved);
        EXPECT_FALSE(record.leave());
        EXPECT_EQ(file.count(QStringLiteral("planeslomloe")), 1);
    }
    {
        // An existing plan is never removed on leaving, even one whose texts are blank on screen
        // or in the file.
        tz::db::run(file.db(), QStringLiteral("UPDATE planeslomloe SET T1 = ''"));
        // This opening finds the existing row, so it created nothing and removes nothing.
        PlanRecord record = opened(QStringLiteral("102"));
        EXPECT_FALSE(record.leave());
        EXPECT_EQ(file.count(QStringLiteral("planeslomloe")), 1);
    }
    {
        // A new recovery plan whose student already has area rows stored keeps them and itself.
        storeAreas({{QStringLiteral("Matemáticas"), QStringLiteral("Tablas"), QString()}});
        // A new type 104 plan is kept, because the student's stored area rows count as its
        // content.
        PlanRecord record = opened(QStringLiteral("104"));
        EXPECT_FALSE(record.leave());
        EXPECT_EQ(file.count(QStringLiteral("planeslomloe"), QStringLiteral("tipo = '104'")), 1);
    }
}

// The file's sync state follows what is stored: every committed edit marks it unsent, and a new
// plan that came and went untouched leaves the file as much in step as it was.
TEST_F(PlanRecordTest, EditsMarkTheFileUnsentAndAnUntouchedNewPlanLeavesItAsItWas) {
    using tz::exchange::DatabaseSyncState;
    // Reads the flag from the file's sync state with the same key the test writes it with.
    auto unsent = [&] { return DatabaseSyncState::load(file.path(), kClave).unsent; };
    ASSERT_FALSE(unsent());
    {
        // Opening writes the new plan row and marks the file unsent; leaving removes the row and
        // restores the earlier sent state.
        PlanRecord record = opened(QStringLiteral("102"));
        EXPECT_TRUE(unsent());
        ASSERT_TRUE(record.leave());
        EXPECT_FALSE(unsent());
    }
    {
        PlanRecord record = opened(QStringLiteral("102"));
        record.save(sections(QStringLiteral("Guardado")), AreaSlots{});
        DatabaseSyncState{false, {}, {}}.save(file.path(), kClave); // as if sent meanwhile
        // A second save, made after the file counts as sent, marks it unsent again.
        record.save(sections(QStringLiteral("Otra vez")), AreaSlots{});
        EXPECT_TRUE(unsent());
    }
    {
        // Edits not sent before this opening stay unsent whatever the opening does.
        PlanRecord record = opened(QStringLiteral("103"));
        // The 102 plan saved above left the file unsent, and removing this new 103 plan keeps it
        // that way.
        ASSERT_TRUE(record.leave());
        EXPECT_TRUE(unsent());
    }
}

} // namespace
