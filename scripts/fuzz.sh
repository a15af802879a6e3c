#!/usr/bin/env bash
# Runs the fuzzers for a bounded time each: the scene reader for <seconds>, seeded with scenes of
# every version and small hostile scenes (a light with two shader lists, empty Shader C4D lists,
# many materials) written by the sample program; the whole import (reader and scene builders in the
# headless host) with the same seeds, and the readers of the host's own files (documents,
# preferences, scripts), for <host-seconds> each (default: half of <seconds>), the latter seeded
# with small files that each harness writes itself:
#   scripts/fuzz.sh <build-dir> <seconds> [<host-seconds>]
# Fails when a fuzzer finds a crash, a sanitizer report or a broken check; the input that did it
# is left in <build-dir>/fuzz/<reader>/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/fuzz.sh <build-dir> <seconds> [<host-seconds>]}
seconds=${2:?usage: scripts/fuzz.sh <build-dir> <seconds> [<host-seconds>]}
hostSeconds=${3:-$((seconds / 2))}

# fuzz <reader> <what> <seconds> <max input bytes> [<seeds>]: runs build/fuzz/vorpa_<reader>_fuzz
# on its own corpus and the seeds (default build/fuzz/<reader>/seeds).
fuzz() {
  local reader=$1 what=$2 time=$3 maxLen=$4
  local dir=$build/fuzz/$reader
  local seeds=${5:-$dir/seeds}
  mkdir -p "$dir/corpus" "$dir/artifacts"
  echo "fuzzing the $what for ${time}s"
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzz/vorpa_${reader}_fuzz" -max_total_time="$time" -max_len="$maxLen" -timeout=30 \
    -rss_limit_mb=4096 -artifact_prefix="$dir/artifacts/" -print_final_stats=1 \
    "$dir/corpus" "$seeds"
}

mkdir -p "$build/fuzz/reader/seeds"
"$build/tools/samples/vorpa-samples" --seeds "$build/fuzz/reader/seeds"
fuzz reader "scene reader" "$seconds" 65536
fuzz import "whole import" "$hostSeconds" 65536 "$build/fuzz/reader/seeds"

# The readers of the host's files write their seeds, and run them once whole: some nest deeper
# than an input of the fuzzing below may be long.
for reader in document prefs script; do
  mkdir -p "$build/fuzz/$reader/seeds" "$build/fuzz/$reader/artifacts"
  VORPA_FUZZ_WRITE_SEEDS="$build/fuzz/$reader/seeds" "$build/fuzz/vorpa_${reader}_fuzz"
  echo "running the seeds of the $reader reader whole"
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzz/vorpa_${reader}_fuzz" -runs=0 -max_len=1048576 -timeout=30 -rss_limit_mb=4096 \
    -artifact_prefix="$build/fuzz/$reader/artifacts/" "$build/fuzz/$reader/seeds"
done
fuzz document "host's document reader" "$hostSeconds" 16384
fuzz prefs "host's preferences reader and merge" "$hostSeconds" 16384
fuzz script "host's script reader" "$hostSeconds" 16384
