#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer build, runs every test in both,
# runs the fuzzers for a bounded time when clang is present (the scene reader's for
# VORPA_FUZZ_SECONDS, 60, and the whole import's and each of the host's file readers' for
# VORPA_FUZZ_HOST_SECONDS, 30), and cross-builds the module for Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

scripts/build.sh build
(cd build && ctest --output-on-failure --parallel "$jobs" --timeout 600)

scripts/build.sh build-asan -DVORPA_SANITIZE=ON -DVORPA_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --parallel "$jobs" --timeout 900)

if command -v clang++ >/dev/null 2>&1 && [ -d fuzz ] && ls fuzz/*.cpp >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORPA_FUZZ=ON -DVORPA_TESTS=OFF -DVORPA_BENCH=OFF >/dev/null
  cmake --build build-fuzz --parallel "$jobs" --target vorpa_reader_fuzz vorpa_import_fuzz \
    vorpa_document_fuzz vorpa_prefs_fuzz vorpa_script_fuzz vorpa-samples
  scripts/fuzz.sh build-fuzz "${VORPA_FUZZ_SECONDS:-60}" "${VORPA_FUZZ_HOST_SECONDS:-30}"
fi
# The module for Windows x86-64, cross-built and checked (installs the cross compiler itself).
scripts/windows.sh build-win
echo "all tests passed"
