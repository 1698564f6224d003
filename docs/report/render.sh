#!/usr/bin/env bash
# Renders the pictures of this folder: for three blank forms, the preview window as the program
# shows it (offscreen) and every page of the PDF export (pdftoppm).
#   docs/report/render.sh [BUILD_DIR]     (default: build; needs the report-render target)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build}"
render="$build/tools/report-render/report-render"
[ -x "$render" ] || { echo "build report-render first: cmake --build $build --target report-render" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for form in frxrecogida frxrelifotos frxjustifaltaalu; do
  QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 "$render" "$root/reports/shell/$form.xml" \
    --data "$here/sample-values.json" --preview-png "$here/$form-preview.png" "$work/$form.pdf" >/dev/null
  rm -f "$here/$form"-pdf-*.png
  pdftoppm -r 60 -png "$work/$form.pdf" "$here/$form-pdf"
done
ls "$here"/*.png
