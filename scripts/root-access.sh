# Sourced by scripts/demo and scripts/test, which run as any user and do a few things as root
# (installing packages, the loopback SFTP server): before they build anything, root_access makes
# sure that those steps will run without a question later on.
#
# root_access NAME NEEDS
#   Returns when the script runs as root or sudo needs no password. Otherwise, on a terminal, it
#   asks for the sudo password once and keeps sudo's ticket fresh until root_access_end, so that
#   the later "sudo -n" calls never ask. Anything else ends the script saying what it needs
#   (NEEDS: what root is for).
# root_access_end
#   Stops keeping the ticket fresh; for the script's EXIT trap.

root_access() {
  local name=$1 needs=$2
  [ "$(id -u)" -ne 0 ] || return 0
  if ! command -v sudo >/dev/null; then
    echo "$name: needs root for $needs. Run it as root, or install sudo and let this user use it." >&2
    exit 1
  fi
  # -k: a password typed a moment ago does not count, it would run out during a long build.
  sudo -n -k true 2>/dev/null && return 0
  if [ ! -t 0 ] || [ -n "${CI:-}" ]; then
    echo "$name: needs root for $needs. Run it as root, or as a user that sudo lets run commands" \
      "without a password (sudo -n true fails here), or from a terminal to type the sudo password" \
      "once." >&2
    exit 1
  fi
  echo "$name: needs root for $needs; sudo asks for your password once." >&2
  sudo -v || {
    echo "$name: sudo refused; run it as root, or as a user that may use sudo." >&2
    exit 1
  }
  (
    nap=
    trap 'kill "$nap" 2>/dev/null; exit 0' TERM
    while sudo -n -v 2>/dev/null; do
      sleep 50 &
      nap=$!
      wait "$nap"
    done
  ) </dev/null >/dev/null 2>&1 &
  root_access_keeper=$!
}

root_access_end() {
  if [ -n "${root_access_keeper:-}" ]; then
    kill "$root_access_keeper" 2>/dev/null || true
    root_access_keeper=
  fi
}
