#!/usr/bin/env bash
# Builds optimised and runs the benchmarks by hand (not part of CI).
# VORNA_BENCHES="feel goals" runs only bench_feel and bench_goals; any
# arguments go to each benchmark run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --test
"$root/scripts/build.sh" "$root/build-release" Release
for b in "$root"/build-release/bench/bench_*; do
  [[ -x "$b" ]] || continue
  if [[ -n "${VORNA_BENCHES:-}" && " $VORNA_BENCHES " != *" ${b##*/bench_} "* ]]; then
    continue
  fi
  "$b" "$@"
done
