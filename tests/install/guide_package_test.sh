#!/usr/bin/env bash
# The administrators' guide builds the Debian package in a folder of its own, configured for the
# package (Release, neither tests nor benchmarks), never in build/, which scripts/demo and
# scripts/test configure otherwise: following the guide after them, or them after the guide, would
# rebuild everything. The guide's commands are read from docs/admin.md as they stand; its configure
# command runs as written, into a folder of the test's own, and must configure no tests.
# Usage: guide_package_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
fail() { echo "FALLO: $*" >&2; exit 1; }

# The guide's block that makes the package.
commands=$(awk '
    /^ *```sh$/ { block = ""; inside = 1; next }
    inside && /^ *```$/ { inside = 0; if (block ~ /cpack/) { printf "%s", block; exit } ; next }
    inside { block = block $0 "\n" }
' "$source/docs/admin.md")
[ -n "$commands" ] || fail "docs/admin.md has no block that makes the package (cpack)"

grep -qE '^scripts/install-deps --package( |$)' <<<"$commands" ||
    fail "the block does not install the build's packages with scripts/install-deps --package: $commands"
grep -qE '^\s+--package\)' "$source/scripts/install-deps" || fail "scripts/install-deps has no --package group"

configure=$(grep -E '^cmake -S \. -B ' <<<"$commands") || fail "the block does not configure with cmake -S . -B"
[ "$(grep -c . <<<"$configure")" = 1 ] || fail "the block configures more than once: $configure"
folder=$(sed -E 's/^cmake -S \. -B ([^ ]+).*/\1/' <<<"$configure")
case $folder in
    build | build/ | ./build | ./build/) fail "the guide builds the package in build/, scripts/test's folder" ;;
esac
build_folder=$(sed -n 's/^build=\${TIZANOVA_BUILD_DIR:-\(.*\)}$/\1/p' "$source/scripts/build-folder.sh")
[ -n "$build_folder" ] && [ "$folder" != "$build_folder" ] ||
    fail "the guide's folder \"$folder\" is scripts/test's (\"$build_folder\")"
for option in -DCMAKE_BUILD_TYPE=Release -DTIZANOVA_BUILD_TESTS=OFF -DTIZANOVA_BUILD_BENCHMARKS=OFF; do
    grep -qw -- "$option" <<<"$configure" || fail "the guide's configure lacks $option: $configure"
done
# Every other command of the block works in that same folder.
while IFS= read -r line; do
    case $line in
        cmake\ --build\ * | *cpack*)
            grep -qF -- " $folder" <<<"$line" || grep -qF -- "cd $folder " <<<"$line" ||
                fail "«$line» does not work in $folder"
            ;;
    esac
done <<<"$commands"
grep -qE "^cmake --build $folder( |$)" <<<"$commands" || fail "the block does not build $folder"
grep -qF "(cd $folder && cpack)" <<<"$commands" || fail "the block does not pack in $folder"

# The configure command as written, into a folder of the test's own: the project configures for the
# package without the test and benchmark libraries' targets, and builds no tests.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$source"
configure_here=${configure/ -B $folder / -B $work\/paquete }
bash -c "$configure_here" >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "$configure"; }
cache=$work/paquete/CMakeCache.txt
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$cache" || fail "the guide's folder is not a Release build"
[ ! -e "$work/paquete/CTestTestfile.cmake" ] || fail "the guide's folder configures the tests"
[ ! -e "$work/paquete/bench" ] || fail "the guide's folder configures the benchmarks"
echo "docs/admin.md: the package is built in $folder, Release, without tests or benchmarks"
