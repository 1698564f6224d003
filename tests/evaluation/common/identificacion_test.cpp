/*
 * Checks how a teacher's DNI and a window word are turned into an identification, using a small
 * school built in an in-memory database. SetUp creates the groups, timetable, teacher and charge
 * tables. The identify helper runs identificacion::identifica for the year "2026" and copies the
 * result onto a RecordingTarget, the way a working window would. It also keeps every warning in
 * messages. The tests check the startup role, the selector items for each window word, the
 * group-list helpers, and showIdentification on real Qt widgets.
 */
#include "evaluation/common/identificacion.h"
#include "evaluation/common/identificationview.h"
#include "platform/db/database.h"
#include "platform/ui/avisos.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QLabel>

using tz::db::run;

namespace {

// What a working window shows of an identification.
struct RecordingTarget {
    // identify always overwrites lblidentif, so this "N" default only shows in a target that was
    // never filled.
    QString lblidentif = QStringLiteral("N"), lblgrupo, lblgrupo2, lblprofesor, lblcurso;
    // CBgrupos is filled only when the result sets fillsSelector; in every other case it stays
    // empty.
    QStringList memo, CBgrupos;
};

// A small school: Ana tutors P3A and P4A and teaches music in P5A (graded by its specialist),
// Luis only teaches PE, Marta teaches secondary maths and tutors P1A, Pedro tutors I4A and is head
// of studies.
class Identification : public ::testing::Test {
protected:
    void SetUp() override {
        // The connection name "ident" is the one TearDown closes, so each test starts from a fresh
        // empty database.
        db = tz::db::openInMemory(QStringLiteral("ident"));
        run(db, QStringLiteral("CREATE TABLE grupos (anno, clave, curso, etapa, dni, xtutor, evaluaespe)"));
        run(db, QStringLiteral("CREATE TABLE vdrhorarios (anno, profesor, curso, grupo, materia, tarea)"));
        run(db, QStringLiteral("CREATE TABLE profesores (dni, nomb, ape1, ape2)"));
        // profedg mirrors profesores row for row, so querying either name returns the same four
        // teachers.
        run(db, QStringLiteral("CREATE VIEW profedg AS SELECT * FROM profesores"));
        run(db, QStringLiteral("CREATE TABLE cargos (clave, dni)"));
        // The columns follow the table order anno, clave, curso, etapa, dni, xtutor, evaluaespe.
        // Only P6A has evaluaespe set. P2A belongs to 2025, outside the "2026" year every call
        // here passes.
        const QList<QVariantList> groups = {
            {"2026", "P3A", "P3", "P", "11111111A", "Ana Núñez Peña", 0},
            {"2026", "P4A", "P4", "P", "11111111A", "Ana Núñez Peña", 0},
            {"2026", "P5A", "P5", "P", "99999999Z", "Otro Tutor", 0},
            {"2026", "P6A", "P6", "P", "99999999Z", "Otro Tutor", 1},
            {"2026", "P1A", "P1", "P", "33333333C", "Marta Gil Ruiz", 0},
            {"2026", "S1A", "S1", "S", "99999999Z", "Otro Tutor", 0},
            {"2026", "I4A", "I4", "I", "44444444D", "Pedro Sanz", 0},
            {"2025", "P2A", "P2", "P", "11111111A", "Ana Núñez Peña", 0},
        };
        for (const QVariantList& g : groups)
            run(db, QStringLiteral("INSERT INTO grupos VALUES (?, ?, ?, ?, ?, ?, ?)"), g);
        // Five slots are LEC rows with a subject. The last is a GUA row with an empty subject.
        // Luis's only listed item is P5A-EFI, so neither this row nor his P6A EFB slot appears
        // there.
        const QList<QVariantList> slots = {
            {"2026", "11111111A", "P5", "P5A", "MUS", "LEC"},
            {"2026", "11111111A", "P6", "P6A", "MUS", "LEC"},
            {"2026", "22222222B", "P5", "P5A", "EFI", "LEC"},
            {"2026", "22222222B", "P6", "P6A", "EFB", "LEC"},
            {"2026", "33333333C", "S1", "S1A", "MAT", "LEC"},
            {"2026", "22222222B", "P5", "P5A", "", "GUA"},
        };
        for (const QVariantList& s : slots)
            run(db, QStringLiteral("INSERT INTO vdrhorarios VALUES (?, ?, ?, ?, ?, ?)"), s);
        // Pedro's second surname is null, and the startup test still expects exactly "Pedro Sanz".
        const QList<QVariantList> teachers = {{"11111111A", "Ana", "Núñez", "Peña"},
                                              {"22222222B", "Luis", "Muñoz", "Gil"},
                                              {"33333333C", "Marta", "Gil", "Ruiz"},
                                              {"44444444D", "Pedro", "Sanz", QVariant()}};
        for (const QVariantList& t : teachers)
            run(db, QStringLiteral("INSERT INTO profesores VALUES (?, ?, ?, ?)"), t);
        // The two charge rows differ only in their key. The startup test expects Pedro's row to
        // make him "A", while Marta's row leaves her "S".
        run(db, QStringLiteral("INSERT INTO cargos VALUES (?, ?)"),
            {QStringLiteral("002"), QStringLiteral("44444444D")});
        run(db, QStringLiteral("INSERT INTO cargos VALUES (?, ?)"),
            {QStringLiteral("901"), QStringLiteral("33333333C")});
    }
    void TearDown() override {
        // The fixture's handle is released first, so no copy of the connection is still alive when
        // the named connection is closed.
        db = QSqlDatabase();
        tz::db::close(QStringLiteral("ident"));
    }
    // The call mirrors what a window does with an identification result, so tests can compare
    // plain strings instead of widgets.
    RecordingTarget identify(const QString& word, const QString& dni) {
        const tz::evaluation::Identification found =
            identificacion::identifica(db, word, dni, QStringLiteral("2026"));
        // Warnings accumulate over every identify call in one test. That is why
        // TutorWindowsNeedATutorshipOfTheirStage expects two messages after two failed calls.
        if (!found.message.isEmpty())
            messages.append(found.message);
        RecordingTarget target;
        target.lblidentif = found.identified ? QStringLiteral("S") : QStringLiteral("N");
        if (!found.statusLine.isEmpty())
            target.memo.append(found.statusLine);
        // A missing optional becomes an empty string, just as a label the window never set would
        // read empty.
        target.lblgrupo = found.group.value_or(QString());
        target.lblgrupo2 = found.groupCaption.value_or(QString());
        target.lblprofesor = found.teacherCaption.value_or(QString());
        target.lblcurso = found.course.value_or(QString());
        if (found.fillsSelector)
            target.CBgrupos = found.items;
        return target;
    }

    QSqlDatabase db;
    QStringList messages; // the warnings the windows would show
};

} // namespace

// inicial is checked per DNI. Pedro is both a tutor and holder of charge 002, and he gets "A",
// while the other tutors get "S". An unknown DNI gives "N" with an empty name.
TEST_F(Identification, StartupDecidesTheRoleAndManagementWins) {
    struct Case {
        const char* dni;
        const char* role;
        const char* name;
    };
    const Case cases[] = {
        {"11111111A", "S", "Ana Núñez Peña"}, // tutor: the name of the group record
        {"22222222B", "S", "Luis Muñoz Gil"}, // specialist: the teacher record
        {"44444444D", "A", "Pedro Sanz"},     // a tutor who is head of studies
        {"33333333C", "S", "Marta Gil Ruiz"}, // the acting director is not management
        {"55555555E", "N", ""},
    };
    for (const Case& c : cases) {
        const auto result = identificacion::inicial(db, QString::fromLatin1(c.dni), QStringLiteral("2026"));
        EXPECT_EQ(result.role, QString::fromLatin1(c.role)) << c.dni;
        EXPECT_EQ(result.name, QString::fromUtf8(c.name)) << c.dni;
    }
    // Only identify fills messages, and this test never calls it, so the list must stay empty.
    EXPECT_TRUE(messages.isEmpty());
}

// Ana tutors P3A and P4A, but only the first tutored group is listed, as "-TUT". Her MUS slot adds
// P5A-MUS. Her P6A slot is dropped because P6A has evaluaespe set.
TEST_F(Identification, PrimaryGradesListTheFirstTutoredGroupThenSpecialistSubjects) {
    const RecordingTarget tutor = identify(QStringLiteral("eva6"), QStringLiteral("11111111A"));
    // P6A's tutor grades the specialist subjects there (evaluaespe), so it is not listed.
    EXPECT_EQ(tutor.CBgrupos, (QStringList{QStringLiteral("P3A-TUT"), QStringLiteral("P5A-MUS")}));
    EXPECT_EQ(tutor.lblidentif, QStringLiteral("S"));
    EXPECT_EQ(tutor.memo, QStringList{QStringLiteral("Tutor identificado correctamente")});
    EXPECT_EQ(tutor.lblprofesor, QStringLiteral("Tutor autorizado: Ana Núñez Peña"));

    const RecordingTarget specialist = identify(QStringLiteral("eva6"), QStringLiteral("22222222B"));
    EXPECT_EQ(specialist.CBgrupos, QStringList{QStringLiteral("P5A-EFI")});
    EXPECT_EQ(specialist.memo, QStringList{QStringLiteral("Docente identificado correctamente")});
    EXPECT_EQ(specialist.lblprofesor, QStringLiteral("Docente: Luis Muñoz Gil"));

    // An unknown DNI produces two texts: a short status line for the memo and a longer warning for
    // messages.
    const RecordingTarget nobody = identify(QStringLiteral("eva6"), QStringLiteral("55555555E"));
    EXPECT_EQ(nobody.lblidentif, QStringLiteral("N"));
    EXPECT_EQ(nobody.memo, QStringList{QStringLiteral("DNI de docente no encontrado")});
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "DNI de docente no encontrado en este grupo y este curso académico")});
}

// Marta tutors only P1A, a primary group, yet the secondary window still labels her as a tutor and
// lists her S1A maths.
TEST_F(Identification, SecondarySubjectsCountAnyTutorship) {
    const RecordingTarget marta = identify(QStringLiteral("evasecimparte"), QStringLiteral("33333333C"));
    EXPECT_EQ(marta.CBgrupos, QStringList{QStringLiteral("S1A-MAT")});
    EXPECT_EQ(marta.lblprofesor, QStringLiteral("Tutor autorizado: Marta Gil Ruiz"));
    EXPECT_EQ(marta.memo, QStringList{QStringLiteral("Tutor identificado correctamente")});

    // Ana has no secondary timetable slot, so she is identified but her selector list is empty.
    const RecordingTarget ana = identify(QStringLiteral("evasecimparte"), QStringLiteral("11111111A"));
    EXPECT_EQ(ana.lblidentif, QStringLiteral("S"));
    EXPECT_TRUE(ana.CBgrupos.isEmpty());
}

TEST_F(Identification, TutorWindowsNeedATutorshipOfTheirStage) {
    // Pedro tutors the infant group I4A, and this word accepts him, filling both the group label
    // and its caption.
    const RecordingTarget absences = identify(QStringLiteral("fal"), QStringLiteral("44444444D"));
    EXPECT_EQ(absences.lblidentif, QStringLiteral("S"));
    EXPECT_EQ(absences.lblgrupo, QStringLiteral("I4A"));
    EXPECT_EQ(absences.lblgrupo2, QStringLiteral("Grupo: I4A"));

    // With the same DNI, the observation window word rejects Pedro.
    const RecordingTarget observations = identify(QStringLiteral("observ"), QStringLiteral("44444444D"));
    EXPECT_EQ(observations.lblidentif, QStringLiteral("N"));
    EXPECT_EQ(observations.memo, QStringList{QStringLiteral("DNI de tutor no encontrado")});
    // For the honours word, Ana is rejected, and the warning names course P6 as the required one.
    const RecordingTarget honours = identify(QStringLiteral("mencion"), QStringLiteral("11111111A"));
    EXPECT_EQ(honours.lblidentif, QStringLiteral("N"));
    EXPECT_EQ(messages,
              (QStringList{QStringLiteral("DNI NO encontrado como tutor de grupo este curso académico"),
                           QStringLiteral("DNI NO encontrado como tutor de curso P6")}));

    // The final report word takes the first tutored group, P3A, and its course, P3.
    const RecordingTarget report = identify(QStringLiteral("informef"), QStringLiteral("11111111A"));
    EXPECT_EQ(report.lblcurso, QStringLiteral("P3"));
    EXPECT_EQ(report.lblgrupo2, QStringLiteral("P3A"));

    // The plans word lists bare group keys without the "-TUT" or subject suffix.
    const RecordingTarget plans = identify(QStringLiteral("planeslomloe"), QStringLiteral("11111111A"));
    EXPECT_EQ(plans.CBgrupos,
              (QStringList{QStringLiteral("P3A"), QStringLiteral("P5A"), QStringLiteral("P6A")}));
    // An unknown window word yields no status line at all.
    EXPECT_TRUE(identify(QStringLiteral("desconocida"), QStringLiteral("11111111A")).memo.isEmpty());
}

TEST_F(Identification, GroupListsForOtherWindows) {
    // For role "S", Luis's group list holds one empty string rather than being empty.
    EXPECT_EQ(identificacion::gruposUsuario(db, QStringLiteral("S"), QStringLiteral("22222222B"),
                                            QStringLiteral("2026")),
              QStringList{QString()});
    // Role "A" receives all seven 2026 groups; P2A is the only group left out.
    EXPECT_EQ(identificacion::gruposUsuario(db, QStringLiteral("A"), QStringLiteral("44444444D"),
                                            QStringLiteral("2026"))
                  .size(),
              7);
    // The bilingual string is Luis's EFB subject wrapped in double quotes.
    EXPECT_EQ(identificacion::gruposBilingueString(db, QStringLiteral("22222222B"), QStringLiteral("2026")),
              QStringLiteral("\"EFB\""));
    EXPECT_EQ(identificacion::gruposEspecialista(db, QStringLiteral("22222222B"), QStringLiteral("2026")),
              (QStringList{QStringLiteral("P5A"), QStringLiteral("P6A")}));
    // existeCadena matches "p5a" against "P5A" and changes the list passed in. Afterwards P3A is
    // first.
    QStringList list = {QStringLiteral("p5a"), QStringLiteral("P3A")};
    EXPECT_TRUE(identificacion::existeCadena(list, QStringLiteral("P5A")));
    EXPECT_EQ(list.first(), QStringLiteral("P3A"));
}

// showIdentification is checked against real widgets, with ScriptedAvisos capturing the warnings
// it shows.
TEST_F(Identification, AWindowShowsWhatWasFoundAndKeepsWhatWasNotSet) {
    ScriptedAvisos avisos;
    QWidget window;
    QLabel group(QStringLiteral("antes")), caption, teacher, course;
    QComboBox selector;
    selector.addItem(QStringLiteral("ya estaba"));
    selector.setEnabled(false);
    QStringList memo;
    QString courseChosen;
    // The controls hold, in order: the parent window, the memo sink, the group, caption, teacher
    // and course labels, the course callback, and the selector.
    const tz::evaluation::IdentificationControls controls{
        &window, [&memo](const QString& line) { memo.append(line); },     &group,   &caption, &teacher,
        &course, [&courseChosen](const QString& c) { courseChosen = c; }, &selector};

    EXPECT_TRUE(tz::evaluation::showIdentification(identificacion::identifica(db, QStringLiteral("eva6"),
                                                                              QStringLiteral("11111111A"),
                                                                              QStringLiteral("2026")),
                                                   controls));
    EXPECT_EQ(memo, QStringList{QStringLiteral("Tutor identificado correctamente")});
    EXPECT_EQ(teacher.text(), QStringLiteral("Tutor autorizado: Ana Núñez Peña"));
    EXPECT_EQ(group.text(), QStringLiteral("antes")); // the item pattern does not set it
    EXPECT_EQ(selector.count(), 3);                   // appended to what it held
    EXPECT_TRUE(selector.isEnabled());
    // After the fill, the selector is enabled although it began disabled, and it has no current
    // item.
    EXPECT_EQ(selector.currentIndex(), -1);
    EXPECT_TRUE(avisos.shown.isEmpty());

    // This call goes through the same controls, so only the fields the report result carries
    // change.
    EXPECT_TRUE(tz::evaluation::showIdentification(identificacion::identifica(db, QStringLiteral("informef"),
                                                                              QStringLiteral("11111111A"),
                                                                              QStringLiteral("2026")),
                                                   controls));
    EXPECT_EQ(course.text(), QStringLiteral("P3"));
    EXPECT_EQ(courseChosen, QStringLiteral("P3"));
    EXPECT_EQ(caption.text(), QStringLiteral("P3A"));

    // An unidentified result makes showIdentification return false. Its warning goes to avisos,
    // not to the fixture's messages.
    EXPECT_FALSE(tz::evaluation::showIdentification(identificacion::identifica(db, QStringLiteral("fal"),
                                                                               QStringLiteral("55555555E"),
                                                                               QStringLiteral("2026")),
                                                    controls));
    EXPECT_EQ(avisos.texts(),
              QStringList{QStringLiteral("DNI NO encontrado como tutor de grupo este curso académico")});
    EXPECT_EQ(memo.last(), QStringLiteral("DNI de tutor no encontrado"));
    // On failure, the teacher and caption labels are cleared rather than kept from the earlier
    // call.
    EXPECT_EQ(teacher.text(), QString());
    EXPECT_EQ(caption.text(), QString());
}
