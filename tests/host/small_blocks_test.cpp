// The small blocks behind the host's Strings: blocks of every size hold their bytes apart from each
// other, texts move between threads, and the blocks of a thread that ends are taken up again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "c4d.h"
#include "host_small_blocks.h"

namespace {

using vorpa::host::AllocateSmallBlock;
using vorpa::host::FreeSmallBlock;
using vorpa::host::kSmallBlockMost;

TEST(SmallBlocks, BlocksOfEverySizeKeepTheirBytes) {
  struct Block {
    unsigned char* bytes;
    size_t size;
  };
  std::vector<Block> blocks;
  for (int round = 0; round < 3; ++round) {
    for (size_t size = 1; size <= kSmallBlockMost + 64; size += 7) {
      auto* bytes = static_cast<unsigned char*>(AllocateSmallBlock(size));
      std::memset(bytes, static_cast<int>(blocks.size() % 251), size);
      blocks.push_back({bytes, size});
    }
    // Every other block goes back and comes out again, so that freed blocks are handed out anew.
    for (size_t k = 0; k < blocks.size(); k += 2) {
      FreeSmallBlock(blocks[k].bytes, blocks[k].size);
      blocks[k].bytes = static_cast<unsigned char*>(AllocateSmallBlock(blocks[k].size));
      std::memset(blocks[k].bytes, static_cast<int>(k % 251), blocks[k].size);
    }
  }
  for (size_t k = 0; k < blocks.size(); ++k) {
    const unsigned char* bytes = blocks[k].bytes;
    ASSERT_TRUE(
        std::all_of(bytes, bytes + blocks[k].size,
                    [&](unsigned char b) { return b == static_cast<unsigned char>(k % 251); }))
        << "block " << k;
  }
  for (const Block& b : blocks) FreeSmallBlock(b.bytes, b.size);
}

TEST(SmallBlocks, TextsMoveBetweenThreads) {
  std::vector<String> made;
  std::thread maker([&made] {
    for (int i = 0; i < 5000; ++i) made.push_back(String("Element ") + String::IntToString(i));
  });
  maker.join();
  for (int i = 0; i < 5000; ++i)
    ASSERT_EQ(made[static_cast<size_t>(i)], String("Element ") + String::IntToString(i));
  std::vector<String> copies = made;
  std::thread freer([moved = std::move(made)]() mutable { moved.clear(); });
  freer.join();
  EXPECT_EQ(copies[4999], String("Element 4999"));
}

#if !defined(__SANITIZE_ADDRESS__)
TEST(SmallBlocks, BlocksFreedByAThreadThatEndsAreTakenUpAgain) {
  // A size no text of the other tests takes, so that no other list holds blocks of its class.
  constexpr size_t kSize = kSmallBlockMost - 3;
  std::vector<void*> blocks;
  for (int i = 0; i < 100; ++i) blocks.push_back(AllocateSmallBlock(kSize));
  std::thread([&blocks] {
    for (void* b : blocks) FreeSmallBlock(b, kSize);
  }).join();
  std::set<void*> freed(blocks.begin(), blocks.end());
  std::vector<void*> again;
  std::thread([&again] {
    for (int i = 0; i < 100; ++i) again.push_back(AllocateSmallBlock(kSize));
  }).join();
  for (void* b : again) EXPECT_EQ(freed.count(b), 1u);
  for (void* b : again) FreeSmallBlock(b, kSize);
}
#endif

}  // namespace
