#!/usr/bin/env bash
# Installs the Debian packages the dialer and its tests need, then builds
# everything, or only the targets named: scripts/setup.sh tavlik modem_sim
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(cmake g++ pkg-config make libncurses-dev libvterm-dev googletest libgtest-dev
  tmux groff-base libcsv-dev iaxmodem iproute2 clang-format clang-tidy iwyu strace
  desktop-file-utils xdg-utils libglib2.0-bin dpkg-dev zsh baresip-core sip-tester
  linphone-cli lld valgrind minicom)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive  # no package may stop to ask
  apt-get update
  apt-get install -y "${missing[@]}"
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
