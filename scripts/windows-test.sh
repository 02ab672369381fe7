#!/usr/bin/env bash
# The Windows builds, checked on this Debian machine:
#   - both targets built (scripts/build-windows.sh);
#   - the x86_64 tests run under Wine, in a fresh Wine prefix with a display of its own (Xvfb)
#     for the window's tests, whose screenshot becomes build-windows-x86_64/veldmark-window.png;
#     a station under Wine serving its operator page, the dashboard and the API to the browser
#     tests on Linux;
#   - the i686 build, which cannot run here (the kernel refuses 32-bit programs), checked on
#     disk: PE32 programs importing system DLLs only, the simulated DLL exporting every function
#     by the name the loader resolves first; the same for the x86_64 build (PE32+);
#   - the installers made (NSIS) with a ZIP of the same tree; the win64 installer installed
#     silently into another fresh prefix, a bench made, its boards listed and an image written
#     with the installed programs only, the board's bytes compared, then uninstalled.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

scripts/build-windows.sh x86_64

work="$(mktemp -d)"
display_pid=""
i686_pid=""
# The i686 build cannot run here: only what is checked on disk is made, the tests are not. It is
# made while the x86_64 tests run under Wine, one at a time, at a lower priority than they.
nice -n 10 scripts/build-windows.sh i686 -DVELDMARK_BUILD_TESTS=OFF >"$work/i686.log" 2>&1 &
i686_pid=$!
trap '[ -z "$i686_pid" ] || kill "$i686_pid" 2>/dev/null || true;
      [ -z "$display_pid" ] || kill "$display_pid" 2>/dev/null || true;
      WINEPREFIX="$work/tests" wineserver -k 2>/dev/null || true;
      WINEPREFIX="$work/installed" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEDEBUG=-all LANG=ja_JP.UTF-8
# Wine on a display with no session bus named makes libdbus start one and note it in
# ~/.dbus/session-bus: none is wanted.
export DBUS_SESSION_BUS_ADDRESS=disabled:
# Wine would mirror the prefixes' Start menus and file types into the user's own desktop menus
# and MIME database: the prefixes are thrown away, so nothing of them goes there.
export WINEDLLOVERRIDES="winemenubuilder.exe=d"

echo "== the x86_64 tests under Wine"
export WINEPREFIX="$work/tests"
# One server kept for all the test programs: each then starts in a fraction of a second.
start_prefix() {
    wineboot -i >/dev/null 2>&1
    wineserver -k 2>/dev/null || true  # the server wineboot left, which would stop when idle
    wineserver -p
    wine cmd /c exit >/dev/null 2>&1  # the prefix's first program start is the slow one
}
start_prefix
# The window's font, "MS UI Gothic", is not on this machine: a Japanese font of the same kind
# (proportional) stands in, so the window shows its texts.
printf '%s\r\n' 'REGEDIT4' '' '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
    '"MS UI Gothic"="IPAPGothic"' '"MS Shell Dlg"="IPAPGothic"' '"MS Shell Dlg 2"="IPAPGothic"' \
    '"Tahoma"="IPAPGothic"' >"$work/fonts.reg"
wine regedit /S "$(winepath -w "$work/fonts.reg")"
# A display of the tests' own, on the first free number from 90.
for number in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] || break
done
Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
display_pid=$!
export DISPLAY=":$number"
for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done
# One at a time: the tests that set the SDK's registry entries share the prefix's registry. The
# store's tests use test.sh's PostgreSQL server (VELDMARK_TEST_POSTGRES) as on Linux. A program
# start under Wine takes a good part of a second, so the killed-programs test kills 25, not 200;
# a job costs fifteen times what it does on Linux, so the fault matrices take every 7th call
# position (and the last), where Linux takes each.
# The server's CA files, as a Windows program names them.
if [ -n "${VELDMARK_TEST_POSTGRES_TLS:-}" ]; then
    VELDMARK_TEST_POSTGRES_TLS="$(winepath -w "$VELDMARK_TEST_POSTGRES_TLS")"
fi
VELDMARK_TEST_KILLED_JOBS=25 VELDMARK_TEST_FAULT_STRIDE=7 \
    ctest --test-dir build-windows-x86_64 --output-on-failure -j1
scripts/bmp-to-png.py build-windows-x86_64/veldmark-window.bmp build-windows-x86_64/veldmark-window.png
echo "the window's screenshot: build-windows-x86_64/veldmark-window.png"

echo "== a station under Wine: its operator page, the line's dashboard and the API, driven by the browser on Linux"
/usr/bin/python3 tests/browser/web_pages_test.py --wine \
    --cli "$PWD/build-windows-x86_64/bin/veldmark-cli.exe" \
    --bench-tool "$PWD/build-windows-x86_64/bin/tq5bench.exe" \
    --artifacts build-windows-x86_64/browser OperatorPage Dashboard Api

echo "== the same jobs leave the same bytes on Windows as on Linux, Japanese paths included"
scripts/build.sh build >/dev/null
same="$work/same"
mkdir -p "$same/画像"
head -c 700000 /dev/urandom >"$same/画像/カーネル.bin"
head -c 90000 /dev/urandom >"$same/画像/ﾌﾞｰﾄ.bin"
win() { wine "$PWD/build-windows-x86_64/bin/$1.exe" "${@:2}"; }
w() { winepath -w "$1"; }
# One SDK for both, so both write the same SYS file time; the Linux registry names it by hand.
win tq5bench sdk --sdk "$(w "$same/sdk")" >/dev/null
printf '%s\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_LOCAL_MACHINE\SOFTWARE\OSPRELL\QM480SYS\DRV]' '"Product"="Tq515"' '' \
    '[HKEY_LOCAL_MACHINE\SOFTWARE\OSPRELL\QM480SYS\DRV\Tq515]' "\"Path\"=\"$same/sdk/\"" \
    >"$same/registry.reg"
build/bin/tq5bench create --bench "$same/linux" --boards 2 --set-up >/dev/null
win tq5bench create --bench "$(w "$same/windows")" --boards 2 --set-up >/dev/null
jobs=(
    "write --board 1,2 --system-data --verify --uimage IMAGES/カーネル.bin --u-boot IMAGES/ﾌﾞｰﾄ.bin"
    "restore-sdk --board 2 --record RECORD"
    "write --board 1 --skip-unchanged --verify --uimage IMAGES/ﾌﾞｰﾄ.bin"
)
for job in "${jobs[@]}"; do
    linux_job="${job//IMAGES/$same/画像}"
    read -r -a arguments <<<"${linux_job//RECORD/$same/linux.jsonl}"
    TQ5LINK_BENCH="$same/linux" VELDMARK_REGISTRY="$same/registry.reg" XDG_STATE_HOME="$same/state" \
        build/bin/veldmark-cli -q "${arguments[@]}" >/dev/null
    windows_job="${job//IMAGES/$(w "$same/画像")}"
    read -r -a arguments <<<"${windows_job//RECORD/$(w "$same/windows.jsonl")}"
    TQ5LINK_BENCH="$(w "$same/windows")" VELDMARK_SIMULATOR_DIR="$(w build-windows-x86_64/simulator)" \
        win veldmark-cli -q "${arguments[@]}" >/dev/null
done
for image in 1/nor.bin 1/spi.bin 2/nor.bin 2/spi.bin; do
    cmp "$same/linux/$image" "$same/windows/$image"
done
hashes() { grep -o '"sha256":"[0-9a-f]*"' "$1"; }
[ -n "$(hashes "$same/windows.jsonl")" ] &&
    [ "$(hashes "$same/linux.jsonl")" = "$(hashes "$same/windows.jsonl")" ] ||
    { echo "the job records name other files' hashes" >&2; exit 1; }
echo "3 jobs on 2 boards: their NOR and SPI images equal Linux's byte for byte, and the records' hashes"

echo "== the i686 build"
wait "$i686_pid" || { cat "$work/i686.log" >&2; exit 1; }
i686_pid=""
tail -n 1 "$work/i686.log"

echo "== the programs as PE files"
# winspool.drv: the spooler's functions (a label sent to a printer by name).
system_dlls='^((kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|bcrypt|msvcrt|ws2_32|secur32|api-ms-win-.*)\.dll|winspool\.drv)$'
# The DLLs the installer puts beside the programs (the record store's libpq, and OpenSSL's two
# libraries for its TLS).
shipped_dlls='^(libpq|libssl-3(-x64)?|libcrypto-3(-x64)?)\.dll$'
check_pe() {  # ARCH FORMAT FILE...
    local arch="$1" format="$2"
    shift 2
    for file in "$@"; do
        local dump
        dump="$(LC_ALL=C "$arch-w64-mingw32-objdump" -p "$file")"
        grep -q "file format $format" <<<"$dump" || { echo "$file: not $format" >&2; exit 1; }
        local dll
        for dll in $(sed -n 's/^\tDLL Name: //p' <<<"$dump"); do
            if ! grep -qiE "$system_dlls" <<<"$dll" && ! grep -qiE "$shipped_dlls" <<<"$dll"; then
                echo "$file imports $dll, which a clean Windows lacks" >&2
                exit 1
            fi
        done
    done
}
check_exports() {  # ARCH DLL
    local exports
    exports="$(LC_ALL=C "$1-w64-mingw32-objdump" -p "$2" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p')"
    for function in EnumAttachIPDev OpenIPDev CloseIPDev fmReadDataBuffer fmWriteDataBuffer \
        fmSectorErase fmWriteProgram SPIFLASH_open SPIFLASH_read_data SPIFLASH_page_program \
        SPIFLASH_block_erase SPIFLASH_sector_erase SPIFLASH_close IPTimeToFileTime; do
        grep -qE "\] $function$" <<<"$exports" || { echo "$2 does not export $function" >&2; exit 1; }
    done
}
for arch in x86_64 i686; do
    format=pei-x86-64
    [ "$arch" = i686 ] && format=pei-i386
    dir="build-windows-$arch"
    check_pe "$arch" "$format" "$dir"/bin/*.exe "$dir"/bin/*.dll "$dir/simulator/TQ5LINK.dll"
    check_exports "$arch" "$dir/simulator/TQ5LINK.dll"
    echo "$arch: $(ls "$dir"/bin/*.exe | wc -l) programs, libpq.dll, OpenSSL's and TQ5LINK.dll are $format, import system DLLs (and the shipped ones) only"
done

echo "== the installers"
for arch in x86_64 i686; do
    (cd "build-windows-$arch" && cpack -G NSIS >/dev/null && cpack -G ZIP >/dev/null)
done
installer="$(ls build-windows-x86_64/veldmark-*-win64.exe)"
check_pe i686 pei-i386 "$(ls build-windows-i686/veldmark-*-win32.exe)"

echo "== installed from $installer, used, uninstalled"
wineserver -k || true
export WINEPREFIX="$work/installed"
start_prefix
wine "$installer" /S
root="$WINEPREFIX/drive_c/Program Files/Veldmark"
[ -x "$root/bin/veldmark-cli.exe" ] && [ -x "$root/bin/veldmark.exe" ] &&
    [ -f "$root/simulator/TQ5LINK.dll" ] && [ -f "$root/LICENSE.txt" ] &&
    [ -f "$root/bin/libpq.dll" ] && ls "$root/bin" | grep -q '^libssl-3-x64\.dll$' &&
    ls "$root/bin" | grep -q '^libcrypto-3-x64\.dll$' ||
    { echo "the installer left no programs in $root" >&2; exit 1; }
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Veldmark"
[ "$(ls "$menu" | grep -c '\.lnk$')" = 4 ] && [ -f "$menu/Veldmark.lnk" ] ||
    { echo "Start menu: $(ls "$menu")" >&2; exit 1; }
if ls "$root/bin" | grep -qi '^tq5link\.dll$'; then
    echo "a TQ5LINK.dll stands beside the installed programs" >&2
    exit 1
fi
bench='C:\bench'
sdk='C:\sdk'
image="$WINEPREFIX/drive_c/image.bin"
head -c 300000 /dev/urandom >"$image"
run() { (cd "$WINEPREFIX/drive_c" && wine "$@"); }
TQ5LINK_BENCH="$bench" run "$root/bin/tq5bench.exe" create --boards 2 --set-up >/dev/null
run "$root/bin/tq5bench.exe" sdk --sdk "$sdk" >/dev/null
boards="$(TQ5LINK_BENCH="$bench" VELDMARK_SIMULATOR_DIR='C:\Program Files\Veldmark\simulator' \
    run "$root/bin/veldmark-cli.exe" boards | tr -d '\r')"
[ "$boards" = $'1\n2' ] || { echo "boards listed: $boards" >&2; exit 1; }
TQ5LINK_BENCH="$bench" VELDMARK_SIMULATOR_DIR='C:\Program Files\Veldmark\simulator' \
    run "$root/bin/veldmark-cli.exe" write --board 2 --verify --uimage 'C:\image.bin' >/dev/null
cmp <(tail -c +$((0x200000 + 1)) "$WINEPREFIX/drive_c/bench/2/nor.bin" | head -c 300000) "$image"
if TQ5LINK_BENCH="$bench" run "$root/bin/veldmark-cli.exe" boards >/dev/null 2>&1; then
    echo "the installed command found a board library with no simulator asked for" >&2
    exit 1
fi
settings="$WINEPREFIX/drive_c/Veldmark.ini"
echo "[BIN1]" >"$settings"
# The uninstaller runs a copy of itself and returns at once: wait for the copy's work.
wine "$root/Uninstall.exe" /S
for _ in $(seq 1 120); do
    [ -e "$root" ] || [ -e "$menu" ] || break
    [ -n "$(find "$root" "$menu" -type f 2>/dev/null)" ] || break
    sleep 0.5
done
if [ -n "$(find "$root" "$menu" -type f 2>/dev/null)" ]; then
    echo "the uninstaller left files behind:" >&2
    find "$root" -type f >&2
    exit 1
fi
[ -f "$settings" ] || { echo "the uninstaller removed the user's Veldmark.ini" >&2; exit 1; }
echo "installed, listed boards 1 and 2, wrote board 2 byte for byte, uninstalled cleanly"
