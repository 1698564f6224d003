#include "schooltables.h"

namespace tz::data {

const QStringList& schoolTableFiles() {
    static const QStringList files;
    return files;
}

} // namespace tz::data
