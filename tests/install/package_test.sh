#!/usr/bin/env bash
# Builds the Debian package with CPack, checks what it carries (the guides, the licence, the settings
# example in /etc/tizanova as a configuration file), unpacks it into a temporary root and starts the
# installed program there offscreen: with an empty settings file, or the example as installed, it
# lists every missing setting; with complete
# settings (and an access-codes file written by the installed tizanova-codigos) it reaches the centre
# login and finds its report templates in the install, not in the source tree.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
pid=
finish() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap finish EXIT
fail() { echo "FALLO: $*" >&2; exit 1; }

# Waits up to $3 seconds for the text $2 in the file $1, while the program $pid runs.
wait_for() {
    for _ in $(seq 1 $(($3 * 10))); do
        grep -qF -- "$2" "$1" && return 0
        kill -0 "$pid" 2>/dev/null || { cat "$1" >&2; fail "el programa terminó sin escribir «$2»"; }
        sleep 0.1
    done
    cat "$1" >&2
    fail "«$2» no apareció en $3 s"
}

stop() { kill "$pid"; wait "$pid" 2>/dev/null || true; pid=; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/paquete" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/paquete/tizanova_*.deb)
root=$work/raiz
dpkg-deb -x "$deb" "$root"
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libqt6sql6-sqlite qt6-qpa-plugins qt6-translations-l10n libssh-4; do
    case "$depends" in *"$package"*) ;; *) fail "el paquete no depende de $package: $depends" ;; esac
done
for file in usr/bin/tizanova usr/bin/tizanova-codigos usr/bin/tizanova-firma usr/bin/tizanova-admin usr/share/tizanova/reports/shell/frxrecogida.xml \
    usr/share/applications/tizanova.desktop usr/share/icons/hicolor/scalable/apps/tizanova.svg \
    usr/share/icons/hicolor/256x256/apps/tizanova.png usr/share/doc/tizanova/admin.md \
    usr/share/doc/tizanova/guia-docente.md usr/share/doc/tizanova/copyright etc/tizanova/Tizanova.conf; do
    [ -s "$root/$file" ] || fail "falta $file en el paquete"
done
# The settings folder and the example the administrator fills in, which dpkg never overwrites.
listing=$(dpkg-deb -c "$deb")
grep -qE '^drwxr-xr-x root/root .* \./etc/tizanova/$' <<<"$listing" || fail "/etc/tizanova no es root 0755"
grep -qE '^-rw------- root/root .* \./etc/tizanova/Tizanova\.conf$' <<<"$listing" ||
    fail "/etc/tizanova/Tizanova.conf no es root 0600"
dpkg-deb -e "$deb" "$work/control"
grep -qx /etc/tizanova/Tizanova.conf "$work/control/conffiles" || fail "Tizanova.conf no es un fichero de configuración"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/tizanova.desktop" || fail "entrada de escritorio"
fi
grep -qx 'Exec=tizanova' "$root/usr/share/applications/tizanova.desktop" || fail "Exec de la entrada"

# A user of its own, offscreen, with nothing from the build around it.
export HOME=$work/casa XDG_CONFIG_HOME=$work/casa/.config XDG_DATA_HOME=$work/casa/.local/share
export XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset TIZANOVA_REPORTS QT_LOGGING_RULES

# An empty settings file: one list of every missing setting, on standard error too.
export TIZANOVA_CONFIG=$work/vacio.conf
: >"$TIZANOVA_CONFIG"
"$root/usr/bin/tizanova" 2>"$work/vacio.err" &
pid=$!
wait_for "$work/vacio.err" "Centros/CodigosAcceso" 30
for key in Servidor/Host Paquete/ClaveAes Cifrado/FraseClave Cifrado/Sal Centros/CodigosAcceso; do
    grep -qF "• $key: falta." "$work/vacio.err" || fail "la lista no nombra $key"
done
grep -qF "$TIZANOVA_CONFIG" "$work/vacio.err" || fail "la lista no nombra el fichero"
stop

# The installed example, not yet filled in, sets nothing: the same list.
export TIZANOVA_CONFIG=$root/etc/tizanova/Tizanova.conf
"$root/usr/bin/tizanova" 2>"$work/ejemplo.err" &
pid=$!
wait_for "$work/ejemplo.err" "Centros/CodigosAcceso" 30
for key in Servidor/Host Paquete/ClaveAes Cifrado/FraseClave Cifrado/Sal Centros/CodigosAcceso; do
    grep -qF "• $key: falta." "$work/ejemplo.err" || fail "con el ejemplo, la lista no nombra $key"
done
stop

# Usage and version need no display. The version reads as the main window shows it (major, release,
# build), with the file version that the package carries beside it.
IFS=. read -r major minor release build <<<"$(dpkg-deb -f "$deb" Version)"
env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/tizanova" --version |
    grep -qxF "tizanova $major.$release.$build ($major.$minor.$release.$build)" || fail "tizanova --version"

# Complete settings: the program reaches the centre login, with the templates of the install.
printf '%s\n' uno dos tres cuatro |
    "$root/usr/bin/tizanova-codigos" --centro 99000001 "$work/codigos-acceso.ini" >/dev/null
export TIZANOVA_CONFIG=$work/Tizanova.conf
cat >"$TIZANOVA_CONFIG" <<CONF
[Servidor]
Host=127.0.0.1
[Paquete]
ClaveAes=Clave del paquete
[Cifrado]
FraseClave=Frase de ejemplo, de 32 letras..
Sal=00112233445566778899aabbccddeeff
[Centros]
CodigosAcceso=$work/codigos-acceso.ini
CONF
QT_LOGGING_RULES="tizanova.startup.info=true" "$root/usr/bin/tizanova" 2>"$work/acceso.err" &
pid=$!
wait_for "$work/acceso.err" "Se pide el acceso del centro." 30
grep -qxF "tizanova.startup: Plantillas de informe: $root/usr/share/tizanova/reports" "$work/acceso.err" ||
    { cat "$work/acceso.err" >&2; fail "las plantillas no se buscan en la instalación"; }
stop
echo "Paquete $(basename "$deb"): instalado y arrancado hasta el acceso del centro."
