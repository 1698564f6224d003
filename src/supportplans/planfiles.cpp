/*
 * Builds the name, folder and full path of a group's local plan file from a data folder and a
 * group code. Each function checks the code first, so an invalid one throws tz::Error before any
 * path is formed.
 */
#include "planfiles.h"

#include "exchange/exchangepaths.h"
#include "platform/sys/error.h"

#include <QDir>

namespace tz::supportplans {

namespace {

void compruebaGrupo(const QString& grupo) {
    if (!tz::exchange::isGroupCode(grupo))
        throw tz::Error(QStringLiteral("El grupo «%1» no es un código de grupo válido.").arg(grupo));
}

} // namespace

QString nombreFicheroPlan(const QString& grupo) {
    compruebaGrupo(grupo);
    return QStringLiteral("PLAN_") + grupo + QStringLiteral(".ABS");
}

QString carpetaPlanes(const QString& carpetaDatos, const QString& grupo) {
    compruebaGrupo(grupo);
    QString datos = carpetaDatos;
    // The size check keeps a root "/" from being emptied. Without this loop, a trailing separator
    // would use up one of the four characters chopped below: ".../Data/" would lose "ata/" and
    // give ".../Dplanes5".
    while (datos.size() > 1 && datos.endsWith(u'/'))
        datos.chop(1);
    datos.chop(4);
    // The code was checked above. Its second character picks the folder, so groups P5A and P5B
    // share the folder planes5.
    return datos + QStringLiteral("planes") + grupo.at(1);
}

QString rutaFicheroPlan(const QString& carpetaDatos, const QString& grupo) {
    return carpetaPlanes(carpetaDatos, grupo) + u'/' + nombreFicheroPlan(grupo);
}

} // namespace tz::supportplans
