#!/usr/bin/env bash
# The Open in the real window beside the Open in a fresh process, in one run, rounds
# interleaved: each round times bench/open_in_window.sh (from the Return in the Ouvrir dialog
# to the caption naming the file) and then BM_Load_file_fresh_process/quorvel (a fresh process
# that times Load_file alone, the median of its 3 children), over the same 1 GiB file. The
# window's Open is at its floor when it takes no more than the fresh-process Open plus a
# paint of the first page (BM_Paint_page/1073741824, printed once at the end).
# Both wait SETTLE seconds (4 unless given) after the memory of the Open before them was
# freed: the window's Return comes that long after the last fresh child ended, and each fresh
# child starts that long after the one before (QUORVEL_BENCH_SETTLE_SECONDS). The host takes
# freed memory back bit by bit, so that an Open after a longer wait costs more: rounds that
# waited differently do not compare (bench/host_takes_memory_back.sh).
# Needs what open_in_window.sh needs (DISPLAY: an X server started with -noreset) and the
# Release build's quorvel and quorvel_bench.
#   DISPLAY=:99 bench/open_in_window_side_by_side.sh [ROUNDS] [SETTLE]
set -euo pipefail
rounds=${1:-5}
settle=${2:-4}
export QUORVEL_BENCH_SETTLE_SECONDS=$settle
here=$(cd "$(dirname "$0")" && pwd)
bench=$here/../build-release/quorvel_bench
file=/tmp/quorvel-bench-load-1gib.bin
export QUORVEL_BENCH_KEEP_FILE=1  # the same file for every round; removed at the end
trap 'rm -f "$file"' EXIT

fresh_ms() {
    "$bench" --benchmark_filter='^BM_Load_file_fresh_process/quorvel/' --benchmark_format=json 2>/dev/null |
        python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(round(b["real_time"] * {"ns":1e-6,"us":1e-3,"ms":1,"s":1e3}[b["time_unit"]]))'
}
fresh_ms >/dev/null  # makes the file and leaves it clean in the page cache
freed=$(date +%s%N)

window=() fresh=()
for round in $(seq "$rounds"); do
    window+=("$(QUORVEL_RETURN_AT=$((freed + settle * 1000000000)) bash "$here/open_in_window.sh" "$file" |
        sed -n 's/^open: \([0-9]*\) ms$/\1/p')")
    fresh+=("$(fresh_ms)")
    freed=$(date +%s%N)
    echo "round $round: window ${window[-1]} ms, fresh process ${fresh[-1]} ms"
done
paint=$("$bench" --benchmark_filter='^BM_Paint_page/1073741824$' --benchmark_format=json 2>/dev/null |
    python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(round(b["cpu_time"] * {"ns":1e-6,"us":1e-3,"ms":1,"s":1e3}[b["time_unit"]], 2))')
python3 - "$paint" "${window[*]}" "${fresh[*]}" "$settle" <<'PY'
import statistics, sys
paint = float(sys.argv[1])
window = [int(x) for x in sys.argv[2].split()]
fresh = [int(x) for x in sys.argv[3].split()]
w, f = statistics.median(window), statistics.median(fresh)
print(f"settle {sys.argv[4]} s; medians: window {w:.0f} ms, fresh process {f:.0f} ms + paint {paint} ms: {w / (f + paint):.2f}x")
PY
