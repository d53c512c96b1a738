#!/usr/bin/env bash
# Builds the benchmarks in Release (build-benchmarks) and writes every figure of
# docs/performance.md to build-benchmarks/figures: the JSON of each run and summary.md.
#
# Usage: benchmarks/scripts/run-all.sh [--quick]
#   --quick  fewer repetitions and rounds, for a look rather than for the record
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/deps.sh test

reps=5 rounds=15 min_time=0.5 cycles=240 accesses=1000000
if [ "${1:-}" = --quick ]; then
    reps=2 rounds=3 min_time=0.1 cycles=40 accesses=100000
fi

build=build-benchmarks
figures=$build/figures
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPPI_BUILD_TESTS=OFF -DPPI_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target bench_cycle bench_pipeline bench_lib bench_hold bench_board_load bench_bench_load bench_paint bench_capture \
    minimal-qt window-probe ppi-panel ppi-board ppi-write ppi-grade bench_libppi_write bench_libppi_multiplex
mkdir -p "$figures"

# The machine and how busy it was, next to the figures.
{
    echo "nproc=$(nproc)"
    echo "cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
    echo "kernel=$(uname -r)"
    echo "loadavg_before=$(cut -d' ' -f1-3 /proc/loadavg)"
    echo "timer_slack_ns=$(cat /proc/self/timerslack_ns 2>/dev/null || echo unknown)"
} >"$figures/machine.txt"

bench() {  # binary, output name, extra arguments...
    local binary=$1 name=$2
    shift 2
    "$build/benchmarks/$binary" --benchmark_out="$figures/$name.json" --benchmark_out_format=json \
        --benchmark_counters_tabular=true "$@"
}

bench bench_cycle cycle --benchmark_repetitions="$reps" --benchmark_min_time="$min_time" \
    --benchmark_report_aggregates_only=true
bench bench_pipeline pipeline
bench bench_lib lib --benchmark_repetitions="$reps" --benchmark_min_time="$min_time" \
    --benchmark_report_aggregates_only=true
PPI_BENCH_HOLD_CYCLES=$cycles bench bench_hold hold
PPI_BENCH_ACCESSES=$accesses bench bench_board_load board_load
PPI_BENCH_ACCESSES=$accesses bench bench_bench_load bench_load
QT_QPA_PLATFORM=offscreen bench bench_paint paint --benchmark_repetitions="$reps" \
    --benchmark_min_time="$min_time" --benchmark_report_aggregates_only=true
QT_QPA_PLATFORM=offscreen bench bench_capture capture --benchmark_repetitions="$reps" \
    --benchmark_report_aggregates_only=true
benchmarks/scripts/startup.sh "$build" "$figures/startup.json" "$rounds"
benchmarks/scripts/ppi-write-run.sh "$build" 100 "$rounds" "$figures/ppi_write_run.txt"
# A class of 30 right traffic lights, alone and 8 at a time (a quick look: 8 of them).
grade_count=30
[ "${1:-}" = --quick ] && grade_count=8
python3 benchmarks/scripts/grade-run.py "$build" "$grade_count" 8 "$figures/grade_run.txt"
flood_seconds=60
[ "${1:-}" = --quick ] && flood_seconds=10
python3 benchmarks/scripts/flood.py "$build" --seconds "$flood_seconds" --out "$figures/flood.json" >/dev/null
python3 benchmarks/scripts/observers.py "$build" --seconds "$flood_seconds" --out "$figures/observers.json" >/dev/null
python3 benchmarks/scripts/libppi_figures.py "$build" --rounds "$reps" --out "$figures/libppi.json" >/dev/null
starts=101
[ "${1:-}" = --quick ] && starts=21
python3 benchmarks/scripts/board_start.py "$build" --starts "$starts" --out "$figures/board_start.json" >/dev/null
python3 benchmarks/scripts/classroom.py "$build" --seconds "$flood_seconds" --out "$figures/classroom.json" >/dev/null
history_requests=5000000
[ "${1:-}" = --quick ] && history_requests=1000000
python3 benchmarks/scripts/full_history.py "$build" --requests "$history_requests" --rounds "$rounds" \
    --out "$figures/full_history.json" >/dev/null

echo "loadavg_after=$(cut -d' ' -f1-3 /proc/loadavg)" >>"$figures/machine.txt"
python3 benchmarks/scripts/summarise.py "$figures" >"$figures/summary.md"
cat "$figures/summary.md"
