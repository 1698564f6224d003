// The printouts of the student records: one card page per chosen student, the group's photo
// authorisations and a year's leavers, laid out from their templates.
#include "platform/db/database.h"
#include "recordtables.h"
#include "students/records/formerstudents.h"
#include "students/records/recordcards.h"

#include <gtest/gtest.h>

using namespace tz::students;
using tz::test::kRecordsYear;

// Three students are added to a fresh record table named "reports" and all enrolled in P3A; the
// card, photo and leaver printouts are then built from them directly, with no window, and each
// check reads the plain text of one laid-out page.
TEST(RecordReports, CardsPhotosAndLeaversPrintWhatTheyAreGiven) {
    QSqlDatabase db = tz::test::recordTables(QStringLiteral("reports"));
    // Each row holds the number, first surname, second surname and photo consent flag. The
    // apostrophe and the accented letters check that such names reach the printed pages intact.
    const char* const people[][4] = {
        {"1", "OLIVA", "RUIZ", "S"}, {"2", "O'DONNELL", "PAZ", "N"}, {"3", "ÑÚÑEZ", "GIL", "S"}};
    for (const auto& p : people) {
        tz::test::addStudent(db, QString::fromLatin1(p[0]),
                             {{QStringLiteral("ape1"), QString::fromUtf8(p[1])},
                              {QStringLiteral("ape2"), QString::fromUtf8(p[2])},
                              {QStringLiteral("nomb"), QStringLiteral("ANA")},
                              {QStringLiteral("sexo"), QStringLiteral("M")},
                              {QStringLiteral("xfotosn"), QString::fromLatin1(p[3])}});
        tz::test::enrol(db, QString::fromLatin1(p[0]), QStringLiteral("P3A"));
    }
    // Cards come out in the order the numbers are asked for. "3" then "1" gives page 0 for ÑÚÑEZ
    // and page 1 for OLIVA, and student "2" gets no page.
    const tz::report::ReportDocument fichas =
        cards::printCards(cards::groupCards(db, kRecordsYear, {QStringLiteral("3"), QStringLiteral("1")}));
    ASSERT_EQ(fichas.pageCount(), 2);
    EXPECT_TRUE(fichas.pageText(1).contains(QStringLiteral("OLIVA RUIZ ANA")));
    EXPECT_TRUE(fichas.pageText(0).contains(QStringLiteral("ÑÚÑEZ GIL ANA")));
    EXPECT_TRUE(fichas.pageText(0).contains(QStringLiteral("TUTORES  LEGALES")));
    EXPECT_TRUE(fichas.pageText(0).contains(QStringLiteral("ATENCIÓN EDUCATIVA")));

    const auto grupo = cards::yearStudents(db, kRecordsYear, QStringLiteral("P3A"));
    const tz::report::ReportDocument fotos = cards::printPhotoAuthorisations(grupo, QStringLiteral("P3A"));
    ASSERT_EQ(fotos.pageCount(), 1);
    const QString texto = fotos.pageText(0);
    EXPECT_TRUE(texto.contains(QStringLiteral("Grupo: P3A")));
    // The photo list is sorted by surname. These two checks require ÑÚÑEZ ahead of O'DONNELL and
    // O'DONNELL ahead of OLIVA.
    EXPECT_LT(texto.indexOf(QStringLiteral("ÑÚÑEZ")), texto.indexOf(QStringLiteral("O'DONNELL")));
    EXPECT_LT(texto.indexOf(QStringLiteral("O'DONNELL")), texto.indexOf(QStringLiteral("OLIVA")));

    // Former student "9" is added with a leaving date and reason and enrolled in P6A. The leavers
    // of kRecordsYear must then print as "surname, name" together with the text checked below.
    tz::test::addFormer(db, QStringLiteral("9"),
                        {{QStringLiteral("ape1"), QStringLiteral("LOPEZ")},
                         {QStringLiteral("nomb"), QStringLiteral("EVA")},
                         {QStringLiteral("f_baja"), QStringLiteral("2026-10-01")},
                         {QStringLiteral("m_baja"), QStringLiteral("20")}});
    tz::test::enrol(db, QStringLiteral("9"), QStringLiteral("P6A"));
    const tz::report::ReportDocument bajas =
        former::printLeavers(former::leavers(db, kRecordsYear), kRecordsYear);
    ASSERT_EQ(bajas.pageCount(), 1);
    EXPECT_TRUE(bajas.pageText(0).contains(QStringLiteral("LOPEZ, EVA")));
    EXPECT_TRUE(bajas.pageText(0).contains(QStringLiteral("Fin de etapa")));
    // The local handle is dropped before the named connection is closed, so no live QSqlDatabase
    // copy still holds it when it is removed.
    db = QSqlDatabase();
    tz::db::close(QStringLiteral("reports"));
}
