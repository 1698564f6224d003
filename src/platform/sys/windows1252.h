#pragma once

#include <array>
#include <QByteArray>
#include <QString>

namespace tz::sys {

// The .dbf tables and every exchange file carry Windows-1252 text; all conversions go through here.
QString fromWindows1252(QByteArrayView bytes);
// Characters that Windows-1252 cannot hold become '?'.
QByteArray toWindows1252(QStringView text);
// True when every character of the text has a Windows-1252 byte.
bool fitsWindows1252(QStringView text);

// The character of each byte as fromWindows1252() reads it alone (U+FFFD where it gives none), for
// converters that work a byte at a time.
const std::array<char16_t, 256>& windows1252Characters();
// Writes the UTF-8 form of Windows-1252 bytes to `out`, which holds at least 3 bytes per input byte;
// returns the bytes written. For bulk copies that need no QString.
qsizetype windows1252ToUtf8(QByteArrayView bytes, char* out);

} // namespace tz::sys
