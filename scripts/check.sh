#!/usr/bin/env bash
# The tree's own checks: the format (clang-format, .clang-format) of every
# source, and clang-tidy's checks (.clang-tidy) over every source in the
# build given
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
# clang-tidy reads the sources without the build's precompiled headers
# (GCC's, which clang cannot load): each source includes its own headers.
mkdir -p "$build/tidy"
sed -E 's# -Winvalid-pch -include [^ ]*/cmake_pch\.hxx##' "$build/compile_commands.json" \
  >"$build/tidy/compile_commands.json"
git ls-files 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp' 'fuzz/*.cpp' 'tools/*.cpp' |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build/tidy" --quiet 2>/dev/null >"$build/clang-tidy.log" ||
  { grep -E "(warning|error):" "$build/clang-tidy.log" | sort -u; exit 1; }
echo "clang-tidy: src, tests, bench, fuzz and tools clean"
