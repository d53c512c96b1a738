#!/usr/bin/env bash
# Builds the Debian package in its own build folder, build-deb/, with the build tools only:
# no tests, no benchmarks, and build/ (scripts/run.sh's) left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build

generator=()
[ -f build-deb/CMakeCache.txt ] || ! command -v ninja >/dev/null || generator=(-G Ninja)
cmake -S . -B build-deb "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DPPI_BUILD_TESTS=OFF -DPPI_BUILD_BENCHMARKS=OFF
cmake --build build-deb -j"$(nproc)"
(cd build-deb && cpack -G DEB)
ls build-deb/*.deb
