#!/usr/bin/env bash
# Configures and builds one build folder: configure.sh BUILD_DIR [cmake options...]
# (KELVARN_JOBS jobs, all cores unless set)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1; shift
# Paths below the checkout are hashed relative to it, and the build folder's
# own path is left out of the hash (debug builds would put it in), so every
# clone and worktree shares one compiler cache.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" --parallel "${KELVARN_JOBS:-$(nproc)}"
