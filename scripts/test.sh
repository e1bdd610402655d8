#!/usr/bin/env bash
# Runs every test: host unit tests against the fake platform, then the
# end-to-end tests of the real launcher exes under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cmake --preset host
cmake --build --preset host
ctest --preset host
# The same suite once under valgrind: no memory error of any kind.
for t in unit_tests unit_tests_wait; do
    valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
        "build/host/$t" --gtest_brief=1
done

# The same suite as a 32-bit program: handles and pointers of 4 bytes, as
# in launch.exe itself.
cmake --preset host32
cmake --build --preset host32
ctest --preset host32

# ASan and UBSan over the unit suite, then each fuzz target for a while.
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize
bash scripts/fuzz.sh "${LAUNCH_FUZZ_SECONDS:-30}"

# The Windows builds and their end-to-end suites under Wine: the 32-bit
# exes in a 32-bit prefix, then the 64-bit ones (and the 32-bit ones again)
# in a 64-bit prefix with the WOW64 layout of current Windows.
export LAUNCH_WINEPREFIX="$PWD/build/wineprefix" LAUNCH_WINEPREFIX64="$PWD/build/wineprefix64"
cmake --preset windows
cmake --build --preset windows
cmake --preset windows64
cmake --build --preset windows64
trap 'cmake/wine-run.sh --stop; LAUNCH_WINEARCH=win64 cmake/wine-run.sh --stop' EXIT
cmake/wine-run.sh --warm                           # makes each prefix once, keeps it warm
LAUNCH_WINEARCH=win64 cmake/wine-run.sh --warm
ctest --preset windows
ctest --preset windows64
bash scripts/check-reproducible.sh
