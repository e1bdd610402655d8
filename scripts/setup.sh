#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (run as root), once:
# the host toolchain (with its 32-bit libraries) and GoogleTest, mingw-w64
# for i686 and x86-64, clang and lld for ARM64, Wine for both widths, and
# debootstrap for the Debian 13 roots (Wine 10; the ARM64 Wine, run by
# qemu-user-static), shellcheck for the scripts, tmux for a terminal the
# kit stages read, and Node.js with npm for the workflow's validator
# (installed from npm at the versions and hashes of
# scripts/workflow-check/package-lock.json, into build/tools).
# With --demo only what the demonstration needs: the 32-bit cross
# compiler, 32-bit Wine and Xvfb. With --builds only what the three
# Windows builds, the host unit tests and the ZIPs need (the workflow's
# zips job): no Wine, no validator.
# apt's output goes to build/setup.log; a failure shows its end. apt tries
# each download again up to three times.
# The validator failing to install (npm behind a proxy whose certificate
# it does not know) stops nothing: build/tools/workflow-check.failed says
# why, and the workflow stage alone fails on it, naming the cause.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
if [ "$mode" = --demo ]; then
    packages="cmake ninja-build g++-mingw-w64-i686 wine wine32:i386 xvfb file locales"
elif [ "$mode" = --builds ]; then
    packages="cmake ninja-build g++ libgtest-dev clang lld llvm g++-mingw-w64-i686 g++-mingw-w64-x86-64
        mingw-w64-common"
else
    packages="cmake ninja-build g++ g++-multilib clang lld llvm libclang-rt-14-dev valgrind libgtest-dev
        g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-common wine wine32:i386 wine64 xvfb git file locales
        debootstrap qemu-user-static shellcheck tmux"
fi
need=()
for p in $packages; do
    dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
# Node.js may come from elsewhere than Debian (with npm inside): any node
# and npm will do.
if [ -z "$mode" ] && ! { command -v node && command -v npm; } >/dev/null; then
    need+=(nodejs npm)
fi
if [ ${#need[@]} -gt 0 ]; then
    mkdir -p build
    log=build/setup.log
    echo "setup: installing ${need[*]} (apt's output in $log)"
    if ! {
        [ "$mode" = --builds ] || dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
        apt-get -o Acquire::Retries=3 update -q &&
            DEBIAN_FRONTEND=noninteractive apt-get -o Acquire::Retries=3 install -y -q --no-install-recommends \
                "${need[@]}"
    } >"$log" 2>&1; then
        tail -20 "$log"
        echo "setup: installing failed; the whole output is in $log"
        exit 1
    fi
fi

# Locales whose code pages the end-to-end tests run under (Wine takes the
# ANSI code page from the Unix locale of the wine command).
[ "$mode" != --builds ] || exit 0
missing_locale=0
for l in ja_JP.utf8 en_US.utf8; do
    locale -a 2>/dev/null | grep -qx "$l" || missing_locale=1
done
if [ "$missing_locale" = 1 ]; then
    sed -i -E 's/^# *(ja_JP.UTF-8 UTF-8|en_US.UTF-8 UTF-8)/\1/' /etc/locale.gen
    locale-gen >/dev/null
fi

# The workflow's validator, exactly as the lockfile pins it (npm ci checks
# each package against its hash), again only when the lockfile changed.
if [ -z "$mode" ]; then
    tools=build/tools/workflow-check
    failed_note=build/tools/workflow-check.failed
    if ! cmp -s scripts/workflow-check/package-lock.json "$tools/package-lock.json" ||
        [ ! -x "$tools/node_modules/.bin/action-validator" ]; then
        rm -rf "$tools" "$failed_note"
        mkdir -p "$tools"
        cp scripts/workflow-check/package.json scripts/workflow-check/package-lock.json "$tools/"
        if ! (cd "$tools" && ${LAUNCH_NPM:-npm} ci --no-audit --no-fund >../workflow-check.log 2>&1); then
            rm -f "$tools/package-lock.json"
            # npm's own code of the failure (SELF_SIGNED_CERT_IN_CHAIN...).
            cause=$(grep -oE 'npm (ERR!|error) code [A-Z_0-9]+' build/tools/workflow-check.log | head -1 |
                sed -E 's/.* code //')
            echo "${cause:-npm ci failed}" >"$failed_note"
            echo "setup: installing the workflow's validator failed (${cause:-see the log}); the output is in" \
                "build/tools/workflow-check.log. Every stage runs; the workflow stage fails on it."
        fi
    fi
fi
