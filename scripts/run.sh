#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the program and starts it on the
# per-user database.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" Release
exec "$root/build/vorna" "$@"
