#!/usr/bin/env bash
# Makes src/startup_order.txt anew: the functions that a start to the main
# list, its keys and the end run, which the linker (lld) lays out first so
# that a start maps only their pages. Run it after a change to what a start
# does; the figures of bench_versus_minicom show what it gave.
#   scripts/startup_order.sh        (needs valgrind; BENCH_BUILD, default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${BENCH_JOBS:-4}" --target bench_startup_order >/dev/null
"$build/bench/bench_startup_order" src/startup_order.txt
# The program is linked again with the new order.
cmake --build "$build" -j"${BENCH_JOBS:-4}" --target tavlik >/dev/null
