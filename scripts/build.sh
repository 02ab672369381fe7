#!/usr/bin/env bash
# Configures and builds into the given folder (default: build), passing on CMake options.
# VELDMARK_TARGETS, when set, names the only targets to build (blank-separated).
# The sources of each target are compiled in batches (VELDMARK_UNITY) unless VELDMARK_UNITY=OFF:
# a whole build takes a third of the time, an edit rebuilds its batch.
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
# Every build compiles through ccache, its cache in the user's cache folder (~/.cache/ccache),
# so a second build of the same sources compiles nothing again, wherever the checkout stands.
# The precompiled headers' macros and times are the build's own, so ccache may trust them.
# Its depend mode takes a compile's headers from the compiler's own dependency file instead of
# running the preprocessor first: a build with an empty cache costs no more than one without.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
    export CCACHE_DEPEND="${CCACHE_DEPEND:-1}"
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
fi
cmake -S . -B "$dir" -G Ninja "${launcher[@]}" -DVELDMARK_UNITY="${VELDMARK_UNITY:-ON}" "$@" >/dev/null
read -r -a targets <<<"${VELDMARK_TARGETS:-}"
cmake --build "$dir" ${targets[@]:+--target "${targets[@]}"}
