#!/usr/bin/env bash
# Wine 10 beside the host's Wine 8: Debian 13's own packages in a root made
# with debootstrap, kept in a cache folder outside the clone so that a fresh
# clone reuses it. Commands run with `wine`, `wineboot` and `wineserver` on
# PATH as wrappers that chroot into the root; everything else (cmake, ctest,
# ninja, Xvfb) is the host's, since the root's ninja rewrites the host
# build's log and its cpack reads other templates.
#
# Usage: wine10.sh ensure          makes the root when missing or broken
#        wine10.sh run CMD [ARG…]  runs CMD with the wrappers on PATH
#
# `run` works in a mount namespace of its own: the bind mounts it makes
# (/proc, /dev, /tmp, the clone at its own path) vanish with it however it
# ends, and every process left inside the root (the prefixes' servers, a
# desktop) is killed on the way out.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
root=${LAUNCH_WINE10_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/launch-debian13-wine10}
mirror=${LAUNCH_DEBIAN_MIRROR:-http://deb.debian.org/debian}
packages="wine wine32:i386 wine64 locales"
stamp=.launch-root-complete

# Whole: completed with these packages, and its Wine 10 answers (it needs /proc).
root_is_whole() {
    [ "$(cat "$1/$stamp" 2>/dev/null)" = "$packages" ] &&
        unshare --mount --propagation private sh -c 'mount -t proc proc "$1/proc" && chroot "$1" /usr/bin/wine --version' \
            _ "$1" 2>/dev/null | grep -q '^wine-10\.'
}

# retry N COMMAND…: the mirror is outside the machine; a download may fail.
retry() {
    local n=$1 try
    shift
    for try in $(seq 1 "$n"); do
        "$@" && return 0
        echo "wine10: try $try of $n failed: $*" >&2
        sleep $((try * 5))
    done
    return 1
}

# Mounts what a program in the root needs; in the caller's mount namespace.
bind_into() {
    local r=$1
    mount -t proc proc "$r/proc"
    mount --rbind /dev "$r/dev"
    mount --bind /tmp "$r/tmp"
}

make_root() {
    local tmp="$root.new" log="$root.log"
    command -v debootstrap >/dev/null || { echo "wine10: debootstrap is not installed" >&2; return 1; }
    echo "wine10: making the Debian 13 root with Wine 10 in $root (output in $log)"
    rm -rf "$tmp"
    mkdir -p "$(dirname "$root")"
    : >"$log"
    if ! retry 3 bash -c 'rm -rf "$1" && debootstrap --variant=minbase trixie "$1" "$2"' _ "$tmp" "$mirror" \
        >>"$log" 2>&1; then
        tail -20 "$log"
        return 1
    fi
    cp /etc/resolv.conf "$tmp/etc/resolv.conf"
    # Package scripts want /proc and /dev: a private namespace undoes the mounts.
    if ! unshare --mount --propagation private bash -c '
            set -e
            r=$1 packages=$2
            mount -t proc proc "$r/proc"
            mount --rbind /dev "$r/dev"
            in_root() { chroot "$r" /usr/bin/env DEBIAN_FRONTEND=noninteractive "$@"; }
            in_root dpkg --add-architecture i386
            for try in 1 2 3; do
                in_root apt-get update -q && in_root apt-get install -y -q --no-install-recommends \
                    -o Acquire::Retries=3 $packages && break
                [ "$try" = 3 ] && exit 1
                sleep $((try * 5))
            done
            sed -i -E "s/^# *(ja_JP.UTF-8 UTF-8|en_US.UTF-8 UTF-8)/\1/" "$r/etc/locale.gen"
            in_root locale-gen
            echo "wine10: packages downloaded: $(du -sh "$r/var/cache/apt/archives" | cut -f1)"
            in_root apt-get clean
            for p in /proc/[0-9]*; do
                [ "$(readlink "$p/root" 2>/dev/null)" = "$r" ] && kill -9 "${p#/proc/}" 2>/dev/null
            done
            true' _ "$tmp" "$packages" >>"$log" 2>&1; then
        tail -20 "$log"
        return 1
    fi
    printf '%s' "$packages" >"$tmp/$stamp"
    root_is_whole "$tmp" || { echo "wine10: the new root runs no Wine 10" >&2; return 1; }
    rm -rf "$root"
    mv "$tmp" "$root"
    grep -E '^wine10: packages downloaded|^Need to get' "$log"
    echo "wine10: root made in $SECONDS s, $(du -sh "$root" | cut -f1) on disk (log: $log)"
}

ensure() {
    root_is_whole "$root" && return 0
    mkdir -p "$(dirname "$root")"
    exec 8>"$root.lock"
    flock 8
    root_is_whole "$root" || make_root
    exec 8>&-
}

# Kills every process of this run in the Wine 10 root: the prefixes'
# servers, their service processes and anything a test left. Another run
# (another clone's) uses the same root in a namespace of its own, and is
# left alone.
kill_inside() {
    local p ns
    ns=$(readlink /proc/self/ns/mnt)
    for p in /proc/[0-9]*; do
        [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && [ "$(readlink "$p/ns/mnt" 2>/dev/null)" = "$ns" ] &&
            kill -9 "${p#/proc/}" 2>/dev/null
    done
    return 0
}

case "${1:-}" in
    ensure)
        ensure ;;
    run)
        shift
        ensure
        exec unshare --mount --propagation private bash "$0" --inside "$@" ;;
    --inside)
        shift
        bind_into "$root"
        mkdir -p "$root$repo"
        mount --bind "$repo" "$root$repo"
        bin=$(mktemp -d)
        trap 'kill_inside; rm -rf "$bin"' EXIT
        # Wine 10 complains on every start without a runtime folder of the user's.
        export XDG_RUNTIME_DIR="$bin/run"
        mkdir -m 700 "$XDG_RUNTIME_DIR"
        for tool in wine wineboot wineserver; do
            cat >"$bin/$tool" <<EOF
#!/bin/sh
# $tool of Wine 10, run in its root from the same folder.
exec chroot "$root" /usr/bin/env PATH=/usr/local/bin:/usr/bin:/bin /bin/sh -c 'cd "\$0" && exec "\$@"' "\$PWD" $tool "\$@"
EOF
            chmod +x "$bin/$tool"
        done
        export PATH="$bin:$PATH"
        "$@" ;;
    *)
        echo "usage: wine10.sh ensure | run COMMAND [ARG...]" >&2
        exit 2 ;;
esac
