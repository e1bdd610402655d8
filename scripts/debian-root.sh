#!/usr/bin/env bash
# Debian 13's Wine 10 in a root made with debootstrap, kept in a cache
# folder outside the clone so that a fresh clone reuses it. Two kinds:
#   wine10  the x86 Wine 10 (32 and 64 bits) beside the host's Wine 8
#   arm64   the ARM64 Wine 10, run on this x86-64 machine by qemu-user
#           through binfmt_misc (it runs ARM64 Windows programs only)
# Commands run with `wine`, `wineboot` and `wineserver` on PATH as wrappers
# that chroot into the root; everything else (cmake, ctest, ninja, Xvfb) is
# the host's, since the root's ninja rewrites the host build's log and its
# cpack reads other templates.
#
# Usage: debian-root.sh KIND ensure          makes the root when missing or broken
#        (LAUNCH_ROOT_TRIES: how often debootstrap is tried, 3 by default)
#        debian-root.sh KIND run CMD [ARG…]  runs CMD with the wrappers on PATH
#
# `run` works in a mount namespace of its own: the bind mounts it makes
# (/proc, /dev, /tmp, the clone at its own path, binfmt_misc) vanish with it
# however it ends, and every process of the run still there (the prefixes'
# servers, a desktop) is killed on the way out.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
self=$repo/scripts/debian-root.sh
kind=${1:-}
cache=${XDG_CACHE_HOME:-$HOME/.cache}
mirror=${LAUNCH_DEBIAN_MIRROR:-http://deb.debian.org/debian}
stamp=.launch-root-complete
case "$kind" in
    wine10)
        root=${LAUNCH_WINE10_ROOT:-$cache/launch-debian13-wine10}
        arch="" packages="wine wine32:i386 wine64 locales" foreign=i386 emulated=no ;;
    arm64)
        root=${LAUNCH_ARM64_ROOT:-$cache/launch-debian13-arm64}
        arch=arm64 packages="wine wine64" foreign="" emulated=yes
        # With qemu 7.2's default CPU model every Wine process takes an
        # illegal-instruction exception in ntdll's syscall dispatcher and
        # spins; qemu-user reads this from every emulated process's
        # environment, and Wine hands its environment on.
        export QEMU_CPU=cortex-a72 ;;
    *)
        echo "usage: debian-root.sh wine10|arm64 ensure | run COMMAND [ARG...]" >&2
        exit 2 ;;
esac
shift
say() { echo "$kind: $*"; }

# qemu-user for ARM64 programs: binfmt_misc registered from Debian's own
# entry unless an entry is there already. Every run holds a shared lock on
# the users file while it runs; the run that leaves last (it alone can turn
# that lock exclusive) removes the entry if this script made it: a marker in
# the cache says so, so that a run killed with -9 is tidied by the next.
# A second lock, held only for a moment, orders those steps between runs.
# The binfmt_misc mount is made in the caller's private namespace.
binfmt=/proc/sys/fs/binfmt_misc
binfmt_conf=/usr/lib/binfmt.d/qemu-aarch64.conf
binfmt_marker="$cache/launch-binfmt-aarch64.ours"
binfmt_hold() {
    [ "$emulated" = yes ] || return 0
    [ -f "$binfmt_conf" ] || { say "qemu-user-static is not installed ($binfmt_conf missing)" >&2; return 1; }
    [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
    mkdir -p "$cache"
    exec 6>"$cache/launch-binfmt.lock" 7>"$cache/launch-binfmt.users"
    flock -x 6
    if [ ! -e "$binfmt/qemu-aarch64" ]; then
        cat "$binfmt_conf" >"$binfmt/register"
        : >"$binfmt_marker"
        say "registered qemu-aarch64 with binfmt_misc (removed again when the last run ends)"
    fi
    flock -s 7
    flock -u 6
}
binfmt_release() {
    [ "$emulated" = yes ] || return 0
    flock -x 6
    if flock -x -n 7 && [ -e "$binfmt_marker" ]; then
        [ ! -e "$binfmt/qemu-aarch64" ] || echo -1 >"$binfmt/qemu-aarch64"
        rm -f "$binfmt_marker"
    fi
    exec 6>&- 7>&-
}

# Whole: completed with these packages, and its Wine 10 answers (it needs /proc).
root_is_whole() {
    [ "$(cat "$1/$stamp" 2>/dev/null)" = "$packages" ] &&
        unshare --mount --propagation private bash "$self" "$kind" --version-of "$1" 2>/dev/null | grep -q '^wine-10\.'
}

# retry N COMMAND…: the mirror is outside the machine; a download may fail.
retry() {
    local n=$1 try
    shift
    for try in $(seq 1 "$n"); do
        "$@" && return 0
        say "try $try of $n failed: $*" >&2
        [ "$try" -eq "$n" ] || sleep $((try * 5))
    done
    return 1
}

# Kills every other process of this run: the prefixes' servers, their
# service processes, anything a test left, in the root or not. They are
# the ones in this run's own mount namespace (made by this run); once they
# are gone the namespace and its mounts go too. Another run (another
# clone's) uses the same root in a namespace of its own, and is left alone.
kill_inside() {
    local p ns
    ns=$(readlink /proc/self/ns/mnt)
    for p in /proc/[0-9]*; do
        [ "${p#/proc/}" != $$ ] && [ "$(readlink "$p/ns/mnt" 2>/dev/null)" = "$ns" ] &&
            kill -9 "${p#/proc/}" 2>/dev/null
    done
    return 0
}

# In a private mount namespace: package scripts want /proc and /dev.
# debootstrap's second stage (ARM64, under qemu) comes before those mounts:
# it makes the root's own device nodes and links in /dev.
install_packages() {
    r=$1
    trap 'kill_inside; binfmt_release' EXIT
    binfmt_hold
    in_root() { chroot "$r" /usr/bin/env DEBIAN_FRONTEND=noninteractive "$@"; }
    if [ "$emulated" = yes ]; then
        say "debootstrap's second stage under qemu"
        in_root /debootstrap/debootstrap --second-stage || return 1
        umount "$r/proc" 2>/dev/null || true
    fi
    mount -t proc proc "$r/proc"
    mount --rbind /dev "$r/dev"
    [ -z "$foreign" ] || in_root dpkg --add-architecture "$foreign"
    local try
    for try in 1 2 3; do
        in_root apt-get update -q && in_root apt-get install -y -q --no-install-recommends \
            -o Acquire::Retries=3 $packages && break
        [ "$try" = 3 ] && return 1
        sleep $((try * 5))
    done
    if [ -f "$r/etc/locale.gen" ]; then
        sed -i -E "s/^# *(ja_JP.UTF-8 UTF-8|en_US.UTF-8 UTF-8)/\1/" "$r/etc/locale.gen"
        in_root locale-gen
    fi
    say "packages downloaded: $(du -sh "$r/var/cache/apt/archives" | cut -f1)"
    in_root apt-get clean
}

make_root() {
    local tmp="$root.new" log="$root.log" first
    command -v debootstrap >/dev/null || { say "debootstrap is not installed" >&2; return 1; }
    say "making the Debian 13 root with Wine 10 in $root (output in $log)"
    rm -rf "$tmp"
    mkdir -p "$(dirname "$root")" && : >"$log" || return 1
    first=(--variant=minbase)
    [ -z "$arch" ] || first+=(--arch="$arch" --foreign)
    if ! retry "${LAUNCH_ROOT_TRIES:-3}" bash -c 'rm -rf "$1" && shift && debootstrap "$@"' _ "$tmp" "${first[@]}" trixie "$tmp" "$mirror" \
        >>"$log" 2>&1; then
        tail -20 "$log"
        return 1
    fi
    cp /etc/resolv.conf "$tmp/etc/resolv.conf" || return 1
    if ! unshare --mount --propagation private bash "$self" "$kind" --install "$tmp" >>"$log" 2>&1; then
        tail -20 "$log"
        return 1
    fi
    printf '%s' "$packages" >"$tmp/$stamp" || return 1
    root_is_whole "$tmp" || { say "the new root runs no Wine 10" >&2; return 1; }
    rm -rf "$root" && mv "$tmp" "$root" || return 1
    grep -E "^$kind: packages downloaded|^Need to get" "$log"
    say "root made in $SECONDS s, $(du -sh "$root" | cut -f1) on disk (log: $log)"
}

# Called where a failure must not end the script (`if ensure`), which turns
# set -e off inside: each step's status is kept by hand, and the root is
# ready only when it is whole afterwards.
ensure() {
    root_is_whole "$root" && return 0
    mkdir -p "$(dirname "$root")" || return 1
    exec 8>"$root.lock" || return 1
    flock 8 || return 1
    local made=0
    root_is_whole "$root" || make_root || made=1
    exec 8>&-
    [ "$made" -eq 0 ] && root_is_whole "$root"
}

case "${1:-}" in
    ensure)
        # As a stage of the test command: one check, with its closing count.
        if ensure; then
            echo "the $kind root is ready"
            echo "1 passed, 0 failed"
        else
            echo "FAIL $kind root: it could not be made (above); each stage that runs in it tries again to make it"
            echo "0 passed, 1 failed"
            exit 1
        fi ;;
    run)
        shift
        ensure
        exec unshare --mount --propagation private bash "$self" "$kind" --inside "$@" ;;
    --install)
        install_packages "$2" ;;
    --version-of)
        trap 'kill_inside; binfmt_release' EXIT
        binfmt_hold
        mount -t proc proc "$2/proc"
        chroot "$2" /usr/bin/wine --version ;;
    --inside)
        shift
        bin=$(mktemp -d)
        trap 'kill_inside; binfmt_release; rm -rf "$bin"' EXIT
        binfmt_hold
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount --bind /tmp "$root/tmp"
        mkdir -p "$root$repo"
        mount --bind "$repo" "$root$repo"
        # Wine 10 complains on every start without a runtime folder of the user's.
        export XDG_RUNTIME_DIR="$bin/run"
        mkdir -m 700 "$XDG_RUNTIME_DIR"
        for tool in wine wineboot wineserver; do
            cat >"$bin/$tool" <<EOF
#!/bin/sh
# $tool of the $kind root, run there from the same folder.
exec chroot "$root" /usr/bin/env PATH=/usr/local/bin:/usr/bin:/bin /bin/sh -c 'cd "\$0" && exec "\$@"' "\$PWD" $tool "\$@"
EOF
            chmod +x "$bin/$tool"
        done
        export PATH="$bin:$PATH"
        "$@" ;;
    *)
        echo "usage: debian-root.sh wine10|arm64 ensure | run COMMAND [ARG...]" >&2
        exit 2 ;;
esac
