#!/usr/bin/env bash
# By hand: the provisioning line run (build/bin/provision-line-run) four ways against a
# PostgreSQL server of its own (fsync on): 4 stations x 250 blank boards; the same with a login
# of its own for each station (veldmark_station); one station on SQLite; one station under Wine
# (the Windows build made first) against the same server, with a login of its own, over TLS
# (the certificate's check is the tests': this run's own program on Linux reads the same URL).
#   scripts/provision-line-run.sh [--boards N]   (boards per station, default 250)
set -euo pipefail
cd "$(dirname "$0")/.."
boards=250
[ "${1:-}" = --boards ] && boards="$2"
VELDMARK_TARGETS="provision-line-run veldmark-cli tq5bench tq5link" scripts/build.sh build >/dev/null
work="$(mktemp -d)"
trap 'scripts/test-postgres.sh stop "$work/server"; rm -rf "$work"' EXIT
url="$(scripts/test-postgres.sh start "$work/server" --durable)"
psql -q "$url" -c "CREATE DATABASE line" -c "CREATE DATABASE logins" -c "CREATE DATABASE wine" \
    >/dev/null
build/bin/provision-line-run --stations 4 --boards "$boards" --kills 6 "${url%/*}/line"
build/bin/provision-line-run --stations 4 --boards "$boards" --kills 6 --logins "${url%/*}/logins"
build/bin/provision-line-run --stations 1 --boards "$boards" --kills 2 "sqlite:$work/station.db"
scripts/build-windows.sh x86_64 >/dev/null
export WINEPREFIX="$work/wine" WINEDEBUG=-all DBUS_SESSION_BUS_ADDRESS=disabled: \
    WINEDLLOVERRIDES="winemenubuilder.exe=d"
wineboot -i >/dev/null 2>&1
build/bin/provision-line-run --stations 1 --boards "$boards" --kills 2 --logins \
    --wine build-windows-x86_64 "${url%/*}/wine?sslmode=require"
