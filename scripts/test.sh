#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test,
# against SQLite files and a throw-away PostgreSQL server. Arguments go to
# ctest.
#   --sanitize (first): builds with AddressSanitizer and
#   UndefinedBehaviorSanitizer into its own folder (build-sanitize, or
#   VORNA_SANITIZE_BUILD) and runs the suite there; any report fails its test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --test
timeout=300
if [[ ${1:-} == --sanitize ]]; then
  shift
  build=${VORNA_SANITIZE_BUILD:-$root/build-sanitize}
  "$root/scripts/build.sh" "$build" Debug -DVORNA_SANITIZE=ON -DVORNA_BUILD_BENCH=OFF
  supp=$root/tests/sanitize
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
  timeout=900   # instrumented code runs a few times slower
else
  build=${VORNA_TEST_BUILD:-$root/build-test}
  "$root/scripts/build.sh" "$build" Debug
fi

pgdir=$(mktemp -d /tmp/vorna-pg.XXXXXX)
chmod 755 "$pgdir"
trap '"$root/scripts/pg-test-server.sh" stop "$pgdir"' EXIT
# A failed start must stop the run, not leave every server test failing.
pgenv=$("$root/scripts/pg-test-server.sh" start "$pgdir")
eval "$pgenv"

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "${VORNA_JOBS:-$(nproc)}" --timeout "$timeout" "$@"
