#!/usr/bin/env bash
# start DIR [durable] [ADDRESS/PREFIX]: starts a throw-away PostgreSQL 15
#            cluster in DIR on a free loopback port and prints the variables
#            the tests read (eval them). Commits are acknowledged before they
#            reach the log, unless "durable": then a commit outlives a halt.
#            With an address, it listens there too (on the same port) and lets
#            the test superuser in from that network.
# stop DIR:  stops it and removes DIR.
# halt DIR:  stops it at once (as a crash or a power cut would), keeping DIR.
# resume DIR: starts a halted server again on its port.
# The server never runs as root: as root it runs as the "postgres" user.
set -euo pipefail
cmd=$1
dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)

as_owner=()
if [[ $(id -u) -eq 0 ]]; then
  as_owner=(runuser -u postgres --)
fi

commit=off
also=
for arg in "${@:3}"; do
  case "$arg" in
    durable) commit=on ;;
    */*) also=$arg ;;
  esac
done
listen=127.0.0.1${also:+,${also%/*}}
options() {
  echo "-p $1 -k $dir -c listen_addresses=$listen -c fsync=off -c full_page_writes=off -c synchronous_commit=$commit -c max_connections=200"
}

case "$cmd" in
start)
  mkdir -p "$dir"
  [[ ${#as_owner[@]} -gt 0 ]] && chown postgres: "$dir"
  "${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U vorna_admin --auth-local=trust --auth-host=scram-sha-256 \
      -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  # The test superuser needs no password; roles the tests make for themselves do.
  "${as_owner[@]}" sh -c "printf 'host all vorna_admin 127.0.0.1/32 trust\n%s\n' \"\$(cat '$dir/data/pg_hba.conf')\" > '$dir/data/pg_hba.conf.new' && mv '$dir/data/pg_hba.conf.new' '$dir/data/pg_hba.conf'"
  if [[ -n "$also" ]]; then
    "${as_owner[@]}" sh -c "echo 'host all vorna_admin $also trust' >> '$dir/data/pg_hba.conf'"
  fi
  # Another server may take a free-looking port between the check and the
  # start: try a few ports before giving up.
  port=
  for _ in $(seq 1 20); do
    p=$((20000 + RANDOM % 20000))
    if (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then continue; fi
    if "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -o "$(options $p)" start >/dev/null; then
      port=$p; break
    fi
  done
  [[ -n "$port" ]] || { echo "the test PostgreSQL server did not start" >&2; cat "$dir/server.log" >&2; exit 1; }
  options "$port" >"$dir/options"
  echo "export VORNA_TEST_PG_HOST=127.0.0.1 VORNA_TEST_PG_PORT=$port VORNA_TEST_PG_USER=vorna_admin"
  ;;
halt)
  "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null
  ;;
resume)
  "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -o "$(cat "$dir/options")" start >/dev/null
  ;;
stop)
  if [[ -d "$dir/data" ]]; then
    "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
esac
