/*
 * Keeps the school database's vdraluprob table in step with a group's plan file. vuelcaABS empties
 * the table and refills it from the file, plus a sentinel row of the year. inscribe and daDeBaja
 * edit single rows in place. actualizaABS hands every row back to the file, whose
 * actualizaInscripciones drops the rows keyed kClaveCentinela.
 */
#include "enrolmenttable.h"

#include "plantypes.h"
#include "platform/db/database.h"

#include <QSqlQuery>

namespace tz::supportplans {

namespace {

using tz::db::run;

// The observa column is not carried by the file, so it is always written empty.
void anadeFila(const QSqlDatabase& db, const Inscripcion& i) {
    run(db, QStringLiteral("INSERT INTO vdraluprob (anno, numero, clave, observa) VALUES (?, ?, ?, '')"),
        {i.anno, i.numero, i.clave});
}

} // namespace

EnrolmentTable::EnrolmentTable(QSqlDatabase school) : m_db(std::move(school)) {}

void EnrolmentTable::aseguraCentinela(const QString& anno) {
    // Any row of the year counts, real or sentinel, so the sentinel is added only when the year
    // has no rows at all.
    if (run(m_db, QStringLiteral("SELECT 1 FROM vdraluprob WHERE anno = ?"), {anno}).next())
        return;
    anadeFila(m_db, {anno, QStringLiteral("999999"), QString::fromLatin1(kClaveCentinela)});
}

void EnrolmentTable::vuelcaABS(const PlanDatabase& fichero, const QString& anno) {
    const QList<Inscripcion> delFichero = fichero.inscripciones();
    tz::db::Transaction t(m_db);
    // Deletes the rows of every year, not only those of `anno`.
    run(m_db, QStringLiteral("DELETE FROM vdraluprob"));
    for (const Inscripcion& i : delFichero)
        anadeFila(m_db, i);
    anadeFila(m_db, {anno, QStringLiteral("999998"), QString::fromLatin1(kClaveCentinela)});
    t.commit();
}

void EnrolmentTable::actualizaABS(PlanDatabase& fichero) const {
    fichero.actualizaInscripciones(filas());
}

QList<Inscripcion> EnrolmentTable::filas() const {
    QSqlQuery q = run(m_db, QStringLiteral("SELECT anno, numero, clave FROM vdraluprob ORDER BY rowid"));
    QList<Inscripcion> filas;
    while (q.next())
        filas << Inscripcion{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    return filas;
}

bool EnrolmentTable::contiene(const Inscripcion& i) const {
    return run(m_db, QStringLiteral("SELECT 1 FROM vdraluprob WHERE numero = ? AND anno = ? AND clave = ?"),
               {i.numero, i.anno, i.clave})
        .next();
}

// The check matches all three fields, so a row that differs only in year is added as a new row.
bool EnrolmentTable::inscribe(const Inscripcion& i) {
    if (contiene(i))
        return false;
    anadeFila(m_db, i);
    return true;
}

// Deletes every matching row; true when at least one went.
bool EnrolmentTable::daDeBaja(const Inscripcion& i) {
    return run(m_db, QStringLiteral("DELETE FROM vdraluprob WHERE clave = ? AND anno = ? AND numero = ?"),
               {i.clave, i.anno, i.numero})
               .numRowsAffected() > 0;
}

} // namespace tz::supportplans
