#!/usr/bin/env bash
# Runs the administrators' guide's own commands that give a teacher a copy of the settings (step 4
# of docs/admin.md's first-install checklist), as they stand in the guide, for a throwaway account
# with a private (0700) home whose ~/.config does not exist yet. Every file and folder of that home
# must stay the teacher's, and the copy must be readable by the teacher only. Then it runs them
# again, as the guide says to do after changing a setting, over a ~/.config that the teacher made.
#
# The guide's account name ("profesor") stands for the throwaway account, and its filled-in example
# (/etc/tizanova/Tizanova.conf) for a root-only copy of the package's example in a folder of the
# test's own: the machine's /etc is never touched, so that runs side by side do not meet there.
#
# Needs root (it makes an account); it goes through "sudo -n" when the caller is not root, and is
# skipped when that asks for a password. Leaves nothing behind: the account, its home and the
# test's folder go.
# Usage: guide_settings_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
fail() { echo "FALLO: $*" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ]; then
    sudo -n true 2>/dev/null || {
        echo "guide_settings_test: needs root (it makes an account): run it as root or with sudo -n" >&2
        exit 77
    }
    exec sudo -n -- "$0" "$@"
fi
command -v sudo >/dev/null || fail "the guide's commands use sudo: install it (scripts/install-deps)"

# The guide's block: the one that copies the settings into a teacher's ~/.config.
commands=$(awk '
    /^ *```sh$/ { block = ""; inside = 1; next }
    inside && /^ *```$/ { inside = 0; if (block ~ /\.config\/Tizanova\/Tizanova\.conf/) { printf "%s", block; exit } ; next }
    inside { sub(/^   /, ""); block = block $0 "\n" }
' "$source/docs/admin.md")
[ -n "$commands" ] || fail "docs/admin.md has no block that copies the settings into ~/.config"
grep -qw profesor <<<"$commands" || fail "the block does not name the teacher \"profesor\": $commands"

teacher=tzdocente$$
home=/home/$teacher
work=$(mktemp -d)
finish() {
    userdel -r "$teacher" 2>/dev/null || true
    rm -rf "$home" "$work"
}
trap finish EXIT

example=$work/Tizanova.conf
install -m 600 "$source/resources/etc/Tizanova.conf" "$example"
grep -q /etc/tizanova/Tizanova.conf <<<"$commands" || fail "the block does not copy /etc/tizanova/Tizanova.conf"
commands=${commands//\/etc\/tizanova\/Tizanova.conf/$example}
commands=${commands//profesor/$teacher}
# useradd waits for nobody: another account made at the same moment (a test's SFTP server) holds
# the lock of /etc/passwd for an instant.
for _ in 1 2 3 4 5; do
    useradd --create-home --home-dir "$home" --user-group --shell /usr/sbin/nologin "$teacher" 2>"$work/useradd.err" &&
        break
    sleep 1
done
id "$teacher" >/dev/null 2>&1 || fail "cannot make the account $teacher: $(cat "$work/useradd.err")"
chmod 700 "$home"
rm -rf "$home/.config"

run_guide() {
    (cd / && bash -euo pipefail -c "$commands") || fail "the guide's commands failed"
}
check_home() {
    local foreign
    foreign=$(find "$home" ! -user "$teacher" -printf '%u %p\n')
    [ -z "$foreign" ] || fail "$1: in the teacher's home, not the teacher's: $foreign"
    foreign=$(find "$home" ! -group "$teacher" -printf '%g %p\n')
    [ -z "$foreign" ] || fail "$1: in the teacher's home, not of the teacher's group: $foreign"
    local copy=$home/.config/Tizanova/Tizanova.conf
    [ "$(stat -c %a "$copy")" = 600 ] || fail "$1: the copy is $(stat -c %a "$copy"), not 600"
    cmp -s "$example" "$copy" || fail "$1: the copy differs from the example"
    # The teacher can still make what a desktop session makes in ~/.config.
    runuser -u "$teacher" -- mkdir "$home/.config/sesion-$2" || fail "$1: the teacher cannot write in ~/.config"
}

run_guide
check_home "first copy" 1
run_guide
check_home "copy after a change" 2
echo "docs/admin.md: the settings copy leaves $home the teacher's"
