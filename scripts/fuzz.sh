#!/usr/bin/env bash
# Runs the scene reader's fuzzer for a bounded time, seeded with scenes of every version written by
# the sample program: scripts/fuzz.sh <build-dir> <seconds>
# Fails when the fuzzer finds a crash, a sanitizer report or a broken table limit; the input that
# did it is left in <build-dir>/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/fuzz.sh <build-dir> <seconds>}
seconds=${2:?usage: scripts/fuzz.sh <build-dir> <seconds>}

fuzzer=$build/fuzz/vorpa_reader_fuzz
seeds=$build/fuzz/seeds
corpus=$build/fuzz/corpus
artifacts=$build/fuzz/artifacts
mkdir -p "$seeds" "$corpus" "$artifacts"
"$build/tools/samples/vorpa-samples" --seeds "$seeds"

echo "fuzzing the scene reader for ${seconds}s"
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=30 -rss_limit_mb=4096 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" "$seeds"
