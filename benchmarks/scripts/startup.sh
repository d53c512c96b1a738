#!/usr/bin/env bash
# Start-up time to the first window on screen and resident memory once idle, of ppi-panel,
# of a windowed ppi-board, and of one carrying the largest example bench
# (data/benches/banco-completo.json), each against a minimal Qt Widgets program with one label.
# All three run unchanged on one Xvfb server (QT_QPA_PLATFORM=xcb), interleaved, so they
# share the machine's state; window-probe watches for the window from outside.
#
# Usage: benchmarks/scripts/startup.sh BUILD_DIR OUT_JSON [ROUNDS]
set -euo pipefail

build=$1
out=$2
rounds=${3:-15}

probe=$build/benchmarks/window-probe
minimal=$build/benchmarks/minimal_qt/minimal-qt
panel=$build/panel/ppi-panel
board=$build/board/app/ppi-board
largest_bench=$(cd "$(dirname "$0")/../.." && pwd)/data/benches/banco-completo.json
[ -r "$largest_bench" ] || { echo "falta $largest_bench" >&2; exit 1; }
for program in "$probe" "$minimal" "$panel" "$board"; do
    [ -x "$program" ] || { echo "falta $program; compile primero" >&2; exit 1; }
done

work=$(mktemp -d /tmp/ppi-startup-XXXXXX)  # mode 0700
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# -displayfd prints the display number once the server accepts clients.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
done
[ -s "$work/display" ] || { echo "Xvfb no arrancó" >&2; cat "$work/xvfb.log" >&2; exit 1; }

export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work
unset PPI_PORT

run() {  # name, command...
    local name=$1
    shift
    local line
    line=$("$probe" -- "$@" 2>>"$work/programs.log") ||
        { echo "falló la medida de $name" >&2; cat "$work/programs.log" >&2; exit 1; }
    echo "{\"program\":\"$name\",\"sample\":$line}" >>"$work/samples"
}

board_size=
measure() {  # which
    case $1 in
        minimal) run minimal-qt "$minimal" ;;
        sized) run minimal-qt-sized "$minimal" "$board_size" ;;
        # The window alone: on the default board it would also start a board of its own.
        panel) run ppi-panel "$panel" --port "board:$work/no-board.sock" ;;
        board) run ppi-board "$board" --socket "$work/board.sock" ;;
        bench) run ppi-board-bench "$board" --socket "$work/bench.sock" --bench "$largest_bench" ;;
    esac
}

# One unrecorded round first: font and shader caches, page cache. It also tells the board
# window's size, which the minimal program then takes on for a like-for-like figure.
for which in minimal panel board bench; do
    measure "$which"
done
board_size=$(python3 -c 'import json,sys
for line in open(sys.argv[1]):
    r = json.loads(line)
    if r["program"] == "ppi-board":
        print("%dx%d" % (r["sample"]["width"], r["sample"]["height"]))' "$work/samples")
: >"$work/samples"

orders=("minimal panel board bench sized" "panel board bench sized minimal"
        "board bench sized minimal panel" "bench sized minimal panel board"
        "sized minimal panel board bench")
for round in $(seq "$rounds"); do
    for which in ${orders[$((round % 5))]}; do
        measure "$which"
    done
done

python3 - "$work/samples" "$out" "$rounds" <<'EOF'
import json, statistics, sys

samples, out, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
by = {}
for line in open(samples):
    record = json.loads(line)
    by.setdefault(record["program"], []).append(record["sample"])

def spread(values):
    values = sorted(values)
    return {"median": statistics.median(values), "min": values[0], "max": values[-1]}

result = {"rounds": rounds, "platform": "xcb on Xvfb", "programs": {}}
for name, rows in by.items():
    result["programs"][name] = {key: spread([row[key] for row in rows])
                                for key in ("map_ms", "rss_kb", "hwm_kb", "pss_kb")}
    result["programs"][name]["window"] = "%dx%d" % (rows[0]["width"], rows[0]["height"])
base = result["programs"]["minimal-qt"]
sized = result["programs"]["minimal-qt-sized"]
for name in ("ppi-panel", "ppi-board", "ppi-board-bench", "minimal-qt-sized"):
    figures = result["programs"][name]
    figures["ratio"] = {key: figures[key]["median"] / base[key]["median"]
                        for key in ("map_ms", "rss_kb", "hwm_kb", "pss_kb")}
# The board's windows against the minimal program at the board window's own size: a window
# that large costs its backing store and its first paint whatever draws in it.
for name in ("ppi-board", "ppi-board-bench"):
    figures = result["programs"][name]
    figures["ratio_to_sized"] = {key: figures[key]["median"] / sized[key]["median"]
                                 for key in ("map_ms", "rss_kb", "hwm_kb", "pss_kb")}
json.dump(result, open(out, "w"), indent=2)
EOF
echo "$out"
