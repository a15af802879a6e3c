#include "krato_Vector.h"

#include <cstdlib>
#include <vector>

#include "krato_Console.h"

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
