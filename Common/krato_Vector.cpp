/*
 * Counts the allocations the module's containers were refused, and splits text into string or
 * integer vectors: SplitStringInto fills a std::vector, whose items are then copied into a
 * krato_Vector.
 */
#include "krato_Vector.h"

#include <atomic>
#include <cstdlib>
#include <vector>

#include "krato_Console.h"

namespace {
// Relaxed order is enough because callers only compare the count before and after a step.
std::atomic<UInt64> g_refusedAllocations{0};
}  // namespace

UInt64 krato_RefusedAllocations() {
  return g_refusedAllocations.load(std::memory_order_relaxed);
}

void krato_NoteRefusedAllocation() {
  g_refusedAllocations.fetch_add(1, std::memory_order_relaxed);
}

StringVector SplitString(const String& text, const String& delimiter) {
  std::vector<String> items;
  SplitStringInto(text, delimiter, items);
  StringVector result;
  for (const String& item : items)
    if (!result.Append(item)) break;
  return result;
}

IntVector SplitStringToInts(const String& text, const String& delimiter) {
  std::vector<String> items;
  SplitStringInto(text, delimiter, items);
  IntVector result;
  for (const String& item : items) {
    const std::string utf8 = item.GetUtf8();
    // strtol reads exactly what atol reads, and is defined for values out of range as well.
    const long value = std::strtol(utf8.c_str(), nullptr, 10);
    if (!result.Append(static_cast<Int32>(value))) break;
  }
  return result;
}
