#!/bin/bash
# The instruction ratio of one row of the peer benchmark (bench/effects/PeerBench.cpp): callgrind
# counts the instructions of one pass over the example recording, inside the benchmark's
# playRecording() only (the same harness for both sides), first for the peer and then for ours,
# and prints both counts and ours divided by the peer's. Instruction counts do not depend on the
# machine's load, as the benchmark's times do.
#
#     bench/peer-instructions.sh [BUILD_DIR] ROW
#
# ROW is a row name of the benchmark ("Tube Amp", "Reverb vs Calf Reverb", ...). BUILD_DIR is the
# optimised build folder (default: build). Needs valgrind. Exit status: 0 done, 1 a side did not
# run (a peer that is not installed, for one), 2 a bad command line.
set -euo pipefail

if [[ $# -eq 1 ]]; then
    build=build
    row=$1
elif [[ $# -eq 2 ]]; then
    build=$1
    row=$2
else
    echo "usage: $0 [BUILD_DIR] ROW" >&2
    exit 2
fi

bench="$build/bench/pelvanore_bench"
[[ -x $bench ]] || { echo "$0: no benchmark program at $bench" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A regular expression that matches the row's name literally.
pattern=$(printf '%s' "$row" | sed 's/[][\.*^$(){}+?|/]/\\&/g')

count() {
    local side=$1
    local out="$scratch/callgrind.$side"
    PELVANORE_PEER_ONCE=1 valgrind --tool=callgrind --callgrind-out-file="$out" \
        --toggle-collect='PeerBench::playRecording*' \
        "$bench" --benchmark_filter="^Peer/$pattern/$side(/|\$)" >"$scratch/$side.log" 2>&1 || {
        echo "$0: the $side side of \"$row\" failed:" >&2
        tail -5 "$scratch/$side.log" >&2
        return 1
    }
    if grep -q "Failed to match" "$scratch/$side.log"; then
        echo "$0: no row \"$row\" in the benchmark" >&2
        return 1
    fi
    if grep -q "error_occurred\|ERROR OCCURRED" "$scratch/$side.log"; then
        echo "$0: the $side side of \"$row\" was skipped:" >&2
        grep -i "skipped\|error" "$scratch/$side.log" | head -3 >&2
        return 1
    fi
    awk '/^summary:/ { print $2 }' "$out"
}

peer=$(count peer) || exit 1
ours=$(count ours) || exit 1
awk -v row="$row" -v peer="$peer" -v ours="$ours" 'BEGIN {
    if (peer == 0) { print "the peer counted no instructions" > "/dev/stderr"; exit 1 }
    printf "%s: ours %d, peer %d instructions; ours/peer %.2f\n", row, ours, peer, ours / peer
}'
