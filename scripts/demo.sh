#!/usr/bin/env bash
# Builds the 32-bit exes and starts a real console program (the test
# reporter) through each of them (launch.exe, launchw.exe, launchwait.exe) under Wine,
# with a virtual display, as a shortcut or Explorer starts a program; then
# shows what that program received, whether its console had a window, and
# for launchwait the status passed back and the line for a missing program.
# Usage: scripts/demo.sh [ARGUMENT TEXT]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/exes.sh
bash scripts/setup.sh --demo >&2
names=$(exes "")
# The demo builds only what it shows: no 64-bit build, no unit tests.
cmake --preset windows >/dev/null
# shellcheck disable=SC2086 # one word per exe
cmake --build --preset windows --target $names reporter show >/dev/null
cd build/windows
# A prefix of its own, used only by the demonstration and with a display:
# the tests' display prefix is stopped by its own runs (see cmake/wine-run.sh).
export WINEPREFIX="$PWD/wineprefix-demo"
# Wine reads the argument text from the environment in the Unix locale's
# encoding: UTF-8, so that any script's text arrives. C.UTF-8 is built into
# Debian's C library, so no locale has to be made first.
export LC_ALL=C.UTF-8
export SHOW_TEXT="${*:-Grüße \"два слова\"  王伟 end}"
for name in $names; do
    exe=$name.exe
    echo
    echo "==== $exe ($(file -b "$exe" | cut -d, -f1))"
    ../../cmake/with-xvfb.sh ../../cmake/wine-run.sh show.exe "$exe" reporter.exe
done
