#!/usr/bin/env bash
# A line in miniature, to watch in a browser: installs what is needed, builds, and starts a
# station of four heads on a demo bench with its operator page on http://127.0.0.1:8080/ (or
# VELDMARK_DEMO_HTTP), then puts demo boards into its heads and takes them out every few seconds,
# now and then one that fails (its flash refuses a write), until Ctrl-C.
#   VELDMARK_DEMO_LINE   where the line lives (default: a new temporary folder, removed at the end)
# The control token for the page's buttons is printed, and kept in the line's folder; on an
# address beyond this machine, so is the viewer's link (the page is read with its token).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
VELDMARK_TARGETS="veldmark-cli tq5bench tq5link" scripts/build.sh build

line="${VELDMARK_DEMO_LINE:-$(mktemp -d)}"
[ -n "${VELDMARK_DEMO_LINE:-}" ] || trap 'rm -rf "$line"' EXIT
mkdir -p "$line/images"
export TQ5LINK_BENCH="$line/bench" VELDMARK_REGISTRY="$line/registry.reg"
export XDG_STATE_HOME="$line/state"
cli=(build/bin/veldmark-cli --store "sqlite:$line/store.db" --station demo-line)
build/bin/tq5bench sdk --sdk "$line/sdk" --registry "$VELDMARK_REGISTRY" >/dev/null
head -c 1572864 /dev/urandom >"$line/images/uImage"
"${cli[@]}" pool show demo >/dev/null 2>&1 ||
    "${cli[@]}" pool add demo --serial-format 'VD{:06}' --first 1 --last 999999 \
        --mac-first 02:56:44:00:00:00 --mac-last 02:56:44:0f:42:3e >/dev/null
printf 'name = "demo"\nuimage = "images/uImage"\nsystem-data = true\nverify = true\nprovision = "demo"\n' \
    >"$line/demo.toml"
"${cli[@]}" recipe add "$line/demo.toml" >/dev/null
# Paced as the boards are, a tenth of the time: a board takes a few seconds.
mkdir -p "$TQ5LINK_BENCH"
printf 'delays = datasheet\nnor_sector_erase_us = 50000\nnor_program_64k_us = 60000\nnor_read_64k_us = 650\n' \
    >"$TQ5LINK_BENCH/config"
umask 077
[ -f "$line/token" ] || head -c 18 /dev/urandom | base64 >"$line/token"
http="${VELDMARK_DEMO_HTTP:-127.0.0.1:8080}"
readers=()
case "$http" in
    127.* | localhost:* | "[::1]:"*) ;;
    *)
        [ -f "$line/view-token" ] || head -c 18 /dev/urandom | base64 | tr '+/' '-_' >"$line/view-token"
        readers=(--view-token-file "$line/view-token")
        ;;
esac

"${cli[@]}" station --recipe demo --heads 1-4 --probe-every 0.5 \
    --http "$http" --token-file "$line/token" "${readers[@]}" &
station=$!
trap 'kill "$station" 2>/dev/null || true; wait "$station" 2>/dev/null || true;
      [ -n "${VELDMARK_DEMO_LINE:-}" ] || rm -rf "$line"' EXIT
sleep 2
kill -0 "$station" 2>/dev/null || exit 1
echo "the control token: $(cat "$line/token")"
[ ${#readers[@]} -eq 0 ] || echo "the viewer's link: http://$http/?view=$(cat "$line/view-token")"
# Each head in turn: a new blank board in, and once it has had time to pass or fail, out again.
round=0
while kill -0 "$station" 2>/dev/null; do
    for head in 1 2 3 4; do
        board="$TQ5LINK_BENCH/$head"
        build/bin/tq5bench detach "$head" >/dev/null 2>&1 || true
        sleep 1
        # One board in seven cannot be written: its NOR flash refuses a piece.
        rm -f "$board/faults"
        if [ $(((round * 4 + head) % 7)) -eq 0 ]; then
            mkdir -p "$board"
            echo "fmWriteDataBuffer 3" >"$board/faults"
        fi
        build/bin/tq5bench attach "$head" --new --blank >/dev/null
        sleep 2
    done
    round=$((round + 1))
done
