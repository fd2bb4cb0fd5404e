#!/usr/bin/env bash
# Sets up and builds, checks the format, runs the whole test suite, then
# builds it again with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs it once more. clang-tidy's findings are checked beside the tests: the
# tests mostly wait on the modem's real seconds, clang-tidy is CPU work, so
# it runs at low priority in their idle time and is reported at the end.
# Extra arguments go to both ctest runs. TEST_JOBS sets how many tests run
# at once (default: the processors, at least 8, as most of them wait).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
jobs=$(nproc)
test_jobs=${TEST_JOBS:-$((jobs < 8 ? 8 : jobs))}
# Each step's minutes, so that a change that costs some is seen.
last=$SECONDS
took() {
  echo "test.sh: $1 took $((SECONDS - last)) s (all: $((SECONDS / 60)) min $((SECONDS % 60)) s)"
  last=$SECONDS
}

scripts/setup.sh
took "setup and plain build"
FORMAT_ONLY=1 scripts/check.sh build

# clang-tidy over the plain build's compile commands, beside what follows.
cmake -S . -B build -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# Its own process group (job control on for this one job; a new session
# would put it in a scheduling group of its own, where the low priority
# means nothing), so that what is left of it when the tests are done can be
# given normal priority again: beside other busy work, the lowest priority
# would barely run.
set -m
CHECK_CONFIGURED=1 nice -n 19 scripts/check.sh build >build/check.log 2>&1 &
check=$!
set +m
report_check() {
  local status=0
  renice -n 0 -g "$check" >/dev/null 2>&1 || true
  wait "$check" || status=$?
  cat build/check.log
  return "$status"
}
trap 'report_check >/dev/null 2>&1 || true' EXIT

(cd build && ctest --output-on-failure -j"$test_jobs" "$@")
took "plain ctest"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVLIK_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
took "sanitized build"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$top/tests/sanitizer/lsan.supp:print_suppressions=0"
(cd build-sanitize && ctest --output-on-failure -j"$test_jobs" "$@")
took "sanitized ctest"

trap - EXIT
report_check
took "the rest of clang-tidy"
