#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The robot's benchmark against the floor and crashmail. Not a test: it
# prints a table and judges nothing.
#
#   bench/run.sh            every row (about 10 minutes, about 5 GB of disk)
#   bench/run.sh --smoke    the smallest row once, untimed: checks that the
#                           generated node runs and every request is answered
#   bench/run.sh --row N PERCENT L
#                           one row (N messages, PERCENT % requests, L list
#                           lines) in both layouts
#
# Settings from the environment: BENCH_BUILD (build tree, default build),
# BENCH_WORK (scratch directory, default BUILD/bench-work), BENCH_SEED
# (default 13). Generated nodes are kept in BENCH_WORK and reused; each row
# runs the robot, the floor and crashmail on fresh copies of the same node,
# written to disk (sync) before each run, with the page cache warm.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
# Absolute: the nodes link to the robot from another directory.
build=$(realpath -m "${BENCH_BUILD:-$repo/build}")
work="${BENCH_WORK:-$build/bench-work}"
seed="${BENCH_SEED:-13}"
smoke=false
[[ "${1:-}" == "--smoke" ]] && smoke=true
row=()
[[ "${1:-}" == "--row" ]] && row=("$2" "$3" "$4")

# The helpers are built only when asked: turn them on in the build tree
# (a new tree is configured as RelWithDebInfo).
if [[ -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$repo" -B "$build" -DKEYWARDEN_BENCH=ON >/dev/null
else
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEYWARDEN_BENCH=ON >/dev/null
fi
cmake --build "$build" -j6 --target keywarden bench_generate_node bench_floor bench_measure >/dev/null
robot="$build/bin/keywarden"
generate="$build/bench/bench_generate"
floor="$build/bench/bench_floor"
measure="$build/bench/bench_measure"
crashmail="$(command -v crashmail || true)"
mkdir -p "$work"

# A generated node, made once per combination and reused.
pristine() { # name, generator arguments...
    local name="$1"
    shift
    if [[ ! -f "$work/$name/.complete" ]]; then
        rm -rf "${work:?}/$name"
        "$generate" "$work/$name" "$robot" "$seed" "$@" >/dev/null
        touch "$work/$name/.complete"
    fi
    echo "$work/$name"
}

# A fresh copy of a node, written out to disk before anything is measured.
fresh_copy() { # source, copy
    rm -rf "$2"
    cp -a "$1" "$2"
    sync
}

crashmail_prefs() { # node copy
    local node="$1" c="$1/crashmail"
    mkdir -p "$c/inbound" "$c/outbound" "$c/tmp" "$c/bad"
    cat >"$c/crashmail.prefs" <<EOF
SYSOP "Bench Sysop"
LOGFILE "$c/crashmail.log"
LOGLEVEL 3
DUPEFILE "$c/crashmail.dupes" 200
DUPEMODE BAD
DEFAULTZONE 2
INBOUND "$c/inbound"
OUTBOUND "$c/outbound"
TEMPDIR "$c/tmp"
CREATEPKTDIR "$c/tmp"
PACKETDIR "$c/outbound"
STATSFILE "$c/crashmail.stats"
AKA 2:5020/1.0
DOMAIN "fidonet"
AKA 2:5020/9.0
DOMAIN "fidonet"
ROUTE "*:*/*.*" "2:5030/1.0" 2:5020/1.0
NETMAIL "NETMAIL" 2:5020/1.0 MSG "$node/netmail"
AREA "BAD" 2:5020/1.0 MSG "$c/bad"
EOF
}

count_lines() { # pattern, file
    grep -c -- "$1" "$2" || true
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# Runs a tool on a fresh copy of node at run: prints "seconds KiB exit".
measure_on_copy() { # node, run, command...
    local node="$1" run="$2"
    shift 2
    fresh_copy "$node" "$run"
    [[ "$1" == crashmail ]] && { crashmail_prefs "$run"; set -- "$crashmail" SETTINGS "$run/crashmail/crashmail.prefs" SCAN; }
    "$measure" "$run" "$@"
}

median() { tr ' ' '\n' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One row: runs robot, floor and crashmail on fresh copies of node, in turn,
# five times at 1,000 messages, three times at 10,000 and once above (where
# a run is long and steady): the medians count, and taking the three in turn
# gives each the same conditions on a shared machine. Prints the table line.
run_row() { # node, label columns (N, requests, L, layout)
    local node="$1" n="$2" requests="$3" entries="$4" layout="$5"
    local run="$work/run"
    local list=robot/passwords.lst
    [[ "$layout" == block ]] && list=robot/binkd.cfg
    local repeats=1
    ((n <= 10000)) && repeats=3
    ((n <= 1000)) && repeats=5
    $smoke && repeats=1

    local robot_times="" floor_times="" crash_times="" robot_peak=0
    local answers="" changes="" answer_bytes=400 locked=0 tally_writes=0 tally_bytes=0
    for ((k = 0; k < repeats; ++k)); do
        local robot_s robot_kib robot_rc
        read -r robot_s robot_kib robot_rc < <(measure_on_copy "$node" "$run" robot/keywarden)
        robot_times+="$robot_s "
        ((robot_kib > robot_peak)) && robot_peak=$robot_kib
        if [[ -z "$answers" ]]; then
            local log="$run/robot/keywarden.log" first_answer
            answers=$(count_lines "+ Created answer message(" "$log")
            changes=$(count_lines "has changed to(\|has added to CFG" "$log")
            # Requests of a locked-out sender are deleted unanswered.
            locked=$(count_lines "bad passwords; not answered" "$log")
            read -r tally_writes tally_bytes < <(awk -f "$repo/bench/tally_writes.awk" "$log")
            first_answer=$(grep -m1 -o "Created answer message([0-9]*\.msg)" "$log" | sed 's/.*(\(.*\))/\1/' || true)
            [[ -n "$first_answer" && -f "$run/netmail/$first_answer" ]] &&
                answer_bytes=$(stat -c %s "$run/netmail/$first_answer")
            if [[ "$robot_rc" != 0 || $((answers + locked)) != "$requests" ]]; then
                echo "robot run failed (exit $robot_rc, $answers answers and $locked locked out for $requests requests):" >&2
                tail -3 "$run/measure.out" >&2
                exit 1
            fi
            if $smoke; then
                echo "smoke: $n messages, $requests requests, $answers answers, $changes list changes: ok"
                rm -rf "$run"
                return
            fi
        fi

        local floor_s floor_rc
        read -r floor_s _ floor_rc < <(measure_on_copy "$node" "$run" "$floor" netmail "$list" "$answers" "$changes" "$answer_bytes" "$tally_writes" "$tally_bytes")
        [[ "$floor_rc" == 0 ]] || { echo "floor failed" >&2; exit 1; }
        floor_times+="$floor_s "

        if [[ -n "$crashmail" && "$crash_times" != failed* ]]; then
            local crash_s crash_rc
            read -r crash_s _ crash_rc < <(measure_on_copy "$node" "$run" crashmail)
            if [[ "$crash_rc" == 0 ]]; then
                crash_times+="$crash_s "
            else
                crash_times="failed($crash_rc)"
            fi
        fi
    done
    rm -rf "$run"

    local robot_s floor_s crash_s="-"
    robot_s=$(echo $robot_times | median)
    floor_s=$(echo $floor_times | median)
    if [[ "$crash_times" == failed* ]]; then
        crash_s="$crash_times"
    elif [[ -n "$crash_times" ]]; then
        crash_s=$(echo $crash_times | median)
    fi
    local per_message
    per_message=$(awk -v s="$robot_s" -v n="$n" 'BEGIN { printf "%.1f", s * 1e6 / n }')
    printf "| %s | %s | %s | %s | %s | %s | %.1f | %s | %s | %s | %s | %s |\n" \
        "$n" "$requests" "$entries" "$layout" "$changes" "$robot_s" "$(awk -v k="$robot_peak" 'BEGIN { print k / 1024 }')" \
        "$per_message" "$floor_s" "$crash_s" "$(ratio "$robot_s" "$floor_s")" "$(ratio "$robot_s" "$crash_s")"
}

if $smoke; then
    node=$(pristine smoke-plain-1000-1-100 1000 1 100 plain)
    run_row "$node" 1000 10 100 plain
    exit 0
fi

header() {
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(uname -r)," \
    "file system $(df -T "$work" | awk 'NR == 2 { print $2 }'); seed $seed"
echo
echo "| N | requests | L | layout | list changes | robot s | robot peak RSS MiB | robot µs/message | floor s | crashmail s | robot/floor | robot/crashmail |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
}
header
if ((${#row[@]} == 3)); then
    n=${row[0]} percent=${row[1]} entries=${row[2]}
    for layout in plain block; do
        node=$(pristine "node-$layout-$n-$percent-$entries" "$n" "$percent" "$entries" "$layout")
        run_row "$node" "$n" "$((n * percent / 100))" "$entries" "$layout"
    done
    exit 0
fi
for n in 1000 10000 100000; do
    for percent in 1 10; do
        requests=$((n * percent / 100))
        for entries in 100 5000; do
            for layout in plain block; do
                node=$(pristine "node-$layout-$n-$percent-$entries" "$n" "$percent" "$entries" "$layout")
                run_row "$node" "$n" "$requests" "$entries" "$layout"
            done
        done
    done
done
node=$(pristine big-1GiB big $((1 << 30)))
run_row "$node" 1 1 100 "plain, one 1 GiB message"
