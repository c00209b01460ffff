#!/usr/bin/env bash
# Quorvel read by a screen reader's layer: starts an X server (Xvfb) and a session D-Bus of its
# own, in which the accessibility bus (at-spi2-core) starts on demand, runs the program with
# its accessibility bridge on and reads its dump back through AT-SPI (read_dump.py beside this
# file): role, name and text after Alt+O and a file, then after Page Down. Skipped (exit 77)
# where the tools are missing or the X server or the bus cannot start.
# Usage: smoke_test.sh path/to/quorvel
set -uo pipefail

quorvel=$1
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

for tool in Xvfb dbus-run-session xdotool; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup installs it)"
done
[[ -x /usr/libexec/at-spi-bus-launcher ]] || skip "at-spi2-core is not installed (scripts/setup installs it)"
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi' 2>/dev/null \
    || skip "python3-gi or gir1.2-atspi-2.0 is missing (scripts/setup installs them)"

work=$(mktemp -d /tmp/quorvel-a11y.XXXXXX) || fail "no temporary folder"
xvfb_pid=""
finish() {
    [[ -z $xvfb_pid ]] || { kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null; }
    rm -rf "$work"
}
trap finish EXIT

# The X server picks a free display and writes its number once it is ready. It must not
# reset when its last client leaves (the accessibility bus's launcher connects and leaves
# before the program starts): while it resets it refuses connections, and the program
# then finds no display.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
[[ -s $work/display ]] || { cat "$work/xvfb.log"; skip "no X server could start here (Xvfb)"; }
display=":$(cat "$work/display")"
# Wait until the server answers a client.
for _ in $(seq 100); do
    DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 || { cat "$work/xvfb.log"; fail "the X server $display does not answer"; }

# A file of 2,000 letters: more than two pages.
printf 'ABCDEFGHIJKLMNOPQRSTUVWXYZ%.0s' $(seq 77) | head -c 2000 >"$work/letters.bin"

mkdir -m 700 "$work/runtime" "$work/home"
# GSettings in memory: nothing is written to the user's dconf.
env -i PATH="$PATH" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" DISPLAY="$display" \
    GSETTINGS_BACKEND=memory LANG=C.UTF-8 NO_AT_BRIDGE=0 \
    dbus-run-session -- /usr/bin/python3 "$here/read_dump.py" "$quorvel" "$work/letters.bin" \
    >"$work/read.log" 2>&1
status=$?
cat "$work/read.log"
if [[ $status -ne 0 ]] && grep -q "never appeared on the accessibility bus" "$work/read.log"; then
    skip "the accessibility bus could not start here"
fi
[[ $status -eq 0 ]] || { cat "$work/xvfb.log"; fail "the dump was not read as it should be"; }
echo "Dump read through AT-SPI."
