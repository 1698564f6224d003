/*
 * Builds the school used by the stage report tests: the report-card tables plus teachers, groups
 * and posts, the centre's details, two active teachers, the primary competence scale, and a group
 * report file opened in a temporary folder. The constructor must run first. Then request,
 * addStudent, addHistory and addGroupRow fill the school or the group file for each test. Students
 * go in through the report-card fixture, their past years through historia and eval, and group
 * texts straight into the group file's database. The destructor closes the group file before the
 * connection.
 */
#include "stageschool.h"

#include "../../reportcards/cardtables.h"
#include "data/schooltables.h"
#include "platform/db/database.h"

namespace tz::test {

using namespace Qt::StringLiterals;

StageSchool::StageSchool(const QString& connection) : m_connection(connection) {
    school = cardTables(connection);
    // The teachers' table is created from the profedg layout under the name profesores.
    tz::db::createTable(school, u"profesores"_s, tz::data::layout(u"profedg"_s));
    tz::db::createTable(school, u"grupos"_s, tz::data::layout(u"grupos"_s));
    tz::db::createTable(school, u"cargos"_s, tz::data::layout(u"cargos"_s));
    // The UPDATE has no WHERE, so every row of d_gene gets these centre details; the window test
    // uses the same code as its centre.
    tz::db::run(school,
                u"UPDATE d_gene SET tipo = '021', domi = 'C/ Real 1', codp = '37001', tfno = '923000000', "
                "codigo = '37000001'"_s);
    // The first teacher is the tutor of each group below; her full name is the one the
    // end-of-stage test expects in the signature after the long text.
    insertRow(school, u"profesores"_s,
              {{u"dni"_s, u"11111111H"_s},
               {u"nomb"_s, u"Carmen"_s},
               {u"ape1"_s, u"Ruiz"_s},
               {u"ape2"_s, u"Soto"_s},
               {u"sexo"_s, u"M"_s},
               {u"estado"_s, u"A"_s}});
    insertRow(school, u"profesores"_s,
              {{u"dni"_s, u"22222222J"_s},
               {u"nomb"_s, u"Pedro"_s},
               {u"ape1"_s, u"Lago"_s},
               {u"ape2"_s, u"Vera"_s},
               {u"sexo"_s, u"H"_s},
               {u"estado"_s, u"A"_s}});
    // The second teacher holds the post with key 001.
    insertRow(school, u"cargos"_s, {{u"clave"_s, u"001"_s}, {u"dni"_s, u"22222222J"_s}});
    // The same tutor for P2A, P4A and P6A, in the year given by the first four characters of
    // kCardYear.
    for (const QString& group : {u"P2A"_s, u"P4A"_s, u"P6A"_s})
        insertRow(school, u"grupos"_s,
                  {{u"anno"_s, kCardYear.left(4)},
                   {u"clave"_s, group},
                   {u"dni"_s, u"11111111H"_s},
                   {u"etapa"_s, u"P"_s}});
    // Five primary scale entries, expressions 1, 5, 6, 7 and 9 in that order; the marks 9 and 7
    // that the tests store are among them.
    for (const auto& [expresion, orden] :
         {std::pair{"1", 1}, std::pair{"5", 2}, std::pair{"6", 3}, std::pair{"7", 4}, std::pair{"9", 5}})
        insertRow(school, u"vdrcompetecala"_s,
                  {{u"expresion"_s, QString::fromLatin1(expresion)},
                   {u"descripcion"_s, u"Nivel "_s + QString::fromLatin1(expresion)},
                   {u"etapa"_s, u"P"_s},
                   {u"ley"_s, u"6"_s},
                   {u"orden"_s, orden},
                   {u"utilizado"_s, u"S"_s}});
    // The group file lies in m_folder, a QTemporaryDir member, so the folder is removed along with
    // the fixture.
    infotapa.open(m_folder.filePath(u"INFOR_P6A.ABS"_s));
}

StageSchool::~StageSchool() {
    // The group file is closed first, and school is emptied so this object holds no handle to the
    // connection when tz::db::close runs on it.
    infotapa.close();
    school = {};
    tz::db::close(m_connection);
}

stagereports::StageReportRequest StageSchool::request(const QString& course, const QString& kind) const {
    // The group is the course plus "A" ("P6" gives "P6A"), and the date is fixed to 22 June 2027,
    // which the window test later expects as "22/06/2027".
    return {kCardYear, course + u'A', course, kind, QDate(2027, 6, 22)};
}

void StageSchool::addStudent(const QString& numero, const QString& ape1, const QString& nomb,
                             const QString& course, const QVariantMap& values) {
    // Every student gets the second surname "Gil" and the group course + "A".
    addCardStudent(school, numero, ape1, u"Gil"_s, nomb, course, course + u'A', values);
}

void StageSchool::addHistory(const QString& numero, const QString& schoolYear, const QString& course,
                             const QString& promo, const QVariantMap& grades, const QVariantMap& enrolment) {
    // The defaults of a finished primary enrolment; the enrolment entries are inserted after them,
    // so any key the two share takes the enrolment's value.
    QVariantMap historia{{u"numero"_s, numero}, {u"anno"_s, schoolYear},     {u"etapa"_s, u"P"_s},
                         {u"curso"_s, course},  {u"grupo"_s, course + u'A'}, {u"estado"_s, u"F"_s},
                         {u"promo"_s, promo},   {u"reli"_s, u"01"_s},        {u"idio2"_s, u"00"_s}};
    for (auto it = enrolment.cbegin(); it != enrolment.cend(); ++it)
        historia.insert(it.key(), it.value());
    insertRow(school, u"historia"_s, historia);
    // Without grades only the enrolment is stored, and no eval row.
    if (grades.isEmpty())
        return;
    QVariantMap eval = grades;
    // The key fields go in after the grades, so a grade map holding numero, anno, curso, etapa or
    // n_eval cannot change them.
    eval.insert(u"numero"_s, numero);
    eval.insert(u"anno"_s, schoolYear);
    eval.insert(u"curso"_s, course);
    eval.insert(u"etapa"_s, u"P"_s);
    eval.insert(u"n_eval"_s, u"F"_s);
    insertRow(school, u"eval"_s, eval);
}

void StageSchool::addGroupRow(const QString& table, const QVariantMap& values) {
    // The row goes into the group file's database, not the school's.
    insertRow(group(), table, values);
}

} // namespace tz::test
