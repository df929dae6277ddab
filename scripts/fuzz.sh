#!/usr/bin/env bash
# Runs one fuzz target for longer: scripts/fuzz.sh NAME [SECONDS] (default 600).
# Needs the sanitizer build (./test.sh makes it in build-asan). New inputs go
# to build-asan/fuzz/work/NAME; a crash is written to build-asan/fuzz/artifacts/
# and should become a file of fuzz/corpus/NAME once it is mended.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=${1:?usage: scripts/fuzz.sh NAME [SECONDS]}
seconds=${2:-600}
build="$root/build-asan"
mkdir -p "$build/fuzz/work/$name" "$build/fuzz/artifacts"
exec env QT_QPA_PLATFORM=offscreen "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/fuzz/artifacts/$name-" \
  "$build/fuzz/work/$name" "$root/fuzz/corpus/$name"
