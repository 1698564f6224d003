/*
 * Builds the in-memory school database that the student-record tests run against, and the helpers
 * that add rows to it. recordTables opens the database under the caller's connection name, creates
 * the school tables, then has data::loadReferenceTables fill the lookup data. insert turns a field
 * map into one parameterised INSERT. addStudent, addFormer and enrol wrap insert for alumnos,
 * halumnos and historia, adding the student number and, for enrolments, default columns that the
 * caller's fields may override. The helpers write to tables that recordTables creates, so each
 * database must come from recordTables first.
 */
#include "recordtables.h"

#include "data/referencetables.h"
#include "platform/db/database.h"

#include <QStringList>

namespace tz::test {

namespace {

// Both alumnos and halumnos are created from this one list, so a field map that fits a current
// student also fits a former one. The columns are declared without types.
const char* const kPersonColumns = "numero, ape1, ape2, nomb, sexo, dni, tipodocu, f_naci, f_alta, f_baja, "
                                   "m_baja, n_mat, pai_nac, nacion, loc_nac, "
                                   "xlocanac, prv_nac, xcorreoalu, n_her, pts_her, xcie, observa, libre1, "
                                   "libre2, libre3, libre4, n_ss, ent_ss, "
                                   "ap1_pad, ap2_pad, nom_pad, dni_pad, tipodocu1, tfn_pad, nac_pad, "
                                   "sit_pad, est_pad, prf_pad, correo1, tipotut1, "
                                   "tt1derinfo, tt1custo, tt1domi, tt1loca, tt1cp, tt1prov, ap1_mad, "
                                   "ap2_mad, nom_mad, dni_mad, tipodocu2, tfn_mad, "
                                   "nac_mad, sit_mad, est_mad, prf_mad, correo2, tipotut2, tt2derinfo, "
                                   "tt2custo, tt2domi, tt2loca, tt2cp, tt2prov, "
                                   "domi, loca, xlocares, codp, prv_res, tfno, cntc1, email, xtipodomi, "
                                   "notifica, domi2, loca2, codp2, tfno2, cntc2, "
                                   "xfotosn";

} // namespace

// The caller chooses the connection name and later closes the database by that name. The test
// fixture makes a new name for each test.
QSqlDatabase recordTables(const QString& connection) {
    QSqlDatabase db = db::openInMemory(connection);
    // Each string creates one table. The two student tables take the shared column list through
    // %1.
    const QStringList statements{
        QStringLiteral("CREATE TABLE claves (clave TEXT, codigo TEXT, valor TEXT)"),
        QStringLiteral(
            "CREATE TABLE grupos (anno TEXT, clave TEXT, curso TEXT, etapa TEXT, dni TEXT, xtutor TEXT, "
            "evaluaespe INTEGER)"),
        QStringLiteral(
            "CREATE TABLE profesores (dni TEXT, nomb TEXT, ape1 TEXT, ape2 TEXT, sexo TEXT, estado TEXT)"),
        QStringLiteral(
            "CREATE TABLE vdrhorarios (profesor TEXT, anno TEXT, grupo TEXT, curso TEXT, materia TEXT, "
            "tarea TEXT)"),
        QStringLiteral("CREATE TABLE alumnos (%1)").arg(QString::fromLatin1(kPersonColumns)),
        QStringLiteral("CREATE TABLE halumnos (%1)").arg(QString::fromLatin1(kPersonColumns)),
        QStringLiteral(
            "CREATE TABLE historia (numero TEXT, anno TEXT, codigo TEXT, etapa TEXT, curso TEXT, grupo TEXT, "
            "estado TEXT, repe INTEGER, idio1 TEXT, idio2 TEXT, reli TEXT, opta1 TEXT, promo TEXT, "
            "objetivos TEXT, f_supobj TEXT, mascara TEXT, historial TEXT, bilproyecto TEXT, matbil1 TEXT, "
            "matbil2 TEXT, matbil3 TEXT, matbil4 TEXT, apsbhr TEXT, f_alta TEXT, f_baja TEXT, m_baja TEXT, "
            "observa TEXT, tutor TEXT, t_apoyo TEXT)"),
        QStringLiteral(
            "CREATE TABLE eval (numero TEXT, anno TEXT, codigo TEXT, etapa TEXT, curso TEXT, f_eval TEXT, "
            "n_eval TEXT, cno TEXT, cnm TEXT, cso TEXT, csm TEXT, cmo TEXT, cmm TEXT, eao TEXT, eam TEXT, "
            "efo TEXT, efm TEXT, eco TEXT, ecm TEXT, epo TEXT, epm TEXT, lco TEXT, lcm TEXT, le1o TEXT, "
            "le1m TEXT, le2o TEXT, le2m TEXT, mao TEXT, mam TEXT, muo TEXT, mum TEXT, teo TEXT, tem TEXT, "
            "o1o TEXT, o1m TEXT, reo TEXT, rem TEXT)"),
        QStringLiteral("CREATE TABLE esopromo (numero TEXT, anno TEXT, curso TEXT, ordinaria TEXT, "
                       "extraordinaria TEXT)"),
        QStringLiteral(
            "CREATE TABLE centroal (numero TEXT, clave TEXT, centro TEXT, codigo TEXT, cur_alta TEXT, "
            "cur_baja TEXT, f_alta TEXT, f_baja TEXT, m_baja TEXT, observa TEXT)"),
        QStringLiteral("CREATE TABLE centros (c_ofic TEXT, deno TEXT)"),
        QStringLiteral("CREATE TABLE usuaserv (numero TEXT, anno TEXT, clave TEXT)"),
    };
    for (const QString& sql : statements)
        db::run(db, sql);
    // The tables created above hold no rows. Reference data, such as the country names the card
    // tests look up by code, comes in here, after the school tables exist.
    data::loadReferenceTables(db);
    return db;
}

// Table and column names go through db::checkedIdentifier before they are formatted into the SQL
// text, because identifiers cannot be bound. Values are always bound through "?", so a value such
// as "O'DONNELL" or a string holding SQL is stored as plain text.
void insert(const QSqlDatabase& db, const QString& table, const QVariantMap& fields) {
    QStringList names, marks;
    QVariantList values;
    // QVariantMap iterates in key order. The three lists are appended in the same step, so
    // position i in each list refers to the same field.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        names.append(db::checkedIdentifier(it.key()));
        marks.append(QStringLiteral("?"));
        values.append(it.value());
    }
    db::run(db,
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(db::checkedIdentifier(table), names.join(u','), marks.join(u',')),
            values);
}

// numero is inserted after the caller's fields are copied, so a "numero" key inside fields is
// replaced by the argument.
void addStudent(const QSqlDatabase& db, const QString& numero, const QVariantMap& fields) {
    QVariantMap row = fields;
    row.insert(QStringLiteral("numero"), numero);
    insert(db, QStringLiteral("alumnos"), row);
}

// The defaults come from the group code. For "P3A", etapa is "P", curso is "P3", grupo is "P3A",
// and anno is kRecordsYear. An empty group gives an empty etapa and curso, so tests that enrol
// without a group pass curso themselves.
void enrol(const QSqlDatabase& db, const QString& numero, const QString& grupo, const QVariantMap& fields) {
    QVariantMap row{{QStringLiteral("numero"), numero},
                    {QStringLiteral("anno"), kRecordsYear},
                    {QStringLiteral("codigo"), QStringLiteral("99000001")},
                    {QStringLiteral("etapa"), grupo.left(1)},
                    {QStringLiteral("curso"), grupo.left(2)},
                    {QStringLiteral("grupo"), grupo},
                    {QStringLiteral("estado"), QStringLiteral("A")},
                    {QStringLiteral("repe"), 0},
                    {QStringLiteral("mascara"), QStringLiteral("++++++++++")}};
    // QVariantMap::insert replaces an existing key, so any field given here, such as anno
    // "2025/2026" or another estado, overrides the default above.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        row.insert(it.key(), it.value());
    insert(db, QStringLiteral("historia"), row);
}

// Works like addStudent, but writes to halumnos, which has the same columns as alumnos.
void addFormer(const QSqlDatabase& db, const QString& numero, const QVariantMap& fields) {
    QVariantMap row = fields;
    row.insert(QStringLiteral("numero"), numero);
    insert(db, QStringLiteral("halumnos"), row);
}

} // namespace tz::test
