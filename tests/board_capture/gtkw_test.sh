#!/usr/bin/env bash
# The shipped GTKWave save file opens a real capture with every trace it names: GTKWave
# (under a virtual display) loads both and lists its traces. Opened as its usage line says,
# the whole capture is in view; opened without the option, more than its first microseconds.
# Usage: gtkw_test.sh PPI-BOARD CONTROL-PPI.GTKW
set -euo pipefail
board=$1
save=$2
for tool in gtkwave xvfb-run; do
    command -v "$tool" >/dev/null || { echo "falta $tool: se omite"; exit 77; }
done
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

"$board" --headless --socket "$work/board.sock" --capture "$work/captura.vcd" 2>"$work/board.err" &
pid=$!
for _ in $(seq 100); do [ -S "$work/board.sock" ] && break; sleep 0.05; done
kill -TERM "$pid"
wait "$pid"

cat >"$work/traces.tcl" <<'TCL'
set n [gtkwave::getTotalNumTraces]
for {set i 0} {$i < $n} {incr i} { puts "traza: [gtkwave::getTraceNameFromIndex $i]" }
gtkwave::/File/Quit
TCL
got=$(cd "$work" && timeout 60 xvfb-run -a gtkwave -S traces.tcl captura.vcd "$save" 2>&1 |
      sed -n 's/^traza: //p' | tr '\n' ' ')
want="Conector nWR nRD A1 A0 D7-D0 A1A0 8255 PA7-PA0 PB7-PB0 PC7-PC0 "
if [ "$got" != "$want" ]; then
    echo "trazas: '$got'"
    echo "se esperaba: '$want'"
    exit 1
fi

# The option its usage line gives, and the span GTKWave shows with it and without it.
fit="do_initial_zoom_fit yes"
grep -q "^\[\*\] Uso: gtkwave --rcvar '$fit' " "$save" || { echo "la línea de uso no da --rcvar '$fit'"; exit 1; }
cat >"$work/span.tcl" <<'TCL'
puts "tramo: [gtkwave::getWindowStartTime] [gtkwave::getWindowEndTime] [gtkwave::getMinTime] [gtkwave::getMaxTime]"
gtkwave::/File/Quit
TCL
span() {
    (cd "$work" && timeout 60 xvfb-run -a gtkwave "$@" -S span.tcl captura.vcd "$save" 2>&1 | sed -n 's/^tramo: //p')
}
read -r start end first last <<<"$(span --rcvar "$fit")"
echo "con la opción: $start-$end de $first-$last µs"
# All of it, and not lost in a window many times wider.
if [ -z "$last" ] || [ "$last" -le 3 ] || [ "$start" -gt "$first" ] || [ "$end" -lt "$last" ] ||
   [ "$end" -gt $((2 * last)) ]; then
    echo "la captura no se ve entera"
    exit 1
fi
read -r start end first last <<<"$(span)"
echo "sin ella: $start-$end de $first-$last µs"
if [ -z "$end" ] || [ "$end" -lt "$last" ]; then
    echo "sin la opción se ven sólo los primeros µs"
    exit 1
fi
echo "ok: $got"
