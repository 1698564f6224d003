// The student records without widgets: the teacher's group scope, the student list and its filters,
// the personal fields kept in memory, the enrolment writes, the record cards, the archive of former
// students and what the course labels of the group assignment narrow, on a small school in memory.
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "recordtables.h"
#include "students/records/enrolmentmodel.h"
#include "students/records/formerstudents.h"
#include "students/records/groupassignment.h"
#include "students/records/groupscope.h"
#include "students/records/recordcards.h"
#include "students/records/studentrecords.h"

#include <gtest/gtest.h>
#include <QSqlQuery>
#include <tuple>

using namespace tz::students;
using tz::test::addFormer;
using tz::test::addStudent;
using tz::test::enrol;
using tz::test::insert;
using tz::test::kRecordsYear;

namespace {

// The literals are decoded as UTF-8 so that accented surnames such as "ÑÚÑEZ" keep their letters.
// sexo defaults to "H".
QVariantMap names(const char* ape1, const char* ape2, const char* nomb, const char* sexo = "H") {
    return {{QStringLiteral("ape1"), QString::fromUtf8(ape1)},
            {QStringLiteral("ape2"), QString::fromUtf8(ape2)},
            {QStringLiteral("nomb"), QString::fromUtf8(nomb)},
            {QStringLiteral("sexo"), QString::fromUtf8(sexo)}};
}

// Keeps row order, so the comparisons below check ordering as well as content. A row without the
// field contributes an empty string.
QStringList column(const QList<QVariantMap>& rows, const char* field) {
    QStringList out;
    for (const QVariantMap& r : rows)
        out.append(r.value(QString::fromLatin1(field)).toString());
    return out;
}

// Every test gets a new in-memory school under its own connection, so rows never carry over from
// one test to the next.
class StudentRecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static counter gives "records1", "records2" and so on, so two tests never reuse a
        // connection name.
        m_connection = QStringLiteral("records%1").arg(++s_count);
        db = tz::test::recordTables(m_connection);
    }
    void TearDown() override {
        // The handle is reset first, so no copy of it is still alive when the connection is closed
        // by name.
        db = QSqlDatabase();
        tz::db::close(m_connection);
    }
    QString historia(const QString& numero, const QString& curso, const char* field) {
        QSqlQuery q = tz::db::run(db,
                                  QStringLiteral("SELECT %1 FROM historia WHERE numero = ? AND curso = ?")
                                      .arg(QString::fromLatin1(field)),
                                  {numero, curso});
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }

    QSqlDatabase db;

private:
    QString m_connection;
    inline static int s_count = 0;
};

} // namespace

// grupos and vdrhorarios store the four-digit year, "2026" taken from "2026/2027", while historia
// stores the full school year.
TEST_F(StudentRecordsTest, GroupScopeFollowsRoleAndGradingMode) {
    const QString y4 = kRecordsYear.left(4);
    for (const char* g : {"P3A", "P4A", "P5A"})
        insert(db, QStringLiteral("grupos"),
               {{QStringLiteral("anno"), y4}, {QStringLiteral("clave"), QString::fromLatin1(g)}});
    // This update makes TUTOR the tutor of P3A.
    tz::db::run(db, QStringLiteral("UPDATE grupos SET dni = 'TUTOR' WHERE clave = 'P3A'"));
    insert(db, QStringLiteral("profesores"), {{QStringLiteral("dni"), QStringLiteral("TUTOR")}});
    // The teacher also teaches EFI in P4A and MAT in P5A. As the expectations show, general mode
    // adds the EFI group but not the MAT group, while per-area mode adds both.
    insert(db, QStringLiteral("vdrhorarios"),
           {{QStringLiteral("profesor"), QStringLiteral("TUTOR")},
            {QStringLiteral("anno"), y4},
            {QStringLiteral("grupo"), QStringLiteral("P4A")},
            {QStringLiteral("materia"), QStringLiteral("EFI")}});
    insert(db, QStringLiteral("vdrhorarios"),
           {{QStringLiteral("profesor"), QStringLiteral("TUTOR")},
            {QStringLiteral("anno"), y4},
            {QStringLiteral("grupo"), QStringLiteral("P5A")},
            {QStringLiteral("materia"), QStringLiteral("MAT")}});

    // General mode (no CLIENTE key): the tutored group and the specialist subject's group.
    EXPECT_EQ(groupScope(db, QStringLiteral("S"), QStringLiteral("TUTOR"), y4), (QStringList{"P3A", "P4A"}));
    // Any value but "1" is general mode too.
    insert(db, QStringLiteral("claves"),
           {{QStringLiteral("clave"), QStringLiteral("CLIENTE")},
            {QStringLiteral("valor"), QStringLiteral("0")}});
    // A CLIENTE key with value "0" gives the same scope as having no key.
    EXPECT_EQ(groupScope(db, QStringLiteral("S"), QStringLiteral("TUTOR"), y4), (QStringList{"P3A", "P4A"}));
    // Per-area mode: every group of the teacher's timetable.
    tz::db::run(db, QStringLiteral("UPDATE claves SET valor = '1'"));
    // The role "S" with the key set to "1" widens the scope to every group in the teacher's
    // timetable.
    EXPECT_EQ(groupScope(db, QStringLiteral("S"), QStringLiteral("TUTOR"), y4),
              (QStringList{"P3A", "P4A", "P5A"}));
    // Management: every group of the year.
    EXPECT_EQ(groupScope(db, QStringLiteral("A"), QStringLiteral("OTRO"), y4),
              (QStringList{"P3A", "P4A", "P5A"}));
    // Nobody's groups: one empty code, which matches no group.
    EXPECT_EQ(groupScope(db, QStringLiteral("S"), QStringLiteral("NADIE"), y4), QStringList{QString()});
    // The one-empty-code scope returned for a teacher with no groups selects no students.
    EXPECT_TRUE(records::studentList(db, kRecordsYear, {QString()}).isEmpty());
}

TEST_F(StudentRecordsTest, StudentListSortsInSpanishAndFilters) {
    addStudent(db, QStringLiteral("1"), names("OLIVA", "RUIZ", "ANA"));
    addStudent(db, QStringLiteral("2"), names("ÑÚÑEZ", "PAZ", "LUIS"));
    addStudent(db, QStringLiteral("3"), names("NÚÑEZ", "SOL", "EVA", "M"));
    addStudent(db, QStringLiteral("4"), names("O'DONNELL", "GARCÍA", "SEÁN"));
    addStudent(db, QStringLiteral("5"), names("GARCÍA", "ÁLVAREZ", "PEDRO"));
    addStudent(db, QStringLiteral("6"), names("GARRIDO", "LÓPEZ", "RITA", "M"));
    enrol(db, QStringLiteral("1"), QStringLiteral("P3A"));
    enrol(db, QStringLiteral("2"), QStringLiteral("P3A"), {{QStringLiteral("promo"), QStringLiteral("NP")}});
    enrol(db, QStringLiteral("3"), QStringLiteral("P4A"));
    enrol(db, QStringLiteral("4"), QStringLiteral("P4A"), {{QStringLiteral("promo"), QStringLiteral("P")}});
    // Student 5's promotion "XX" keeps GARCÍA out of every list below.
    enrol(db, QStringLiteral("5"), QStringLiteral("P3A"), {{QStringLiteral("promo"), QStringLiteral("XX")}});
    enrol(db, QStringLiteral("6"), QStringLiteral("S1A"));
    // Student 6 has two enrolments this year, in S1A and P4A, so GARRIDO appears twice.
    enrol(db, QStringLiteral("6"), QStringLiteral("P4A"));
    // This enrolment belongs to the previous year, so it adds no row for student 1.
    enrol(db, QStringLiteral("1"), QStringLiteral("P2A"),
          {{QStringLiteral("anno"), QStringLiteral("2025/2026")}});
    const QStringList scope{"P3A", "P4A", "S1A"};

    // In the expected order, NÚÑEZ comes before ÑÚÑEZ, and O'DONNELL comes before OLIVA. The scope
    // lists every group used, so only the year and the promotion narrow the list.
    const auto list = records::studentList(db, kRecordsYear, scope);
    // "Ñ" after "N", accents ignored; a student with two enrolments of the year is there twice; a
    // promotion other than P, NP or empty keeps a student out.
    EXPECT_EQ(column(list, "ape1"),
              (QStringList{"GARRIDO", "GARRIDO", "NÚÑEZ", "ÑÚÑEZ", "O'DONNELL", "OLIVA"}));

    // The fourth filter value is matched against the second surname: "GARC" finds only student 4,
    // whose ape2 is GARCÍA.
    struct Case {
        StudentFilter filter;
        QStringList numeros;
    };
    // Each case is a filter and the numbers it should leave. "GAR" leaves both rows of GARRIDO.
    // "P4" leaves three students in surname order. "S1A" leaves only student 6's S1A row. The
    // SQL-looking string matches nobody.
    const Case cases[] = {
        {{{}, {}, QStringLiteral("GAR"), {}}, {"6", "6"}},
        {{{}, {}, QStringLiteral("O'D"), {}}, {"4"}},
        {{{}, {}, {}, QStringLiteral("GARC")}, {"4"}},
        {{QStringLiteral("P4"), {}, {}, {}}, {"6", "3", "4"}},
        {{QStringLiteral("P4"), QStringLiteral("P4A"), QStringLiteral("GAR"), {}}, {"6"}},
        {{{}, QStringLiteral("S1A"), {}, {}}, {"6"}},
        {{{}, {}, QStringLiteral("X'); DROP TABLE alumnos; --"), {}}, {}},
    };
    // Printing curso, grupo and ape1 identifies the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(column(records::studentList(db, kRecordsYear, scope, c.filter), "numero"), c.numeros)
            << c.filter.curso.toStdString() << "/" << c.filter.grupo.toStdString() << "/"
            << c.filter.ape1.toStdString();

    // With no course, all three groups of the year come back; the course "P4" narrows them to P4A.
    EXPECT_EQ(records::groupsOfCourse(db, kRecordsYear, scope), (QStringList{"P3A", "P4A", "S1A"}));
    EXPECT_EQ(records::groupsOfCourse(db, kRecordsYear, scope, QStringLiteral("P4")), QStringList{"P4A"});
    // Only student 6's S1A enrolment is in a secondary group, and it belongs to the current year.
    // The previous year has only P2A.
    EXPECT_TRUE(records::hasSecondaryEnrolments(db, kRecordsYear));
    EXPECT_FALSE(records::hasSecondaryEnrolments(db, QStringLiteral("2025/2026")));
}

TEST_F(StudentRecordsTest, PersonalFieldsChangeInMemoryOnlyWhereAllowed) {
    addStudent(db, QStringLiteral("1"), names("OLIVA", "RUIZ", "ANA"));
    // The field name is given in upper case and read back in lower case.
    records::setStudentField(db, QStringLiteral("1"), QStringLiteral("APE1"), QStringLiteral("D'ORS"));
    EXPECT_EQ(records::student(db, QStringLiteral("1")).value(QStringLiteral("ape1")).toString(),
              QStringLiteral("D'ORS"));
    // The identity numbers and codes are shown, never changed here.
    for (const char* field : {"dni", "numero", "xcie", "n_mat", "prf_pad", "tipotut1", "ape1 = 'X', ape2"})
        EXPECT_THROW(records::setStudentField(db, QStringLiteral("1"), QString::fromLatin1(field),
                                              QStringLiteral("X")),
                     tz::Error)
            << field;
}

TEST_F(StudentRecordsTest, KeyRulesOfTheEntryFields) {
    // Lower-case Spanish letters come back in upper case. The apostrophe, hyphen and space pass
    // through unchanged. A digit, '.', 'ö' and '@' are refused with nullopt.
    const std::pair<QChar, std::optional<QChar>> names[] = {
        {u'a', u'A'},         {u'ñ', u'Ñ'},         {u'ü', u'Ü'},         {u'á', u'Á'},
        {u'ç', u'Ç'},         {u'\'', u'\''},       {u'-', u'-'},         {u' ', u' '},
        {u'4', std::nullopt}, {u'.', std::nullopt}, {u'ö', std::nullopt}, {u'@', std::nullopt}};
    for (const auto& [typed, expected] : names)
        EXPECT_EQ(records::nameKey(typed), expected) << QString(typed).toStdString();
    EXPECT_TRUE(records::telephoneKey(u'7'));
    EXPECT_TRUE(records::telephoneKey(u'.'));
    EXPECT_FALSE(records::telephoneKey(u'a'));
    // Of the values tried, only "1" enables the guardian fields. An empty, blank, unknown or null
    // type does not.
    for (const char* type : {"", "X", " "})
        EXPECT_FALSE(records::guardianEnabled(QString::fromLatin1(type))) << type;
    EXPECT_FALSE(records::guardianEnabled(QVariant()));
    EXPECT_TRUE(records::guardianEnabled(QStringLiteral("1")));
    // The 13-character mask is upper-cased and cut to its first 10 characters.
    EXPECT_EQ(records::maskText(QStringLiteral("+m++++++++xyz")), QStringLiteral("+M++++++++"));
    EXPECT_EQ(records::leyTexto(QStringLiteral("5")), QStringLiteral("LOMCE"));
    EXPECT_EQ(records::leyTexto(QStringLiteral("6")), QString());
}

TEST_F(StudentRecordsTest, FlaggedEnrolmentChangesWriteAtOnceAndOthersWait) {
    addStudent(db, QStringLiteral("1"), names("OLIVA", "RUIZ", "ANA"));
    enrol(db, QStringLiteral("1"), QStringLiteral("P2A"),
          {{QStringLiteral("anno"), QStringLiteral("2025/2026")}});
    enrol(db, QStringLiteral("1"), QStringLiteral("P3A"));
    // The rows load in year order: row 0 is the 2025/2026 P2 enrolment and row 1 is the current P3
    // one.
    EnrolmentModel model(db, EnrolmentModel::Kind::Primary);
    model.load(QStringLiteral("1"));
    ASSERT_EQ(model.rowCount(), 2);
    const auto cell = [&](const char* field) {
        return model.index(1, model.columnOf(QString::fromLatin1(field)));
    };

    // An unflagged column and the mask wait...
    EXPECT_TRUE(model.setData(cell("objetivos"), QStringLiteral("SI")));
    model.setMask(1, QStringLiteral("+m"));
    EXPECT_TRUE(model.hasPendingChanges());
    EXPECT_EQ(historia(QStringLiteral("1"), QStringLiteral("P3"), "objetivos"), QString());
    // ...and are dropped when the student is read again without writing.
    model.load(QStringLiteral("1"));
    EXPECT_FALSE(model.hasPendingChanges());
    EXPECT_EQ(model.mask(1), QStringLiteral("++++++++++"));

    // A flagged column writes the row at once, with what was waiting.
    model.setData(cell("objetivos"), QStringLiteral("SI"));
    model.setMask(1, QStringLiteral("+m"));
    // estado is flagged, so the whole row is written. That includes the waiting objetivos and the
    // mask, which is stored upper-cased as "+M".
    EXPECT_TRUE(model.setData(cell("estado"), QStringLiteral("F")));
    EXPECT_FALSE(model.hasPendingChanges());
    EXPECT_EQ(historia(QStringLiteral("1"), QStringLiteral("P3"), "objetivos"), QStringLiteral("SI"));
    EXPECT_EQ(historia(QStringLiteral("1"), QStringLiteral("P3"), "estado"), QStringLiteral("F"));
    EXPECT_EQ(historia(QStringLiteral("1"), QStringLiteral("P3"), "mascara"), QStringLiteral("+M"));
    // promo and repe are also written at once. A checked repe is stored as 1.
    EXPECT_TRUE(model.setData(cell("promo"), QStringLiteral("P")));
    EXPECT_EQ(historia(QStringLiteral("1"), QStringLiteral("P3"), "promo"), QStringLiteral("P"));
    EXPECT_TRUE(model.setData(cell("repe"), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(historia(QStringLiteral("1"), QStringLiteral("P3"), "repe"), QStringLiteral("1"));
    EXPECT_EQ(historia(QStringLiteral("1"), QStringLiteral("P2"), "promo"), QString())
        << "the other row is untouched";
    // The course column cannot be edited.
    EXPECT_FALSE(model.flags(cell("curso")) & Qt::ItemIsEditable);

    // The key chord: promotion read-only from then on.
    model.lockKeyColumns();
    EXPECT_FALSE(model.setData(cell("promo"), QStringLiteral("NP")));

    // Deleting is written at once.
    model.removeEnrolment(0);
    EXPECT_EQ(historia(QStringLiteral("1"), QStringLiteral("P2"), "numero"), QStringLiteral("<none>"));
    EXPECT_EQ(model.rowCount(), 1);
}

TEST_F(StudentRecordsTest, FormerStudentGridsWriteTheirOwnColumns) {
    // Student 9 exists only in historia, with no alumnos row.
    enrol(db, QStringLiteral("9"), QStringLiteral("P6A"), {{QStringLiteral("estado"), QStringLiteral("F")}});
    enrol(db, QStringLiteral("9"), QStringLiteral("S1A"), {{QStringLiteral("estado"), QStringLiteral("F")}});
    EnrolmentModel primaria(db, EnrolmentModel::Kind::FormerPrimary);
    primaria.load(QStringLiteral("9"));
    primaria.setData(primaria.index(0, primaria.columnOf(QStringLiteral("promo"))), QStringLiteral("NP"));
    // The former-primary grid writes estado but not promo.
    primaria.setData(primaria.index(0, primaria.columnOf(QStringLiteral("estado"))), QStringLiteral("T"));
    EXPECT_EQ(historia(QStringLiteral("9"), QStringLiteral("P6"), "estado"), QStringLiteral("T"));
    EXPECT_EQ(historia(QStringLiteral("9"), QStringLiteral("P6"), "promo"), QString())
        << "not a column this grid writes";

    EnrolmentModel eso(db, EnrolmentModel::Kind::FormerSecondary);
    eso.load(QStringLiteral("9"));
    // The former-secondary grid loads only the S1 enrolment.
    ASSERT_EQ(eso.rowCount(), 1);
    eso.setData(eso.index(0, eso.columnOf(QStringLiteral("repe"))), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(historia(QStringLiteral("9"), QStringLiteral("S1"), "repe"), QStringLiteral("1"));
}

TEST_F(StudentRecordsTest, RecordCardsInSurnameOrderWithNamesLookedUp) {
    QVariantMap ana = names("OLIVA", "RUIZ", "ANA", "M");
    ana.insert(QStringLiteral("nacion"), QStringLiteral("724"));
    ana.insert(QStringLiteral("prv_res"), QStringLiteral("28"));
    addStudent(db, QStringLiteral("1"), ana);
    addStudent(db, QStringLiteral("2"), names("ÁLVAREZ", "PAZ", "LUIS"));
    addStudent(db, QStringLiteral("3"), names("NÚÑEZ", "SOL", "EVA", "X"));
    enrol(db, QStringLiteral("1"), QStringLiteral("P3A"), {{QStringLiteral("reli"), QStringLiteral("00")}});
    enrol(db, QStringLiteral("2"), QStringLiteral("P3A"), {{QStringLiteral("reli"), QStringLiteral("ZZ")}});
    enrol(db, QStringLiteral("3"), QStringLiteral("P3A"));

    // The numbers are passed as 3, 1, 2, but the cards come back sorted by surname with accents
    // ignored. Each card gets an orden number from 1 in that order.
    const auto fichas = cards::groupCards(db, kRecordsYear, {"3", "1", "2"});
    EXPECT_EQ(column(fichas, "alu"), (QStringList{"ÁLVAREZ PAZ LUIS", "NÚÑEZ SOL EVA", "OLIVA RUIZ ANA"}));
    EXPECT_EQ(column(fichas, "orden"), (QStringList{"1", "2", "3"}));
    // No option, an unknown one, or none at all: "ATENCIÓN EDUCATIVA"; no services table rows: none.
    EXPECT_EQ(column(fichas, "religion"), QStringList(3, QStringLiteral("ATENCIÓN EDUCATIVA")));
    EXPECT_EQ(column(fichas, "servicios"), QStringList(3, QString()));
    // The third card is Ana's, and her nationality code "724" is looked up as "España".
    EXPECT_EQ(fichas.at(2).value(QStringLiteral("nacionalidad")).toString(), QStringLiteral("España"));

    const QVariantMap una =
        cards::card(db, kRecordsYear, QStringLiteral("1"), {cards::titleBySex(QStringLiteral("M")), true});
    EXPECT_EQ(una.value(QStringLiteral("alu")).toString(), QStringLiteral("OLIVA RUIZ, ANA"));
    EXPECT_EQ(una.value(QStringLiteral("tipo")).toString(), QStringLiteral("FICHA DE LA ALUMNA"));
    EXPECT_EQ(cards::titleBySex(QStringLiteral("H")), QStringLiteral("FICHA DEL ALUMNO"));
    // A sex other than "H" or "M" gives no title.
    EXPECT_EQ(cards::titleBySex(QStringLiteral("X")), QString());
}

// The school tables carry countries by their numeric code: the card names the nationality, the
// country of birth and the guardians' nationalities from it; anything else names no country.
TEST_F(StudentRecordsTest, CountriesOnTheCardAreLookedUpByTheirNumericCode) {
    // The code must match exactly. "004" names a country but "4" does not, and the letter code
    // "ESP" names none.
    const std::pair<const char*, const char*> cases[] = {
        {"724", "España"},     {"504", "Marruecos"},
        {"004", "Afganistán"}, {"642", "Rumanía"},
        {"ESP", ""},           {"4", ""},
        {"999", ""},           {"", ""},
    };
    // Each case gets its own student number, so every card belongs to exactly one case.
    int numero = 0;
    for (const auto& [code, country] : cases) {
        SCOPED_TRACE(code);
        const QString n = QString::number(++numero);
        QVariantMap fields = names("PAZ", "SOL", "LUIS");
        for (const char* field : {"nacion", "pai_nac", "nac_pad", "nac_mad"})
            fields.insert(QString::fromLatin1(field), QString::fromLatin1(code));
        addStudent(db, n, fields);
        enrol(db, n, QStringLiteral("P3A"));
        // If no card comes back, value(0) is an empty map, and every field reads as empty.
        const QVariantMap card = cards::groupCards(db, kRecordsYear, {n}).value(0);
        for (const char* field : {"nacionalidad", "pai_nac", "t1nac", "t2nac"})
            EXPECT_EQ(card.value(QString::fromLatin1(field)).toString(), QString::fromUtf8(country)) << field;
        EXPECT_EQ(records::lookupText(db, QStringLiteral("lpaises"), QString::fromLatin1(code)),
                  QString::fromUtf8(country));
    }
}

// The record numbers and the school-book number come from their tables when the school sent them;
// without the tables there are none, as for a student without rows.
TEST_F(StudentRecordsTest, RecordAndSchoolBookNumbersWhenTheTablesAreThere) {
    // Before the tables exist, both calls return nothing instead of failing.
    EXPECT_TRUE(records::recordNumbers(db, QStringLiteral("1")).isEmpty());
    EXPECT_EQ(records::bookNumber(db, QStringLiteral("1")), QString());
    tz::db::run(db, QStringLiteral("CREATE TABLE vdrnumexp (numero TEXT, etapa TEXT, ley TEXT, f_exp TEXT, "
                                   "n_exp TEXT)"));
    tz::db::run(db, QStringLiteral("CREATE TABLE vdrlibescol (numero TEXT, n_lbr TEXT)"));
    // Each row gets n_exp "21" followed by a four-digit counter, so the first row is "210001" and
    // the fifth is "210005".
    const struct {
        const char* etapa;
        const char* ley;
        const char* leytexto;
    } rows[] = {{"S", "6", ""}, {"P", "5", "LOMCE"}, {"P", "3", "LOGSE"}, {"P", "4", "LOE"}, {"P", "", ""}};
    int n = 0;
    for (const auto& r : rows)
        insert(db, QStringLiteral("vdrnumexp"),
               {{QStringLiteral("numero"), QStringLiteral("1")},
                {QStringLiteral("etapa"), QString::fromLatin1(r.etapa)},
                {QStringLiteral("ley"), QString::fromLatin1(r.ley)},
                {QStringLiteral("f_exp"), QStringLiteral("2021-09-08")},
                {QStringLiteral("n_exp"), QStringLiteral("21%1").arg(++n, 4, 10, QChar(u'0'))}});
    // Student 2 has a record row but no school-book row, so bookNumber returns empty.
    insert(db, QStringLiteral("vdrnumexp"),
           {{QStringLiteral("numero"), QStringLiteral("2")}, {QStringLiteral("etapa"), QStringLiteral("P")}});
    insert(db, QStringLiteral("vdrlibescol"),
           {{QStringLiteral("numero"), QStringLiteral("1")},
            {QStringLiteral("n_lbr"), QStringLiteral("SA 403107")}});

    const QList<QVariantMap> numbers = records::recordNumbers(db, QStringLiteral("1"));
    // The rows are ordered by stage and then by law, with the empty law first. That puts the fifth
    // row, 210005, at the top and S/6, 210001, at the bottom.
    EXPECT_EQ(column(numbers, "etapa"), (QStringList{"P", "P", "P", "P", "S"}));
    EXPECT_EQ(column(numbers, "ley"), (QStringList{"", "3", "4", "5", "6"}));
    // The law "6" has no text here, as with leyTexto.
    EXPECT_EQ(column(numbers, "leytexto"), (QStringList{"", "LOGSE", "LOE", "LOMCE", ""}));
    EXPECT_EQ(column(numbers, "n_exp"), (QStringList{"210005", "210003", "210004", "210002", "210001"}));
    EXPECT_EQ(records::recordNumbers(db, QStringLiteral("3")).size(), 0);
    EXPECT_EQ(records::bookNumber(db, QStringLiteral("1")), QStringLiteral("SA 403107"));
    EXPECT_EQ(records::bookNumber(db, QStringLiteral("2")), QString());
}

TEST_F(StudentRecordsTest, FormerStudentsByLeavingYearAndSurname) {
    EXPECT_EQ(
        former::leavingYears(QStringLiteral("2023/2024")),
        (QStringList{"TODOS", "2018/2019", "2019/2020", "2020/2021", "2021/2022", "2022/2023", "2023/2024"}));
    QVariantMap a = names("LOPEZ", "GIL", "ANA");
    // Dates of 2022-09-01 and 2023-08-31 both count as 2022/2023, while 2023-09-01 counts as
    // 2023/2024. This shows where the school year starts and ends.
    a.insert(QStringLiteral("f_baja"), QStringLiteral("2022-09-01"));
    a.insert(QStringLiteral("m_baja"), QStringLiteral("21"));
    addFormer(db, QStringLiteral("1"), a);
    QVariantMap b = names("LOZANO", "RUIZ", "BEA");
    b.insert(QStringLiteral("f_baja"), QStringLiteral("2023-08-31"));
    b.insert(QStringLiteral("m_baja"), QStringLiteral("23"));
    addFormer(db, QStringLiteral("2"), b);
    QVariantMap c = names("MARTÍN", "SANZ", "CARLOS");
    c.insert(QStringLiteral("f_baja"), QStringLiteral("2023-09-01"));
    addFormer(db, QStringLiteral("3"), c);
    // Student 1's centroal row points to centre 28000001, whose name becomes the destination in
    // the leavers list.
    insert(db, QStringLiteral("centroal"),
           {{QStringLiteral("numero"), QStringLiteral("1")},
            {QStringLiteral("clave"), QStringLiteral("2")},
            {QStringLiteral("centro"), QStringLiteral("28000001")}});
    insert(db, QStringLiteral("centros"),
           {{QStringLiteral("c_ofic"), QStringLiteral("28000001")},
            {QStringLiteral("deno"), QStringLiteral("CEIP SOL")}});
    for (const char* n : {"1", "2"})
        enrol(db, QString::fromLatin1(n), QStringLiteral("P5A"),
              {{QStringLiteral("anno"), QStringLiteral("2022/2023")}});

    EXPECT_EQ(column(former::formerStudents(db, QStringLiteral("TODOS"), {}), "numero"),
              (QStringList{"1", "2", "3"}));
    EXPECT_EQ(column(former::formerStudents(db, QStringLiteral("2022/2023"), {}), "numero"),
              (QStringList{"1", "2"}));
    EXPECT_EQ(
        column(former::formerStudents(db, QStringLiteral("2022/2023"), QStringLiteral("LOZ")), "numero"),
        QStringList{"2"});
    // "M" matches only MARTÍN's first surname. LOPEZ and LOZANO do not start with it.
    EXPECT_EQ(column(former::formerStudents(db, QStringLiteral("TODOS"), QStringLiteral("M")), "numero"),
              QStringList{"3"});

    // Only students 1 and 2 have enrolments in 2022/2023.
    const auto bajas = former::leavers(db, QStringLiteral("2022/2023"));
    ASSERT_EQ(bajas.size(), 2);
    EXPECT_EQ(bajas.at(0).value(QStringLiteral("alumno")).toString(), QStringLiteral("LOPEZ GIL, ANA"));
    // Leaving code "21" reads as "Traslado". Student 2's code "23" gives an empty reason.
    EXPECT_EQ(bajas.at(0).value(QStringLiteral("motivo")).toString(), QStringLiteral("Traslado"));
    EXPECT_EQ(bajas.at(0).value(QStringLiteral("destino")).toString(), QStringLiteral("CEIP SOL"));
    EXPECT_EQ(bajas.at(1).value(QStringLiteral("motivo")).toString(), QString());
    // Student 3 left in 2023/2024 but has no enrolment that year, so the list is empty.
    EXPECT_TRUE(former::leavers(db, QStringLiteral("2023/2024")).isEmpty()) << "no enrolment in that year";
}

TEST_F(StudentRecordsTest, SecondaryGradeTitlesFollowTheLaw) {
    // The year chooses the set of titles. For 2024/2025, course S1 gets no titles at all.
    EXPECT_EQ(former::secondaryTitles(QStringLiteral("S1"), QStringLiteral("2016/2017"))
                  .value(QStringLiteral("cno")),
              QStringLiteral("BG/FQ|cali"));
    EXPECT_EQ(former::secondaryTitles(QStringLiteral("S1"), QStringLiteral("2010/2011"))
                  .value(QStringLiteral("o1m")),
              QStringLiteral("Optativa|Med."));
    EXPECT_TRUE(former::secondaryTitles(QStringLiteral("S1"), QStringLiteral("2024/2025")).isEmpty());
}

// The course labels of the group assignment: one chosen at a time, the same one again chooses none;
// a course leaves its students and the groups of its course and the later ones; "SIN GRUPO" leaves
// the students whose enrolment names no group, however the tables leave it empty, and every group.
TEST_F(StudentRecordsTest, CourseLabelsNarrowTheYearsGroupsAndStudents) {
    namespace assignment = tz::students::assignment;
    // There are 15 course labels, from "EE" to "S2". This is the order "later ones" refers to
    // below.
    EXPECT_EQ(assignment::cursos().size(), 15);
    EXPECT_EQ(assignment::cursos().first(), QStringLiteral("EE"));
    EXPECT_EQ(assignment::cursos().last(), QStringLiteral("S2"));

    // P2A belongs to 2025, so it is left out of the year's groups.
    for (const auto& [clave, curso, anno] :
         QList<std::tuple<const char*, const char*, const char*>>{{"P3B", "P3", "2026"},
                                                                  {"I5A", "I5", "2026"},
                                                                  {"P3A", "P3", "2026"},
                                                                  {"P1A", "P1", "2026"},
                                                                  {"S1A", "S1", "2026"},
                                                                  {"P2A", "P2", "2025"}})
        insert(db, QStringLiteral("grupos"),
               {{QStringLiteral("clave"), QString::fromLatin1(clave)},
                {QStringLiteral("curso"), QString::fromLatin1(curso)},
                {QStringLiteral("anno"), QString::fromLatin1(anno)}});
    const QList<assignment::Grupo> grupos = assignment::gruposDelAnno(db, QStringLiteral("2026"));
    QStringList claves;
    for (const assignment::Grupo& g : grupos)
        claves << g.clave;
    EXPECT_EQ(claves, (QStringList{"I5A", "P1A", "P3A", "P3B", "S1A"})) << "the year's, by code";

    addStudent(db, QStringLiteral("1"), names("Abad", "Ruiz", "Ana"));
    addStudent(db, QStringLiteral("2"), names("Bravo", "Gil", "Luis"));
    addStudent(db, QStringLiteral("3"), names("Cano", "Ros", "Eva"));
    addStudent(db, QStringLiteral("4"), names("Díaz", "Sanz", "Iván"));
    addStudent(db, QStringLiteral("5"), names("Egea", "Mas", "Olga"));
    enrol(db, QStringLiteral("1"), QStringLiteral("P3A"));
    enrol(db, QStringLiteral("2"), QStringLiteral("P3B"));
    enrol(db, QStringLiteral("3"), QStringLiteral("P1A"));
    // Without a group: empty, blank, or no value at all.
    enrol(db, QStringLiteral("4"), QString(), {{QStringLiteral("curso"), QStringLiteral("P3")}});
    enrol(db, QStringLiteral("5"), QStringLiteral("   "), {{QStringLiteral("curso"), QStringLiteral("I5")}});
    tz::db::run(db, QStringLiteral("UPDATE historia SET grupo = NULL WHERE numero = '4'"));
    addStudent(db, QStringLiteral("6"), names("Font", "Vila", "Pau"));
    // Student 6's course, S2, comes after the course of every group this year.
    enrol(db, QStringLiteral("6"), QString(), {{QStringLiteral("curso"), QStringLiteral("S2")}});
    const QList<QVariantMap> alumnos = cards::yearStudents(db, kRecordsYear);
    ASSERT_EQ(alumnos.size(), 6);

    const auto numeros = [&](const assignment::Filtro& f) {
        return column(assignment::filtraAlumnos(alumnos, f), "numero");
    };
    const auto clavesDe = [&](const assignment::Filtro& f) {
        QStringList out;
        for (const assignment::Grupo& g : assignment::filtraGrupos(grupos, f))
            out << g.clave;
        return out;
    };

    // The selection starts with nothing chosen, which leaves every student and every group.
    assignment::SeleccionCurso seleccion;
    EXPECT_TRUE(seleccion.filtro().ninguno());
    EXPECT_EQ(numeros(seleccion.filtro()).size(), 6);
    EXPECT_EQ(clavesDe(seleccion.filtro()), claves);

    assignment::Filtro f = seleccion.pulsa(QStringLiteral("P3"));
    EXPECT_EQ(f.curso, QStringLiteral("P3"));
    // P3 keeps students 1 and 2, and also student 4, who has course P3 but no group.
    EXPECT_EQ(numeros(f), (QStringList{"1", "2", "4"})) << "the course, with or without a group";
    // I5A and P1A are dropped because their courses come before P3. S1A stays because S1 comes
    // later.
    EXPECT_EQ(clavesDe(f), (QStringList{"P3A", "P3B", "S1A"})) << "the course and the later ones";

    // I5 is the earliest label among the year's groups, so all five groups remain.
    f = seleccion.pulsa(QStringLiteral("I5"));
    EXPECT_EQ(f.curso, QStringLiteral("I5")) << "another label takes the place of the first";
    EXPECT_EQ(numeros(f), QStringList{"5"});
    EXPECT_EQ(clavesDe(f), claves);

    f = seleccion.pulsaSinGrupo();
    EXPECT_TRUE(f.sinGrupo);
    EXPECT_TRUE(f.curso.isEmpty());
    // A NULL, blank or empty group each counts as having no group.
    EXPECT_EQ(numeros(f), (QStringList{"4", "5", "6"}));
    EXPECT_EQ(clavesDe(f), claves) << "every group";
    // An empty course acts as pressing "SIN GRUPO" again, which clears the choice.
    EXPECT_EQ(seleccion.pulsa(QString()).ninguno(), true) << "an empty course is \"SIN GRUPO\" again";

    f = seleccion.pulsa(QStringLiteral("S2"));
    EXPECT_EQ(numeros(f), QStringList{"6"});
    // S2 is the last label, and no group of the year has that course.
    EXPECT_TRUE(clavesDe(f).isEmpty()) << "no group of the year from S2 on";
    f = seleccion.pulsa(QStringLiteral("S2"));
    // Pressing S2 a second time clears the choice, and all six students come back.
    EXPECT_TRUE(f.ninguno()) << "the chosen label again chooses none";
    EXPECT_EQ(numeros(f).size(), 6);
}
