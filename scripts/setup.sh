#!/usr/bin/env bash
# Installs the Debian packages the dialer and its tests need, then builds.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(cmake g++ pkg-config make libncurses-dev libvterm-dev googletest libgtest-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y "${missing[@]}"
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
