/*
 * Holds the current group's plan file name and path, and opens and closes the two PlanDatabase
 * members. preparaGrupo must run before conectaABS, which throws while the path is empty. The
 * destructor closes both files.
 */
#include "tdmplaneslomloe.h"

#include "planfiles.h"
#include "platform/sys/error.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kProblemaBaseDatos =
    QStringLiteral("Existe un problema con la base de datos y no podemos continuar");

} // namespace

TDMplaneslomloe::TDMplaneslomloe(QObject* parent) : QObject(parent) {}

TDMplaneslomloe::~TDMplaneslomloe() {
    desconecta();
}

void TDMplaneslomloe::preparaGrupo(const QString& carpetaDatos, const QString& grupo) {
    QString nombre;
    QString carpeta;
    try {
        nombre = tz::supportplans::nombreFicheroPlan(grupo);
        carpeta = tz::supportplans::carpetaPlanes(carpetaDatos, grupo);
    } catch (const tz::Error& e) {
        // An invalid group code is reported with the generic database message first, followed by
        // the code's own error.
        throw tz::Error(kProblemaBaseDatos + u'\n' + e.message());
    }
    if (!QDir().mkpath(carpeta) || !QFileInfo(carpeta).isDir())
        throw tz::Error(kProblemaBaseDatos +
                        QStringLiteral("\nNo se puede crear la carpeta %1.").arg(carpeta));
    // Both fields are set only once the folder exists. A failure above therefore leaves the
    // previous group's name and path as they were.
    m_nombreFicheroPlan = nombre;
    m_rutaFicheroPlan = carpeta + u'/' + nombre;
}

void TDMplaneslomloe::conectaABS() {
    if (m_rutaFicheroPlan.isEmpty())
        throw tz::Error(kProblemaBaseDatos);
    // Opening is skipped only when BASEDATOS is already open on this same path. A file open on any
    // other path is reopened on the group file.
    if (BASEDATOS.abierta() && BASEDATOS.ruta() == m_rutaFicheroPlan)
        return;
    BASEDATOS.abre(m_rutaFicheroPlan);
}

void TDMplaneslomloe::desconecta() {
    BASEDATOS.cierra();
    BASEDATOSHIST.cierra();
}
