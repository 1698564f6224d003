/*
 * Tests the student-listings queries and report preparation against an in-memory database that is
 * rebuilt for each test. SetUp creates the current and former student tables with identical
 * columns, the yearly history, and the country, service and rural-unit lookups. add() writes one
 * student into either table, together with a history row for kYear. listings() builds a
 * StudentListings for kYear limited to P6A, P5A, P2A and I4A, so P3B is always outside its scope.
 * Tests check rows() column by column through column() and check the documents prepare() returns.
 * A separate plain test checks the year and column helpers of listingscope.
 */
#include "platform/db/database.h"
#include "platform/report/exportformat.h"
#include "platform/report/reportdocument.h"
#include "platform/sys/error.h"
#include "students/listings/listingscope.h"
#include "students/listings/studentlistings.h"

#include <gtest/gtest.h>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

using tz::students::Listing;
using tz::students::ListingRequest;
using tz::students::MaskOrder;
using tz::students::StudentListings;
namespace scope = tz::students::listingscope;

namespace {

// Every history row add() writes uses this year, and listings() reads the same year.
const QString kYear = QStringLiteral("2026/2027");

// A school of a few groups: P6A, P5A, P2A, I4A in the teacher's scope, P3B outside it; current and
// former students, a family of three children, masks, services and two rural units.
class StudentListingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh named in-memory database per test, so rows from one test never reach the next.
        db = tz::db::openInMemory(QStringLiteral("listados"));
        // The values default to none for statements without placeholders.
        const auto run = [this](const QString& sql, const QVariantList& values = {}) {
            tz::db::run(db, sql, values);
        };
        // One column list for both tables, so add() can choose the target table by name alone.
        const QString studentColumns = QStringLiteral("numero TEXT, ape1 TEXT, ape2 TEXT, nomb TEXT, n_mat "
                                                      "REAL, xcorreoalu TEXT, correo1 TEXT, correo2 TEXT, "
                                                      "domi TEXT, f_naci TEXT, loca TEXT, tfno TEXT, tfn_pad "
                                                      "TEXT, tfn_mad TEXT, tfno2 TEXT, nom_pad TEXT, "
                                                      "ap1_pad TEXT, ap2_pad TEXT, nom_mad TEXT, ap1_mad "
                                                      "TEXT, ap2_mad TEXT, tt1derinfo TEXT, tt1custo TEXT, "
                                                      "tt2derinfo TEXT, tt2custo TEXT, tt1domi TEXT, tt1loca "
                                                      "TEXT, tt2domi TEXT, tt2loca TEXT, m_baja TEXT, "
                                                      "nacion TEXT");
        run(QStringLiteral("CREATE TABLE alumnos (%1)").arg(studentColumns));
        run(QStringLiteral("CREATE TABLE halumnos (%1)").arg(studentColumns));
        run(QStringLiteral(
            "CREATE TABLE historia (numero TEXT, anno TEXT, curso TEXT, grupo TEXT, estado TEXT, "
            "repe INTEGER, mascara TEXT)"));
        // Only 504, 642 and 724 have a name. Any other stored code finds no match, which the
        // foreign-students test relies on.
        run(QStringLiteral("CREATE TABLE lpaises (clave TEXT, literal TEXT)"));
        run(QStringLiteral(
            "INSERT INTO lpaises VALUES ('504', 'Marruecos'), ('642', 'Rumanía'), ('724', 'España')"));
        run(QStringLiteral("CREATE TABLE servicio (clave TEXT, literal TEXT)"));
        run(QStringLiteral("CREATE TABLE usuaserv (numero TEXT, anno TEXT, clave TEXT)"));
        // Rural units: 01 and 02 have util 'S' and the letters A and C; 03 has util 'N' and no
        // letter.
        run(QStringLiteral("CREATE TABLE lcra (idloca TEXT, loca TEXT, util TEXT)"));
        run(QStringLiteral("CREATE TABLE letracra (idloca TEXT, letra TEXT)"));
        run(QStringLiteral("INSERT INTO lcra VALUES ('01', 'Aldea del Río', 'S'), ('02', 'Villaseca', 'S'), "
                           "('03', 'Cerrada', 'N')"));
        run(QStringLiteral("INSERT INTO letracra VALUES ('01', 'A'), ('02', 'C')"));
        // Each literal is split at fixed places: "01 Comedor" gives key "01" (the first two
        // characters) and literal "Comedor" (from index 3).
        for (const char* service : {"01 Comedor", "02 Transporte", "03 Aula matinal"})
            run(QStringLiteral("INSERT INTO servicio VALUES (?, ?)"),
                {QString::fromUtf8(service).left(2), QString::fromUtf8(service).mid(3)});
    }
    void TearDown() override {
        // The handle is dropped before closing, so this fixture holds no copy of the connection
        // when it is closed.
        db = QSqlDatabase();
        tz::db::close(QStringLiteral("listados"));
    }

    // Brace initialisation fills the fields in order: the six required strings, then estado,
    // former, mBaja, custody, nacion, mascara and fNaci. A field left out keeps its default. So
    // {"2", …, "P6A", "F", true, "20"} is a former student with estado "F" and m_baja "20".
    struct Student {
        const char *numero, *ape1, *ape2, *nomb, *curso, *grupo;
        const char* estado = "A";
        bool former = false;
        const char* mBaja = "";
        const char* custody = "S"; // tt1custo
        const char* nacion = "724";
        const char* mascara = "++++++++++";
        const char* fNaci = "2016-05-04";
    };
    // Every student gets n_mat 1234.0, the same address and town, a father's first surname equal
    // to the student's, and tt1derinfo 'N'. The e-mail is the given name in lower case followed by
    // "@correo.es". An empty custody is stored as NULL, not as an empty string, which the guardian
    // test depends on.
    void add(const Student& s) {
        tz::db::run(
            db,
            QStringLiteral("INSERT INTO %1 (numero, ape1, ape2, nomb, n_mat, xcorreoalu, domi, f_naci, "
                           "loca, tfn_pad, nom_pad, ap1_pad, ap2_pad, tt1custo, tt1derinfo, m_baja, nacion) "
                           "VALUES (?, ?, ?, ?, 1234.0, ?, 'C/ Mayor, 1', ?, 'Sotoverde', '600000000', "
                           "'Juan', ?, 'Gil', ?, 'N', ?, ?)")
                .arg(s.former ? QStringLiteral("halumnos") : QStringLiteral("alumnos")),
            {QString::fromUtf8(s.numero), QString::fromUtf8(s.ape1), QString::fromUtf8(s.ape2),
             QString::fromUtf8(s.nomb), QString::fromUtf8(s.nomb).toLower() + QStringLiteral("@correo.es"),
             QString::fromUtf8(s.fNaci), QString::fromUtf8(s.ape1),
             *s.custody ? QVariant(QString::fromUtf8(s.custody)) : QVariant(), QString::fromUtf8(s.mBaja),
             QString::fromUtf8(s.nacion)});
        // One history row per student for kYear with repe 0, whichever table the student went to.
        tz::db::run(db, QStringLiteral("INSERT INTO historia VALUES (?, ?, ?, ?, ?, 0, ?)"),
                    {QString::fromUtf8(s.numero), kYear, QString::fromUtf8(s.curso),
                     QString::fromUtf8(s.grupo), QString::fromUtf8(s.estado), QString::fromUtf8(s.mascara)});
    }

    // A new object on each call, reading the database as it stands at that moment.
    StudentListings listings() const {
        return StudentListings(
            db, kYear,
            {QStringLiteral("P6A"), QStringLiteral("P5A"), QStringLiteral("P2A"), QStringLiteral("I4A")});
    }
    // A field missing from a row gives an empty string, so absent columns compare equal to "".
    static QStringList column(const StudentListings::Rows& rows, const char* field) {
        QStringList values;
        for (const auto& row : rows)
            values.append(row.value(QLatin1String(field)).toString());
        return values;
    }

    QSqlDatabase db;
};

// Only the listing is set; every other request field keeps its default.
ListingRequest request(Listing listing) {
    ListingRequest r;
    r.listing = listing;
    return r;
}

} // namespace

TEST(ListingScopeTest, YearsAndGroupListColumns) {
    // listableYears gives the given year and the five before it, oldest first. "2023", with no
    // second year after a slash, gives nothing.
    EXPECT_EQ(scope::listableYears(QStringLiteral("2023/2024")),
              (QStringList{"2018/2019", "2019/2020", "2020/2021", "2021/2022", "2022/2023", "2023/2024"}));
    EXPECT_TRUE(scope::listableYears(QStringLiteral("2023")).isEmpty());
    // Columns by group count as the pairs check them: up to 18 groups one column, 19–36 two, 37–54
    // three, 55 and at 90 four.
    const std::pair<int, int> columns[] = {{0, 1},  {18, 1}, {19, 2}, {36, 2},
                                           {37, 3}, {54, 3}, {55, 4}, {90, 4}};
    for (const auto& [groups, expected] : columns)
        EXPECT_EQ(scope::groupListColumns(groups), expected) << groups;
}

// Per-group listings: one block per ticked group, numbered from 1 and closed by `control` "1", each
// starting a new page in the print.
TEST_F(StudentListingsTest, ThreeGroupsPrintAsThreeBlocksEachOnItsOwnPage) {
    // Students are added out of order, so the order checked below comes from the listing: group
    // ascending, then surname.
    add({"1", "Zapata", "Ruiz", "Ana", "P6", "P6A"});
    add({"2", "Núñez", "Alba", "Luis", "P6", "P6A"});
    add({"3", "Ñoño", "Gil", "Eva", "P2", "P2A"});
    add({"6", "Pérez", "Gil", "Iris", "P5", "P5A"});
    add({"4", "Oliva", "Sanz", "Leo", "P2", "P2A"});
    add({"5", "Nieto", "Sanz", "Mar", "P2", "P2A"});
    ListingRequest r = request(Listing::GroupNames);
    r.groups = {QStringLiteral("P6A"), QStringLiteral("P5A"), QStringLiteral("P2A")};
    const auto rows = listings().rows(r);
    // P2A's three students are numbered 1–3, with control "1" on the third. P5A's single student
    // is both number 1 and last. P6A gives 1 and 2, with control on the second.
    EXPECT_EQ(column(rows, "grupo"), (QStringList{"P2A", "P2A", "P2A", "P5A", "P6A", "P6A"}));
    EXPECT_EQ(column(rows, "orden"), (QStringList{"1", "2", "3", "1", "1", "2"}));
    EXPECT_EQ(column(rows, "control"), (QStringList{"0", "0", "1", "1", "0", "1"}));
    // Spanish order: "Ñ" after "N", before "O"; the name with surnames first.
    EXPECT_EQ(column(rows, "alumno").mid(0, 3),
              (QStringList{"Nieto Sanz, Mar", "Ñoño Gil, Eva", "Oliva Sanz, Leo"}));
    // n_mat 1234.0 comes out in tfno as "1234", with no decimal part.
    EXPECT_EQ(column(rows, "tfno").first(), QStringLiteral("1234")) << "the enrolment number, whole";
    EXPECT_EQ(column(rows, "madre").first(), QString()) << "no e-mail in the names-only option";
    const QList<tz::report::ReportDocument> documents = listings().prepare(r);
    ASSERT_EQ(documents.size(), 1);
    // One document for all three groups, three pages, one per group.
    EXPECT_EQ(documents.first().pageCount(), 3);
}

// Former students of a sixth-year group are listed only when they left to go on ("20"); others
// whatever their reason; the course-and-group address list shows current students only.
TEST_F(StudentListingsTest, FormerStudentsFollowTheSixthYearRule) {
    add({"1", "Actual", "Uno", "Ana", "P6", "P6A"});
    add({"2", "Promociona", "Dos", "Bea", "P6", "P6A", "F", true, "20"});
    add({"3", "Traslado", "Tres", "Carla", "P6", "P6A", "A", true, "21"});
    add({"4", "Traslado", "Cuatro", "Dani", "P5", "P5A", "A", true, "21"});
    ListingRequest byGroup = request(Listing::GroupNames);
    byGroup.groups = {QStringLiteral("P6A"), QStringLiteral("P5A")};
    // Bea (P6A, former, m_baja "20") is in. Carla (P6A, former, "21") is out. Dani (P5A, former,
    // "21") is in, because the leaving reason is only checked for the sixth-year group.
    const QStringList names = column(listings().rows(byGroup), "alumno");
    EXPECT_TRUE(names.contains(QStringLiteral("Promociona Dos, Bea")));
    EXPECT_FALSE(names.contains(QStringLiteral("Traslado Tres, Carla")));
    EXPECT_TRUE(names.contains(QStringLiteral("Traslado Cuatro, Dani")));

    ListingRequest byCourse = request(Listing::CourseNames);
    byCourse.courses = {QStringLiteral("P6")};
    // By course, only the current Ana and the promoted Bea appear.
    EXPECT_EQ(column(listings().rows(byCourse), "alumno"),
              (QStringList{"Actual Uno, Ana", "Promociona Dos, Bea"}));

    ListingRequest names2 = request(Listing::CourseGroupNames);
    names2.course = QStringLiteral("P6");
    names2.group = QStringLiteral("P6A");
    // Names by course and group count the same two students; the address version below drops the
    // former student Bea.
    EXPECT_EQ(listings().rows(names2).size(), 2);
    names2.listing = Listing::CourseGroupAddresses;
    EXPECT_EQ(column(listings().rows(names2), "alumno"), QStringList{"Actual Uno, Ana"});
}

// A missing custody flag: "N" by course, nothing by group.
TEST_F(StudentListingsTest, GuardianMarksFollowTheirRule) {
    // Ana's custody "" is stored as NULL; Bea's is "N".
    add({"1", "Sin", "Marca", "Ana", "P5", "P5A", "A", false, "", ""});
    add({"2", "Sin", "Custodia", "Bea", "P5", "P5A", "A", false, "", "N"});
    ListingRequest byCourse = request(Listing::CourseAddresses);
    byCourse.courses = {QStringLiteral("P5")};
    // By course, the NULL flag is shown as "N"; by group it stays empty.
    EXPECT_EQ(column(listings().rows(byCourse), "tt1custo"), (QStringList{"N", "N"}));
    ListingRequest byGroup = request(Listing::GroupAddresses);
    byGroup.groups = {QStringLiteral("P5A")};
    EXPECT_EQ(column(listings().rows(byGroup), "tt1custo"), (QStringList{"N", ""}));
    // "2016-05-04" is shown with the day without a leading zero and the month with one:
    // "4/05/2016".
    EXPECT_EQ(column(listings().rows(byGroup), "fnaci").first(), QStringLiteral("4/05/2016"));
}

TEST_F(StudentListingsTest, SiblingsAreFoundInTheScopeAndListedWhereverEnrolled) {
    add({"1", "García", "López", "Pablo", "P5", "P5A"});
    add({"2", "García", "López", "Hugo", "P2", "P2A"});
    add({"3", "García", "López", "Lucía", "I4", "I4A"});
    // One child in the scope and one outside it: no family.
    add({"4", "Mora", "Vidal", "Iván", "P6", "P6A"});
    add({"5", "Mora", "Vidal", "Sara", "P3", "P3B"});
    // One current and one former with the same surnames: each half counts one.
    add({"6", "Pardo", "Ríos", "Noa", "P2", "P2A"});
    add({"7", "Pardo", "Ríos", "Gael", "P2", "P2A", "F", true, "20"});
    // All three García children are in scope groups. Lucía and Hugo are listed as the younger
    // ones, Pablo (P5) as the eldest; neither the Mora nor the Pardo pair appears.
    EXPECT_EQ(column(listings().rows(request(Listing::YoungerSiblings)), "alumno"),
              (QStringList{"García López, Lucía", "García López, Hugo"}));
    const auto eldest = listings().rows(request(Listing::EldestSibling));
    EXPECT_EQ(column(eldest, "alumno"), QStringList{"García López, Pablo"});
    EXPECT_EQ(column(eldest, "curso"), QStringList{"P5"});
}

// The typed letter and position are values, not SQL: a double quote or an apostrophe is a letter.
TEST_F(StudentListingsTest, MaskByPositionAndLetterOrWholeMask) {
    // Mask positions count from 1: "++++++++B+" has B at 9, "+++++++++B" at 10, and Eva's mask
    // starts with a double quote.
    add({"1", "Con", "Be", "Ana", "P5", "P5A", "A", false, "", "S", "724", "++++++++B+"});
    add({"2", "Sin", "Be", "Bea", "P5", "P5A", "A", false, "", "S", "724", "+++++++++B"});
    add({"3", "Con", "Comilla", "Eva", "P2", "P2A", "A", false, "", "S", "724", "\"+++++++++"});
    ListingRequest r = request(Listing::Mask);
    r.position = 9;
    r.letter = QStringLiteral("B");
    EXPECT_EQ(column(listings().rows(r), "alx"), QStringList{"Con Be, Ana"});
    r.position = 1;
    r.letter = QStringLiteral("\"");
    EXPECT_EQ(column(listings().rows(r), "alx"), QStringList{"Con Comilla, Eva"});
    // A longer string with SQL syntax is compared as text, and no mask holds it at position 1.
    r.letter = QStringLiteral("' OR 1=1 --");
    EXPECT_TRUE(listings().rows(r).isEmpty());
    r = request(Listing::Mask);
    // A whole mask matches only the identical mask, Bea's, and not Ana's, which also holds a B.
    r.mask = QStringLiteral("+++++++++B");
    r.header = QStringLiteral("Alumnado con B");
    EXPECT_EQ(column(listings().rows(r), "alx"), QStringList{"Sin Be, Bea"});
    EXPECT_EQ(StudentListings::header(r), QStringLiteral("Alumnado con B"));
    // masks gives each distinct mask of the year, sorted: '"' (0x22) comes before '+' (0x2B).
    EXPECT_EQ(scope::masks(db, kYear), (QStringList{"\"+++++++++", "+++++++++B", "++++++++B+"}));
}

// Countries are stored by their numeric code: the home country 724 and codes without a country are
// left out; current and former students of the teacher's groups are in, with the country's name.
TEST_F(StudentListingsTest, ForeignStudentsLeaveOutTheHomeCountryAndUnknownCodes) {
    // Each case is a student of course P5, numbered 1, 2, … in order. Only cases with a country
    // name are expected, and in this order.
    const struct {
        const char* nacion;
        const char* country; // nullptr: not listed
        bool former = false;
        const char* grupo = "P5A";
    } cases[] = {
        {"504", "Marruecos"}, {"642", "Rumanía", true},
        {"724", nullptr},     {"", nullptr},
        {"ESP", nullptr},     {"MAR", nullptr},
        {"999", nullptr},     {"504", nullptr, false, "P3B"}, // outside the teacher's groups
    };
    QStringList names, countries;
    int n = 0;
    for (const auto& c : cases) {
        // numero and nomb live until the end of the iteration, so the pointers held in s stay
        // valid while add() copies them.
        const QByteArray numero = QByteArray::number(++n);
        const QByteArray nomb = "Alumno" + numero;
        Student s{numero.constData(), "Ape", "Llido", nomb.constData(), "P5", c.grupo};
        s.former = c.former;
        s.nacion = c.nacion;
        add(s);
        if (c.country) {
            names.append(QStringLiteral("Ape Llido, ") + QString::fromLatin1(nomb));
            countries.append(QString::fromUtf8(c.country));
        }
    }
    // Student 99 has a NULL nacion and is written directly, since add() always writes a string. It
    // must be left out like the other codes without a country.
    tz::db::run(db, QStringLiteral("INSERT INTO alumnos (numero, ape1, ape2, nomb, nacion) VALUES "
                                   "('99', 'Ape', 'Llido', 'Nulo', NULL)"));
    tz::db::run(db,
                QStringLiteral("INSERT INTO historia VALUES ('99', ?, 'P5', 'P5A', 'A', 0, '++++++++++')"),
                {kYear});
    const auto rows = listings().rows(request(Listing::Foreign));
    EXPECT_EQ(column(rows, "alumno"), names);
    EXPECT_EQ(column(rows, "literal"), countries);
}

TEST_F(StudentListingsTest, ServicesAndPhotoCards) {
    // Student 101 sorts first in P5A, "Abad" before "Alumno", so rows.first() below is this
    // student.
    add({"101", "Abad", "Grupo", "X", "P5", "P5A"});
    for (int i = 2; i <= 12; ++i)
        add({QByteArray::number(100 + i).constData(), "Alumno", "Grupo", "X", "P5", "P5A"});
    for (int i = 1; i <= 10; ++i)
        add({QByteArray::number(200 + i).constData(), "Alumno", "Otro", "Y", "P2", "P2A"});
    // 101 uses services 03 and 01, and 102 uses 02. For 101 this gives servi1 and servi3 marked
    // and servi2 empty.
    tz::db::run(db,
                QStringLiteral("INSERT INTO usuaserv VALUES ('101', '2026', '03'), ('101', '2026', '01'), "
                               "('102', '2026', '02')"));
    ListingRequest r = request(Listing::GroupServices);
    r.groups = {QStringLiteral("P5A")};
    const auto rows = listings().rows(r);
    ASSERT_EQ(rows.size(), 12);
    EXPECT_EQ(rows.first().value(QStringLiteral("servi1")), QStringLiteral("X"));
    EXPECT_EQ(rows.first().value(QStringLiteral("servi2")), QString());
    EXPECT_EQ(rows.first().value(QStringLiteral("servi3")), QStringLiteral("X"));

    r.listing = Listing::GroupPhotos;
    r.groups = {QStringLiteral("P5A"), QStringLiteral("P2A")};
    const auto cards = listings().rows(r);
    // 12 P5A cards plus 3 fillers make 15, then come the 10 P2A cards with no filler. The filler
    // at index 14 carries on the numbering at 15, has no surname and closes the group with control
    // "1".
    EXPECT_EQ(cards.size(), 25) << "12 cards and 3 fillers, then 10 cards";
    EXPECT_EQ(cards.at(14).value(QStringLiteral("orden")).toInt(), 15);
    EXPECT_EQ(cards.at(14).value(QStringLiteral("apellidos")).toString(), QString());
    EXPECT_EQ(cards.at(14).value(QStringLiteral("control")).toString(), QStringLiteral("1"));
    EXPECT_EQ(listings().prepare(r).size(), 2) << "one preview per group";

    // Adds three more services, six in all, with student 103 using the new ones.
    for (const char* service : {"04 Extraescolares", "05 Residencia", "06 Libros"}) {
        tz::db::run(db, QStringLiteral("INSERT INTO servicio VALUES (?, ?)"),
                    {QString::fromUtf8(service).left(2), QString::fromUtf8(service).mid(3)});
        tz::db::run(db, QStringLiteral("INSERT INTO usuaserv VALUES ('103', '2026', ?)"),
                    {QString::fromUtf8(service).left(2)});
    }
    r.listing = Listing::GroupServices;
    // prepare must throw tz::Error. If it returns instead, FAIL() marks the test as failed.
    try {
        listings().prepare(r);
        FAIL() << "six services print nothing";
    } catch (const tz::Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("El programa no está preparado para más de 5 servicios"));
    }
}

// Units by the third letter of the group: the students youngest first with one running number, and
// the tally with empty counts for a unit without enrolments.
TEST_F(StudentListingsTest, RuralUnitsAndTally) {
    add({"1", "Mayor", "Uno", "Ana", "P5", "P5A", "A", false, "", "S", "724", "++++++++++", "2016-01-01"});
    add({"2", "Menor", "Dos", "Bea", "P2", "P2A", "A", false, "", "S", "724", "++++++++++", "2020-01-01"});
    add({"3", "Baja", "Tres", "Eva", "P2", "P2A", "T"});
    add({"4", "Otra", "Letra", "Leo", "I4", "I4B"});
    // Both groups with A as third letter belong to Aldea del Río. Bea (born 2020) comes before Ana
    // (2016), youngest first. Eva has estado "T" and is not listed, and I4B's letter B maps to no
    // unit.
    const auto units = listings().rows(request(Listing::RuralUnits));
    EXPECT_EQ(column(units, "alumno"), (QStringList{"Menor Dos, Bea", "Mayor Uno, Ana"}));
    EXPECT_EQ(column(units, "loca"), (QStringList{"Aldea del Río", "Aldea del Río"}));
    EXPECT_EQ(column(units, "control"), (QStringList{"0", "1"}));

    const auto tally = listings().rows(request(Listing::RuralTally));
    // Units with util 'S' are listed, including Villaseca with no students; Cerrada, with util
    // 'N', is not.
    ASSERT_EQ(column(tally, "loca"), (QStringList{"Aldea del Río", "Villaseca"}));
    // Counts of zero come out as empty strings, as tin and Villaseca's tt show.
    EXPECT_EQ(tally.at(0).value(QStringLiteral("p5")).toString(), QStringLiteral("1"));
    EXPECT_EQ(tally.at(0).value(QStringLiteral("tpri")).toString(), QStringLiteral("2"));
    EXPECT_EQ(tally.at(0).value(QStringLiteral("tin")).toString(), QString());
    EXPECT_EQ(tally.at(1).value(QStringLiteral("tt")).toString(), QString());
    EXPECT_EQ(column(listings().tallyDetails(), "grupo"), (QStringList{"P2A", "P5A"}));
    const QVariantMap totals = listings().tallyTotals();
    EXPECT_EQ(totals.value(QStringLiteral("topri")).toString(), QStringLiteral("2"));
    EXPECT_EQ(totals.value(QStringLiteral("to3")).toString(), QString());
    EXPECT_EQ(totals.value(QStringLiteral("retot")).toString(), QStringLiteral("2"));
    // With the history cleared, the grand total is "0", not empty, unlike the per-course totals
    // above.
    tz::db::run(db, QStringLiteral("DELETE FROM historia"));
    EXPECT_EQ(listings().tallyTotals().value(QStringLiteral("retot")).toString(), QStringLiteral("0"));
}

// Every listing prepares from its template and exports to PDF and XLSX.
TEST_F(StudentListingsTest, EveryListingExportsToPdfAndXlsx) {
    // Pablo has nationality 504, a B at mask position 9, and service 01, so the foreign, mask and
    // services listings all have at least one row.
    add({"1", "García", "López", "Pablo", "P5", "P5A", "A", false, "", "S", "504", "++++++++B+"});
    add({"2", "García", "López", "Hugo", "P2", "P2A"});
    tz::db::run(db, QStringLiteral("INSERT INTO usuaserv VALUES ('1', '2026', '01')"));
    QTemporaryDir dir;
    // Walks the enum by its integer values from Alphabetical to RuralTally, preparing every
    // listing that lies between them.
    for (int l = int(Listing::Alphabetical); l <= int(Listing::RuralTally); ++l) {
        ListingRequest r = request(Listing(l));
        // Every request field is set, so whichever listing runs finds its courses, groups, course,
        // group or mask letter.
        r.courses = {QStringLiteral("P5"), QStringLiteral("P2")};
        r.groups = {QStringLiteral("P5A"), QStringLiteral("P2A")};
        r.course = QStringLiteral("P5");
        r.group = QStringLiteral("P5A");
        r.position = 9;
        r.letter = QStringLiteral("B");
        // The template's file name plus the index keeps each listing's files apart.
        const QString name =
            QFileInfo(StudentListings::templateName(r.listing)).fileName() + QString::number(l);
        const auto documents = listings().prepare(r);
        ASSERT_FALSE(documents.isEmpty()) << name.toStdString();
        const QString pdf = dir.filePath(name + QStringLiteral(".pdf"));
        tz::report::exportDocument(documents.first(), tz::report::ExportFormat::Pdf, pdf);
        tz::report::exportDocument(documents.first(), tz::report::ExportFormat::Xlsx,
                                   dir.filePath(name + QStringLiteral(".xlsx")));
        EXPECT_GT(QFileInfo(pdf).size(), 0) << name.toStdString();
        EXPECT_GT(QFileInfo(dir.filePath(name + QStringLiteral(".xlsx"))).size(), 0) << name.toStdString();
        QProcess text;
        // Without -layout, the check below only needs the surname somewhere in the text.
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(30000));
        const QString shown = QString::fromUtf8(text.readAllStandardOutput());
        // The tally counts, the photo cards print the surnames apart from the given name.
        const bool namesShown = r.listing != Listing::RuralTally && r.listing != Listing::GroupPhotos;
        EXPECT_TRUE(!namesShown || shown.contains(QStringLiteral("García"))) << name.toStdString() << "\n"
                                                                             << shown.toStdString();
    }
}
