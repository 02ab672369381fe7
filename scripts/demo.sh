#!/usr/bin/env bash
# Installs what is needed, builds, makes the demo where parts of it are missing (a demo SDK and
# its registry file, a bench of two set-up boards, one sample image per slot and the window's
# settings naming them) and starts Veldmark inside the demo folder, where its settings live.
# Run again, it keeps everything the operator made or changed there.
#   VELDMARK_DEMO   where the demo lives (default: ~/.local/share/veldmark-demo)
# Without a display (no DISPLAY set) Veldmark runs on an Xvfb display of its own, and the script
# says which, with a screenshot command that works from another shell; VELDMARK_XVFB=0 refuses.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout="$(pwd -P)"

scripts/install-deps.sh
# Only what the demo runs: the window, the bench tool and the simulated board access library (the
# tests are built by scripts/test.sh).
VELDMARK_TARGETS="veldmark tq5bench tq5link" scripts/build.sh build

demo="${VELDMARK_DEMO:-${XDG_DATA_HOME:-$HOME/.local/share}/veldmark-demo}"
mkdir -p "$demo"
demo="$(cd "$demo" && pwd -P)"
export TQ5LINK_BENCH="$demo/bench"
export VELDMARK_REGISTRY="$demo/registry.reg"
# What the demo's window keeps lives in the demo folder too: its job record, and Qt's own (the
# file dialog's history).
export XDG_STATE_HOME="$demo/state" XDG_CONFIG_HOME="$demo/config"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$demo/runtime"
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi
build/bin/tq5bench demo --dir "$demo"

cat <<EOF

The demo lives in $demo
  Try first: tick slot 2 (uImage; its sample image is already named), keep board 1 selected,
  press "実行", and watch the job run to "完了...". Then look at board 1: its identity at its
  three places, and the first bytes of slot 2 (at 0x200000), now the sample image's:
    $checkout/build/bin/tq5bench show 1 --bench $TQ5LINK_BENCH --nor 0x200000 64
  Each job's record: $XDG_STATE_HOME/veldmark/jobs.jsonl
  Run it again: $checkout/scripts/demo.sh (what you changed in the demo folder is kept)

EOF

cd "$demo"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    if [ "${VELDMARK_XVFB:-1}" = "0" ]; then
        echo "No display: set DISPLAY, or leave VELDMARK_XVFB unset to use Xvfb." >&2
        exit 1
    fi
    # A display of the demo's own, on the first free number from 99, that any shell of this
    # user can reach (no access control beyond the local socket's).
    for number in $(seq 99 199); do
        [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] || break
    done
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
    for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done
    export DISPLAY=":$number"
    echo "No display: Veldmark runs on an Xvfb display of its own, $DISPLAY. From another shell:"
    echo "  screenshot:  DISPLAY=$DISPLAY import -window root shot.png"
    "$checkout/build/bin/veldmark"
    exit
fi
exec "$checkout/build/bin/veldmark"
