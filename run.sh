#!/usr/bin/env bash
# Builds Kelvarn and starts the client. Arguments are passed to the client
# (for example: ./run.sh -r ~/kelvarn-data -url irc://irc.libera.chat/#kelvarn).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/configure.sh" "$root/build" -DKELVARN_BUILD_TESTS=OFF
exec "$root/build/src/ui/kelvarn" "$@"
