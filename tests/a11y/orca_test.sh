#!/usr/bin/env bash
# Quorvel used by ear: starts an X server (Xvfb) on one of the displays :61 to :69, a window
# manager (openbox) and a session D-Bus of their own, then Orca and the program, and does
# every task from the keyboard while checking what Orca says (orca_by_ear.py beside this
# file). Skipped (exit 77) where the tools are missing or Orca, the X server or the bus
# cannot start.
# Usage: orca_test.sh path/to/quorvel
set -uo pipefail

quorvel=$1
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

for tool in Xvfb openbox orca dbus-run-session xdotool; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup installs it)"
done
[[ -x /usr/libexec/at-spi-bus-launcher ]] || skip "at-spi2-core is not installed (scripts/setup installs it)"

work=$(mktemp -d /tmp/quorvel-orca.XXXXXX) || fail "no temporary folder"
xvfb_pid=""
openbox_pid=""
finish() {
    [[ -z $openbox_pid ]] || { kill "$openbox_pid" 2>/dev/null && wait "$openbox_pid" 2>/dev/null; }
    [[ -z $xvfb_pid ]] || { kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null; }
    if [[ ${keep_work:-0} == 1 ]]; then echo "Kept: $work"; else rm -rf "$work"; fi
}
trap finish EXIT

# The first display of :61 to :69 that no other server holds. -noreset: the server must not
# reset when its last client leaves, or it refuses the next one for a while.
display=""
for number in $(seq 61 69); do
    [[ -e /tmp/.X$number-lock ]] && continue
    Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
        DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1 && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1; then
        display=":$number"
        break
    fi
    kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
done
[[ -n $display ]] || { cat "$work/xvfb.log"; skip "no X server could start on the displays :61 to :69"; }

# Without a window manager the keyboard does not come back to the main window after a
# dialog closes, as it does on every desktop.
mkdir -m 700 "$work/runtime" "$work/home"
env -i PATH="$PATH" HOME="$work/home" DISPLAY="$display" openbox >"$work/openbox.log" 2>&1 &
openbox_pid=$!

# The files opened, named in French as a user's are.
printf 'ABCDEFGHIJKLMNOPQRSTUVWXYZ%.0s' $(seq 77) | head -c 2000 >"$work/lettres.bin"
for i in $(seq 0 255); do printf "\\$(printf %03o "$i")"; done >"$work/codes.bin"
printf 'Bonjour, voici un texte court.\n' >"$work/texte.txt"
mkfifo "$work/tube"

# GSettings in memory: nothing is written to the user's dconf.
env -i PATH="$PATH" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" DISPLAY="$display" \
    GSETTINGS_BACKEND=memory LANG=C.UTF-8 NO_AT_BRIDGE=0 \
    dbus-run-session -- /usr/bin/python3 "$here/orca_by_ear.py" "$quorvel" "$work" >"$work/ear.log" 2>&1
status=$?
cat "$work/ear.log"
[[ $status -eq 77 ]] && { cat "$work/orca-speech.log"; skip "Orca could not start here"; }
[[ $status -eq 0 ]] || { echo "--- Orca's log:"; cat "$work/orca-speech.log"; fail "Orca did not say what it should"; }
echo "Every task done by ear."
