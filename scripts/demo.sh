#!/usr/bin/env bash
# Installs what is needed, builds, makes the demo where parts of it are missing (a demo SDK and
# its registry file, a bench of two set-up boards, one sample image per slot and the window's
# settings naming them) and starts Veldmark inside the demo folder, where its settings live.
# Run again, it keeps everything the operator made or changed there.
#   VELDMARK_DEMO   where the demo lives (default: ~/.local/share/veldmark-demo)
# Without a display (no DISPLAY set) Veldmark runs under Xvfb; set VELDMARK_XVFB=0 to refuse.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout="$(pwd -P)"

scripts/install-deps.sh
scripts/build.sh build

demo="${VELDMARK_DEMO:-${XDG_DATA_HOME:-$HOME/.local/share}/veldmark-demo}"
mkdir -p "$demo"
demo="$(cd "$demo" && pwd -P)"
export TQ5LINK_BENCH="$demo/bench"
export VELDMARK_REGISTRY="$demo/registry.reg"
build/bin/tq5bench demo --dir "$demo"

cat <<EOF

The demo lives in $demo
  Try first: tick one slot (its sample image is already named), press "実行", and watch the
  job run to "完了...". Then look at board 1: its identity at its three places, and the
  first bytes of slot 2 (uImage, at 0x200000):
    $checkout/build/bin/tq5bench show 1 --bench $TQ5LINK_BENCH --nor 0x200000 64
  Run it again: $checkout/scripts/demo.sh (what you changed in the demo folder is kept)

EOF

cd "$demo"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    if [ "${VELDMARK_XVFB:-1}" = "0" ]; then
        echo "No display: set DISPLAY, or leave VELDMARK_XVFB unset to use Xvfb." >&2
        exit 1
    fi
    echo "No display: Veldmark runs under Xvfb (screenshot: import -display \$DISPLAY -window root shot.png)"
    exec xvfb-run -a -s '-screen 0 1024x768x24' "$checkout/build/bin/veldmark"
fi
exec "$checkout/build/bin/veldmark"
