// Small blocks for the host's Strings. The texts of a scene (names of elements, materials and
// objects) come and go by the ten thousand; blocks of up to kSmallBlockMost bytes are kept in size
// classes on lists of the thread that freed them, and handed out again without the C library's
// allocator. A thread that ends hands its lists to the process. Larger blocks, and every block in a
// build with the address sanitizer (so that it still sees each text's use after free), come from
// the C++ allocator.
#pragma once

#include <cstddef>
#include <new>

namespace vorpa::host {

constexpr std::size_t kSmallBlockMost = 256;  // bytes of the largest pooled block
constexpr std::size_t kSmallBlockGrain = 16;  // size classes step by this many bytes

// A block of at least bytes bytes; throws std::bad_alloc when memory runs out.
void* AllocateSmallBlock(std::size_t bytes);
// Frees a block of AllocateSmallBlock, given the same size.
void FreeSmallBlock(void* block, std::size_t bytes) noexcept;

// The allocator of the host's String storage.
template <class T>
struct SmallBlockAllocator {
  using value_type = T;
  SmallBlockAllocator() = default;
  template <class U>
  SmallBlockAllocator(const SmallBlockAllocator<U>&) noexcept {}  // NOLINT: rebinding
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateSmallBlock(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { FreeSmallBlock(p, n * sizeof(T)); }
  friend bool operator==(const SmallBlockAllocator&, const SmallBlockAllocator&) { return true; }
  friend bool operator!=(const SmallBlockAllocator&, const SmallBlockAllocator&) { return false; }
};

}  // namespace vorpa::host
