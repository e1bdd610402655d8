#!/usr/bin/env bash
# Runs a command under Wine in a prefix of its own (made on first use), with
# that prefix's server warm for the run and stopped afterwards on every exit
# path. For cases that change the prefix, such as a stand-in for cmd.exe.
# Usage: in-own-prefix.sh ROLE PROGRAM [ARGS...]; ROLE names the prefix
# beside the run's own (see wine-run.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export LAUNCH_PREFIX_ROLE="$1"
shift
trap '"$here/wine-run.sh" --stop' EXIT
"$here/wine-run.sh" --warm
"$here/wine-run.sh" "$@"
