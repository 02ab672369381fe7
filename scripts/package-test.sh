#!/usr/bin/env bash
# Makes the Debian package in a build folder (default: build), unpacks it into a temporary root
# and proves the installed tree stands on its own: its files are there, the desktop entry
# validates, the control fields are right, and the unpacked veldmark-cli finds the unpacked
# board access library and lists the boards of a bench made by the unpacked tq5bench.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

fail() {
    echo "package-test: $*" >&2
    exit 1
}

rm -f "$build"/veldmark_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || {
    cat "$build/cpack.log" >&2
    fail "cpack failed"
}
deb="$(ls "$build"/veldmark_*_*.deb)"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"

for file in usr/bin/veldmark usr/bin/veldmark-cli usr/bin/tq5bench \
    usr/lib/veldmark/libtq5link.so usr/share/applications/veldmark.desktop \
    usr/share/icons/hicolor/32x32/apps/veldmark.png \
    usr/share/icons/hicolor/128x128/apps/veldmark.png \
    usr/share/man/man1/veldmark.1.gz usr/share/man/man1/veldmark-cli.1.gz \
    usr/share/man/man1/tq5bench.1.gz; do
    [ -e "$root/$file" ] || fail "$file is not in the package"
done
[ "$(dpkg-deb -f "$deb" Package)" = veldmark ] || fail "the package is not named veldmark"
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libqt6widgets6 qt6-qpa-plugins fonts-ipafont-gothic libssl3; do
    case "$depends" in *"$needed"*) ;; *) fail "Depends lacks $needed: $depends" ;; esac
done
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
validation="$(desktop-file-validate "$root/usr/share/applications/veldmark.desktop" 2>&1)"
[ -z "$validation" ] || fail "the desktop entry does not validate: $validation"
for program in veldmark veldmark-cli; do
    rpath="$(readelf -d "$root/usr/bin/$program" | sed -n 's/.*(RPATH).*\[\(.*\)\]/\1/p')"
    [ "$rpath" = '$ORIGIN/../lib/veldmark' ] || fail "$program's RPATH is '$rpath'"
done
zcat "$root/usr/share/man/man1/veldmark-cli.1.gz" | grep -q '^\.SS "veldmark-cli write"' ||
    fail "veldmark-cli(1) does not describe write"

# Only the unpacked tree: no build folder on any path, a clean environment.
demo="$root/demo"
run() { env -i PATH=/usr/bin:/bin HOME="$demo" TQ5LINK_BENCH="$demo/bench" \
    VELDMARK_REGISTRY="$demo/registry.reg" "$@"; }
run "$root/usr/bin/tq5bench" sdk --sdk "$demo/sdk" --registry "$demo/registry.reg" >/dev/null
run "$root/usr/bin/tq5bench" create --bench "$demo/bench" --boards 2 >/dev/null
boards="$(cd "$demo" && run "$root/usr/bin/veldmark-cli" boards)"
[ "$boards" = "$(printf '1\n2')" ] || fail "the unpacked veldmark-cli listed '$boards'"
run "$root/usr/bin/veldmark" --version | grep -q '^veldmark ' || fail "veldmark --version"
echo "package-test: $(basename "$deb") unpacks, validates and runs on its own"
