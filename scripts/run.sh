#!/usr/bin/env bash
# Builds if needed and opens the control window on the virtual board: starts ppi-board on
# the board's socket unless a board already listens there, and stops the board it started
# when the window closes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPPI_BUILD_TESTS=OFF -DPPI_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target ppi-panel ppi-board

# The window finds the board where PPI_PORT says; a real port needs no board.
board_args=()
case "${PPI_PORT:-}" in
    "" | board) ;;
    board:*) board_args=(--socket "${PPI_PORT#board:}") ;;
    *) exec build/panel/ppi-panel ;;
esac

board_pid=
board_log=$(mktemp)
stop_board() {
    if [ -n "$board_pid" ]; then
        kill -TERM "$board_pid" 2>/dev/null || true
        wait "$board_pid" 2>/dev/null || true
    fi
    rm -f "$board_log"
}
trap stop_board EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

build/board/app/ppi-board "${board_args[@]}" 2>"$board_log" &
board_pid=$!

# The board either says where it listens or refuses to start; a refusal because another
# board already listens there is fine: the window uses that one.
for _ in $(seq 1 100); do
    if grep -q '^ppi-board escuchando en ' "$board_log"; then
        tail -n +1 -f --pid="$board_pid" "$board_log" >&2 &
        break
    fi
    if ! kill -0 "$board_pid" 2>/dev/null; then
        status=0
        wait "$board_pid" || status=$?
        board_pid=
        if grep -q 'ya hay otra placa escuchando' "$board_log"; then
            echo "run.sh: se usa la placa virtual que ya estaba en marcha." >&2
            break
        fi
        cat "$board_log" >&2
        echo "run.sh: la placa virtual no pudo arrancar (código $status)." >&2
        exit 1
    fi
    sleep 0.1
done
if [ -n "$board_pid" ] && ! grep -q '^ppi-board escuchando en ' "$board_log"; then
    cat "$board_log" >&2
    echo "run.sh: la placa virtual no respondió a tiempo." >&2
    exit 1
fi

status=0
build/panel/ppi-panel || status=$?
exit "$status"
