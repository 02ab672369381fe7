#!/usr/bin/env bash
# Installs what is needed, builds, makes a demo bench when there is none (an SDK folder, the
# registry file naming it and two boards) and starts Veldmark against it.
#   VELDMARK_DEMO   where the demo lives (default: ~/.local/share/veldmark-demo)
# Without a display (no DISPLAY set) Veldmark runs under Xvfb; set VELDMARK_XVFB=0 to refuse.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh build

demo="${VELDMARK_DEMO:-${XDG_DATA_HOME:-$HOME/.local/share}/veldmark-demo}"
export TQ5LINK_BENCH="$demo/bench"
export VELDMARK_REGISTRY="$demo/registry.reg"
if [ ! -f "$VELDMARK_REGISTRY" ]; then
    build/bin/tq5bench sdk --sdk "$demo/sdk" --registry "$VELDMARK_REGISTRY"
fi
if [ ! -d "$TQ5LINK_BENCH" ]; then
    build/bin/tq5bench create --bench "$TQ5LINK_BENCH" --boards 2
fi
echo "Demo bench: $demo (show a board: build/bin/tq5bench show 1 --bench $TQ5LINK_BENCH)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    if [ "${VELDMARK_XVFB:-1}" = "0" ]; then
        echo "No display: set DISPLAY, or leave VELDMARK_XVFB unset to use Xvfb." >&2
        exit 1
    fi
    echo "No display: Veldmark runs under Xvfb (screenshot: import -display \$DISPLAY -window root shot.png)"
    exec xvfb-run -a -s '-screen 0 1024x768x24' build/bin/veldmark
fi
exec build/bin/veldmark
