/*
 * Builds the shared fixtures of the plan tests: a plan file opened at folder/name with a row
 * counter over it, and an in-memory school database holding one student, three teachers and one
 * centre. PlanSchool names its connection after its own address, and it releases its handle before
 * closing that connection.
 */
#include "planfixture.h"

#include <QDir>

namespace tz::test {

PlanFile::PlanFile(const QString& folder, const QString& name) {
    m_plans.abre(QDir(folder).filePath(name));
}

// The table and the condition are pasted into the SQL text and only `values` are bound; -1 means
// the query gave no row.
int PlanFile::count(const QString& table, const QString& where, const QVariantList& values) const {
    QSqlQuery query =
        db::run(db(), QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(table, where), values);
    return query.next() ? query.value(0).toInt() : -1;
}

// The object's address makes the connection name unique among fixtures alive at the same time.
PlanSchool::PlanSchool() : m_connection(QStringLiteral("planschool-%1").arg(quintptr(this))) {
    m_db = db::openInMemory(m_connection);
    db::run(m_db,
            QStringLiteral("CREATE TABLE alumnos (numero TEXT, ape1 TEXT, ape2 TEXT, nomb TEXT, tfno TEXT, "
                           "f_naci TEXT, ap1_pad TEXT, ap2_pad TEXT, nom_pad TEXT, ap1_mad TEXT, "
                           "ap2_mad TEXT, nom_mad TEXT)"));
    db::run(m_db,
            QStringLiteral("INSERT INTO alumnos VALUES ('100201', 'García', 'López', 'Ana', '600111222', "
                           "'2016-02-01', 'García', 'Pérez', 'Juan', 'López', 'Ruiz', 'María')"));
    db::run(m_db, QStringLiteral(
                      "CREATE TABLE profesores (dni TEXT, nomb TEXT, ape1 TEXT, ape2 TEXT, estado TEXT)"));
    // Only two teachers are active ('A'), and the report tests count on that.
    db::run(m_db,
            QStringLiteral("INSERT INTO profesores VALUES ('11111111A', 'Pedro', 'Gómez', 'Sanz', 'A'), "
                           "('22222222B', 'Lucía', 'Ñúñez', 'Alba', 'A'), "
                           "('33333333C', 'Rosa', 'Baja', 'Antigua', 'B')"));
    db::run(m_db, QStringLiteral("CREATE TABLE d_gene (codigo TEXT, deno TEXT, loca TEXT)"));
    db::run(m_db, QStringLiteral("INSERT INTO d_gene VALUES ('49000001', 'CEIP Los Almendros', 'Valdoria')"));
}

PlanSchool::~PlanSchool() {
    m_db = QSqlDatabase();
    db::close(m_connection);
}

} // namespace tz::test
