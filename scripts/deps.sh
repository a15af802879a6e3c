#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing; given package names, installs
# those instead: scripts/deps.sh [package ...]
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libcurl4-openssl-dev
          libssl-dev libtiff-dev nlohmann-json3-dev libbenchmark-dev clang libclang-rt-dev
          assimp-utils)
[ $# -gt 0 ] && packages=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
