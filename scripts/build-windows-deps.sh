#!/usr/bin/env bash
# SQLite and libpq for Windows (MinGW-w64), built from Debian's own source packages: the record
# store's two client libraries, which Debian ships for Linux only; libpq with TLS, through
# OpenSSL's libraries built from Debian's source package too, its patches applied.
#   scripts/build-windows-deps.sh x86_64|i686 DIR
# Leaves DIR/include (sqlite3.h, libpq-fe.h and what it includes), DIR/lib (libsqlite3.a, linked
# into the programs; libpq.a, the import library of) DIR/bin/libpq.dll and the two OpenSSL
# libraries it loads (libssl-3*.dll, libcrypto-3*.dll), installed beside the programs, and
# DIR/licenses (the licences of OpenSSL and PostgreSQL, which the installer ships with them).
# Cached: a DIR that holds a build of the same sources is kept as it is.
# The sources come through apt-get source (scripts/deb-src.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
arch="${1:-}" dir="${2:-}"
case "$arch" in
    x86_64 | i686) ;;
    *)
        echo "usage: scripts/build-windows-deps.sh x86_64|i686 DIR" >&2
        exit 2
        ;;
esac
[ -n "$dir" ] || { echo "usage: scripts/build-windows-deps.sh x86_64|i686 DIR" >&2; exit 2; }
jobs="$(nproc)"
host="$arch-w64-mingw32"

# The source packages, once per machine: the versions of the libraries this system runs.
source scripts/deb-src.sh
ensure_deb_src sqlite3
ensure_deb_src openssl
downloads="$(dirname "$dir")/deps-sources"
mkdir -p "$downloads"
postgres_version="$(dpkg-query -W -f='${Version}' libpq5 2>/dev/null || true)"
openssl_version="$(dpkg-query -W -f='${Version}' libssl3 2>/dev/null || true)"
(
    cd "$downloads"
    ls sqlite3_*.orig.tar.xz >/dev/null 2>&1 || apt-get source --download-only sqlite3 >/dev/null
    if ! ls postgresql-15_*.orig.tar.bz2 >/dev/null 2>&1; then
        # The version of the libpq this machine runs; the newest source if that one is gone.
        apt-get source --download-only "postgresql-15${postgres_version:+=$postgres_version}" \
            >/dev/null 2>&1 || apt-get source --download-only postgresql-15 >/dev/null
    fi
    if ! ls openssl_*.dsc >/dev/null 2>&1; then
        # Debian's patches come with it (security fixes among them): unpacked with them below.
        apt-get source --download-only "openssl${openssl_version:+=$openssl_version}" \
            >/dev/null 2>&1 || apt-get source --download-only openssl >/dev/null
    fi
)
sqlite_tar="$(ls "$downloads"/sqlite3_*.orig.tar.xz | head -n 1)"
postgres_tar="$(ls "$downloads"/postgresql-15_*.orig.tar.bz2 | head -n 1)"
openssl_dsc="$(ls "$downloads"/openssl_*.dsc | head -n 1)"
stamp="$(basename "$sqlite_tar") $(basename "$postgres_tar") $(basename "$openssl_dsc") $host licences"
if [ -f "$dir/built" ] && [ "$(cat "$dir/built")" = "$stamp" ]; then
    exit 0
fi
echo "build-windows-deps.sh: SQLite, OpenSSL and libpq for $host from $(basename "$sqlite_tar"), $(basename "$openssl_dsc") and $(basename "$postgres_tar")"
rm -rf "$dir"
mkdir -p "$dir/include" "$dir/lib" "$dir/bin" "$dir/licenses" "$dir/work"
work="$dir/work"

# SQLite: its one-file amalgamation, made from the sources (tclsh), compiled for Windows.
tar -xf "$sqlite_tar" -C "$work"
sqlite_src="$(ls -d "$work"/sqlite*/ | head -n 1)"
mkdir -p "$work/sqlite-build"
(cd "$work/sqlite-build" && "$sqlite_src/configure" --disable-tcl >/dev/null && make sqlite3.c >/dev/null)
"$host-gcc" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_DEFAULT_FOREIGN_KEYS=1 \
    -c "$work/sqlite-build/sqlite3.c" -o "$work/sqlite3.o"
"$host-ar" rcs "$dir/lib/libsqlite3.a" "$work/sqlite3.o"
cp "$work/sqlite-build/sqlite3.h" "$dir/include/"

# OpenSSL: its two libraries alone (no programs, tests or manuals), for libpq's TLS.
openssl_target=(mingw64)
# 32-bit: without its assembly, whose position-independent code MinGW's assembler cannot take.
[ "$arch" = i686 ] && openssl_target=(mingw no-asm)
dpkg-source --no-check -x "$openssl_dsc" "$work/openssl" >/dev/null
openssl="$work/openssl-built"
(
    cd "$work/openssl"
    ./Configure "${openssl_target[@]}" shared no-tests --cross-compile-prefix="$host-" \
        --prefix="$openssl" --libdir=lib >"$work/openssl-configure.log" 2>&1 ||
        { tail -30 "$work/openssl-configure.log" >&2; exit 1; }
    make -j"$jobs" build_libs >"$work/openssl-make.log" 2>&1 ||
        { tail -30 "$work/openssl-make.log" >&2; exit 1; }
    mkdir -p "$openssl/lib"
    cp -r include "$openssl/"
    cp libssl.dll.a libcrypto.dll.a "$openssl/lib/"
    cp libssl-3*.dll libcrypto-3*.dll "$dir/bin/"
    cp LICENSE.txt "$dir/licenses/OpenSSL.txt"
)

# libpq alone, with TLS: no compression, no LDAP, no Kerberos (none of their libraries is there
# for Windows).
tar -xjf "$postgres_tar" -C "$work"
postgres_src="$(ls -d "$work"/postgresql-*/ | head -n 1)"
(
    cd "$postgres_src"
    ./configure --host="$host" --without-readline --without-zlib --without-icu \
        --with-ssl=openssl --without-ldap --without-gssapi \
        CPPFLAGS="-I$openssl/include" LDFLAGS="-L$openssl/lib" >"$work/configure.log" 2>&1 ||
        { tail -30 "$work/configure.log" >&2; exit 1; }
    make -C src/interfaces/libpq -j"$jobs" >"$work/make.log" 2>&1 ||
        { tail -30 "$work/make.log" >&2; exit 1; }
)
cp "$postgres_src/src/interfaces/libpq/libpq.dll" "$dir/bin/"
cp "$postgres_src/src/interfaces/libpq/libpq.a" "$dir/lib/"
cp "$postgres_src/src/interfaces/libpq/libpq-fe.h" "$postgres_src/src/include/postgres_ext.h" \
    "$postgres_src/src/include/pg_config_ext.h" "$dir/include/"
cp "$postgres_src/COPYRIGHT" "$dir/licenses/PostgreSQL.txt"
"$host-strip" "$dir"/bin/*.dll
rm -rf "$work"
echo "$stamp" >"$dir/built"
