#!/usr/bin/env bash
# Configures and builds into the folder given (default: build); any further
# arguments go to cmake's configure step (e.g. -DVORNA_SANITIZE=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
type=${2:-Debug}
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${@:3}" >/dev/null
cmake --build "$dir" -j "${VORNA_JOBS:-$(nproc)}"
