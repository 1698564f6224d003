# Sourced by scripts/demo and scripts/test: the one build folder that both use, configured the
# same way (so that running one after the other rebuilds nothing), and the one cap on parallel jobs.
# The README's developing commands configure it the same way too. The Debian package for the
# schools is built in a folder of its own (docs/admin.md).
#
# build          the folder: TIZANOVA_BUILD_DIR, or build
# jobs           CMAKE_BUILD_PARALLEL_LEVEL, or one per core: the build's jobs, and the tests' too
# configure_build
#   Configures the folder: RelWithDebInfo, with the tests and the benchmarks.

build=${TIZANOVA_BUILD_DIR:-build}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

configure_build() {
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTIZANOVA_BUILD_TESTS=ON \
    -DTIZANOVA_BUILD_BENCHMARKS=ON >/dev/null
}
