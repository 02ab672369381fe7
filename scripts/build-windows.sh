#!/usr/bin/env bash
# Cross-builds Veldmark for Windows with MinGW-w64: veldmark-cli.exe, tq5bench.exe, the simulated
# TQ5LINK.dll (in simulator/), libpq.dll and the tests, into DIR (default build-windows-ARCH); the
# record store's SQLite and libpq first, into the user's cache folder
# (~/.cache/veldmark/windows-deps/ARCH), made once for each version of their sources.
#   scripts/build-windows.sh x86_64|i686 [DIR] [CMAKE OPTIONS...]
# Installs what it needs first (the compilers, Wine for the x86_64 tests, NSIS for the installer).
set -euo pipefail
cd "$(dirname "$0")/.."
arch="${1:-}"
case "$arch" in
    x86_64 | i686) ;;
    *)
        echo "usage: scripts/build-windows.sh x86_64|i686 [DIR] [CMAKE OPTIONS...]" >&2
        exit 2
        ;;
esac
shift
dir="build-windows-$arch"
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    dir="$1"
    shift
fi
scripts/install-deps.sh --windows
# SQLite and libpq for Windows, made once for each version of their sources and kept outside
# the checkout: a fresh clone on the same machine builds none of them again.
deps="${XDG_CACHE_HOME:-$HOME/.cache}/veldmark/windows-deps/$arch"
scripts/build-windows-deps.sh "$arch" "$deps"
scripts/build.sh "$dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVELDMARK_BUILD_GUI=OFF -DVELDMARK_WINDOWS_DEPS="$deps" "$@"
