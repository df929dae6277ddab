#!/usr/bin/env bash
# Builds Kelvarn with its tests and runs them: first the normal build, then the
# whole suite once more under AddressSanitizer and UBSan (skip that with --quick).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
quick=0
[ "${1:-}" = "--quick" ] && quick=1
"$root/scripts/install-deps.sh"
jobs=$(nproc)

"$root/scripts/configure.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure --timeout 300 -j "$jobs")

if [ $quick -eq 0 ]; then
  "$root/scripts/configure.sh" "$root/build-asan" -DKELVARN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  (cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure --timeout 600 -j "$jobs")
fi
