#!/usr/bin/env bash
# Runs every test: host unit tests against the fake platform, then the
# end-to-end tests of the real launch.exe under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cmake --preset host
cmake --build --preset host
ctest --preset host
# The same suite once under valgrind: no memory error of any kind.
valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
    build/host/unit_tests --gtest_brief=1

# ASan and UBSan over the unit suite, then each fuzz target for a while.
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize
bash scripts/fuzz.sh "${LAUNCH_FUZZ_SECONDS:-30}"

export LAUNCH_WINEPREFIX="$PWD/build/wineprefix"
cmake --preset windows
cmake --build --preset windows
WINEPREFIX="$LAUNCH_WINEPREFIX" cmake/wine-run.sh cmd /c exit  # makes the prefix once
WINEPREFIX="$LAUNCH_WINEPREFIX" wineserver -p 30 || true        # keeps Wine warm (fails if already up)
ctest --preset windows
bash scripts/check-reproducible.sh
