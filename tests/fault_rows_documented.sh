#!/bin/sh
# The fault table's rows and the rows docs/reliability.md lists must be the same: every
# row the program runs is named in the document's tables, and every row named there runs.
# In the document, `<Fs>Name` stands for the rows TmpfsName, Ext4Name, XfsName and
# BtrfsName (at least one of them must run). Arguments: the test_fault_table program and
# the document.
set -eu
program=$1
document=$2
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT

# "Suite.Row" for each row the program runs.
"$program" --gtest_list_tests | awk '
    /^[^ ]/ { sub(/^Fault_table\//, ""); sub(/\.$/, ""); suite = $1; next }
    /^  / { row = $1; sub(/^[^\/]*\//, "", row); print suite "." row }' >"$rows"

# Each section of the fault table names its rows in the last cell of its table's lines.
awk -v rows="$rows" '
    BEGIN {
        while ((getline line < rows) > 0) { running[line] = 1 }
        split("Tmpfs Ext4 Xfs Btrfs", kinds, " ")
        failed = 0
    }
    /^## / { suite = "" }
    /^### Loads past the memory/ { suite = "Load_memory_fault"; next }
    /^### Loads/ { suite = "Load_fault"; next }
    /^### Saves raced/ { suite = "Save_race"; next }
    /^### Saves/ { suite = "Save_fault"; next }
    /^### / { suite = "" }
    suite != "" && /^\|/ {
        cells = split($0, cell, "|")
        last = cell[cells - 1]
        while (match(last, /`[^`]+`/)) {
            name = substr(last, RSTART + 1, RLENGTH - 2)
            last = substr(last, RSTART + RLENGTH)
            found = 0
            if (index(name, "<Fs>") == 1) {
                for (k = 1; k <= 4; ++k) {
                    key = suite "." kinds[k] substr(name, 5)
                    if (key in running) { named[key] = 1; found = 1 }
                }
            } else if ((suite "." name) in running) {
                named[suite "." name] = 1
                found = 1
            }
            if (!found) { print "named in the document, but no such row runs: " suite "." name; failed = 1 }
        }
    }
    END {
        for (row in running)
            if (!(row in named)) { print "runs, but the document does not name it: " row; failed = 1 }
        exit failed
    }' "$document"
