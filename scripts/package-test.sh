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
    usr/share/man/man1/tq5bench.1.gz usr/share/doc/veldmark/copyright \
    usr/share/doc/veldmark/changelog.gz; do
    [ -e "$root/$file" ] || fail "$file is not in the package"
done
[ "$(dpkg-deb -f "$deb" Package)" = veldmark ] || fail "the package is not named veldmark"
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libqt6widgets6 qt6-qpa-plugins fonts-ipafont-gothic libssl3; do
    case "$depends" in *"$needed"*) ;; *) fail "Depends lacks $needed: $depends" ;; esac
done
# The PostgreSQL client is loaded by name when a server is named, never linked.
case "$(dpkg-deb -f "$deb" Recommends)" in *libpq5*) ;; *) fail "Recommends lacks libpq5" ;; esac
for program in veldmark veldmark-cli tq5bench; do
    ! readelf -d "$root/usr/bin/$program" | grep -q 'NEEDED.*libpq' ||
        fail "$program links libpq"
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
# Every page: its sections once each, and the other pages, not itself, under SEE ALSO.
for page in veldmark veldmark-cli tq5bench; do
    text="$(zcat "$root/usr/share/man/man1/$page.1.gz")"
    for section in ENVIRONMENT FILES '"EXIT STATUS"' EXAMPLES '"SEE ALSO"'; do
        count="$(grep -c "^\.SH $section\$" <<<"$text" || true)"
        [ "$count" = 1 ] || fail "$page(1) has section $section $count times"
    done
    grep -qi "exit status" <<<"$(sed -n '/^\.SH COMMANDS/,/^\.SH ENVIRONMENT/p' <<<"$text")" &&
        fail "$page(1) repeats the exit statuses under COMMANDS"
    seeAlso="$(sed -n '/^\.SH "SEE ALSO"/,$p' <<<"$text" | tail -n +2)"
    case "$seeAlso" in *"$page(1)"*) fail "$page(1) names itself under SEE ALSO: $seeAlso" ;; esac
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$root/usr/share/doc/veldmark/copyright" || fail "copyright is not in the machine-readable format"
sed -n '/^Files: \*$/,/^$/p' "$root/usr/share/doc/veldmark/copyright" | grep -q '^License: Apache-2.0$' ||
    fail "copyright does not give Veldmark's own files the Apache License 2.0"
version="$(dpkg-deb -f "$deb" Version)"
[ "$(zcat "$root/usr/share/doc/veldmark/changelog.gz" | head -1)" = \
    "veldmark ($version) unstable; urgency=medium" ] ||
    fail "changelog.gz does not start with version $version"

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
