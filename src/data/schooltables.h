#pragma once

#include "platform/dbf/dbf.h"

#include <QStringList>

namespace tz::data {

// The 72 file names of the school tables as the server delivers them: 36 .dbf then 36 .mdx.
const QStringList& schoolTableFiles();

} // namespace tz::data
