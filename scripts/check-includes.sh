#!/usr/bin/env bash
# Refuses includes whose path climbs out of a folder ("../x.h", "a/../b.h") in the module, its
# common library and the host: each of them finds its headers through the include folders its
# library declares, so that a layer sees only the layers it links.
# scripts/check-includes.sh [root] (default: the repository this script lies in)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"
climbing=$(grep -rnIE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*[/\\])?\.\.[/\\]' \
  source Common host || true)
if [ -n "$climbing" ]; then
  echo "includes by a path that climbs out of its folder (include the header by its name):"
  echo "$climbing"
  exit 1
fi
echo "no include climbs out of its folder in source, Common and host"
