#!/usr/bin/env bash
# Configures and builds into the given folder (default: build), passing on CMake options.
# VELDMARK_TARGETS, when set, names the only targets to build (blank-separated).
# A folder configured for another source tree (a checkout copied with its build folder) is
# started afresh: CMake would refuse it.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
cache="$dir/CMakeCache.txt"
if [ -f "$cache" ]; then
    home="$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")"
    if [ -z "$home" ] || [ "$(realpath -m "$home")" != "$(pwd -P)" ]; then
        echo "build.sh: $dir was configured for ${home:-another folder}; building it afresh here"
        rm -rf "$dir"
    fi
fi
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
read -r -a targets <<<"${VELDMARK_TARGETS:-}"
cmake --build "$dir" ${targets[@]:+--target "${targets[@]}"}
