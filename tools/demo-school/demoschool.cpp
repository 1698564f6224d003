#include "demoschool.h"

#include "platform/sys/error.h"

namespace tz::demo {

void generate(const Options&) { throw Error(QStringLiteral("Sin implementar")); }

} // namespace tz::demo
