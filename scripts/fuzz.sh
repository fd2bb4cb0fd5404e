#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for a
# number of runs, the targets side by side (at most FUZZ_PARALLEL at once).
#   scripts/fuzz.sh [RUNS] [TARGET...]     default 100000 runs, every target
# (every target: those the build names, in build-fuzz/fuzz/fuzz_targets.txt,
# which fuzz/CMakeLists.txt writes from its FUZZ_TARGETS)
# Each target starts from its seeds in fuzz/corpus/<target> and grows its own
# working corpus in build-fuzz/corpus/<target>; a crash is saved under
# build-fuzz/crashes/<target>/ (emptied when the target starts: move an input
# worth keeping into fuzz/corpus/<target>/) and the script then exits 1. With
# FUZZ_KEEP_GOING=1 a target goes on after a crash (libFuzzer's fork mode),
# so that a known fault does not end the run before its number of runs.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-100000}
shift || true
targets=("$@")
parallel=${FUZZ_PARALLEL:-4}
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVLIK_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets <"$build/fuzz/fuzz_targets.txt"
fi
cmake --build "$build" -j"$parallel" --target "${targets[@]/#/fuzz_}"

run_one() {
  local target=$1
  local corpus="$build/corpus/$target" crashes="$build/crashes/$target"
  rm -rf "$crashes"
  mkdir -p "$corpus" "$crashes"
  local keepGoing=()
  if [ "${FUZZ_KEEP_GOING:-0}" = 1 ]; then keepGoing=(-fork=1 -ignore_crashes=1); fi
  "$build/fuzz/fuzz_$target" "${keepGoing[@]}" -runs="$runs" -timeout=10 -max_len=4096 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/" \
    "$corpus" "fuzz/corpus/$target" >"$build/fuzz_$target.log" 2>&1
}

pids=()
status=0
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run_one "$target" &
  pids+=("$!")
done
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=FAILED; status=1; fi
  done_line=$(grep -E '^Done [0-9]+ runs|^INFO: fuzzed for [0-9]+ iterations' \
    "$build/fuzz_$target.log" | tail -1 || true)
  echo "$target: $result ${done_line:-}  (log: $build/fuzz_$target.log)"
  if [ -n "$(ls -A "$build/crashes/$target" 2>/dev/null)" ]; then
    status=1
    ls "$build/crashes/$target" | sed "s|^|  crash input: $build/crashes/$target/|"
  fi
done
exit "$status"
