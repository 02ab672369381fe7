#!/usr/bin/env bash
# By hand: the 64 MiB image job of the command under Wine beside the same job on Linux, on the
# same machine in the same run. Each run writes a fresh 64 MiB image of random bytes to board 1
# of a fresh simulated bench (no delays): veldmark-cli write --board 1 --yes --u-boot IMAGE,
# the whole process timed (wall clock) with its peak resident memory, Linux and Wine taking
# turns. Prints every run and the medians. With --datasheet the bench paces its calls with the
# datasheet's figures, as a real board takes them (about five minutes a run): the job as the
# operator waits for it, where the program's own time hides behind the device's.
#   scripts/windows-benchmark.sh [--datasheet] [RUNS]   (default 5 runs, 1 with --datasheet;
#                                                        builds build/ and build-windows-x86_64/)
set -euo pipefail
cd "$(dirname "$0")/.."
config=""
runs=5
if [ "${1:-}" = --datasheet ]; then
    config="delays = datasheet"
    runs=1
    shift
fi
runs="${1:-$runs}"
VELDMARK_TARGETS="veldmark-cli tq5bench tq5link" scripts/build.sh build >/dev/null
scripts/build-windows.sh x86_64 build-windows-x86_64 >/dev/null

work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all LANG=ja_JP.UTF-8 DBUS_SESSION_BUS_ADDRESS=disabled:
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
wineboot -i >/dev/null 2>&1
wineserver -k 2>/dev/null || true
wineserver -p  # kept running, as on Windows the system is already running
head -c $((64 << 20)) /dev/urandom >"$work/image.bin"

linux_bin="$PWD/build/bin"
windows_bin="$PWD/build-windows-x86_64/bin"
simulator="$(winepath -w "$PWD/build-windows-x86_64/simulator")"
WINEPREFIX="$WINEPREFIX" wine "$windows_bin/tq5bench.exe" sdk --sdk "$(winepath -w "$work/sdk")" >/dev/null
"$linux_bin/tq5bench" sdk --sdk "$work/sdk" --registry "$work/registry.reg" >/dev/null

fresh_bench() {
    rm -rf "$work/bench"
    "$linux_bin/tq5bench" create --bench "$work/bench" --boards 1 >/dev/null
    if [ -n "$config" ]; then echo "$config" >"$work/bench/config"; fi
}
measure() {  # LABEL COMMAND...: prints "seconds kilobytes"
    # Into a file: Wine writes to a character device such as /dev/null through its server, a
    # line at a time, which would time Wine's /dev/null rather than the job.
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err" ||
        { cat "$work/err" >&2; exit 1; }
    cat "$work/time"
}
declare -a linux_times wine_times linux_peaks wine_peaks
for run in $(seq 1 "$runs"); do
    fresh_bench
    read -r seconds peak < <(TQ5LINK_BENCH="$work/bench" VELDMARK_REGISTRY="$work/registry.reg" \
        XDG_STATE_HOME="$work/state" measure "$linux_bin/veldmark-cli" write --board 1 --yes \
        --u-boot "$work/image.bin")
    linux_times+=("$seconds") linux_peaks+=("$peak")
    fresh_bench
    read -r seconds peak < <(TQ5LINK_BENCH="$(winepath -w "$work/bench")" \
        VELDMARK_SIMULATOR_DIR="$simulator" measure wine "$windows_bin/veldmark-cli.exe" write \
        --board 1 --yes --u-boot "$(winepath -w "$work/image.bin")")
    wine_times+=("$seconds") wine_peaks+=("$peak")
    echo "run $run: Linux ${linux_times[-1]} s, ${linux_peaks[-1]} KiB; Wine ${wine_times[-1]} s, ${wine_peaks[-1]} KiB"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
lt="$(median "${linux_times[@]}")" wt="$(median "${wine_times[@]}")"
lp="$(median "${linux_peaks[@]}")" wp="$(median "${wine_peaks[@]}")"
echo "median: Linux $lt s, peak $((lp / 1024)) MiB; Wine $wt s, peak $((wp / 1024)) MiB;" \
    "Wine / Linux = $(awk -v a="$wt" -v b="$lt" 'BEGIN { printf "%.2f", a / b }')"
