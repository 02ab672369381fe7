#!/usr/bin/env bash
# Installs the Debian packages Veldmark needs to build, test and show its window; with --windows,
# also those of the Windows cross-build. Idempotent: nothing is fetched when every package is
# already there.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    ccache                        # every build's compiles kept in ~/.cache/ccache for the next
    clang-format                  # CI checks that the sources keep their format
    libgtest-dev
    libcli11-dev                  # the command's arguments, subcommands and help
    nlohmann-json3-dev            # the command's --json lines and the job record
    libfmt-dev                    # a pool's serial numbers, made by a std::format format
    libtomlplusplus-dev           # recipes: TOML files a line's engineer writes and reviews
    libssl-dev                    # SHA-256 of the files a job reads, for its record
    libsqlite3-dev                # the record store's default engine, a file per station
    libpq-dev                     # the record store on a line's PostgreSQL server
    postgresql                    # a throw-away server for the store's tests, and a standby of it
    faketime                      # a station run with its clock off, for the tests of the store's clock
    openssl                       # its CA and certificate, for the tests of TLS
    qt6-base-dev
    qt6-translations-l10n         # Qt's own texts (buttons, file dialog) in Japanese
    fonts-ipafont-gothic          # Japanese UI font, half-width katakana included
    xvfb xauth xdotool x11-utils  # a display for machines without one, and its keyboard
    imagemagick                   # 'import': the screenshot of that display demo.sh offers
    help2man                      # the manual pages, made from each program's --help
    dpkg-dev                      # the .deb's Depends worked out from the binaries (shlibdeps)
    desktop-file-utils            # desktop-file-validate for the desktop entry
    chromium chromium-driver      # the web pages' tests, in a real browser, headless
    python3-selenium              # drives that browser (Debian's /usr/bin/python3 runs them)
)
if [ "${1:-}" = "--windows" ]; then
    packages+=(
        g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix  # posix threads: std::jthread
        mingw-w64-tools
        wine wine64                   # the x86_64 build's tests; never wine32 (it cannot start here)
        nsis                          # the Windows installer (CPack's NSIS generator)
        locales                       # ja_JP.UTF-8, for Wine's Japanese ANSI code page
        python3                       # the Windows window's screenshot as a PNG (scripts/bmp-to-png.py)
        tcl                           # SQLite for Windows: its amalgamation made from its sources
    )
fi
if [ "${VELDMARK_DEPS_EXTRA:-}" != "" ]; then
    read -r -a extra <<<"$VELDMARK_DEPS_EXTRA"
    packages+=("${extra[@]}")
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        --no-install-recommends "${missing[@]}"
fi
# Wine takes a program's ANSI code page from LANG, and only from a locale the system has: the
# Windows tests run with ja_JP.UTF-8, so the code page is CP932, as on a Japanese Windows.
if [ "${1:-}" = "--windows" ] && ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
    "${sudo[@]}" localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
# cpp-httplib's one header, from Debian's source package (the binary package's library brings
# OpenSSL, zlib and brotli into every program): in ~/.cache/veldmark, once per version.
"$(dirname "$0")/fetch-httplib.sh"
