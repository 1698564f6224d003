#pragma once

#include <QString>

namespace tz::data {

// How many characters a text field of a school table or optional table (by table name, without
// regard to case) stores: its width, or for a field the server delivers enciphered the width of its
// plain value. 0 when the table has no text field of that name. What an editor of the field lets
// the user type.
int textWidth(const QString& table, const QString& field);

} // namespace tz::data
