// krato_Vector: a growable array whose elements are allocated one by one.
//
// Every element is a separately allocated copy of the appended value, so its address stays valid
// while later elements are appended: only the array of element pointers moves (its capacity runs
// 2, 4, 8, 16 ...). The vector owns its elements; Clear destroys them. There is no removal of a
// single element.
//
// Memory comes from the host's allocator. When the pointer array cannot grow, or an element cannot
// be made, Append leaves the vector as it was, counts the refusal (krato_RefusedAllocations) and
// answers false: the vector never holds a slot for an element that was not made.
#pragma once

#include <cstring>
#include <utility>

#include "c4d.h"

// Allocations refused to the module's own containers (a vector or map that could not grow or make
// an element). Their callers go on without what was refused, so a step that must be whole compares
// the count before and after it and ends as out of memory when it rose.
UInt64 krato_RefusedAllocations();
void krato_NoteRefusedAllocation();

template <class T>
class krato_Vector {
 public:
  krato_Vector() = default;
  // Deep copy: every element is copied. An element that cannot be allocated ends the copy there.
  krato_Vector(const krato_Vector& other) { CopyFrom(other); }
  krato_Vector(krato_Vector&& other) noexcept
      : m_count(other.m_count), m_capacity(other.m_capacity), m_items(other.m_items) {
    other.m_count = 0;
    other.m_capacity = 0;
    other.m_items = nullptr;
  }
  krato_Vector& operator=(const krato_Vector& other) {
    if (this != &other) {
      Clear();
      CopyFrom(other);
    }
    return *this;
  }
  krato_Vector& operator=(krato_Vector&& other) noexcept {
    if (this != &other) {
      Clear();
      std::swap(m_count, other.m_count);
      std::swap(m_capacity, other.m_capacity);
      std::swap(m_items, other.m_items);
    }
    return *this;
  }
  ~krato_Vector() { Clear(); }

  // Copies value into a new element at index GetCount(). False when memory ran out (nothing added).
  Bool Append(const T& value) {
    if (m_count == m_capacity && !Grow()) return false;
    T* element = NewObjClear<T>(value);
    if (!element) {
      krato_NoteRefusedAllocation();
      return false;
    }
    m_items[m_count++] = element;
    return true;
  }

  // Element i, for i < GetCount().
  T& operator[](UInt32 i) { return *m_items[i]; }
  const T& operator[](UInt32 i) const { return *m_items[i]; }

  UInt32 GetCount() const { return m_count; }
  UInt32 GetCapacity() const { return m_capacity; }

  // Destroys and frees every element and the pointer array.
  void Clear() {
    for (UInt32 i = 0; i < m_count; ++i) DeleteObj(m_items[i]);
    DeleteMem(m_items);
    m_count = 0;
    m_capacity = 0;
  }

 private:
  Bool Grow() {
    const UInt64 wanted = m_items ? static_cast<UInt64>(m_capacity) * 2 : 2;
    T** items = wanted > 0xFFFFFFFFu ? nullptr : NewMemClear(T*, wanted);
    if (!items) {
      krato_NoteRefusedAllocation();
      return false;
    }
    if (m_count > 0) std::memcpy(items, m_items, sizeof(T*) * m_count);
    DeleteMem(m_items);
    m_items = items;
    m_capacity = static_cast<UInt32>(wanted);
    return true;
  }

  void CopyFrom(const krato_Vector& other) {
    for (UInt32 i = 0; i < other.m_count; ++i)
      if (!Append(*other.m_items[i])) return;
  }

  UInt32 m_count = 0;
  UInt32 m_capacity = 0;
  T** m_items = nullptr;
};

using StringVector = krato_Vector<String>;
using IntVector = krato_Vector<Int32>;

// The items of text between the occurrences of delimiter (the rules of SplitStringInto). The caller
// owns the result; an item that cannot be allocated ends the list there.
StringVector SplitString(const String& text, const String& delimiter);
// The same items, each read as a decimal integer the way the C library's atol does (leading
// whitespace, an optional sign, digits up to the first other character; no digits give 0).
IntVector SplitStringToInts(const String& text, const String& delimiter);
