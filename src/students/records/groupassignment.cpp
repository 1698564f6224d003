/*
 * Lists the course labels, reads the groups of a school year, and keeps the label state that
 * narrows the group assignment page. A click goes to SeleccionCurso::pulsa or pulsaSinGrupo, which
 * return the new Filtro. The caller hands that same Filtro to filtraGrupos and to filtraAlumnos.
 * The two functions read one filter in different ways: groups keep the chosen course and every
 * course after it, while students keep only the chosen course.
 */
#include "groupassignment.h"

#include "platform/db/database.h"

#include <QSqlQuery>

namespace tz::students::assignment {

const QStringList& cursos() {
    // Built once on the first call and returned by reference, so every caller shares the same
    // list.
    static const QStringList list{QStringLiteral("EE"), QStringLiteral("I0"), QStringLiteral("I1"),
                                  QStringLiteral("I2"), QStringLiteral("I3"), QStringLiteral("I4"),
                                  QStringLiteral("I5"), QStringLiteral("P1"), QStringLiteral("P2"),
                                  QStringLiteral("P3"), QStringLiteral("P4"), QStringLiteral("P5"),
                                  QStringLiteral("P6"), QStringLiteral("S1"), QStringLiteral("S2")};
    return list;
}

QList<Grupo> gruposDelAnno(const QSqlDatabase& db, const QString& anno4) {
    QSqlQuery q =
        db::run(db, QStringLiteral("SELECT clave, curso FROM grupos WHERE anno = ? ORDER BY clave"), {anno4});
    QList<Grupo> grupos;
    // Both codes are trimmed, so a padded stored value still compares equal to a label in
    // filtraGrupos.
    while (q.next())
        grupos.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed()});
    return grupos;
}

Filtro SeleccionCurso::pulsa(const QString& curso) {
    // An empty course stands for the "SIN GRUPO" label, so it goes to that label's toggle.
    if (curso.isEmpty())
        return pulsaSinGrupo();
    // Pressing the chosen course again clears the filter; any other course replaces the current
    // filter, and so does a course pressed while "SIN GRUPO" is chosen. For example, "P3" then
    // "P3" gives no filter, and "P3" then "P4" gives {"P4", false}.
    if (!m_filtro.sinGrupo && m_filtro.curso == curso)
        m_filtro = {};
    else
        m_filtro = {curso, false};
    return m_filtro;
}

Filtro SeleccionCurso::pulsaSinGrupo() {
    m_filtro = m_filtro.sinGrupo ? Filtro{} : Filtro{QString(), true};
    return m_filtro;
}

QList<Grupo> filtraGrupos(const QList<Grupo>& grupos, const Filtro& filtro) {
    if (filtro.curso.isEmpty())
        return grupos;
    QList<Grupo> quedan;
    for (const Grupo& g : grupos)
        if (QString::compare(g.curso, filtro.curso, Qt::CaseSensitive) >= 0)
            quedan.append(g);
    return quedan;
}

QList<QVariantMap> filtraAlumnos(const QList<QVariantMap>& alumnos, const Filtro& filtro) {
    if (filtro.ninguno())
        return alumnos;
    QList<QVariantMap> quedan;
    for (const QVariantMap& a : alumnos) {
        // "SIN GRUPO" keeps rows whose trimmed grupo is empty, and a missing key reads as empty
        // too. A course keeps only an exact trimmed match.
        const bool pasa = filtro.sinGrupo
                              ? a.value(QStringLiteral("grupo")).toString().trimmed().isEmpty()
                              : a.value(QStringLiteral("curso")).toString().trimmed() == filtro.curso;
        if (pasa)
            quedan.append(a);
    }
    return quedan;
}

} // namespace tz::students::assignment
