#pragma once

#include <QString>

namespace tz::supportplans {

// Where a group's plan file lives. The group code must be a plain group code (three ASCII letters or
// digits); the functions throw tz::Error otherwise, so that no name from the data climbs out of
// its folder.

// "PLAN_" + group + ".ABS" (P5A gives PLAN_P5A.ABS): the file's name here and on the server.
QString nombreFicheroPlan(const QString& grupo);

// The local folder of the group's plan file: the data folder's path (no trailing separator) less its
// last four characters, whatever they are, followed by "planes" and the group's course digit (its
// second character). With the data folder /home/ana/.local/share/Tizanova/Data and group P5A:
// /home/ana/.local/share/Tizanova/planes5.
QString carpetaPlanes(const QString& carpetaDatos, const QString& grupo);

// carpetaPlanes() + "/" + nombreFicheroPlan().
QString rutaFicheroPlan(const QString& carpetaDatos, const QString& grupo);

} // namespace tz::supportplans
