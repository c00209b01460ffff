#!/usr/bin/env bash
# How long the real window takes to answer while an Open and a Save run on a slow mount (the
# tests' FUSE file system, slowed to RATE bytes a second, as a USB stick or a network share
# is), and how long Annuler (Escape) takes to give each up. Starts its own X server (Xvfb),
# window manager (openbox) and session D-Bus on one of the displays :71 to :79; the timing
# itself is answer_during_work.py beside this file. Needs the Release program
# (build-release/quorvel) and the tests' file system (build/fault_fs), Xvfb, openbox,
# xdotool, dbus-run-session and AT-SPI's Python binding (scripts/setup installs them), and
# ImageMagick's `import` only for SHOTS, a path prefix for a screenshot of each progress
# window. Only the processes started here are ended, by their ids.
#   bench/answer_during_work.sh [SIZE_MIB] [RATE] [SECONDS] [SHOTS]
set -euo pipefail
size_mib=${1:-1024}
rate=${2:-25000000}
seconds=${3:-6}
shots=${4:-}
root=$(cd "$(dirname "$0")/.." && pwd)
program=$root/build-release/quorvel
fault_fs=$root/build/fault_fs
[[ -x $program && -x $fault_fs ]] || { echo "build the release and dev presets first" >&2; exit 1; }

work=$(mktemp -d /tmp/quorvel-answer.XXXXXX)
fs_pid=""
xvfb_pid=""
openbox_pid=""
finish() {
    echo "" >"$work/control"
    if [[ -n $fs_pid ]]; then
        fusermount3 -u "$work/mount" 2>/dev/null || umount -l "$work/mount" 2>/dev/null || true
        kill "$fs_pid" 2>/dev/null || true
        wait "$fs_pid" 2>/dev/null || true
    fi
    [[ -z $openbox_pid ]] || { kill "$openbox_pid" 2>/dev/null; wait "$openbox_pid" 2>/dev/null || true; }
    [[ -z $xvfb_pid ]] || { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; }
    rm -rf "$work"
}
trap finish EXIT

mkdir "$work/backing" "$work/mount" "$work/home"
head -c $((size_mib << 20)) /dev/urandom >"$work/backing/big.bin"
cp "$work/backing/big.bin" "$work/local.bin"
echo "rate=$rate" >"$work/control"
"$fault_fs" --control="$work/control" "$work/backing" "$work/mount" &
fs_pid=$!
for _ in $(seq 100); do mountpoint -q "$work/mount" && break; sleep 0.05; done
mountpoint -q "$work/mount" || { echo "the slow mount did not come up" >&2; exit 1; }

display=""
for number in $(seq 71 79); do
    [[ -e /tmp/.X$number-lock ]] && continue
    Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
        DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1 && break
        sleep 0.1
    done
    if DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1; then display=":$number"; break; fi
    kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
done
[[ -n $display ]] || { echo "no X server could start on :71 to :79" >&2; exit 1; }
# A window manager gives the keyboard to each new window, as a desktop does.
env -i PATH="$PATH" HOME="$work/home" DISPLAY="$display" openbox >/dev/null 2>&1 &
openbox_pid=$!
sleep 1

echo "host: $(nproc) cores, $(uname -r); file $size_mib MiB, mount at $rate bytes/s"
env -i PATH="$PATH" HOME="$work/home" DISPLAY="$display" GSETTINGS_BACKEND=memory \
    XDG_RUNTIME_DIR="$work/home" LANG=fr_FR.UTF-8 \
    dbus-run-session -- /usr/bin/python3 "$root/bench/answer_during_work.py" "$program" \
    "$work/mount/big.bin" "$work/local.bin" "$work/mount/saved.bin" "$seconds" "$shots"
