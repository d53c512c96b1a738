#!/usr/bin/env bash
# Builds the programs if needed and opens the control window as the menu entry does:
# ppi-panel starts the virtual board when PPI_PORT names the default one and none listens,
# and stops it with the window. Arguments go to ppi-panel (e.g. --port /dev/parport0).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run

# A build tree configured before (by test.sh, with tests) is built as it is: configuring it
# again with other options would rebuild everything.
if [ ! -f build/CMakeCache.txt ]; then
    generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPPI_BUILD_TESTS=OFF -DPPI_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build build -j"$(nproc)" --target ppi-panel ppi-board ppi-write ppi-read

exec build/panel/ppi-panel "$@"
