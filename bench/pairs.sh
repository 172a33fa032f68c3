#!/bin/bash
# SPDX-License-Identifier: MIT
# Robot against floor in alternating pairs on one row, for a goal that sits
# inside the machine's drift: each turn runs both on fresh, synced copies of
# the same generated node, the robot first in odd turns and the floor first
# in even ones, and prints the turn's ratio; quote the median of the ratios.
#
#   bench/pairs.sh N PERCENT L [TURNS]     (default 100000 10 5000 8)
#
# BENCH_BUILD and BENCH_WORK as for bench/run.sh; nodes are shared with it.
# The floor makes as many answers, list replacements and tally writes as the
# robot's first, uncounted run did.
#
# BENCH_FLOOR_DELETIONS=1 adds a third run to each turn: the floor that also
# deletes as many messages as the robot deleted requests (not the floor the
# goal is set against; it shows how much of the robot's margin the deletions
# take), with its own median ratio.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build=$(realpath -m "${BENCH_BUILD:-$repo/build}")
work="${BENCH_WORK:-$build/bench-work}"
seed="${BENCH_SEED:-13}"
n="${1:-100000}" percent="${2:-10}" entries="${3:-5000}" turns="${4:-8}"
with_deletions="${BENCH_FLOOR_DELETIONS:-0}"

if [[ -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$repo" -B "$build" -DKEYWARDEN_BENCH=ON >/dev/null
else
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYWARDEN_BENCH=ON >/dev/null
fi
cmake --build "$build" -j6 --target keywarden bench_generate_node bench_floor bench_measure >/dev/null
measure="$build/bench/bench_measure" floor="$build/bench/bench_floor"
mkdir -p "$work"
run="$work/run"

fresh_copy() { rm -rf "$run"; cp -a "$1" "$run"; sync; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for layout in plain block; do
    node="$work/node-$layout-$n-$percent-$entries"
    if [[ ! -f "$node/.complete" ]]; then
        rm -rf "$node"
        "$build/bench/bench_generate" "$node" "$build/bin/keywarden" "$seed" "$n" "$percent" "$entries" "$layout" >/dev/null
        touch "$node/.complete"
    fi
    list=robot/passwords.lst
    [[ "$layout" == block ]] && list=robot/binkd.cfg
    # One robot run, not counted, gives the floor its work: answers, list
    # changes and the answer's size.
    fresh_copy "$node"
    "$measure" "$run" robot/keywarden >/dev/null
    log="$run/robot/keywarden.log"
    answers=$(grep -c "+ Created answer message(" "$log" || true)
    changes=$(grep -c "has changed to(\|has added to CFG" "$log" || true)
    read -r tally_writes tally_bytes < <(awk -f "$repo/bench/tally_writes.awk" "$log")
    first=$(grep -m1 -o "Created answer message([0-9]*\.msg)" "$log" | sed 's/.*(\(.*\))/\1/')
    size=$(stat -c %s "$run/netmail/$first")
    deletions=$(grep -c "Message deleted" "$log" || true)
    ratios="" robot_sum=0 floor_sum=0 deleting_ratios=""
    for ((k = 1; k <= turns; ++k)); do
        order="robot floor"
        ((k % 2 == 0)) && order="floor robot"
        [[ "$with_deletions" == 1 ]] && order+=" deleting"
        for who in $order; do
            fresh_copy "$node"
            if [[ "$who" == robot ]]; then
                read -r robot_s _ robot_rc < <("$measure" "$run" robot/keywarden)
            elif [[ "$who" == floor ]]; then
                read -r floor_s _ floor_rc < <("$measure" "$run" "$floor" netmail "$list" "$answers" "$changes" "$size" "$tally_writes" "$tally_bytes")
            else
                read -r deleting_s _ deleting_rc < <("$measure" "$run" "$floor" netmail "$list" "$answers" "$changes" "$size" "$tally_writes" "$tally_bytes" "$deletions")
                [[ "$deleting_rc" == 0 ]] || { echo "turn $k failed: deleting floor $deleting_rc" >&2; exit 1; }
            fi
        done
        [[ "$robot_rc" == 0 && "$floor_rc" == 0 ]] || { echo "turn $k failed: robot $robot_rc, floor $floor_rc" >&2; exit 1; }
        ratio=$(awk -v a="$robot_s" -v b="$floor_s" 'BEGIN { printf "%.3f", a / b }')
        ratios+="$ratio "
        robot_sum=$(awk -v s="$robot_sum" -v a="$robot_s" 'BEGIN { print s + a }')
        floor_sum=$(awk -v s="$floor_sum" -v a="$floor_s" 'BEGIN { print s + a }')
        extra=""
        if [[ "$with_deletions" == 1 ]]; then
            deleting_ratio=$(awk -v a="$robot_s" -v b="$deleting_s" 'BEGIN { printf "%.3f", a / b }')
            deleting_ratios+="$deleting_ratio "
            extra=", deleting floor $deleting_s s, ratio $deleting_ratio"
        fi
        echo "$layout turn $k ($order): robot $robot_s s, floor $floor_s s, ratio $ratio$extra, load $(cut -d' ' -f1 /proc/loadavg)"
    done
    echo "$layout: median ratio $(echo "$ratios" | median), sums $(awk -v a="$robot_sum" -v b="$floor_sum" 'BEGIN { printf "%.3f", a / b }') ($answers answers, $changes list changes, $tally_writes tally writes)"
    if [[ "$with_deletions" == 1 ]]; then
        echo "$layout: median ratio against the floor with $deletions deletions $(echo "$deleting_ratios" | median)"
    fi
done
rm -rf "$run"
