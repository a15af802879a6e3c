// The host's settings for the C library's allocator (see host_runtime.h).
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__linux__)
#include <unistd.h>
#endif

#include "host_runtime.h"

namespace vorpa::host {
namespace {
// Huge pages for the heap, no mapping of its own per large block, and a trim threshold of 64 GiB.
constexpr const char* kAllocatorSettings =
    "glibc.malloc.hugetlb=1:glibc.malloc.mmap_max=0:glibc.malloc.trim_threshold=68719476736";
constexpr const char* kAllocatorPrefix = "glibc.malloc.";
constexpr const char* kTunablesVariable = "GLIBC_TUNABLES";
}  // namespace

std::string HostMemoryTunables(const char* current) {
  if (!current || !*current) return kAllocatorSettings;
  if (std::strstr(current, kAllocatorPrefix)) return {};
  return std::string(current) + ":" + kAllocatorSettings;
}

void UseHostMemorySettings(char** argv) {
#if defined(__linux__) && defined(__GLIBC__)
  const char* current = std::getenv(kTunablesVariable);
  const std::string before = current ? current : "";
  const std::string value = HostMemoryTunables(current);
  if (value.empty() || !argv || !argv[0]) return;
  if (setenv(kTunablesVariable, value.c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Not started again: go on with the allocator as it is, and the variable as it was.
  if (current)
    setenv(kTunablesVariable, before.c_str(), 1);
  else
    unsetenv(kTunablesVariable);
#else
  (void)argv;
#endif
}

}  // namespace vorpa::host
