#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the program (only the program:
# the tests and benchmarks are built by scripts/test.sh) and starts it on the
# per-user database.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=$root/build
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVORNA_BUILD_TESTS=OFF -DVORNA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${VORNA_JOBS:-$(nproc)}" --target vorna
exec "$build/vorna" "$@"
