#!/usr/bin/env bash
# Quorvel on a Wayland desktop: starts a headless sway, runs the program in it natively
# (Qt's Wayland plugin), checks the main window's title and size, opens a file with Alt+O,
# the path and Return typed by wtype, then checks the caption and, on a grim screenshot,
# that the dump is painted. Skipped (exit 77) where no compositor can start.
# Usage: smoke_test.sh path/to/quorvel
set -uo pipefail

quorvel=$1
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

for tool in sway swaymsg wtype grim jq; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup installs it)"
done

work=$(mktemp -d /tmp/quorvel-wayland.XXXXXX) || fail "no temporary folder"
sway_pid=""
quorvel_pid=""
# Ends what this script started, by its id, and removes its folder.
finish() {
    for pid in $quorvel_pid $sway_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap finish EXIT

# sway refuses to run as root: as root it runs as nobody, in a runtime folder of its own.
run_as=()
if [[ $(id -u) -eq 0 ]]; then
    command -v setpriv >/dev/null || skip "setpriv is missing, and sway cannot run as root"
    run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
runtime=$work/runtime
mkdir -m 700 "$runtime"
chmod 755 "$work"
[[ ${#run_as[@]} -eq 0 ]] || chown 65534:65534 "$runtime"
cat >"$work/sway.config" <<'CONFIG'
xwayland disable
output HEADLESS-1 resolution 1280x800
CONFIG
chmod 644 "$work/sway.config"

env -i PATH="$PATH" HOME="$work" XDG_RUNTIME_DIR="$runtime" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${run_as[@]}" sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
sway_pid=$!

# The compositor is up once its display and its command sockets are there.
display="" ipc=""
for _ in $(seq 100); do
    kill -0 "$sway_pid" 2>/dev/null || break
    display=$(find "$runtime" -maxdepth 1 -type s -name 'wayland-*' 2>/dev/null | head -n 1)
    ipc=$(find "$runtime" -maxdepth 1 -type s -name "sway-ipc.*.$sway_pid.sock" 2>/dev/null | head -n 1)
    [[ -n $display && -n $ipc ]] && break
    sleep 0.1
done
if [[ -z $display || -z $ipc ]]; then
    tail -n 20 "$work/sway.log"
    skip "no Wayland compositor could start here (headless sway)"
fi
export SWAYSOCK=$ipc

# Waits until `jq` finds something in sway's tree; prints it.
wait_for_tree() {
    local query=$1 found
    for _ in $(seq 200); do
        [[ -z $quorvel_pid ]] || kill -0 "$quorvel_pid" 2>/dev/null || return 1
        found=$(swaymsg -t get_tree 2>/dev/null | jq -c "$query" 2>/dev/null | head -n 1)
        if [[ -n $found ]]; then
            echo "$found"
            return 0
        fi
        sleep 0.1
    done
    return 1
}
views='recurse(.nodes[]?, .floating_nodes[]?) | select(.pid != null)'

# The clients (the program, wtype, grim) reach the display by its full path and have a
# runtime folder of their own user's.
mkdir -m 700 "$work/client-runtime"
export WAYLAND_DISPLAY=$display XDG_RUNTIME_DIR=$work/client-runtime
QT_QPA_PLATFORM=wayland "$quorvel" >"$work/quorvel.log" 2>&1 &
quorvel_pid=$!

window=$(wait_for_tree "$views | select(.pid == $quorvel_pid and .name == \"Quorvel\")") || {
    cat "$work/quorvel.log"
    fail "no window titled Quorvel came up"
}
size=$(jq -r '"\(.window_rect.width)x\(.window_rect.height)"' <<<"$window")
[[ $size == 838x466 ]] || fail "the main window is $size, not 838x466"
echo "Main window up: title Quorvel, $size."

# A file of 100 letters: seven lines, the last one of four bytes.
file=$work/dump.bin
printf 'ABCDEFGHIJKLMNOPQRSTUVWXYZ%.0s' 1 2 3 4 | head -c 100 >"$file"

# With no input device the seat has a keyboard only while wtype's own exists, hence its
# pause before the keys.
wtype -s 1500 -M alt o -m alt || fail "wtype could not press Alt+O"
wait_for_tree "$views | select(.pid == $quorvel_pid and .focused and .name != \"Quorvel\")" >/dev/null \
    || fail "Alt+O brought up no dialog"
wtype -s 1500 "$file" -k Return || fail "wtype could not type the path"
title="Quorvel:$file"
window=$(wait_for_tree "$views | select(.pid == $quorvel_pid and .name == \"$title\")") || {
    swaymsg -t get_tree | jq -r "$views | .name"
    fail "the caption never read $title"
}
echo "File opened: caption $title."

# The dump on screen: ink in each of the seven lines' offset, code and character places,
# none below them, and the black line at x = 699.
x=$(jq '.rect.x + .window_rect.x' <<<"$window")
y=$(jq '.rect.y + .window_rect.y' <<<"$window")
# The colour values, one a line, of a region of the window given as "x,y wxh".
values() {
    local geometry=$1 shot=$work/shot.ppm
    local at=${geometry%% *} size=${geometry##* }
    grim -t ppm -g "$((x + ${at%,*})),$((y + ${at#*,})) $size" "$shot" || fail "grim could not take a screenshot"
    # A binary PPM: "P6", the width and height, 255, then three bytes a pixel.
    tail -c "$((${size%x*} * ${size#*x} * 3))" "$shot" | od -An -v -tu1 | tr -s ' ' '\n' | grep -v '^$'
}
ink() { values "$1" | grep -cv '^255$'; }
for line in 0 1 2 3 4 5 6; do
    top=$((line * 20))
    for place in "0,$top 56x20" "60,$top 20x20" "500,$top 12x20"; do
        (($(ink "$place") > 0)) || fail "nothing painted at $place"
    done
done
(($(ink "0,140 699x326") == 0)) || fail "ink below the last line"
(($(values "699,0 1x466" | grep -cv '^0$') == 0)) || fail "the line at x = 699 is not black"
echo "Dump painted."
