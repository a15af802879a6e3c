// The small-block lists of the host's Strings (see host_small_blocks.h).
#include <cstdlib>
#include <mutex>

#include "host_small_blocks.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORPA_SMALL_BLOCKS_POOLED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORPA_SMALL_BLOCKS_POOLED 0
#endif
#endif
#ifndef VORPA_SMALL_BLOCKS_POOLED
#define VORPA_SMALL_BLOCKS_POOLED 1
#endif

namespace vorpa::host {

#if VORPA_SMALL_BLOCKS_POOLED

namespace {

constexpr std::size_t kClasses = kSmallBlockMost / kSmallBlockGrain;
// Bytes taken from the C library at a time and cut into blocks of one class; never given back.
constexpr std::size_t kSlabBytes = 64 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

constexpr std::size_t ClassOf(std::size_t bytes) {
  return bytes == 0 ? 0 : (bytes - 1) / kSmallBlockGrain;
}
constexpr std::size_t ClassBytes(std::size_t c) {
  return (c + 1) * kSmallBlockGrain;
}

// Lists of ended threads, taken up by threads whose own list of a class runs empty.
struct Orphans {
  std::mutex lock;
  FreeBlock* lists[kClasses] = {};
};
Orphans& TheOrphans() {
  static Orphans* orphans = new Orphans;  // outlives every thread and static destructor
  return *orphans;
}

// Appends the list from (with its last block) to the orphans of class c.
void Orphan(std::size_t c, FreeBlock* first) {
  if (!first) return;
  FreeBlock* last = first;
  while (last->next) last = last->next;
  Orphans& o = TheOrphans();
  std::lock_guard guard(o.lock);
  last->next = o.lists[c];
  o.lists[c] = first;
}

// A thread's lists; plain data, so that they stay usable while the thread's other objects are
// destroyed. Once closed, freed blocks go to the orphans.
struct ThreadLists {
  FreeBlock* lists[kClasses];
  bool closed;
};
// The host library is loaded with the program, so its thread's data can sit in the block every
// thread starts with, reached without a call.
#if defined(__ELF__)
__attribute__((tls_model("initial-exec")))
#endif
thread_local ThreadLists t_lists{};

// Hands the thread's lists to the orphans when the thread ends.
struct HandBack {
  bool armed = false;
  ~HandBack() {
    t_lists.closed = true;
    for (std::size_t c = 0; c < kClasses; ++c) {
      Orphan(c, t_lists.lists[c]);
      t_lists.lists[c] = nullptr;
    }
  }
};
thread_local HandBack t_handBack;

// Fills the thread's empty list of class c: from the orphans, or from a new slab.
FreeBlock* Refill(std::size_t c) {
  t_handBack.armed = true;  // makes sure the lists are handed back when the thread ends
  {
    Orphans& o = TheOrphans();
    std::lock_guard guard(o.lock);
    if (FreeBlock* taken = o.lists[c]) {
      o.lists[c] = nullptr;
      return taken;
    }
  }
  const std::size_t size = ClassBytes(c);
  auto* slab = static_cast<unsigned char*>(std::malloc(kSlabBytes));
  if (!slab) return nullptr;
  const std::size_t count = kSlabBytes / size;
  for (std::size_t k = 0; k + 1 < count; ++k)
    reinterpret_cast<FreeBlock*>(slab + k * size)->next =
        reinterpret_cast<FreeBlock*>(slab + (k + 1) * size);
  reinterpret_cast<FreeBlock*>(slab + (count - 1) * size)->next = nullptr;
  return reinterpret_cast<FreeBlock*>(slab);
}

}  // namespace

void* AllocateSmallBlock(std::size_t bytes) {
  if (bytes > kSmallBlockMost) return ::operator new(bytes);
  const std::size_t c = ClassOf(bytes);
  if (t_lists.closed) {
    if (void* block = std::malloc(ClassBytes(c))) return block;
    throw std::bad_alloc();
  }
  FreeBlock* block = t_lists.lists[c];
  if (!block) {
    block = Refill(c);
    if (!block) throw std::bad_alloc();
  }
  t_lists.lists[c] = block->next;
  return block;
}

void FreeSmallBlock(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (bytes > kSmallBlockMost) {
    ::operator delete(block);
    return;
  }
  const std::size_t c = ClassOf(bytes);
  auto* freed = static_cast<FreeBlock*>(block);
  if (t_lists.closed) {
    freed->next = nullptr;
    Orphan(c, freed);
    return;
  }
  if (!t_lists.lists[c]) t_handBack.armed = true;  // the list is handed back when the thread ends
  freed->next = t_lists.lists[c];
  t_lists.lists[c] = freed;
}

#else

void* AllocateSmallBlock(std::size_t bytes) {
  return ::operator new(bytes);
}

void FreeSmallBlock(void* block, std::size_t) noexcept {
  ::operator delete(block);
}

#endif

}  // namespace vorpa::host
