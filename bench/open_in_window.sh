#!/usr/bin/env bash
# Times a person's Open of FILE in the real window: Quorvel is started afresh on DISPLAY
# (an X server, e.g. `Xvfb :99 -screen 0 1280x1024x24`), Ouvrir is clicked, FILE typed into
# the dialog, and the time runs from the Return key to the caption naming the file (set
# once the bytes are in). Needs xdotool and a Release build in build-release/. LAUNCH is put
# before the program, e.g. LAUNCH='taskset -c 0' for a load on one core (it must exec the
# program, as taskset does, so that the process started here is the program itself).
# Only the process started here is looked at and ended, by its id: other Quorvels on the
# same display or machine are left alone.
#   DISPLAY=:99 bench/open_in_window.sh /tmp/quorvel-bench-load-1gib.bin
set -euo pipefail
file=$1
program="$(dirname "$0")/../build-release/quorvel"

${LAUNCH:-} "$program" >/dev/null 2>&1 &
pid=$!
end_program() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
trap end_program EXIT

# The windows of this process whose caption matches (--all: both conditions, not either).
windows_of() {
    xdotool search --all --pid "$pid" --name "$1" 2>/dev/null
}

window=
for _ in $(seq 100); do
    window=$(windows_of '^Quorvel$' | head -1) && [ -n "$window" ] && break
    sleep 0.05
done
[ -n "$window" ] || { echo "no window" >&2; exit 1; }
# Memory freed by an earlier run is handed back to the host after about 2 s: a first Open
# pays for the host backing its memory again.
sleep 4
eval "$(xdotool getwindowgeometry --shell "$window")"
# Ouvrir, at its designed place in the window.
xdotool mousemove $((X + 780)) $((Y + 19)) click 1
for _ in $(seq 100); do
    windows_of '^Ouvrir' >/dev/null && break
    sleep 0.05
done
sleep 0.5
xdotool type --delay 0 "$file"
sleep 0.3
start=$(date +%s%N)
xdotool key Return
# Polled every 20 ms: a tighter loop takes a core from the load.
until windows_of '^Quorvel:' >/dev/null; do sleep 0.02; done
end=$(date +%s%N)
echo "open: $(((end - start) / 1000000)) ms"
