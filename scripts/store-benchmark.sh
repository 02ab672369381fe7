#!/usr/bin/env bash
# By hand: the record store's benchmark (build/bin/store-benchmark) against a PostgreSQL server of
# its own on 127.0.0.1, fsync on as a line's server has it, stopped at the end.
#   scripts/store-benchmark.sh [--jobs N] [--rows N]
set -euo pipefail
cd "$(dirname "$0")/.."
VELDMARK_TARGETS="store-benchmark veldmark-cli" scripts/build.sh build >/dev/null
work="$(mktemp -d)"
trap 'scripts/test-postgres.sh stop "$work/server"; rm -rf "$work"' EXIT
url="$(scripts/test-postgres.sh start "$work/server" --durable)"
build/bin/store-benchmark "$@" "$url"
