#!/usr/bin/env bash
# How the saved stores of earlier schemas here were made: by the programs of those versions,
# built from the commits below, on a demo bench of their own. Kept to make a store of the next
# version the same way.
#   tests/data/stores/make-store.sh VERSION BUILD_DIR STORE_URL
#     VERSION    1 (the program of commit 0fccb47), 2 (commit 4bb166c), 3 (commit af738af), 4
#                (commit 9416980), 5 (commit 1c259f3), 6 (commit 43f589c), 7 (commit 032735b), 8
#                (commit 0027af1), 9 (commit 0ee2470), 10 (commit 96e6dce) or 11 (commit 7435caa)
#     BUILD_DIR  that commit's build folder (bin/veldmark-cli, bin/tq5bench)
#     STORE_URL  sqlite:FILE, or a PostgreSQL database's URL, whose dump is then made with
#                pg_dump --inserts --no-owner --no-privileges
# Schema 1: an image job with the system data on board 1 (VM000001); a verify of board 2 that
# fails (nothing written there yet), then an image job with verify on board 2.
# Schema 2: the same first job; a pool "line" of 99 identities; boards 3 and 4 (blank)
# provisioned from it, then board 4 reworked (--replace, "new SPI flash").
# Schema 3: as schema 2, and board 5, made carrying VM000050 and its MAC (which the pool never
# issued), written: its identity entered in the ledger as found on it.
# Schema 4: as schema 3, and a recipe krv-main (the demo's uImage at slot 2, system data,
# verify, provisioned from line) added as its version 1.
# Schema 5: as schema 4, and station line-1's heartbeat (running krv-main on head 9, where no
# board is, then stopped).
# Schema 6: as schema 5 (its step added indexes alone).
# Schema 7: as schema 6 (its step added who wrote each row, the audit trail and, on PostgreSQL,
# the ledger's functions).
# Schema 8: as schema 7 (its step added the pools' server history and failover margin).
# Schema 9: as schema 8 (its step added each job row's time by the store's clock).
# Schema 10: as schema 9 (its step added the station names' logins).
# Schema 11: as schema 10 (its step added the audit of hand changes to the ledger).
set -euo pipefail
version="$1" build="$2" store="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bin/tq5bench" demo --dir "$work/demo" >/dev/null
export TQ5LINK_BENCH="$work/demo/bench" VELDMARK_REGISTRY="$work/demo/registry.reg" \
    XDG_STATE_HOME="$work/state"
images="$work/demo/images"
cli() { "$build/bin/veldmark-cli" -q --store "$store" "$@" >/dev/null || echo "exit $?: $*"; }
cli write --board 1 --system-data --u-boot "$images/u-boot.bin"
case "$version" in
    1)
        cli verify --board 2 --uimage "$images/uImage"
        cli write --board 2 --verify --uimage "$images/uImage"
        ;;
    2 | 3 | 4 | 5 | 6 | 7 | 8 | 9 | 10 | 11)
        "$build/bin/tq5bench" create --numbers 3,4 --blank >/dev/null
        cli pool add line --serial-format 'VM{:06}' --first 1 --last 99 \
            --mac-first 02:56:4d:00:00:00 --mac-last 02:56:4d:00:00:62
        cli provision --board 3 --pool line
        cli provision --board 4 --pool line
        cli provision --board 4 --pool line --replace --reason "new SPI flash"
        if [ "$version" -ge 3 ]; then
            "$build/bin/tq5bench" create --numbers 5 --serial VM000050 \
                --mac 02:56:4d:00:00:31 >/dev/null
            cli write --board 5 --u-boot "$images/u-boot.bin"
        fi
        if [ "$version" -ge 4 ]; then
            printf '%s\n' 'name = "krv-main"' "uimage = \"$images/uImage\"" \
                'system-data = true' 'verify = true' 'provision = "line"' >"$work/krv-main.toml"
            cli recipe add "$work/krv-main.toml"
        fi
        if [ "$version" -ge 5 ]; then
            "$build/bin/veldmark-cli" -q --store "$store" --station line-1 station \
                --recipe krv-main --heads 9 --http off >/dev/null 2>&1 &
            sleep 3
            kill -TERM $!
            wait $! || true
        fi
        ;;
esac
