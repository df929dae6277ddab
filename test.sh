#!/usr/bin/env bash
# Builds Kelvarn with its tests and runs them: first the normal build, then the
# whole suite once more built by clang under AddressSanitizer, LeakSanitizer
# and UBSan, with every fuzz target run briefly over its seeds (skip that
# second build with --quick).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
quick=0
[ "${1:-}" = "--quick" ] && quick=1
"$root/scripts/install-deps.sh"
"$root/scripts/check-peers.sh"
jobs=$(nproc)

"$root/scripts/configure.sh" "$root/build" -DKELVARN_BUILD_TESTS=ON
(cd "$root/build" && ctest --output-on-failure --timeout 300 -j "$jobs")

if [ $quick -eq 0 ]; then
  san="$root/build-asan"
  # A folder configured with another compiler is made anew.
  if [ -f "$san/CMakeCache.txt" ] && { ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' "$san/CMakeCache.txt" ||
    ! grep -q '^CMAKE_C_COMPILER:.*clang' "$san/CMakeCache.txt"; }; then
    rm -rf "$san"
  fi
  CC=clang CXX=clang++ "$root/scripts/configure.sh" "$san" -DKELVARN_SANITIZE=ON -DKELVARN_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=Debug
  (cd "$san" && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0" \
    ctest --output-on-failure --timeout 600 -j "$jobs")
fi
