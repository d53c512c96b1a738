#!/usr/bin/env bash
# Builds if needed and opens the control window on the virtual board.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPPI_BUILD_TESTS=OFF -DPPI_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target ppi-panel ppi-board
exec build/panel/ppi-panel
