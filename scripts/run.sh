#!/usr/bin/env bash
# Installs what is missing, builds, and imports the bundled sample scene with the host program:
# once as it is, once with the sample script's instance choice.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build -DVORPA_TESTS=OFF -DVORPA_BENCH=OFF
build/host/vorpa-host open samples/house.VORPA --save build/house.json "$@"
echo
echo "Again, with the windows chosen as instances and the chairs as objects (samples/instances.json):"
build/host/vorpa-host --script samples/instances.json open samples/house.VORPA \
  --save build/house-instances.json
echo
echo "The imported documents are saved as build/house.json and build/house-instances.json; show one"
echo "again with:"
echo "    build/host/vorpa-host --quiet --doc build/house.json tree"
