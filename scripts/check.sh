#!/usr/bin/env bash
# The tree's own checks: the format (clang-format, .clang-format) of every
# source, clang-tidy's checks (.clang-tidy: faults, function complexity,
# unused parameters) and includes that nothing uses (include-what-you-use,
# with scripts/iwyu.imp) over every source in the build given
# (default build/, configured by scripts/setup.sh).
#   scripts/check.sh [BUILD]      FORMAT_ONLY=1 skips clang-tidy;
#   CHECK_CONFIGURED=1: BUILD already has its compile_commands.json (the
#   test command runs this beside ctest, which must not see BUILD change)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mapfile -t sources < <(git ls-files src tests bench fuzz tools | grep -E '\.(h|cpp)$')
clang-format --dry-run -Werror "${sources[@]}"
echo "format: ${#sources[@]} files as .clang-format wants them"
[ "${FORMAT_ONLY:-0}" = 1 ] && exit 0
if [ "${CHECK_CONFIGURED:-0}" != 1 ] || [ ! -e "$build/compile_commands.json" ]; then
  cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi
# clang-tidy and include-what-you-use read the sources without the build's
# precompiled headers (GCC's, which clang cannot load): each source includes
# its own headers.
mkdir -p "$build/tidy"
sed -E 's# -Winvalid-pch -include [^ ]*/cmake_pch\.hxx##' "$build/compile_commands.json" \
  >"$build/tidy/compile_commands.json"
mapfile -t units < <(git ls-files 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp' 'tools/*.cpp')
printf '%s\n' "${units[@]}" |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build/tidy" --quiet 2>/dev/null >"$build/clang-tidy.log" ||
  { grep -E "(warning|error):" "$build/clang-tidy.log" | sort -u; exit 1; }
echo "clang-tidy: src, tests, bench, fuzz and tools clean"

# Only the includes it would remove count: what it would add is advice (it
# names private library headers), and a header that hands on another's
# names says so with "IWYU pragma: export" or "keep".
iwyu_tool -j "$(nproc)" -p "$build/tidy" "${units[@]}" -- -Xiwyu --no_fwd_decls \
  -Xiwyu --mapping_file="$PWD/scripts/iwyu.imp" >"$build/iwyu.log" 2>&1 || true
if grep -qE "(fatal )?error:" "$build/iwyu.log"; then
  grep -E "(fatal )?error:" "$build/iwyu.log" | sort -u
  exit 1
fi
unused=$(awk '/ should remove these lines:$/ { file = $1; next }
              /^$/ { file = "" }
              file != "" && /^- #include/ { print file ": " substr($0, 3) }' "$build/iwyu.log" |
  sed "s|$PWD/||; s|build[^/]*/src/include/[a-z]*/|src/|" | sort -u)
if [ -n "$unused" ]; then
  echo "includes that nothing uses:"
  echo "$unused"
  exit 1
fi
echo "include-what-you-use: no unused includes"
