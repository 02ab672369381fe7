#!/usr/bin/env bash
# The real program under Xvfb, driven only with the keyboard as an operator would: chip erase,
# five image paths typed into their fields, Return, and Esc at the end. Then the bench's flash
# files and the settings file are checked.
#   KeyboardImageJob.sh VELDMARK TQ5BENCH
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
veldmark=$(realpath "$1")
tq5bench=$(realpath "$2")

work=$(mktemp -d /tmp/veldmark-window-XXXXXX)
trap 'kill "${xvfb_pid:-}" "${app_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
export TQ5LINK_BENCH=$work/bench VELDMARK_REGISTRY=$work/registry.reg XDG_STATE_HOME=$work/state
# A home of its own: what Qt keeps stays in $work, and no D-Bus session is started for the window.
mkdir -p "$work/home" && mkdir -m 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
    XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/runtime \
    DBUS_SESSION_BUS_ADDRESS=disabled:
"$tq5bench" sdk --sdk "$work/sdk" --registry "$VELDMARK_REGISTRY" >/dev/null
"$tq5bench" create --bench "$TQ5LINK_BENCH" --numbers 3 >/dev/null
: >"$TQ5LINK_BENCH/calls.log"

sizes=(131073 4660 131072 256 65536)
for i in 0 1 2 3 4; do
    head -c "${sizes[$i]}" </dev/urandom >"$work/image$i.bin"
done

display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

cd "$work"
"$veldmark" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Veldmark$' | head -1) || true
[ -n "$window" ] || { echo "no Veldmark window"; cat "$work/app.log"; exit 1; }
xdotool windowfocus --sync "$window"
key() { xdotool key --delay 40 "$@"; }

# The focus starts on "実行": exit button, board list, then "チップ消去".
key Tab Tab Tab space
# Chip erase ticks all five slots: past their boxes and address fields to the first file field.
key Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab
for i in 0 1 2 3 4; do
    xdotool type --delay 5 "$work/image$i.bin"
    [ "$i" -lt 4 ] && key Tab
done
key Return

for _ in $(seq 600); do
    grep -q '^CloseIPDev' "$TQ5LINK_BENCH/calls.log" && break
    sleep 0.1
done
grep -q '^CloseIPDev h=1 -> 0' "$TQ5LINK_BENCH/calls.log" || {
    echo "the job did not end"; cat "$work/app.log"; exit 1
}
sleep 0.5
key Escape
wait "$app_pid" || true
app_pid=

addresses=(0 2097152 6291456 23068672 25165824)
nor=$TQ5LINK_BENCH/3/nor.bin
for i in 0 1 2 3 4; do
    cmp -s -n "${sizes[$i]}" "$work/image$i.bin" <(tail -c "+$((addresses[$i] + 1))" "$nor") || {
        echo "slot $((i + 1)) is not in the flash"; exit 1
    }
done
shown=$("$tq5bench" show 3 --bench "$TQ5LINK_BENCH")
echo "$shown" | grep -q 'NOR 0x017ffc00 (Linux): serial .* valid, MAC .* valid' || {
    echo "the identity record is not at its Linux place:"; echo "$shown"; exit 1
}
grep -q "^file=$work/image4.bin" "$work/Veldmark.ini" || {
    echo "the file names were not remembered"; exit 1
}
echo "1 passed, 0 failed"
