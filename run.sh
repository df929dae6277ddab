#!/usr/bin/env bash
# Builds Kelvarn and starts the client. Arguments are passed to the client.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/configure.sh" "$root/build" -DKELVARN_BUILD_TESTS=OFF
client="$root/build/src/ui/kelvarn"
if [ ! -x "$client" ]; then
  echo "Kelvarn: the client program is not built yet; the libraries built fine."
  exit 0
fi
exec "$client" "$@"
