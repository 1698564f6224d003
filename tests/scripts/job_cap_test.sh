#!/usr/bin/env bash
# Runs scripts/test, as it stands in the checkout, in a copy of the scripts whose cmake, ctest, nproc,
# sudo and scripts/install-deps only write down how they were called: with CMAKE_BUILD_PARALLEL_LEVEL
# set, the build and the test run both get that many jobs; without it, one per core.
# Usage: job_cap_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
fail() { echo "FALLO: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checkout=$work/checkout
mkdir -p "$checkout/scripts" "$checkout/build" "$work/bin"
cp "$source/scripts/test" "$source/scripts/root-access.sh" "$source/scripts/build-folder.sh" "$checkout/scripts/"

calls=$work/calls
for tool in cmake ctest sudo scripts/install-deps scripts/sftp-server; do
    case $tool in scripts/*) stub=$checkout/$tool ;; *) stub=$work/bin/$tool ;; esac
    printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$(basename "$tool")" "$calls" >"$stub"
    chmod +x "$stub"
done
# A machine with seven cores.
printf '#!/bin/sh\necho 7\n' >"$work/bin/nproc"
chmod +x "$work/bin/nproc"

run() {
    : >"$calls"
    (cd "$work" && env -u TIZANOVA_BUILD_DIR -u CTEST_PARALLEL_LEVEL PATH="$work/bin:$PATH" "$@" \
        checkout/scripts/test) >"$work/out" 2>&1 || { cat "$work/out" >&2; fail "scripts/test failed"; }
}
expect() {
    grep -qxF -- "$1" "$calls" || { cat "$calls" >&2; fail "$2: no call «$1»"; }
}

run env CMAKE_BUILD_PARALLEL_LEVEL=3
expect "install-deps --all" "scripts/test installs every group"
expect "cmake --build build --parallel 3" "capped at 3"
expect "ctest --test-dir build --output-on-failure --parallel 3 --timeout 300" "capped at 3"

run env -u CMAKE_BUILD_PARALLEL_LEVEL
expect "cmake --build build --parallel 7" "one job per core"
expect "ctest --test-dir build --output-on-failure --parallel 7 --timeout 300" "one job per core"
echo "scripts/test: CMAKE_BUILD_PARALLEL_LEVEL caps the build and the tests"
