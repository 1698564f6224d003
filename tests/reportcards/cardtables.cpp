/*
 * Sets up the school database and rows that report-card tests read. cardTables opens an in-memory
 * database under the given connection name, creates each listed table empty from its tz::data
 * layout, loads the reference catalogues and seeds one d_gene row. insertRow turns a column/value
 * map into one parameterised INSERT. addCardStudent and setCardEval build on it and on
 * tz::db::upsert to add a student's alumnos, historia and eval rows for kCardYear. Callers must
 * call cardTables first, because the other helpers assume its tables exist.
 */
#include "cardtables.h"

#include "data/referencetables.h"
#include "data/schooltables.h"
#include "platform/db/database.h"

#include <QStringList>

namespace tz::test {

QSqlDatabase cardTables(const QString& connection) {
    QSqlDatabase db = tz::db::openInMemory(connection);
    // Every table is created before the reference catalogues load, so any catalogue that lives in
    // one of these tables finds it in place.
    for (const char* table :
         {"alumnos", "historia", "eval", "esopromo", "vdrcompete4", "vdrcompete5", "vdrcompetelit",
          "vdrcompetecala", "vdrobserva", "evalre", "evalinso", "idicomconfig", "idicommatri", "lomcemh",
          "evaindi3", "evaindi6", "d_gene", "vdrescudologo", "claves"})
        tz::db::createTable(db, QString::fromLatin1(table), tz::data::layout(QString::fromLatin1(table)));
    tz::data::loadReferenceTables(db);
    // The centre's code, name and locality are seeded here, so every other school table starts
    // empty.
    insertRow(db, QStringLiteral("d_gene"),
              {{QStringLiteral("codigo"), QStringLiteral("99000001")},
               {QStringLiteral("deno"), QStringLiteral("CEIP Río Claro")},
               {QStringLiteral("loca"), QStringLiteral("Valdoria")}});
    return db;
}

void insertRow(const QSqlDatabase& db, const QString& table, const QVariantMap& values) {
    QStringList columns, marks;
    QVariantList bound;
    // Columns, placeholders and values are appended in the same pass, so the nth "?" binds the nth
    // value. QVariantMap iterates in key order, so the columns come out sorted by name, not in the
    // caller's order.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Table and column names cannot be bound as parameters, so they are passed through
        // checkedIdentifier before being spliced into the SQL text; only the values travel as
        // bound parameters.
        columns << tz::db::checkedIdentifier(it.key());
        marks << QStringLiteral("?");
        bound << it.value();
    }
    tz::db::run(db,
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(tz::db::checkedIdentifier(table), columns.join(u','), marks.join(u',')),
                bound);
}

void addCardStudent(const QSqlDatabase& db, const QString& numero, const QString& ape1, const QString& ape2,
                    const QString& nomb, const QString& course, const QString& group,
                    const QVariantMap& values) {
    // Default columns for a complete student; the father's first surname repeats ape1 and the
    // mother's repeats ape2.
    QVariantMap alumno{{QStringLiteral("numero"), numero},
                       {QStringLiteral("ape1"), ape1},
                       {QStringLiteral("ape2"), ape2},
                       {QStringLiteral("nomb"), nomb},
                       {QStringLiteral("domi"), QStringLiteral("C/ Mayor 3")},
                       {QStringLiteral("codp"), QStringLiteral("28001")},
                       {QStringLiteral("loca"), QStringLiteral("Valdoria")},
                       {QStringLiteral("prv_res"), QStringLiteral("28")},
                       {QStringLiteral("nom_pad"), QStringLiteral("Luis")},
                       {QStringLiteral("ap1_pad"), ape1},
                       {QStringLiteral("ap2_pad"), QStringLiteral("Gil")},
                       {QStringLiteral("nom_mad"), QStringLiteral("Marta")},
                       {QStringLiteral("ap1_mad"), ape2},
                       {QStringLiteral("ap2_mad"), QStringLiteral("Sanz")}};
    // etapa is the first character of the course, so course "P3" gives etapa "P"; the enrolment is
    // always for kCardYear with state "A".
    QVariantMap historia{{QStringLiteral("numero"), numero},
                         {QStringLiteral("anno"), kCardYear},
                         {QStringLiteral("etapa"), course.left(1)},
                         {QStringLiteral("curso"), course},
                         {QStringLiteral("grupo"), group},
                         {QStringLiteral("estado"), QStringLiteral("A")},
                         {QStringLiteral("reli"), QStringLiteral("01")},
                         {QStringLiteral("idio2"), QStringLiteral("00")},
                         {QStringLiteral("opta1"), QStringLiteral("00")},
                         {QStringLiteral("mascara"), QStringLiteral("++++++++++")}};
    // A key starting "a." goes to the alumnos row and any other key goes to historia, both with
    // the first two characters cut: "h.reli" becomes "reli". QVariantMap::insert replaces an
    // existing key, so these entries override the defaults above.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key().startsWith(u"a."))
            alumno.insert(it.key().mid(2), it.value());
        else
            historia.insert(it.key().mid(2), it.value());
    }
    insertRow(db, QStringLiteral("alumnos"), alumno);
    insertRow(db, QStringLiteral("historia"), historia);
}

void setCardEval(const QSqlDatabase& db, const QString& numero, const QString& course, const QString& nEval,
                 const QVariantMap& values) {
    // The map is copied so the caller's values are untouched, and etapa is always recomputed from
    // the course, replacing any etapa the caller passed.
    QVariantMap row = values;
    row.insert(QStringLiteral("etapa"), course.left(1));
    // numero, anno, curso and n_eval form the key map handed to upsert, and the remaining columns
    // go in the row map.
    tz::db::upsert(db, QStringLiteral("eval"),
                   {{QStringLiteral("numero"), numero},
                    {QStringLiteral("anno"), kCardYear},
                    {QStringLiteral("curso"), course},
                    {QStringLiteral("n_eval"), nEval}},
                   row);
}

} // namespace tz::test
