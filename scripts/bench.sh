#!/usr/bin/env bash
# Builds optimised and runs the benchmarks by hand (not part of CI).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --test
"$root/scripts/build.sh" "$root/build-release" Release
for b in "$root"/build-release/bench/bench_*; do
  [[ -x "$b" ]] && "$b" "$@"
done
