#!/usr/bin/env bash
# Quorvel used by ear: starts an X server (Xvfb) on one of the displays :61 to :69, a window
# manager (openbox) and a session D-Bus of their own, then Orca and the program, and does
# every task from the keyboard while checking what Orca says (orca_by_ear.py beside this
# file). Skipped (exit 77) where the tools are missing or Orca, the X server or the bus
# cannot start. With the tests' FUSE file system (fault_fs), and where it can mount, also a
# slow Open and a stalled one given up, from a mount of it held through its control file.
# Usage: orca_test.sh path/to/quorvel [path/to/fault_fs]
set -uo pipefail

quorvel=$1
fault_fs=${2:-}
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
slow_pid=""
finish() {
    if [[ -n $slow_pid ]]; then
        : >"$work/control"  # lets a held read go, so that the mount can go
        fusermount3 -u "$work/lent" 2>/dev/null || umount -l "$work/lent" 2>/dev/null
        for _ in $(seq 100); do kill -0 "$slow_pid" 2>/dev/null || break; sleep 0.1; done
        kill "$slow_pid" 2>/dev/null && wait "$slow_pid" 2>/dev/null
    fi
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

# The slow mount: the bytes of "lent/" come from "lent-fond/" at the pace the control file
# sets. Its two files are big enough for the progress window to show before they are in.
slow_args=()
if [[ -n $fault_fs && $(id -u) -eq 0 && -c /dev/fuse ]] && command -v fusermount3 >/dev/null; then
    mkdir "$work/lent-fond" "$work/lent"
    : >"$work/control"
    printf 'abcdefghijklmnopqrstuvwxyz%.0s' $(seq 4096) | head -c 98304 >"$work/lent-fond/pages.bin"
    head -c $((4 << 20)) /dev/zero | tr '\0' 'Q' >"$work/lent-fond/bloque.bin"
    "$fault_fs" --control="$work/control" "$work/lent-fond" "$work/lent" >"$work/fault_fs.log" 2>&1 &
    slow_pid=$!
    for _ in $(seq 100); do
        [[ $(stat -f -c %T "$work/lent" 2>/dev/null) == fuse* ]] && break
        sleep 0.05
    done
    if [[ $(stat -f -c %T "$work/lent" 2>/dev/null) == fuse* ]]; then
        slow_args=("$work/lent" "$work/control")
    else
        echo "The slow mount could not start: the slow Opens are not tried."
    fi
else
    echo "No FUSE file system here (needs fault_fs, root and /dev/fuse): the slow Opens are not tried."
fi

# GSettings in memory: nothing is written to the user's dconf.
env -i PATH="$PATH" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" DISPLAY="$display" \
    GSETTINGS_BACKEND=memory LANG=C.UTF-8 NO_AT_BRIDGE=0 \
    dbus-run-session -- /usr/bin/python3 "$here/orca_by_ear.py" "$quorvel" "$work" "${slow_args[@]}" \
    >"$work/ear.log" 2>&1
status=$?
cat "$work/ear.log"
[[ $status -eq 77 ]] && { cat "$work/orca-speech.log"; skip "Orca could not start here"; }
[[ $status -eq 0 ]] || { echo "--- Orca's log:"; cat "$work/orca-speech.log"; fail "Orca did not say what it should"; }
echo "Every task done by ear."
