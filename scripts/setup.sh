#!/usr/bin/env bash
# Installs the Debian packages that are missing, then builds everything, or
# only the targets named.
#   scripts/setup.sh [TARGET...]          what the tests need too (the test
#                                         command), tests built
#   scripts/setup.sh --run [--sip] TARGET...   only what building and running
#                                         the dialer need (with --sip, its SIP
#                                         line and the demo's far phone), tests
#                                         left out of the build
set -euo pipefail
cd "$(dirname "$0")/.."
# Building and running the dialer and the modem demo (lld lays out the
# program's start-up code).
run_packages=(cmake g++ pkg-config make libncurses-dev libcsv-dev lld)
# The SIP line (baresip) and the SIP demo's namespace (ip).
sip_packages=(baresip-core iproute2)
# Everything the tests, the checks, the package's test and the benchmarks
# use besides.
test_packages=(libvterm-dev googletest libgtest-dev tmux groff-base less iaxmodem
  clang-format clang-tidy iwyu strace desktop-file-utils xdg-utils libglib2.0-bin
  dpkg-dev lintian zsh sip-tester linphone-cli kamailio valgrind minicom)
mode=test
sip=0
while [ $# -gt 0 ]; do
  case $1 in
    --run) mode=run ;;
    --sip) sip=1 ;;
    *) break ;;
  esac
  shift
done
packages=("${run_packages[@]}")
if [ "$mode" = test ]; then
  packages+=("${sip_packages[@]}" "${test_packages[@]}")
elif [ "$sip" = 1 ]; then
  packages+=("${sip_packages[@]}")
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive  # no package may stop to ask
  apt-get update
  apt-get install -y "${missing[@]}"
fi
testing=ON
[ "$mode" = run ] && testing=OFF
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING="$testing" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
