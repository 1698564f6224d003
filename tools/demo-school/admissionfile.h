#pragma once

#include <QByteArray>
#include <QString>

namespace tz::demo {

// The external admission file of the demo centre ("<centre>_admision_externa.txt", Windows-1252,
// fixed columns): the pupils admitted for the school year after `schoolYear`, most of them to I3,
// some with an identity number and some with a number of digits only. Always the same file for the
// same centre and year.
QByteArray admissionFile(const QString& centre, const QString& schoolYear);

// How many pupils the file admits.
inline constexpr int kAdmittedPupils = 8;

} // namespace tz::demo
