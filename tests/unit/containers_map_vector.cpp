// krato_Map and krato_Vector: hashing, growth, iteration order, copies, memory failures, and the
// split helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "c4d.h"
#include "host_runtime.h"
#include "krato_Map.h"
#include "krato_Vector.h"

namespace {

using vorpa::host::Fault;
using IntMap = krato_Map<Int32, Int32>;
using StringMap = krato_Map<String, Int32>;

class Containers : public ::testing::Test {
 protected:
  vorpa::host::Session session;
};

template <class Map>
std::vector<Int32> IntKeysInOrder(const Map& map) {
  std::vector<Int32> keys;
  for (const auto& node : map) keys.push_back(node.key);
  return keys;
}

TEST(MapHash, StringAndIntKeys) {
  EXPECT_EQ(HashString(String("ALL")), 64897u);
  EXPECT_EQ(HashString(String("GEN")), 70448u);
  EXPECT_EQ(HashString(String()), 0u);
  EXPECT_EQ(HashString(String("a")), 97u);
  // Bytes above 127 count as negative numbers; code points above 255 as their numbers.
  EXPECT_EQ(HashString(String("\u00e9")), static_cast<UInt64>(-23));
  EXPECT_EQ(HashString(String("A\u00e9")), static_cast<UInt64>(65 * 31 - 23));
  EXPECT_EQ(HashString(String("\u20ac")), 0x20acu);
  EXPECT_EQ(HashString(String("a\u20ac")), 97u * 31 + 0x20ac);

  const std::pair<Int32, UInt64> ints[] = {
      {-1, 4059098911u}, {101, 99}, {201, 196}, {1003, 978}, {0, 0}};
  for (const auto& [key, hash] : ints) EXPECT_EQ(HashInt32(key), hash) << key;
}

// Names of one length in a script beyond Latin-1 spread over the hashes as Latin ones do: every
// two-letter name of 32 letters, of which only a few share a hash.
TEST(MapHash, NamesInOtherScriptsSpreadOverTheHashes) {
  const struct {
    const char* script;
    Utf32Char firstLetter;
  } scripts[] = {{"Latin", U'A'}, {"Cyrillic", 0x0430}, {"Greek", 0x03b1}, {"CJK", 0x6728}};
  constexpr Utf32Char kLetters = 32;
  for (const auto& script : scripts) {
    std::map<UInt64, int> names;
    for (Utf32Char a = 0; a < kLetters; ++a)
      for (Utf32Char b = 0; b < kLetters; ++b) {
        String name(1, script.firstLetter + a);
        name += String(1, script.firstLetter + b);
        ++names[HashString(name)];
      }
    int most = 0;
    for (const auto& [hash, count] : names) most = std::max(most, count);
    EXPECT_LE(most, 2) << script.script;
  }
}

TEST_F(Containers, NewMapFindsNothingAndGrowsFrom4By3Halves) {
  IntMap map;
  EXPECT_EQ(map.Find(1), nullptr);
  EXPECT_EQ(map.GetSize(), 0u);
  EXPECT_EQ(map.begin(), map.end());

  std::vector<UInt32> sizes;
  for (Int32 key = 0; key < 29; ++key) {
    Bool created = false;
    ASSERT_NE(map.FindOrInsert(key * 7, created), nullptr);
    EXPECT_TRUE(created);
    sizes.push_back(map.GetSize());
  }
  const std::vector<UInt32> expected = {4,  4,  4,  4,  6,  6,  9,  9,  9,      13,
                                        13, 13, 13, 19, 19, 19, 19, 19, 19,     28,
                                        28, 28, 28, 28, 28, 28, 28, 28, 28 + 14};
  EXPECT_EQ(sizes, expected);
  EXPECT_EQ(map.GetCount(), 29u);
}

TEST_F(Containers, IterationFollowsBucketsAndRebuildOrder) {
  // Keys below 16 hash to themselves. With 4 buckets: 0 -> 0, 9 -> 1, 2 -> 2, 3 -> 3.
  IntMap map;
  for (Int32 key : {3, 9, 0, 2}) map.Set(key, key * 10);
  EXPECT_EQ(IntKeysInOrder(map), (std::vector<Int32>{0, 9, 2, 3}));
  // The fifth key grows the map to 6 buckets: the rebuild takes the old buckets in order, so 9
  // (old bucket 1) comes before 3 (old bucket 3) in the new bucket 3, although 3 was inserted first.
  map.Set(4, 40);
  EXPECT_EQ(map.GetSize(), 6u);
  EXPECT_EQ(IntKeysInOrder(map), (std::vector<Int32>{0, 2, 9, 3, 4}));
  for (Int32 key : {0, 2, 3, 4, 9}) {
    ASSERT_NE(map.Find(key), nullptr) << key;
    EXPECT_EQ(map.Find(key)->value, key * 10);
  }
  // Within one bucket the order is insertion order.
  IntMap chain;
  for (Int32 key : {5, 1}) chain.Set(key, 0);
  EXPECT_EQ(IntKeysInOrder(chain), (std::vector<Int32>{5, 1}));
}

TEST_F(Containers, FindOrInsertOfAPresentKeyChangesNothing) {
  StringMap map;
  Bool created = false;
  StringMap::Node* node = map.FindOrInsert(String("Layer"), created);
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(created);
  EXPECT_EQ(node->value, 0);  // a fresh value
  node->value = 17;
  EXPECT_EQ(map.FindOrInsert(String("Layer"), created), node);
  EXPECT_FALSE(created);
  EXPECT_EQ(node->value, 17);
  EXPECT_EQ(map.GetCount(), 1u);
}

TEST_F(Containers, KeysAreExactAndTheEmptyKeyIsValid) {
  StringMap map;
  map.Set(String("Wood"), 1);
  map.Set(String("WOOD"), 2);
  map.Set(String(), 3);
  EXPECT_EQ(map.GetCount(), 3u);
  EXPECT_EQ(map.Find(String("Wood"))->value, 1);
  EXPECT_EQ(map.Find(String("WOOD"))->value, 2);
  EXPECT_EQ(map.Find(String("wood")), nullptr);
  ASSERT_NE(map.Find(String()), nullptr);
  EXPECT_EQ(map.begin()->key.GetUtf8(), "");  // hash 0: bucket 0, first in the map
}

TEST_F(Containers, NodesKeepTheirAddressesWhileTheMapGrows) {
  StringMap map;
  std::vector<StringMap::Node*> nodes;
  for (int i = 0; i < 200; ++i)
    nodes.push_back(map.Set(String(("key" + std::to_string(i)).c_str()), i));
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(map.Find(String(("key" + std::to_string(i)).c_str())), nodes[i]) << i;
    EXPECT_EQ(nodes[i]->value, i);
  }
  size_t visited = 0;
  for (const auto& node : map) {
    EXPECT_EQ(node.hash, HashString(node.key));
    ++visited;
  }
  EXPECT_EQ(visited, 200u);
}

TEST_F(Containers, SetCopiesTheValueUnlessItIsTheNodesOwn) {
  krato_Map<Int32, String> map;
  auto* node = map.Set(7, String("first"));
  EXPECT_EQ(map.Set(7, String("second")), node);
  EXPECT_EQ(node->value.GetUtf8(), "second");
  EXPECT_EQ(map.Set(7, node->value), node);
  EXPECT_EQ(node->value.GetUtf8(), "second");
}

TEST_F(Containers, ClearEmptiesAndTheMapStartsAgain) {
  IntMap map;
  map.Clear();
  for (Int32 key = 0; key < 10; ++key) map.Set(key, key);
  map.Clear();
  EXPECT_EQ(map.GetCount(), 0u);
  EXPECT_EQ(map.GetSize(), 0u);
  EXPECT_EQ(map.Find(3), nullptr);
  map.Set(3, 3);
  EXPECT_EQ(map.GetSize(), 4u);
}

TEST_F(Containers, AssignmentIsADeepCopyInTheSameBucketOrder) {
  using Nested = krato_Map<String, IntMap>;
  Nested source;
  for (const char* name : {"A", "B", "C", "D", "E", "F", "G"}) {
    IntMap& inner = source.Set(String(name), IntMap())->value;
    for (Int32 key : {3, 9, 0, 2, 4}) inner.Set(key, key);
  }
  Nested copy;
  copy.Set(String("stale"), IntMap());
  copy = source;
  ASSERT_EQ(copy.GetCount(), source.GetCount());
  EXPECT_EQ(copy.GetSize(), source.GetSize());
  auto s = source.begin();
  for (auto c = copy.begin(); c != copy.end(); ++c, ++s) {
    EXPECT_EQ(c->key, s->key);
    EXPECT_EQ(c->hash, HashString(c->key));
    EXPECT_NE(&c->value, &s->value);
    // The inner map keeps the order its history gave it.
    EXPECT_EQ(IntKeysInOrder(c->value), (std::vector<Int32>{0, 2, 9, 3, 4}));
  }
  copy.Find(String("A"))->value.Find(9)->value = -9;
  EXPECT_EQ(source.Find(String("A"))->value.Find(9)->value, 9);

  const Nested& same = copy;
  copy = same;  // self-assignment keeps everything
  EXPECT_EQ(copy.GetCount(), 7u);
  Nested empty;
  copy = empty;
  EXPECT_EQ(copy.GetCount(), 0u);
  EXPECT_EQ(copy.GetSize(), 0u);
}

TEST_F(Containers, MapStaysConsistentWhenMemoryRunsOut) {
  const std::string nodeKey = vorpa::host::TypeKey<IntMap::Node>();
  const std::string bucketKey = vorpa::host::TypeKey<IntMap::Node*>();
  IntMap map;

  // No bucket array can be made: nothing is inserted.
  vorpa::host::InjectFault(Fault::NewMemory, bucketKey);
  Bool created = true;
  EXPECT_EQ(map.FindOrInsert(1, created), nullptr);
  EXPECT_FALSE(created);
  EXPECT_EQ(map.GetSize(), 0u);
  EXPECT_EQ(map.GetCount(), 0u);

  for (Int32 key = 0; key < 4; ++key) ASSERT_NE(map.Set(key, key), nullptr);

  // The growth cannot be made: the old array and size stay, every entry is still found.
  vorpa::host::InjectFault(Fault::NewMemory, bucketKey);
  EXPECT_EQ(map.Set(100, 100), nullptr);
  EXPECT_EQ(map.GetSize(), 4u);
  EXPECT_EQ(map.GetCount(), 4u);
  for (Int32 key = 0; key < 4; ++key) EXPECT_NE(map.Find(key), nullptr);
  EXPECT_EQ(map.Find(100), nullptr);

  // The node cannot be made (after the growth, which is tested first): created stays false, the
  // count is unchanged and the grown array holds the old entries.
  vorpa::host::InjectFault(Fault::NewObject, nodeKey);
  EXPECT_EQ(map.FindOrInsert(100, created), nullptr);
  EXPECT_FALSE(created);
  EXPECT_EQ(map.GetCount(), 4u);
  EXPECT_EQ(map.GetSize(), 6u);
  for (Int32 key = 0; key < 4; ++key) EXPECT_NE(map.Find(key), nullptr);

  // With memory back the entry is added.
  ASSERT_NE(map.Set(100, 100), nullptr);
  EXPECT_EQ(map.GetSize(), 6u);
  EXPECT_EQ(map.GetCount(), 5u);
  EXPECT_EQ(vorpa::host::FaultsFired(Fault::NewMemory), 2);
  EXPECT_EQ(vorpa::host::FaultsFired(Fault::NewObject), 1);

  // An assignment that runs out of memory keeps the entries it copied, and says so in its count.
  vorpa::host::InjectFault(Fault::NewObject, nodeKey, 2);
  IntMap copy;
  copy = map;
  EXPECT_EQ(copy.GetCount(), 2u);
  size_t found = 0;
  for (const auto& node : copy) found += map.Find(node.key) != nullptr;
  EXPECT_EQ(found, 2u);
}

TEST_F(Containers, VectorGrowsBy2AndKeepsElementAddresses) {
  StringVector vector;
  EXPECT_EQ(vector.GetCapacity(), 0u);
  std::vector<UInt32> capacities;
  std::vector<const String*> addresses;
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(vector.Append(String(std::to_string(i).c_str())));
    capacities.push_back(vector.GetCapacity());
    addresses.push_back(&vector[static_cast<UInt32>(i)]);
  }
  EXPECT_EQ(capacities, (std::vector<UInt32>{2, 2, 4, 4, 8, 8, 8, 8, 16}));
  for (UInt32 i = 0; i < 9; ++i) {
    EXPECT_EQ(&vector[i], addresses[i]);
    EXPECT_EQ(vector[i].GetUtf8(), std::to_string(i));
  }
  // Appending one of its own elements copies it before anything moves.
  ASSERT_TRUE(vector.Append(vector[0]));
  EXPECT_EQ(vector[9].GetUtf8(), "0");

  StringVector copy(vector);
  ASSERT_EQ(copy.GetCount(), 10u);
  EXPECT_NE(&copy[0], &vector[0]);
  EXPECT_EQ(copy[5].GetUtf8(), "5");

  vector.Clear();
  vector.Clear();
  EXPECT_EQ(vector.GetCount(), 0u);
  EXPECT_EQ(vector.GetCapacity(), 0u);
  ASSERT_TRUE(vector.Append(String("again")));
  EXPECT_EQ(vector.GetCapacity(), 2u);
}

TEST_F(Containers, VectorHoldsNoSlotForAnElementNotMade) {
  IntVector vector;
  ASSERT_TRUE(vector.Append(1));
  ASSERT_TRUE(vector.Append(2));

  vorpa::host::InjectFault(Fault::NewMemory, vorpa::host::TypeKey<Int32*>());
  EXPECT_FALSE(vector.Append(3));
  EXPECT_EQ(vector.GetCount(), 2u);
  EXPECT_EQ(vector.GetCapacity(), 2u);

  vorpa::host::InjectFault(Fault::NewObject, vorpa::host::TypeKey<Int32>());
  EXPECT_FALSE(vector.Append(3));
  EXPECT_EQ(vector.GetCount(), 2u);

  ASSERT_TRUE(vector.Append(3));
  EXPECT_EQ(vector.GetCount(), 3u);
  EXPECT_EQ(vector[2], 3);
}

TEST_F(Containers, SplitHelpers) {
  StringVector parts = SplitString(String("GROUP_SHADER__NAME_"), String("_"));
  std::vector<std::string> texts;
  for (UInt32 i = 0; i < parts.GetCount(); ++i) texts.push_back(parts[i].GetUtf8());
  EXPECT_EQ(texts, (std::vector<std::string>{"GROUP", "SHADER", "", "NAME", ""}));
  parts.Clear();

  struct Case {
    const char* text;
    std::vector<Int32> values;
  } cases[] = {
      {"1,x,-3", {1, 0, -3}},
      {" 42abc,+7,\t-0012,", {42, 7, -12, 0}},
      {"", {0}},
      {"2147483647,-2147483648", {2147483647, -2147483647 - 1}},
  };
  for (const Case& c : cases) {
    IntVector ints = SplitStringToInts(String(c.text), String(","));
    std::vector<Int32> values;
    for (UInt32 i = 0; i < ints.GetCount(); ++i) values.push_back(ints[i]);
    EXPECT_EQ(values, c.values) << c.text;
  }
}

}  // namespace
