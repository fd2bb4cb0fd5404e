#!/usr/bin/env bash
# Builds the benchmarks (RelWithDebInfo) and runs them one after another;
# each prints its figures one a line: name, value, unit, target.
#   scripts/bench.sh [NAME...]     e.g. scripts/bench.sh key_latency startup
# The packages are those of scripts/setup.sh. BENCH_BUILD names the build
# directory (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BENCH_BUILD:-build-bench}
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  names=(startup key_latency sort call_timer ring_wait dial_wait log_memory list_memory
         transfer_memory sip_line hang_up versus_minicom)
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${BENCH_JOBS:-4}" --target "${names[@]/#/bench_}" >/dev/null

status=0
for name in "${names[@]}"; do
  echo "# $name"
  "$build/bench/bench_$name" || { echo "# $name FAILED"; status=1; }
done
exit "$status"
