#!/usr/bin/env bash
# Sets up, builds, checks the format and clang-tidy's findings, runs the
# whole test suite, then builds it again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs it once more.
# Extra arguments go to both ctest runs.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
scripts/setup.sh
scripts/check.sh build
(cd build && ctest --output-on-failure -j"$(nproc)" "$@")

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVLIK_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$(nproc)"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$top/tests/sanitizer/lsan.supp:print_suppressions=0"
(cd build-sanitize && ctest --output-on-failure -j"$(nproc)" "$@")
