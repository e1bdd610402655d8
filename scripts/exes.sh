# shellcheck shell=bash
# The product exes from cmake/products.cmake, for the scripts (sourced):
# exes SUFFIX [waits|not-waits] prints the names (without ".exe") of the
# exes with that suffix ("", "64", "64a"), one a line, in the list's order.
exes() {
    local here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    cmake -DOUT=/dev/stdout -P "$here/cmake/exes.cmake" | awk -F'\t' -v s="$1" -v w="${2:-}" '
        $1 == $2 s && (w == "" || (w == "waits") == ($7 == "waits")) {print $1}'
}
