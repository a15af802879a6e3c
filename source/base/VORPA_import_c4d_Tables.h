// Tables of records in one block from the host allocator. Every member of every record is zero and
// every String empty: records that hold Strings are copied in place from one value-initialised
// record, so that a table is usable as soon as it is made and can be freed whatever was written
// into it.
#pragma once

#include <new>
#include <type_traits>

#include "c4d.h"

// One degree in radians: the scene file gives angles in degrees, the tables hold radians.
constexpr Float64 kDegreesToRadians = 0.017453292519943295;

// count zeroed records, or null when count is 0 or less or the memory ran out.
template <class T>
T* NewRecordTable(Int64 count) {
  if (count <= 0) return nullptr;
  if constexpr (std::is_trivially_destructible_v<T>) {
    return NewMemClear(T, count);
  } else {
    UChar* block = NewMem(UChar, count * static_cast<Int64>(sizeof(T)));
    if (!block) return nullptr;
    T* table = reinterpret_cast<T*>(block);
    const T zero{};
    for (Int64 i = 0; i < count; ++i) new (table + i) T(zero);
    return table;
  }
}

// Destroys the count records of a table made by NewRecordTable and frees it; null is ignored.
template <class T>
void FreeRecordTable(T*& table, Int64 count) {
  if (!table) return;
  if constexpr (!std::is_trivially_destructible_v<T>)
    for (Int64 i = 0; i < count; ++i) table[i].~T();
  DeleteMem(table);
}
