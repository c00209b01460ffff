#!/usr/bin/env bash
# Times a person's Open of FILE in the real window: Quorvel is started afresh on DISPLAY
# (an X server, e.g. `Xvfb :99 -screen 0 1280x1024x24 -noreset`: without -noreset, Xvfb
# resets when its last client leaves and turns away the next for a moment, so that a run
# started right after another may find no display), Ouvrir is clicked, FILE typed into
# the dialog, and the time runs from the Return key to the caption naming the file (set
# once the bytes are in).
#
# With TEXT, then the first search after the Open and the same search again: Alt+R, TEXT
# typed into the dialog, Return, and at once Alt+O sent to the window; the time runs from
# the Return to the Ouvrir dialog showing, which the window can only do once the search is
# over (it searches on its one thread). The same Alt+O with no search before it, timed the
# same way and given as "answer", is what that way of seeing the end costs by itself. Needs xdotool, xprop (x11-utils) and a Release build in build-release/. LAUNCH is put
# before the program, e.g. LAUNCH='taskset -c 0' for a load on one core (it must exec the
# program, as taskset does, so that the process started here is the program itself).
# Only the process started here is looked at and ended, by its id: other Quorvels on the
# same display or machine are left alone.
#   DISPLAY=:99 bench/open_in_window.sh /tmp/quorvel-bench-load-1gib.bin [TEXT]
set -euo pipefail
file=$1
text=${2:-}
program=${QUORVEL_PROGRAM:-"$(dirname "$0")/../build-release/quorvel"}

${LAUNCH:-} "$program" >/dev/null 2>&1 &
pid=$!
caption_pid=""
keys_pid=""
end_program() {
    [ -z "$caption_pid" ] || kill "$caption_pid" 2>/dev/null || true
    [ -z "$keys_pid" ] || kill "$keys_pid" 2>/dev/null || true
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
# How dear the Open's memory is depends on how long ago memory was last freed: the host takes
# freed memory back bit by bit (bench/host_takes_memory_back.sh). QUORVEL_RETURN_AT, a time
# as `date +%s%N` gives it, is when Return is pressed, so that a comparison can give the
# window the same wait as what it is compared with; without it Return comes some 6 s after
# the program started.
[ -n "${QUORVEL_RETURN_AT:-}" ] || sleep 4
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
# The caption's change is awaited, not polled: xprop -spy prints the window's name at each
# change, told by the X server, so that nothing takes a core from the load meanwhile, as a
# poll by xdotool did.
exec 3< <(xprop -spy -id "$window" WM_NAME)
caption_pid=$!
read -r _ <&3  # the name as it is now
# xdotool is started before the clock and handed the key through a pipe once it answered,
# so that its own start is not timed; the clock is bash's own, read without a process.
coproc keys { exec xdotool -; }
keys_pid=$keys_PID
echo getmouselocation >&"${keys[1]}"
read -r _ <&"${keys[0]}"
if [ -n "${QUORVEL_RETURN_AT:-}" ]; then
    left=$((QUORVEL_RETURN_AT - $(date +%s%N)))
    ((left >= 0)) || { echo "ready $((-left / 1000000)) ms after the Return was due" >&2; exit 1; }
    sleep "$(printf '%d.%09d' $((left / 1000000000)) $((left % 1000000000)))"
fi
start=${EPOCHREALTIME/./}
echo "key Return" >&"${keys[1]}"
while read -r -t 120 caption <&3 || { echo "the caption never named the file" >&2; exit 1; }; do
    [[ $caption == *'"Quorvel:'* ]] && break
done
end=${EPOCHREALTIME/./}
echo "open: $(((end - start) / 1000)) ms"
# Which page kind the fill chose shows in the memory the program holds on huge pages.
echo "huge pages: $(awk '/^AnonHugePages/ {print int($2 / 1024)}' "/proc/$pid/smaps_rollup") MiB"
[ -n "$text" ] || exit 0

window=$(windows_of '^Quorvel:' | head -1)
visible_windows_of() {
    xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null
}
# Milliseconds from the Return already pressed (its time in $1) to the Ouvrir dialog brought
# up by an Alt+O given to the window right after, then the dialog closed again.
until_the_window_answers() {
    xdotool windowfocus --sync "$window" key alt+o
    until visible_windows_of '^Ouvrir' >/dev/null; do sleep 0.02; done
    local answered
    answered=$(date +%s%N)
    xdotool key Escape
    while visible_windows_of '^Ouvrir' >/dev/null; do sleep 0.05; done
    echo $(((answered - $1) / 1000000))
}
search() {
    xdotool windowfocus --sync "$window" key alt+r
    until visible_windows_of '^Rechercher' >/dev/null; do sleep 0.05; done
    sleep 0.3
    xdotool key ctrl+a type --delay 0 "$text"
    sleep 0.3
    local pressed
    pressed=$(date +%s%N)
    xdotool key Return
    until_the_window_answers "$pressed"
}
sleep 1
echo "first search: $(search) ms"
sleep 1
echo "second search: $(search) ms"
sleep 1
echo "answer: $(until_the_window_answers "$(date +%s%N)") ms"
