#!/usr/bin/env bash
# Configures and builds one build folder: configure.sh BUILD_DIR [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1; shift
# Paths below the checkout are hashed relative to it, so every clone and
# worktree shares one compiler cache.
export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
