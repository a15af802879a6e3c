#!/usr/bin/env bash
# Cross-builds the module for Windows x86-64 with MinGW-w64 (module only: no host, no tests) and
# checks the result: it links (the Windows record-layout assertions are compile-time checks, so a
# build is their proof), it exports c4d_main and the other host entries and nothing else, and it
# imports the download functions from libcurl's DLL.
#   scripts/windows.sh [build dir, default build-win]     (VORPA_JOBS limits the parallel jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-win}
prefix=x86_64-w64-mingw32

scripts/deps.sh g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DVORPA_MODULE_ONLY=ON >/dev/null
cmake --build "$dir" --parallel "${VORPA_JOBS:-$(nproc)}"

folder="$dir/plugins/VORPA_import_2025"
module="$folder/VORPA_import_2025.xdl64"
fail() { echo "windows module: $*" >&2; exit 1; }
[ -f "$module" ] || fail "missing $module"
[ -d "$folder/res" ] && [ -d "$folder/melange" ] || fail "res/ or melange/ missing beside the module"

table=$("$prefix-objdump" -p "$module")
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" |
  sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
expected=$(printf '%s\n' VorpaReadSceneFile c4d_main g_CpuYieldDelegate g_maxon | sort)
[ "$exports" = "$expected" ] || fail "export table is [$(echo $exports)], expected [$(echo $expected)]"

curl_imports=$(sed -n '/DLL Name: libcurl-x64.dll/,/^$/p' <<<"$table")
grep -q curl_easy_perform <<<"$curl_imports" || fail "curl_easy_perform is not imported from libcurl-x64.dll"
echo "windows module: $module links, exports [$(echo $exports)], imports libcurl-x64.dll"
