#!/usr/bin/env bash
# Wall-clock time of `ppi-write -f FILE` for a file of N write cycles against a headless
# ppi-board, the whole program from exec to exit (start-up, connection, N cycles of 50 ms
# holds), run RUNS times. Goal: under N x 50.3 ms.
#
# Usage: benchmarks/scripts/ppi-write-run.sh BUILD_DIR [N] [RUNS] [OUT_TXT]
set -euo pipefail

build=$1
cycles=${2:-100}
runs=${3:-5}
out=${4:-}

write=$build/tools/ppi-write/ppi-write
board=$build/board/app/ppi-board
for program in "$write" "$board"; do
    [ -x "$program" ] || { echo "falta $program; compile primero" >&2; exit 1; }
done

work=$(mktemp -d /tmp/ppi-write-run-XXXXXX)  # mode 0700
board_pid=
cleanup() {
    [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null && wait "$board_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

socket=$work/board.sock
XDG_RUNTIME_DIR=$work "$board" --headless --socket "$socket" >"$work/board.log" 2>&1 &
board_pid=$!
for _ in $(seq 200); do
    grep -q "escuchando" "$work/board.log" 2>/dev/null && break
    sleep 0.05
done
grep -q "escuchando" "$work/board.log" || { echo "ppi-board no arrancó" >&2; cat "$work/board.log" >&2; exit 1; }

# N cycles: the mode word, then a count on port B.
{
    echo "CONTROL 0x80"
    for i in $(seq 1 $((cycles - 1))); do echo "PORTB $((i % 256))"; done
} >"$work/cycles.txt"

export PPI_PORT=board:$socket XDG_RUNTIME_DIR=$work
"$write" -f "$work/cycles.txt"  # once to warm the page cache; not counted

# Timed from Python around spawn and wait: the time of the program itself, not of a shell
# or of `date` around it.
python3 - "$write" "$work/cycles.txt" "$cycles" "$runs" <<'PY' | tee ${out:+"$out"}
import os, statistics, sys, time
write, path, cycles, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
goal = cycles * 50.3
samples = []
for _ in range(runs):
    start = time.monotonic()
    pid = os.posix_spawn(write, [write, "-f", path], os.environ)
    _, status = os.waitpid(pid, 0)
    samples.append((time.monotonic() - start) * 1000)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"ppi-write salió con {os.waitstatus_to_exitcode(status)}")
median = statistics.median(samples)
print(f"cycles={cycles}\nruns={runs}\ngoal_ms={goal:.1f}\nloadavg={os.getloadavg()[0]:.1f}")
print("runs_ms=" + " ".join(f"{s:.1f}" for s in samples))
print(f"median_ms={median:.1f}\nmin_ms={min(samples):.1f}\nmax_ms={max(samples):.1f}")
print(f"per_cycle_ms={median / cycles:.4f}\nbeyond_hold_per_cycle_us={(median / cycles - 50) * 1000:.0f}")
print("goal=" + ("met" if max(samples) < goal else "missed"))
PY
