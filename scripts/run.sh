#!/usr/bin/env bash
# Installs what is missing, builds, and imports the bundled sample scene with the host program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build -DVORPA_TESTS=OFF -DVORPA_BENCH=OFF
build/host/vorpa-host open samples/house.VORPA --save build/house.json "$@"
echo
echo "The imported document is saved as build/house.json; show it again with:"
echo "    build/host/vorpa-host --quiet --doc build/house.json tree"
