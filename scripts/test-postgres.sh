#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests, from Debian's postgresql package: a cluster of
# its own in DIR, on a free port of 127.0.0.1, trusting local connections (all but the login
# veldmark_scram's, which proves its password by SCRAM over TLS). As root it runs as
# the postgres user (the server refuses root); otherwise as whoever runs this.
# It speaks TLS too (a client that asks for it gets it), with a certificate for 127.0.0.1 alone
# signed by a CA made for it: DIR/tls/ca.crt; DIR/tls/other-ca.crt is a CA that signed nothing
# of it, for the tests of a certificate that does not verify.
#   scripts/test-postgres.sh start DIR [--durable]
#                                        prints the URL of its postgres database; without
#                                        --durable the server skips its fsyncs (tests only)
#   scripts/test-postgres.sh stop DIR    stops it (and leaves DIR for the caller to remove)
# A start in a DIR that already holds a stopped server starts that one again, on its own port.
# For a failover, a streaming standby of a running server, and what is done to either:
#   scripts/test-postgres.sh standby DIR PRIMARY [sync]
#                                        a standby of the server in PRIMARY (pg_basebackup -R),
#                                        asynchronous, or synchronous where sync is given (the
#                                        primary then waits for it at every commit): its URL
#   scripts/test-postgres.sh walsender DIR stop|cont
#                                        the server's WAL senders stopped (SIGSTOP) or let go
#   scripts/test-postgres.sh kill DIR    the server and its processes killed (SIGKILL)
#   scripts/test-postgres.sh promote DIR the standby made a primary
set -euo pipefail
command="${1:-}" dir="${2:-}" durable="${3:-}"
if [ -z "$command" ] || [ -z "$dir" ]; then
    echo "usage: scripts/test-postgres.sh start|stop|standby|walsender|kill|promote DIR" >&2
    exit 2
fi
bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
[ -x "$bin/pg_ctl" ] || { echo "test-postgres.sh: no PostgreSQL server (apt-get install postgresql)" >&2; exit 1; }
as_server() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}
server_options() {  # DIR PORT FSYNC: as every server of the tests runs
    echo "-p $2 -k $1 -c listen_addresses=127.0.0.1 $3 -c max_connections=200 \
          -c ssl=on -c ssl_cert_file=$1/tls/server.crt -c ssl_key_file=$1/tls/server.key"
}
free_port() {  # a port nobody listens on: the kernel's pick for a socket bound to port 0
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
case "$command" in
    standby)
        primary="${3:-}"
        [ -f "$primary/port" ] || { echo "test-postgres.sh: no server in '$primary'" >&2; exit 2; }
        mkdir -p "$dir"
        [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
        if [ "${4:-}" = sync ]; then
            as_server "$bin/psql" -X -q -h 127.0.0.1 -p "$(cat "$primary/port")" -U postgres \
                -c "ALTER SYSTEM SET synchronous_standby_names = '*'" -c "SELECT pg_reload_conf()" \
                >/dev/null
        fi
        as_server "$bin/pg_basebackup" -h 127.0.0.1 -p "$(cat "$primary/port")" -U postgres \
            -D "$dir/data" -R -X stream >"$dir/basebackup.log" 2>&1 ||
            { cat "$dir/basebackup.log" >&2; exit 1; }
        port="$(free_port)"
        echo "$port" >"$dir/port"
        cp -a "$primary/tls" "$dir/tls"
        as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
            -o "$(server_options "$dir" "$port" "-c fsync=off") -c hot_standby=on" start \
            >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
        echo "postgresql://postgres@127.0.0.1:$port/postgres"
        ;;
    walsender)
        signal="${3:-}"
        case "$signal" in stop) signal=STOP ;; cont) signal=CONT ;; *) exit 2 ;; esac
        postmaster="$(head -n 1 "$dir/data/postmaster.pid")"
        for pid in $(pgrep -P "$postmaster" -f 'walsender'); do
            kill "-$signal" "$pid"
        done
        ;;
    kill)
        postmaster="$(head -n 1 "$dir/data/postmaster.pid")"
        children="$(pgrep -P "$postmaster" || true)"
        kill -KILL "$postmaster" $children 2>/dev/null || true
        ;;
    promote)
        as_server "$bin/pg_ctl" -D "$dir/data" -w -t 60 promote >/dev/null
        ;;
    start)
        mkdir -p "$dir"
        if [ "$(id -u)" -eq 0 ]; then
            chown postgres: "$dir"
            # The server's user must reach its folder: through a private temporary folder too.
            parent="$(dirname "$(realpath "$dir")")"
            runuser -u postgres -- test -x "$parent" || chmod o+x "$parent"
        fi
        fsync="-c fsync=off"
        [ "$durable" = --durable ] && fsync=""
        if [ -f "$dir/port" ]; then
            port="$(cat "$dir/port")"
        else
            as_server "$bin/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 \
                >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
            # One login proves its password as a line's server asks it to, by SCRAM over TLS:
            # the tests of a password never told reach it (the rest of the tests' logins are
            # trusted).
            hba="$dir/data/pg_hba.conf"
            { echo "hostssl all veldmark_scram 127.0.0.1/32 scram-sha-256"; cat "$hba"; } >"$hba.new"
            mv "$hba.new" "$hba"
            [ "$(id -u)" -eq 0 ] && chown postgres: "$hba"
            port="$(free_port)"
            echo "$port" >"$dir/port"
            tls="$dir/tls"
            mkdir -p "$tls"
            make_ca() {  # NAME
                openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=Veldmark test $1" \
                    -keyout "$tls/$1.key" -out "$tls/$1.crt" 2>/dev/null
            }
            make_ca ca
            make_ca other-ca
            openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$tls/server.key" \
                -out "$tls/server.csr" 2>/dev/null
            printf 'subjectAltName = IP:127.0.0.1\n' >"$tls/server.ext"
            openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.crt" -CAkey "$tls/ca.key" \
                -CAcreateserial -days 3650 -extfile "$tls/server.ext" -out "$tls/server.crt" \
                2>/dev/null
            chmod 600 "$tls/server.key"
            [ "$(id -u)" -eq 0 ] && chown postgres: "$tls/server.key" "$tls/server.crt"
        fi
        as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
            -o "$(server_options "$dir" "$port" "$fsync")" \
            start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
        echo "postgresql://postgres@127.0.0.1:$port/postgres"
        ;;
    stop)
        [ -d "$dir/data" ] || exit 0
        as_server "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
        ;;
    *)
        echo "usage: scripts/test-postgres.sh start|stop|standby|walsender|kill|promote DIR" >&2
        exit 2
        ;;
esac
