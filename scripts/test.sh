#!/usr/bin/env bash
# Checks the format, then builds everything and runs the whole test suite three ways,
# stopping at the first failure:
#   0. every C and C++ file as .clang-format lays it out;
#   1. the normal build (build/), every ctest test;
#   2. the same suite built with AddressSanitizer, LeakSanitizer and UBSan (build-asan/);
#   3. each libFuzzer target for a bounded time (build-fuzz/, clang).
# Installs what is missing first.
#   PPI_FUZZ_SECONDS   time per fuzz target, default 60
#   PPI_TEST_STEPS     which steps to run, default "format normal asan fuzz"
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

root=$PWD
jobs=$(nproc)
fuzz_seconds=${PPI_FUZZ_SECONDS:-60}
steps=${PPI_TEST_STEPS:-format normal asan fuzz}

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# A build directory keeps the generator it was made with.
configure() {
    local dir=$1
    shift
    local gen=()
    [ -f "$dir/CMakeCache.txt" ] || gen=("${generator[@]}")
    # Warnings are errors here, and only here: a user's build only shows them.
    cmake -S . -B "$dir" "${gen[@]}" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@"
}

section() {
    [ -n "${started:-}" ] && printf '(%d s)\n' $((SECONDS - started))
    started=$SECONDS
    printf '\n==== %s ====\n' "$*"
}

wants() {
    [[ " $steps " == *" $1 "* ]]
}

if wants format; then
    section "Formato (clang-format)"
    git ls-files -z '*.c' '*.h' '*.cpp' | xargs -0 clang-format --dry-run -Werror
fi

if wants normal; then
    section "Compilación normal y pruebas"
    configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPPI_BUILD_TESTS=ON -DPPI_BUILD_BENCHMARKS=ON
    cmake --build build -j"$jobs"
    ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600 --no-tests=error
fi

if wants asan; then
    section "Pruebas con AddressSanitizer, LeakSanitizer y UBSan"
    configure build-asan -DCMAKE_BUILD_TYPE=Debug -DPPI_SANITIZE=ON -DPPI_BUILD_TESTS=ON -DPPI_BUILD_BENCHMARKS=ON
    cmake --build build-asan -j"$jobs"
    # Qt and the system libraries it loads keep some allocations until exit; the
    # suppressions name only those libraries, so a leak of ours is still an error.
    (
        export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
        export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
        export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
        # The package is built from the normal build; it says nothing about memory.
        ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 900 --no-tests=error \
            --label-exclude package
    )
fi

if wants fuzz; then
    section "Fuzzing (${fuzz_seconds} s por objetivo)"
    CC=clang CXX=clang++ configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPPI_FUZZ_ONLY=ON
    cmake --build build-fuzz -j"$jobs"

    # Runs one target on a scratch copy of its committed corpus; a crash, a hang past
    # -timeout, a leak or memory past -rss_limit_mb makes libFuzzer exit non-zero.
    run_fuzzer() {
        local name=$1
        local work
        work=$(mktemp -d)
        mkdir "$work/corpus"
        if ! "build-fuzz/fuzz/fuzz_$name" -max_total_time="$fuzz_seconds" -timeout=5 \
                -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/" \
                "$work/corpus" "fuzz/corpus/$name" >"$work/log" 2>&1; then
            tail -n 60 "$work/log"
            mkdir -p build-fuzz/artifacts
            cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* build-fuzz/artifacts/ 2>/dev/null || true
            echo "fuzz_$name: FALLO (entradas guardadas en build-fuzz/artifacts/)"
            return 1
        fi
        local runs
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
        echo "fuzz_$name: ${runs:-?} ejecuciones en ${fuzz_seconds} s, sin fallos"
        rm -rf "$work"
    }

    targets=(port_setting board_protocol)
    pids=()
    for name in "${targets[@]}"; do
        [ -x "build-fuzz/fuzz/fuzz_$name" ] || { echo "fuzz_$name: no se compiló" >&2; exit 1; }
        run_fuzzer "$name" &
        pids+=($!)
    done
    failed=0
    for pid in "${pids[@]}"; do
        wait "$pid" || failed=1
    done
    [ "$failed" -eq 0 ] || exit 1
fi

section "Todo correcto"
