#!/usr/bin/env bash
# Builds the screenshot tool and takes the pictures of the screens a user
# meets under Xvfb, at 1280x800 and 1024x768, and the windows as they open on
# the smallest screen the program runs on, 800x600; each on a throw-away profile.
# The movements list after a restart of the database server is taken at
# 1024x768 on a throw-away PostgreSQL server.
# Usage: scripts/screenshots.sh [OUTPUT-FOLDER]   (default: ./screenshots)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/screenshots}")
build=${VORNA_TEST_BUILD:-$root/build-test}
"$root/scripts/install-deps.sh" --screens
cmake -S "$root" -B "$build" -G Ninja -DVORNA_SCREENSHOTS=ON >/dev/null
cmake --build "$build" --target vorna_screenshots
mkdir -p "$out"
# One run of the tool on a screen of SIZE, on a profile and database of its own.
shots() {   # SIZE [GROUP]
  home=$(mktemp -d /tmp/vorna-shots.XXXXXX)
  XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    VORNA_LOCK_DIR="$home" VORNA_MACHINE_INI="$build/machine.ini" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 ${1}x24" "$build/vorna_screenshots" "$out" ${2:-}
  rm -rf "$home"
}
# The screens, then the README's first steps from a fresh start.
for size in 1280x800 1024x768; do
  for group in "" firststeps; do
    shots "$size" $group
  done
done
shots 800x600 smallscreen
# What reads another program's lock refused show.
shots 1024x768 refused
# The lists after the database server stopped and started again, on a
# throw-away server of their own.
pg=$(mktemp -d /tmp/vorna-shots-pg.XXXXXX)
chmod 755 "$pg"
eval "$("$root/scripts/pg-test-server.sh" start "$pg" durable)"
export VORNA_SHOTS_PG_DIR=$pg VORNA_SHOTS_PG_PORT=$VORNA_TEST_PG_PORT VORNA_SHOTS_PG_SCRIPT=$root/scripts/pg-test-server.sh
shots 1024x768 restart || true
"$root/scripts/pg-test-server.sh" stop "$pg"
# What went straight to the printer was written to PDF: its pages as pictures too.
for pdf in "$out"/*.pdf; do
  if [[ -e "$pdf" ]]; then pdftoppm -png -r 80 "$pdf" "${pdf%.pdf}"; fi
done
