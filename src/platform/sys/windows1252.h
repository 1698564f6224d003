#pragma once

#include <QByteArray>
#include <QString>

namespace tz::sys {

// The .dbf tables and every exchange file carry Windows-1252 text; all conversions go through here.
QString fromWindows1252(QByteArrayView bytes);
// Characters that Windows-1252 cannot hold become '?'.
QByteArray toWindows1252(QStringView text);
// True when every character of the text has a Windows-1252 byte.
bool fitsWindows1252(QStringView text);

} // namespace tz::sys
