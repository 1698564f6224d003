#pragma once

#include "platform/sys/error.h"

namespace tz::report {

// Anything the report engine refuses: a template it cannot read, a field or variable that a
// template names and nobody supplies, an export it cannot write. The message names the template
// or file and the offending name.
class ReportError : public Error {
public:
    using Error::Error;
};

} // namespace tz::report
