#!/usr/bin/env bash
# Writes the script reference made from the registration tables into the
# README's marked section: update-reference.sh [BUILD_DIR] (default: build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target kelvarn_reference --parallel "${KELVARN_JOBS:-3}"
"$build/tests/extension/kelvarn_reference" --update "$root/README.md"
