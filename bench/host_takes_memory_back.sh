#!/usr/bin/env bash
# How an Open's cost grows with the time since memory was last freed, on the host this runs
# on. Each measure is two fresh processes loading the same 1 GiB file (the child of
# BM_Load_file_fresh_process): the first loads and exits, freeing its memory; the second,
# timed, loads WAIT seconds later. A virtual machine that hands freed memory back to its host
# bit by bit makes the second dearer the longer the wait, until all was handed back; on a
# host that keeps it, the wait changes nothing. The waits run in a new random order each
# round; the medians are printed.
# Needs the Release build's quorvel_bench.
#   bench/host_takes_memory_back.sh [ROUNDS] [WAIT ...]     (2 rounds of 0 2 4 8 12 20 s)
set -euo pipefail
rounds=${1:-2}
shift || true
waits=("$@")
[ ${#waits[@]} -gt 0 ] || waits=(0 2 4 8 12 20)
here=$(cd "$(dirname "$0")" && pwd)
bench=$here/../build-release/quorvel_bench
file=/tmp/quorvel-bench-load-1gib.bin
made=0
[ -e "$file" ] || made=1
trap '[ "$made" = 0 ] || rm -f "$file"' EXIT
# Makes the file (one quick case) and keeps it for the loads below.
QUORVEL_BENCH_QUICK=1 QUORVEL_BENCH_KEEP_FILE=1 "$bench" \
    --benchmark_filter='^BM_Load_file_fresh_process/quorvel/' >/dev/null 2>&1

load_ms() {
    local figures
    figures=$(QUORVEL_BENCH_LOAD_FRESH="all:$file" "$bench")
    echo $((${figures%% *} / 1000000))
}

declare -A times
for round in $(seq "$rounds"); do
    for wait in $(printf '%s\n' "${waits[@]}" | shuf); do
        load_ms >/dev/null
        sleep "$wait"
        ms=$(load_ms)
        times[$wait]+="$ms "
        echo "round $round: ${wait} s after a free: $ms ms"
    done
done
for wait in "${waits[@]}"; do
    echo "${wait} ${times[$wait]}"
done | python3 -c '
import statistics, sys
for line in sys.stdin:
    wait, *ms = line.split()
    rounds = ", ".join(ms)
    print(f"{wait:>4} s after a free: median {statistics.median(int(x) for x in ms):.0f} ms ({rounds})")
'
