// libFuzzer target for the dBase reader and writer; dbf_fuzz_check.h describes the input and the checks.
#include "fuzz/dbf_fuzz_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::string problem = tz::dbf::fuzz::check(input);
    if (!problem.empty()) {
        std::fprintf(stderr, "fuzz_dbf: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
