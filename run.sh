#!/usr/bin/env bash
# Builds Kelvarn and starts the client. Arguments are passed to the client
# (for example: ./run.sh -r ~/kelvarn-data -url irc://irc.libera.chat/#kelvarn).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
# A folder that exists keeps its own choice of tests, so ./run.sh and ./test.sh
# can take turns in it without reconfiguring.
if [ -f "$root/build/CMakeCache.txt" ]; then
  "$root/scripts/configure.sh" "$root/build"
else
  "$root/scripts/configure.sh" "$root/build" -DKELVARN_BUILD_TESTS=OFF
fi
exec "$root/build/src/ui/kelvarn" "$@"
