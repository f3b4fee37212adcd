#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test,
# against SQLite files and a throw-away PostgreSQL server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --test
build=${VORNA_TEST_BUILD:-$root/build-test}
"$root/scripts/build.sh" "$build" Debug

pgdir=$(mktemp -d /tmp/vorna-pg.XXXXXX)
chmod 755 "$pgdir"
trap '"$root/scripts/pg-test-server.sh" stop "$pgdir"' EXIT
# A failed start must stop the run, not leave every server test failing.
pgenv=$("$root/scripts/pg-test-server.sh" start "$pgdir")
eval "$pgenv"

export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "${VORNA_JOBS:-$(nproc)}" --timeout 300 "$@"
