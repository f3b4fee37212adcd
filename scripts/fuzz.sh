#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) with clang into their own folder
# (build-fuzz, or VORNA_FUZZ_BUILD) and runs each for N seconds (default 60)
# from its seed corpus with the boundary-value dictionary, installing clang
# and its fuzzer runtime first when missing. CI does not run it; the test
# build replays each harness's seeds and dictionary values (tests Fuzz.*).
#   scripts/fuzz.sh [N] [harness...]    e.g. scripts/fuzz.sh 600, scripts/fuzz.sh 60 fuzz_csv
# VORNA_FUZZ_JOBS=k runs k harnesses at once (default 1); VORNA_JOBS sets the
# build's parallelism (default 3). VORNA_FUZZ_KEEP_GOING=1 carries on past a
# failure (libFuzzer's fork mode), to see every fault a harness finds.
# Each run's corpus, log and failing inputs land in <build>/fuzz-runs/<time>/<harness>/;
# a failing input is replayed with: <build>/fuzz/<harness> <input>.
# Ends non-zero when any harness failed (crash, hang, leak or property).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-60}
shift || true
build=${VORNA_FUZZ_BUILD:-$root/build-fuzz}
jobs=${VORNA_FUZZ_JOBS:-1}

"$root/scripts/install-deps.sh" --fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVORNA_FUZZ=ON -DVORNA_BUILD_TESTS=OFF -DVORNA_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${VORNA_JOBS:-3}" --target vorna_fuzzers

if (($# > 0)); then
  harnesses=("$@")
else
  harnesses=()
  for f in "$root"/fuzz/fuzz_*.cpp; do harnesses+=("$(basename "$f" .cpp)"); done
fi
runs=$build/fuzz-runs/$(date -u +%Y%m%d-%H%M%S)
mkdir -p "$runs"
export QT_QPA_PLATFORM=offscreen

run() {
  local h=$1 dir=$runs/$1
  mkdir -p "$dir/corpus"
  if [[ -d $root/fuzz/corpus/$h ]]; then cp "$root/fuzz/corpus/$h"/* "$dir/corpus/" 2>/dev/null || true; fi
  # One dictionary per run: the shared boundary values and the harness's own words.
  cat "$root/fuzz/dict/common.dict" "$root/fuzz/dict/$h.dict" 2>/dev/null >"$dir/dict" || true
  local mode=()
  [[ ${VORNA_FUZZ_KEEP_GOING:-} == 1 ]] && mode=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  local rc=0
  (cd "$dir" && "$build/fuzz/$h" -max_total_time="$secs" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1 \
     -dict=dict -artifact_prefix="$dir/" "${mode[@]}" corpus >log 2>&1) || rc=$?
  local execs
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/log" | tail -1 | grep -o '[0-9]*$' || true)
  [[ -n $execs ]] || execs=$(grep -o '^#[0-9]*' "$dir/log" | tail -1 | tr -d '#' || true)
  local found
  found=$(find "$dir" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'timeout-*' -o -maxdepth 1 -name 'leak-*' \
            -o -maxdepth 1 -name 'oom-*' | wc -l)
  local what=ok
  ((rc != 0 || found > 0)) && what="FAILED ($found input(s) kept; see $dir/log)"
  printf '%-18s %12s executions in %ss: %s\n' "$h" "${execs:-?}" "$secs" "$what" | tee "$dir/summary"
  [[ $what == ok ]]
}

for h in "${harnesses[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  run "$h" &
done
wait || true
echo "Runs kept in $runs"
! grep -q FAILED "$runs"/*/summary
