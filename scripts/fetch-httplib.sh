#!/usr/bin/env bash
# cpp-httplib, the station's web server library, as Debian 12 ships its source: its one header
# with Debian's patches applied (apt-get source unpacks and patches it), and its licence, kept in
# DIR (default ~/.cache/veldmark/cpp-httplib, where CMake looks), once for each source version.
# Debian's binary package builds the library with OpenSSL, zlib and brotli, whose start-up and
# clean-up crashed LeakSanitizer's tracer and slowed every start of the command; the header alone
# serves plain HTTP on Linux and on Windows.
# On top of Debian's patches, scripts/httplib-limits.patch bounds what a client may make the server
# read before any handler sees the request: the header's field count, each line's length, and the
# time to send the request line and header (a client trickling bytes held a thread for ever).
#   scripts/fetch-httplib.sh [DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-${XDG_CACHE_HOME:-$HOME/.cache}/veldmark/cpp-httplib}"
source scripts/deb-src.sh
ensure_deb_src cpp-httplib
version="$(apt-cache showsrc cpp-httplib | sed -n 's/^Version: //p' | sort -V | tail -n 1)"
limits="$PWD/scripts/httplib-limits.patch"
stamp="$version $(sha256sum "$limits" | cut -d' ' -f1)"
if [ -f "$dir/httplib.h" ] && [ "$(cat "$dir/debian-version" 2>/dev/null)" = "$stamp" ]; then
    exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get source "cpp-httplib=$version" >/dev/null 2>&1) || {
    echo "fetch-httplib.sh: apt-get source cpp-httplib=$version failed" >&2
    exit 1
}
unpacked="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'cpp-httplib-*' | head -n 1)"
patch --quiet -p1 -d "$unpacked" <"$limits" || {
    echo "fetch-httplib.sh: scripts/httplib-limits.patch does not apply to cpp-httplib $version" >&2
    exit 1
}
mkdir -p "$dir"
cp "$unpacked/httplib.h" "$unpacked/LICENSE" "$dir/"
echo "$stamp" >"$dir/debian-version"
echo "fetch-httplib.sh: cpp-httplib $version's header in $dir"
