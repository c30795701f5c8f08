#!/usr/bin/env bash
# A throw-away PostgreSQL 15 server for the database tests and the allocator
# benchmark: initdb into a temporary folder, listening on 127.0.0.1 at a free
# port, with a superuser "merlax_admin" whose password is made up here.
#
#   pg-test-server.sh setup STATE [--durable]   make and start a server
#   pg-test-server.sh stop STATE                stop it (the data stays)
#   pg-test-server.sh start STATE               start it again, same port
#   pg-test-server.sh teardown STATE            stop it and remove its data
#
# STATE is a folder of the build tree that tells the tests where the server
# is: STATE/uri holds the superuser's connection URI, STATE/data the server's
# folder. --durable keeps fsync on (the benchmark); the tests run without it.
#
# initdb refuses to run as root, as CI does: then the server runs as the
# unprivileged user "nobody".
set -euo pipefail

command=${1:?usage: pg-test-server.sh setup|stop|start|teardown STATE [--durable]}
state=${2:?usage: pg-test-server.sh setup|stop|start|teardown STATE [--durable]}
durable=${3:-}
bin=/usr/lib/postgresql/15/bin

if [ ! -x "$bin/initdb" ]; then
    echo "PostgreSQL 15 is not installed ($bin/initdb): run scripts/install-deps.sh" >&2
    exit 1
fi

# Runs from /tmp: the server user may not be allowed into the build tree.
as_server_user() {
    if [ "$(id -u)" -eq 0 ]; then
        (cd /tmp && setpriv --reuid=nobody --regid=nogroup --clear-groups -- env HOME=/tmp "$@")
    else
        (cd /tmp && "$@")
    fi
}

pg_ctl_start() {
    local data=$1 port=$2
    as_server_user "$bin/pg_ctl" -D "$data/cluster" -l "$data/server.log" -w -t 30 start \
        -o "-p $port -k $data -c listen_addresses=127.0.0.1 $(cat "$data/options")" >/dev/null
}

stop_server() {
    local data
    data=$(cat "$state/data" 2>/dev/null) || return 0
    [ -d "$data/cluster" ] || return 0
    as_server_user "$bin/pg_ctl" -D "$data/cluster" -m fast -w -t 30 stop >/dev/null 2>&1 || true
}

case "$command" in
setup)
    "$0" teardown "$state"
    mkdir -p "$state"
    data=$(mktemp -d /tmp/merlax-pg.XXXXXX)
    chmod 700 "$data"
    password=$(head -c 18 /dev/urandom | base64 | tr '+/' '-_')
    printf '%s\n' "$password" >"$data/password"
    if [ "$durable" = --durable ]; then
        echo "" >"$data/options"
    else
        echo "-c fsync=off -c full_page_writes=off" >"$data/options"
    fi
    [ "$(id -u)" -eq 0 ] && chown -R nobody:nogroup "$data"
    as_server_user "$bin/initdb" -D "$data/cluster" -U merlax_admin --pwfile="$data/password" \
        --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 -N >"$state/initdb.log" 2>&1
    echo "$data" >"$state/data"
    # A port nobody listens on; another program may still take it before the
    # server does, so a failed start tries the next.
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        port=$((20000 + RANDOM % 30000))
        if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            continue
        fi
        if pg_ctl_start "$data" "$port"; then
            echo "$port" >"$data/port"
            echo "postgresql://merlax_admin:$password@127.0.0.1:$port/postgres" >"$state/uri"
            exit 0
        fi
    done
    echo "the test server did not start; its log:" >&2
    cat "$data/server.log" >&2 || true
    exit 1
    ;;
stop)
    stop_server
    ;;
start)
    data=$(cat "$state/data")
    pg_ctl_start "$data" "$(cat "$data/port")"
    ;;
teardown)
    stop_server
    if data=$(cat "$state/data" 2>/dev/null); then
        case "$data" in /tmp/merlax-pg.*) rm -rf "$data" ;; esac
    fi
    rm -rf "$state"
    ;;
*)
    echo "unknown command: $command" >&2
    exit 2
    ;;
esac
