// krato_Map: a hash map with chained buckets whose key is a host String or an Int32.
//
// - Every entry is a node of its own; nodes never move, so a node pointer stays valid until the map
//   is cleared or destroyed. Callers read and write a node's value in place and never change its key.
// - A node keeps its key's hash. The bucket of a node is hash mod size.
// - Growth is tested before a new node is made: when the count equals the number of buckets, the
//   buckets grow to 4 (from none) or size * 3 / 2: 4, 6, 9, 13, 19, 28, 42 ... A rebuild re-links
//   the nodes bucket by bucket, each chain in order, appending each at the end of its new chain.
// - New nodes are appended at the end of their chain. Iteration visits buckets 0 .. size - 1, each
//   chain from its head.
// - Keys are compared exactly (String keys by the host's case-sensitive String equality).
// - There is no removal of a single entry; Clear empties the map.
//
// Memory comes from the host's allocator (a refusal is counted: krato_RefusedAllocations). When a
// node cannot be made, FindOrInsert and Set answer null and add nothing. When the bucket array cannot grow, the map keeps its old array and size and
// the insertion fails. An assignment that runs out of memory leaves the entries copied so far (the
// count says how many) and no others.
#pragma once

#include <utility>

#include "c4d.h"
#include "krato_Vector.h"

// The String-key hash, h = h * 31 + c modulo 2^64 over the key's characters up to the first zero:
// a code point up to 255 counts as the signed byte of the key's 8-bit form, a code point above 255
// as its own number, so that names in any script spread over the buckets. Empty keys hash to 0.
inline UInt64 HashString(const String& key) {
  UInt64 h = 0;
  const Int length = key.GetLength();
  for (Int i = 0; i < length; ++i) {
    const Utf32Char c = key[i];
    if (c == 0) break;
    const UInt64 term = c > 255
                            ? static_cast<UInt64>(c)
                            : static_cast<UInt64>(static_cast<Int64>(static_cast<signed char>(c)));
    h = h * 31u + term;
  }
  return h;
}

// The Int32-key hash over the key's 32 bits taken unsigned.
inline UInt64 HashInt32(Int32 key) {
  const UInt32 k = static_cast<UInt32>(key);
  const UInt32 c = k ^ (k >> 12) ^ (k >> 20);
  return static_cast<UInt64>(c ^ (c >> 4) ^ (c >> 7));
}

inline UInt64 krato_HashKey(const String& key) {
  return HashString(key);
}
inline UInt64 krato_HashKey(Int32 key) {
  return HashInt32(key);
}
inline Bool krato_KeysEqual(const String& a, const String& b) {
  return a.Compare(b) == 0;
}
inline Bool krato_KeysEqual(Int32 a, Int32 b) {
  return a == b;
}

template <class K, class V>
struct krato_MapNode {
  explicit krato_MapNode(const K& k) : key(k), value(), hash(krato_HashKey(k)) {}
  krato_MapNode(const K& k, const V& v) : key(k), value(v), hash(krato_HashKey(k)) {}

  K key;
  V value;
  UInt64 hash;
  krato_MapNode* next = nullptr;
};

template <class K, class V>
class krato_Map {
 public:
  using Node = krato_MapNode<K, V>;

  krato_Map() = default;
  krato_Map(const krato_Map& other) { *this = other; }
  krato_Map(krato_Map&& other) noexcept
      : m_count(other.m_count), m_size(other.m_size), m_buckets(other.m_buckets) {
    other.m_count = 0;
    other.m_size = 0;
    other.m_buckets = nullptr;
  }
  krato_Map& operator=(krato_Map&& other) noexcept {
    if (this != &other) {
      Clear();
      std::swap(m_count, other.m_count);
      std::swap(m_size, other.m_size);
      std::swap(m_buckets, other.m_buckets);
    }
    return *this;
  }
  ~krato_Map() { Clear(); }

  // Deep copy: every node is copied into the bucket of the same index, in chain order, with its hash
  // computed again from the key.
  krato_Map& operator=(const krato_Map& other) {
    if (this == &other) return *this;
    Clear();
    if (other.m_size == 0) return *this;
    m_buckets = NewMemClear(Node*, other.m_size);
    if (!m_buckets) {
      krato_NoteRefusedAllocation();
      return *this;
    }
    m_size = other.m_size;
    if (other.m_count == 0) return *this;
    for (UInt32 i = 0; i < m_size; ++i) {
      Node* tail = nullptr;
      for (const Node* src = other.m_buckets[i]; src; src = src->next) {
        Node* copy = NewObjClear<Node>(src->key, src->value);
        if (!copy) {
          krato_NoteRefusedAllocation();
          return *this;
        }
        if (tail)
          tail->next = copy;
        else
          m_buckets[i] = copy;
        tail = copy;
        ++m_count;
      }
    }
    return *this;
  }

  // The node of the key, or null.
  Node* Find(const K& key) const {
    if (!m_buckets) return nullptr;
    const UInt64 h = krato_HashKey(key);
    for (Node* node = m_buckets[h % m_size]; node; node = node->next)
      if (krato_KeysEqual(node->key, key)) return node;
    return nullptr;
  }

  // The node of the key (created = false, value untouched), or a new node holding a fresh value
  // (created = true). Null only when memory ran out.
  Node* FindOrInsert(const K& key, Bool& created) {
    created = false;
    const UInt64 h = krato_HashKey(key);
    if (m_buckets) {
      for (Node* node = m_buckets[h % m_size]; node; node = node->next)
        if (krato_KeysEqual(node->key, key)) return node;
    }
    if (m_count >= m_size) {
      const UInt64 grown = m_size == 0 ? 4 : static_cast<UInt64>(m_size) * 3 / 2;
      if (grown > 0xFFFFFFFFu || !Rebuild(static_cast<UInt32>(grown))) {
        krato_NoteRefusedAllocation();
        return nullptr;
      }
    }
    Node* node = NewObjClear<Node>(key);
    if (!node) {
      krato_NoteRefusedAllocation();
      return nullptr;
    }
    ++m_count;
    AppendToChain(m_buckets, h % m_size, node);
    created = true;
    return node;
  }

  // FindOrInsert, then the value is copied into the node (unless it is that node's own value).
  Node* Set(const K& key, const V& value) {
    Bool created = false;
    Node* node = FindOrInsert(key, created);
    if (node && &node->value != &value) node->value = value;
    return node;
  }

  // Destroys every node and the bucket array.
  void Clear() {
    for (UInt32 i = 0; i < m_size; ++i) {
      Node* node = m_buckets[i];
      while (node) {
        Node* next = node->next;
        DeleteObj(node);
        node = next;
      }
      m_buckets[i] = nullptr;
    }
    DeleteMem(m_buckets);
    m_count = 0;
    m_size = 0;
  }

  UInt32 GetCount() const { return m_count; }
  // Number of buckets (0 while there is no bucket array).
  UInt32 GetSize() const { return m_size; }

  // Iteration in map order; dereferencing gives the node.
  template <class N>
  class Iterator {
   public:
    Iterator(const krato_Map* map, UInt32 bucket, N* node)
        : m_map(map), m_bucket(bucket), m_node(node) {
      SkipEmpty();
    }
    N& operator*() const { return *m_node; }
    N* operator->() const { return m_node; }
    Iterator& operator++() {
      m_node = m_node->next;
      if (!m_node) {
        ++m_bucket;
        SkipEmpty();
      }
      return *this;
    }
    Bool operator==(const Iterator& o) const { return m_node == o.m_node; }
    Bool operator!=(const Iterator& o) const { return m_node != o.m_node; }

   private:
    void SkipEmpty() {
      while (!m_node && m_bucket < m_map->m_size) {
        m_node = m_map->m_buckets[m_bucket];
        if (!m_node) ++m_bucket;
      }
    }
    const krato_Map* m_map;
    UInt32 m_bucket;
    N* m_node;
  };
  using iterator = Iterator<Node>;
  using const_iterator = Iterator<const Node>;

  iterator begin() { return iterator(this, 0, nullptr); }
  iterator end() { return iterator(this, m_size, nullptr); }
  const_iterator begin() const { return const_iterator(this, 0, nullptr); }
  const_iterator end() const { return const_iterator(this, m_size, nullptr); }

 private:
  static void AppendToChain(Node** buckets, UInt64 index, Node* node) {
    Node** link = &buckets[index];
    while (*link) link = &(*link)->next;
    *link = node;
  }

  // New bucket array of the given size; the nodes are re-linked without hashing their keys again.
  Bool Rebuild(UInt32 size) {
    Node** buckets = NewMemClear(Node*, size);
    if (!buckets) return false;
    for (UInt32 i = 0; i < m_size; ++i) {
      Node* node = m_buckets[i];
      while (node) {
        Node* next = node->next;
        node->next = nullptr;
        AppendToChain(buckets, node->hash % size, node);
        node = next;
      }
      m_buckets[i] = nullptr;
    }
    DeleteMem(m_buckets);
    m_buckets = buckets;
    m_size = size;
    return true;
  }

  UInt32 m_count = 0;
  UInt32 m_size = 0;
  Node** m_buckets = nullptr;
};
