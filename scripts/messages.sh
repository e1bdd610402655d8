# shellcheck shell=bash
# The launchers' texts for the scripts (sourced), from the one place they
# are written, src/launcher/messages.h: message NAME prints the text of
# `constexpr char NAME[] = "...";` (C escapes \r \n as such).
message() {
    local here text
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    text=$(sed -nE "s/^constexpr char $1\\[\\] = \"(.*)\";\$/\\1/p" "$here/src/launcher/messages.h")
    [ -n "$text" ] || { echo "messages.sh: no text $1 in src/launcher/messages.h" >&2; return 1; }
    printf '%b' "$text"
}
