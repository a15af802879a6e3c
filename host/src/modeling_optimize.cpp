// Modeling command optimize: merges equal or close points, drops collapsed polygons and
// the points no polygon uses, keeping the UVW tags and phong break edges in step.
//
// Equal points are found with one flat open-addressing table keyed by the coordinates' bits, whose
// slots are prefetched a few points ahead of use. A tolerance adds a second pass over the distinct
// positions: a grid of cells one tolerance wide (origin shifted off round numbers) finds, among the
// 27 cells around a position, the earliest kept position within the tolerance.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "modeling_internal.h"

namespace vorpa::host::detail {
namespace {

// Settings when the container is missing or lacks an entry.
constexpr Float kDefaultTolerance = 0.0;
constexpr bool kDefaultMergePoints = true;
constexpr bool kDefaultDropPolygons = true;
constexpr bool kDefaultDropUnusedPoints = true;

// How many points ahead the equal-point table is prefetched (a power of two).
constexpr Int32 kAhead = 16;
// Bits of a cell key sorted in one pass of the radix sort, at most.
constexpr int kRadixBits = 11;
// Points sampled from the start of an object to see whether it repeats positions often.
constexpr Int32 kRepeatSample = 4096;
// Entries of the cache of recently seen positions, at most (a power of two).
constexpr std::size_t kRecent = 8192;
// Grid cells sit this fraction of a cell off the origin, so that round coordinates fall inside
// cells rather than on their borders.
constexpr Float kGridShift = 0.3819660112501051;
// Cells are this much wider than the tolerance: cell numbers are computed with a relative error of
// a few 2^-53, so with at most 2^31 cells per axis two points within the tolerance never end up
// more than one cell apart.
constexpr Float kCellWidening = 1.0 + 1.0 / (1 << 16);
// Positions more cells than this from the grid origin merge only with equal ones.
constexpr Float kMaxCell = static_cast<Float>(1u << 31);

// A zero-filled work array from the heap, which the host's allocator serves from the memory the
// last command freed.
struct WorkDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using WorkArray = std::unique_ptr<T[], WorkDeleter>;

template <typename T>
WorkArray<T> MakeWorkArray(std::size_t count) {
  void* p = std::calloc(count == 0 ? 1 : count, sizeof(T));
  if (!p) throw std::bad_alloc();
  return WorkArray<T>(static_cast<T*>(p));
}

std::uint64_t BitsOf(double v) {
  v += 0.0;  // -0.0 becomes 0.0: equal values, equal bits
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
bool IsFinite(const Vector& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return h;
}
std::uint64_t HashPoint(const Vector& p) {
  return Mix(BitsOf(p.x) * 0x9E3779B97F4A7C15ull ^ BitsOf(p.y) * 0xC2B2AE3D27D4EB4Full ^
             BitsOf(p.z) * 0x165667B19E3779F9ull);
}
int BitsFor(std::size_t capacity) {
  int bits = 4;
  while ((std::size_t{1} << bits) < capacity) ++bits;
  return bits;
}

// Numbers every point by the first point equal to it: remap[i] is the point's number among the
// distinct positions, in order of first occurrence. Points with a coordinate that is not finite
// never merge. Answers the number of distinct positions.
Int32 MergeEqual(const Vector* pts, Int32 n, Int32* remap) {
  // A slot holds the hash's low half and 1 + the point's index; 0 is empty.
  struct Slot {
    std::uint32_t tag;
    std::uint32_t point;
  };
  // Imports repeat most positions: a slot per point is half full when half the points are
  // distinct, so the table seldom grows; it doubles when it is half full.
  int bits = BitsFor(static_cast<std::size_t>(n) + 16);
  auto slots = MakeWorkArray<Slot>(std::size_t{1} << bits);
  std::size_t mask = (std::size_t{1} << bits) - 1;
  int shift = 64 - bits;
  std::size_t limit = std::size_t{1} << (bits - 1);
  std::size_t filled = 0;

  // A small direct-mapped table of recently seen positions with their numbers answers most
  // repeats, which in imported meshes follow their first use closely; only new positions and
  // older repeats go to the large table.
  struct Recent {
    Vector position;
    Int32 number;  // -1: empty
  };
  // No larger than the points need: an object of a few points does not fill a large one.
  const std::size_t recentSize = std::min(kRecent, std::size_t{1} << BitsFor(std::size_t(n)));
  const std::size_t recentMask = recentSize - 1;
  std::vector<Recent> recent(recentSize, Recent{Vector(), -1});
  const auto cached = [&](std::uint64_t h, const Vector& p) -> const Recent* {
    const Recent& r = recent[h & recentMask];
    return r.number >= 0 && r.position == p ? &r : nullptr;
  };
  std::uint64_t ahead[kAhead];
  for (Int32 i = 0; i < std::min(n, kAhead); ++i) ahead[i] = HashPoint(pts[i]);
  Int32 distinct = 0;
  for (Int32 i = 0; i < n; ++i) {
    // The slot of point i in the ring is reused for point i + kAhead.
    const std::uint64_t h = ahead[i & (kAhead - 1)];
    if (i + kAhead < n) {
      const Vector& q = pts[i + kAhead];
      const std::uint64_t next = HashPoint(q);
      ahead[i & (kAhead - 1)] = next;
      if (!cached(next, q)) __builtin_prefetch(&slots[next >> shift]);
    }
    const Vector& p = pts[i];
    if (!IsFinite(p)) {
      remap[i] = distinct++;
      continue;
    }
    if (const Recent* r = cached(h, p)) {
      remap[i] = r->number;
      continue;
    }
    const auto tag = static_cast<std::uint32_t>(h);
    std::size_t pos = h >> shift;
    for (;;) {
      const Slot s = slots[pos];
      if (s.point == 0) {
        slots[pos] = Slot{tag, static_cast<std::uint32_t>(i) + 1};
        remap[i] = distinct++;
        recent[h & recentMask] = Recent{p, remap[i]};
        ++filled;
        break;
      }
      if (s.tag == tag && pts[s.point - 1] == p) {
        remap[i] = remap[s.point - 1];
        recent[h & recentMask] = Recent{p, remap[i]};
        break;
      }
      pos = (pos + 1) & mask;
    }
    if (filled > limit) {
      // Double the table and put the stored points back.
      const std::size_t oldSize = mask + 1;
      ++bits;
      auto grown = MakeWorkArray<Slot>(std::size_t{1} << bits);
      mask = (std::size_t{1} << bits) - 1;
      shift = 64 - bits;
      limit = std::size_t{1} << (bits - 1);
      for (std::size_t k = 0; k < oldSize; ++k) {
        const Slot s = slots[k];
        if (s.point == 0) continue;
        std::size_t at = HashPoint(pts[s.point - 1]) >> shift;
        while (grown[at].point != 0) at = (at + 1) & mask;
        grown[at] = s;
      }
      slots = std::move(grown);
    }
  }
  return distinct;
}

// True when the first points repeat positions often (one in eight or more), as an object with a
// point per polygon corner does: merging the equal points first then leaves the close merge a
// fraction of the work. Without repeats, one close merge over every point does both merges.
bool RepeatsOften(const Vector* pts, Int32 n) {
  const Int32 sample = std::min(n, kRepeatSample);
  const int bits = BitsFor(static_cast<std::size_t>(sample) * 2 + 16);
  std::vector<Int32> table(std::size_t{1} << bits, -1);
  const std::size_t mask = table.size() - 1;
  Int32 repeats = 0;
  for (Int32 i = 0; i < sample; ++i) {
    for (std::size_t pos = HashPoint(pts[i]) >> (64 - bits);; pos = (pos + 1) & mask) {
      if (table[pos] < 0) {
        table[pos] = i;
        break;
      }
      if (pts[table[pos]] == pts[i]) {
        ++repeats;
        break;
      }
    }
  }
  return repeats * 8 >= sample && repeats > 0;
}

std::uint64_t HashCell(std::int64_t x, std::int64_t y, std::int64_t z) {
  return Mix(static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
             static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
             static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ull);
}

// The grid cell of a position and where the position lies inside it (0 .. 1 per axis).
struct GridPlace {
  std::int64_t cell[3];
  Float inside[3];
};
// False when the position is off the grid (not finite, or too far out for exact cell numbers).
bool PlaceOf(const Vector& p, const Vector& origin, Float width, GridPlace& out) {
  const Float c[3] = {p.x - origin.x, p.y - origin.y, p.z - origin.z};
  for (int k = 0; k < 3; ++k) {
    const Float t = c[k] / width + kGridShift;
    const Float f = std::floor(t);
    if (!(std::fabs(f) < kMaxCell)) return false;
    out.cell[k] = static_cast<std::int64_t>(f);
    out.inside[k] = t - f;
  }
  return true;
}

// What the close merge of the distinct positions works with: the first point of each position,
// the grid and the distance limits.
struct CloseGrid {
  const Vector* pts = nullptr;
  std::size_t count = 0;   // distinct positions
  WorkArray<Int32> first;  // the first point of every distinct position; none: every point
  Vector origin;
  Float width = 0;   // cell width
  Float limit2 = 0;  // squared tolerance
  Float reach2 = 0;  // squared tolerance with the cells' widening
  const Vector& Position(std::size_t u) const { return first ? pts[first[u]] : pts[u]; }
};

// Among the kept positions r in the chain from head (latest first), the earliest within the
// tolerance of p, or best when that one is earlier.
inline Int32 EarliestClose(const CloseGrid& g, const Int32* chain, Int32 head, const Vector& p,
                           Int32 best) {
  for (Int32 r = head; r >= 0; r = chain[static_cast<std::size_t>(r)]) {
    if (best >= 0 && r > best) continue;
    const Vector d = g.Position(static_cast<std::size_t>(r)) - p;
    if (d.GetSquaredLength() <= g.limit2) best = r;
  }
  return best;
}

// The close merge with a hashed cell table, for grids whose cell numbers do not fit one 64-bit
// key: fills kept[u] with the new number of each distinct position, answers the count kept.
//
// Cells pair up per axis into blocks of 2 x 2 x 2 whose eight slots lie side by side in the table,
// so the 27 cells around a position lie in eight blocks.
Int32 KeepWithHashedCells(const CloseGrid& g, Int32* kept) {
  const std::size_t count = g.count;
  // A slot: a tag of the cell and 1 + the latest kept position in it (0: empty).
  struct CellSlot {
    std::uint32_t tag;
    Int32 head;
  };
  const int bits = BitsFor(count * 2 + 64);
  const std::size_t mask = (std::size_t{1} << bits) - 1;
  const int shift = 64 - bits;
  auto slots = MakeWorkArray<CellSlot>(std::size_t{1} << bits);
  auto chain = MakeWorkArray<Int32>(count);  // next kept position in the same cell, -1 ends
  // A cell's tag is its block's hash with its place in the block.
  struct Where {
    std::size_t pos;
    std::uint32_t tag;
  };
  auto where = [&](std::int64_t x, std::int64_t y, std::int64_t z) -> Where {
    const std::uint64_t block = HashCell(x >> 1, y >> 1, z >> 1);
    const auto local = static_cast<std::uint32_t>((x & 1) | (y & 1) << 1 | (z & 1) << 2);
    return Where{((block >> shift) & ~std::size_t{7}) | local,
                 static_cast<std::uint32_t>(block) ^ local};
  };
  // The slot of a cell: its own, or the empty one where it would go.
  auto find = [&](std::int64_t x, std::int64_t y, std::int64_t z) -> CellSlot& {
    const Where w = where(x, y, z);
    std::size_t pos = w.pos;
    for (;;) {
      CellSlot& s = slots[pos];
      if (s.head == 0) return s;
      if (s.tag == w.tag) {
        GridPlace at;
        PlaceOf(g.Position(static_cast<std::size_t>(s.head - 1)), g.origin, g.width, at);
        if (at.cell[0] == x && at.cell[1] == y && at.cell[2] == z) return s;
      }
      pos = (pos + 1) & mask;
    }
  };
  Int32 keptCount = 0;
  for (std::size_t u = 0; u < count; ++u) {
    const Vector& p = g.Position(u);
    GridPlace at;
    if (!PlaceOf(p, g.origin, g.width, at)) {
      kept[u] = keptCount++;
      continue;
    }
    // Squared distance from the position to the cells one step down, level and one step up.
    Float gap[3][3];
    for (int k = 0; k < 3; ++k) {
      const Float down = at.inside[k] * g.width;
      const Float up = (1.0 - at.inside[k]) * g.width;
      gap[k][0] = down * down;
      gap[k][1] = 0.0;
      gap[k][2] = up * up;
    }
    Int32 best = -1;
    for (int dx = 0; dx < 3; ++dx)
      for (int dy = 0; dy < 3; ++dy)
        for (int dz = 0; dz < 3; ++dz) {
          if (gap[0][dx] + gap[1][dy] + gap[2][dz] > g.reach2) continue;
          const CellSlot& c = find(at.cell[0] + dx - 1, at.cell[1] + dy - 1, at.cell[2] + dz - 1);
          best = EarliestClose(g, chain.get(), c.head - 1, p, best);
        }
    if (best >= 0) {
      kept[u] = kept[static_cast<std::size_t>(best)];
      continue;
    }
    kept[u] = keptCount++;
    CellSlot& c = find(at.cell[0], at.cell[1], at.cell[2]);
    if (c.head == 0) c.tag = where(at.cell[0], at.cell[1], at.cell[2]).tag;
    chain[u] = c.head - 1;
    c.head = static_cast<Int32>(u) + 1;
  }
  return keptCount;
}

// A position's cell key: the three cell numbers, each one up so that the cell below stays at 0
// or more, side by side (x highest, z lowest).
struct KeyedPosition {
  std::uint64_t key;
  Int32 position;
};

// Sorts by key, keeping the order of equal keys: a least-significant-digit radix sort over the
// key's low bits (the others are 0). Digits every entry shares are skipped.
void SortByKey(WorkArray<KeyedPosition>& entries, std::size_t size, int bits) {
  if (size < 2) return;
  auto other = MakeWorkArray<KeyedPosition>(size);
  // Digits no wider than the entries need, so that a few entries do not clear a large table for
  // every digit.
  const int digitBits = std::min(kRadixBits, BitsFor(size));
  std::vector<std::size_t> counts(std::size_t{1} << digitBits);
  const std::uint64_t mask = (std::uint64_t{1} << digitBits) - 1;
  for (int shift = 0; shift < bits; shift += digitBits) {
    std::fill(counts.begin(), counts.end(), 0);
    for (std::size_t i = 0; i < size; ++i) ++counts[(entries[i].key >> shift) & mask];
    if (counts[(entries[0].key >> shift) & mask] == size) continue;
    std::size_t at = 0;
    for (std::size_t& c : counts) {
      const std::size_t here = c;
      c = at;
      at += here;
    }
    for (std::size_t i = 0; i < size; ++i) {
      const KeyedPosition& e = entries[i];
      other[counts[(e.key >> shift) & mask]++] = e;
    }
    std::swap(entries, other);
  }
}

// The close merge with the occupied cells numbered in key order, for grids whose cell numbers fit
// one 64-bit key with the given bits per axis (x, y, z); off-grid positions have no cell. The
// cells' neighbour lists and chain heads are then small dense arrays instead of a hash table, and
// positions near each other in space are near each other in them. Same results as the hashed
// table.
Int32 KeepWithSortedCells(const CloseGrid& g, const int* bits, Int32* kept) {
  const std::size_t count = g.count;
  const int total = bits[0] + bits[1] + bits[2];
  const std::uint64_t stepX = std::uint64_t{1} << (bits[1] + bits[2]);
  const std::uint64_t stepY = std::uint64_t{1} << bits[2];

  // The positions on the grid, sorted by cell.
  auto entries = MakeWorkArray<KeyedPosition>(count);
  std::size_t onGrid = 0;
  for (std::size_t u = 0; u < count; ++u) {
    GridPlace at;
    if (!PlaceOf(g.Position(u), g.origin, g.width, at)) continue;
    const auto x = static_cast<std::uint64_t>(at.cell[0] + 1);
    const auto y = static_cast<std::uint64_t>(at.cell[1] + 1);
    const auto z = static_cast<std::uint64_t>(at.cell[2] + 1);
    entries[onGrid++] = KeyedPosition{x * stepX + y * stepY + z, static_cast<Int32>(u)};
  }
  SortByKey(entries, onGrid, total);

  // The occupied cells in key order, each with where its positions start among the entries.
  std::vector<std::uint64_t> cellKey;
  std::vector<Int32> cellStart;
  cellKey.reserve(onGrid);
  cellStart.reserve(onGrid + 1);
  for (std::size_t i = 0; i < onGrid; ++i) {
    if (cellKey.empty() || cellKey.back() != entries[i].key) {
      cellKey.push_back(entries[i].key);
      cellStart.push_back(static_cast<Int32>(i));
    }
  }
  cellStart.push_back(static_cast<Int32>(onGrid));
  const std::size_t cells = cellKey.size();

  // The occupied cells around every cell, itself included. For each of the nine columns of
  // neighbours (x and y one down, level or up) the key of the lowest one grows with the cell's
  // key, so one cursor per column walks forward through the sorted keys. A cell that holds one
  // position and has no occupied neighbour keeps its position and is never looked at again: it
  // gets no list, and its position no cell (cellOf[u] -1, as off the grid). In most objects that
  // is nearly every cell, so the merge below visits only the few crowded ones.
  auto cellOf = MakeWorkArray<Int32>(count);
  std::fill(cellOf.get(), cellOf.get() + count, -1);
  std::vector<std::size_t> around(cells + 1);
  std::vector<Int32> neighbours;
  neighbours.reserve(cells * 2);
  std::size_t cursor[9] = {};
  // The column offsets of the lowest neighbour's key (x and y one down, level or up, z one down).
  std::uint64_t offset[9];
  for (int column = 0; column < 9; ++column)
    offset[column] = static_cast<std::uint64_t>(column / 3 - 1) * stepX +
                     static_cast<std::uint64_t>(column % 3 - 1) * stepY - 1;
  for (std::size_t c = 0; c < cells; ++c) {
    around[c] = neighbours.size();
    Int32 found[27];
    int foundCount = 0;
    for (int column = 0; column < 9; ++column) {
      const std::uint64_t low = cellKey[c] + offset[column];
      std::size_t& q = cursor[column];
      while (q < cells && cellKey[q] < low) ++q;
      for (std::size_t r = q; r < cells && cellKey[r] <= low + 2; ++r)
        found[foundCount++] = static_cast<Int32>(r);
    }
    if (foundCount == 1 && cellStart[c + 1] - cellStart[c] == 1) continue;  // alone
    neighbours.insert(neighbours.end(), found, found + foundCount);
    for (auto i = static_cast<std::size_t>(cellStart[c]);
         i < static_cast<std::size_t>(cellStart[c + 1]); ++i)
      cellOf[static_cast<std::size_t>(entries[i].position)] = static_cast<Int32>(c);
  }
  around[cells] = neighbours.size();
  entries.reset();

  // Every position in first-use order goes to the earliest kept position within the tolerance in
  // the cells around it, or is kept and joins its cell's chain.
  std::vector<Int32> head(cells, -1);
  auto chain = MakeWorkArray<Int32>(count);  // next kept position in the same cell, -1 ends
  Int32 keptCount = 0;
  for (std::size_t u = 0; u < count; ++u) {
    const Int32 cell = cellOf[u];
    if (cell < 0) {
      kept[u] = keptCount++;
      continue;
    }
    const auto c = static_cast<std::size_t>(cell);
    const Vector& p = g.Position(u);
    Int32 best = -1;
    for (std::size_t k = around[c]; k < around[c + 1]; ++k)
      best = EarliestClose(g, chain.get(), head[static_cast<std::size_t>(neighbours[k])], p, best);
    if (best >= 0) {
      kept[u] = kept[static_cast<std::size_t>(best)];
      continue;
    }
    kept[u] = keptCount++;
    chain[u] = head[c];
    head[c] = static_cast<Int32>(u);
  }
  return keptCount;
}

// Merges the distinct positions (numbered by MergeEqual) that lie within the tolerance of an
// earlier kept position: each goes to the earliest kept position within the tolerance, found in
// the cells around it. remap is renumbered to the kept positions; answers their count.
//
// Equal points lie within any tolerance of each other, so the merge also takes every point as a
// position of its own (remap numbering the points 0 .. n-1, distinct n) and then does the equal
// merge too, with the same result. It does so only on a grid whose cells fit one key and that
// holds every finite point: otherwise (points too far out merge only when equal) it answers -1
// and leaves remap as it was, for the equal merge to run first.
Int32 MergeClose(const Vector* pts, Int32 n, Int32* remap, Int32 distinct, Float tolerance,
                 bool everyPoint) {
  CloseGrid g;
  g.pts = pts;
  g.count = static_cast<std::size_t>(distinct);
  if (!everyPoint) {
    g.first = MakeWorkArray<Int32>(g.count);
    Int32 next = 0;
    for (Int32 i = 0; i < n; ++i)
      if (remap[i] == next) g.first[static_cast<std::size_t>(next++)] = i;
  }
  g.width = tolerance * kCellWidening;
  g.limit2 = tolerance * tolerance;
  g.reach2 = g.limit2 * kCellWidening * kCellWidening * kCellWidening * kCellWidening;

  // The grid starts on a multiple of the cell width at or below the lowest position, so that the
  // cell numbers stay small for objects far from the origin.
  Vector low(std::numeric_limits<Float>::infinity());
  for (std::size_t u = 0; u < g.count; ++u) {
    const Vector& p = g.Position(u);
    if (!IsFinite(p)) continue;
    low = Vector(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
  }
  if (std::isfinite(low.x)) {
    g.origin = Vector(std::floor(low.x / g.width) * g.width, std::floor(low.y / g.width) * g.width,
                      std::floor(low.z / g.width) * g.width);
    if (!IsFinite(g.origin)) g.origin = low;
  }

  // The bits each axis's cell numbers take, with room for the cells one below and one above.
  // The grid starts at or below every position, so cell numbers are never negative; should
  // rounding say otherwise, the hashed table takes over.
  std::int64_t lowest = 0, highest[3] = {0, 0, 0};
  bool finiteOffGrid = false;
  for (std::size_t u = 0; u < g.count; ++u) {
    GridPlace at;
    if (!PlaceOf(g.Position(u), g.origin, g.width, at)) {
      finiteOffGrid = finiteOffGrid || IsFinite(g.Position(u));
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      lowest = std::min(lowest, at.cell[k]);
      highest[k] = std::max(highest[k], at.cell[k]);
    }
  }
  int bits[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k)
    while ((std::int64_t{1} << bits[k]) <= highest[k] + 2) ++bits[k];
  const bool sortable = lowest >= 0 && bits[0] + bits[1] + bits[2] <= 64;
  if (everyPoint && (!sortable || finiteOffGrid)) return -1;

  auto kept = MakeWorkArray<Int32>(g.count);  // new number of each distinct position
  const Int32 keptCount =
      sortable ? KeepWithSortedCells(g, bits, kept.get()) : KeepWithHashedCells(g, kept.get());
  for (Int32 i = 0; i < n; ++i) remap[i] = kept[static_cast<std::size_t>(remap[i])];
  return keptCount;
}

// What merging does to the polygons: which stay (proper faces only; a face over the same points as
// another, such as the back face of a two-sided panel, stays too) and whether the rewrite of the
// kept ones would change more than their point numbers and their triangles' last corners.
struct FacePlan {
  std::vector<unsigned char> keep;  // per polygon: whether it stays
  bool rewrite = false;             // some polygon goes or changes shape
};

// True when the rewrite gives polygon i, merged into ring r, the same corners in the same order:
// four distinct corners, or a triangle (last corner repeated). The rewrite also gives such a
// triangle's last corner the third one's UVW and takes the break mark off its empty edge, which
// SettleTriangles does in place.
bool KeepsItsCorners(const Ring& r, const CPolygon& merged) {
  if (r.count == 4) return true;
  return r.count == 3 && merged.c == merged.d && merged.a != merged.d;
}

// What the rewrite does to the kept triangles, in place: the last corner takes the third one's UVW
// in every tag, and the empty edge loses its break mark.
void SettleTriangles(PolygonObject& op) {
  const CPolygon* polys = op.GetPolygonR();
  const auto count = static_cast<std::size_t>(op.GetPolygonCount());
  for (UVWTag* tag : UvwTagsOf(op)) {
    UVWStruct* uv = UvwCornersOf(*tag);
    for (std::size_t i = 0; i < count; ++i)
      if (polys[i].c == polys[i].d) uv[i].d = uv[i].c;
  }
  std::vector<UChar> edges = op.GetBrokenPhongEdges();
  if (edges.empty()) return;
  bool changed = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (polys[i].c != polys[i].d || !(edges[i] & 4)) continue;
    edges[i] = static_cast<UChar>(edges[i] & ~4);
    changed = true;
  }
  if (changed) op.SetBrokenPhongEdges(std::move(edges));
}

FacePlan PlanFaces(PolygonObject& op, const Int32* remap) {
  const CPolygon* polys = op.GetPolygonR();
  const Int32 count = op.GetPolygonCount();
  FacePlan plan;
  plan.keep.assign(static_cast<std::size_t>(count), 0);
  // Tags or break edges of another length are brought to one entry per polygon by the rewrite.
  for (UVWTag* tag : UvwTagsOf(op))
    if (tag->GetDataCount() != count) plan.rewrite = true;
  const std::vector<UChar>& edges = op.GetBrokenPhongEdges();
  if (!edges.empty() && edges.size() != static_cast<std::size_t>(count)) plan.rewrite = true;

  for (Int32 i = 0; i < count; ++i) {
    const CPolygon& p = polys[i];
    const CPolygon merged(remap[p.a], remap[p.b], remap[p.c], remap[p.d]);
    const Ring ring = RingOf(merged);
    if (!IsFace(ring)) {
      plan.rewrite = true;
      continue;
    }
    plan.keep[static_cast<std::size_t>(i)] = 1;
    if (!KeepsItsCorners(ring, merged)) plan.rewrite = true;
  }
  return plan;
}

// The kept polygons as the rewrite makes them: each one's merged ring, from its first corner.
std::vector<NewPolygon> KeptFaces(const CPolygon* polys, Int32 count, const Int32* remap,
                                  const FacePlan& plan) {
  static constexpr int kOrder[4] = {0, 1, 2, 3};
  std::vector<NewPolygon> out;
  out.reserve(static_cast<std::size_t>(count));
  for (Int32 i = 0; i < count; ++i) {
    if (!plan.keep[static_cast<std::size_t>(i)]) continue;
    const CPolygon& p = polys[i];
    const Ring r = RingOf(CPolygon(remap[p.a], remap[p.b], remap[p.c], remap[p.d]));
    out.push_back(FromRing(i, r, kOrder, kOrder));
  }
  return out;
}

Bool Optimize(PolygonObject& op, const BaseContainer* bc) {
  const Float tolerance =
      bc ? bc->GetFloat(MDATA_OPTIMIZE_TOLERANCE, kDefaultTolerance) : kDefaultTolerance;
  const bool mergePoints =
      bc ? bc->GetBool(MDATA_OPTIMIZE_POINTS, kDefaultMergePoints) : kDefaultMergePoints;
  const bool dropPolygons =
      bc ? bc->GetBool(MDATA_OPTIMIZE_POLYGONS, kDefaultDropPolygons) : kDefaultDropPolygons;
  const bool dropUnused = bc ? bc->GetBool(MDATA_OPTIMIZE_UNUSEDPOINTS, kDefaultDropUnusedPoints)
                             : kDefaultDropUnusedPoints;
  if (!(tolerance >= 0.0) || !std::isfinite(tolerance)) return false;

  const Int32 n = op.GetPointCount();
  const Int32 m = op.GetPolygonCount();
  if (n == 0 || m == 0) return true;
  if (!CornersInRange(op)) return false;
  if (!mergePoints && !dropPolygons && !dropUnused) return true;

  // New number of every point (-1: dropped), computed before anything changes.
  const Vector* pts = op.GetPointR();
  auto remap = MakeWorkArray<Int32>(static_cast<std::size_t>(n));
  Int32 distinct = n;
  if (mergePoints) {
    distinct = -1;
    if (tolerance > 0.0 && !RepeatsOften(pts, n)) {
      for (Int32 i = 0; i < n; ++i) remap[i] = i;
      distinct = MergeClose(pts, n, remap.get(), n, tolerance, true);
    }
    if (distinct < 0) {
      distinct = MergeEqual(pts, n, remap.get());
      if (tolerance > 0.0) distinct = MergeClose(pts, n, remap.get(), distinct, tolerance, false);
    }
  } else {
    for (Int32 i = 0; i < n; ++i) remap[i] = i;
  }

  // Polygons go or change shape only through the rewrite, which carries their UVWs and break
  // edges along; when every polygon keeps its corners, point numbers change in place and the
  // triangles settle in place as the rewrite would settle them.
  const CPolygon* polys = op.GetPolygonR();
  bool rewriting = false;
  std::vector<NewPolygon> faces;
  if (dropPolygons) {
    const FacePlan plan = PlanFaces(op, remap.get());
    rewriting = plan.rewrite;
    if (rewriting) faces = KeptFaces(polys, m, remap.get(), plan);
  }

  if (dropUnused) {
    auto used = MakeWorkArray<unsigned char>(static_cast<std::size_t>(distinct));
    if (rewriting) {
      for (const NewPolygon& f : faces) {
        used[f.polygon.a] = used[f.polygon.b] = used[f.polygon.c] = used[f.polygon.d] = 1;
      }
    } else {
      for (Int32 i = 0; i < m; ++i) {
        const CPolygon& p = polys[i];
        used[remap[p.a]] = used[remap[p.b]] = used[remap[p.c]] = used[remap[p.d]] = 1;
      }
    }
    Int32 usedCount = 0;
    for (Int32 k = 0; k < distinct; ++k) usedCount += used[k];
    if (usedCount < distinct) {
      auto renumber = MakeWorkArray<Int32>(static_cast<std::size_t>(distinct));
      Int32 next = 0;
      for (Int32 k = 0; k < distinct; ++k) renumber[k] = used[k] ? next++ : -1;
      for (Int32 i = 0; i < n; ++i) remap[i] = renumber[remap[i]];
      for (NewPolygon& f : faces) {
        CPolygon& p = f.polygon;
        p = CPolygon(renumber[p.a], renumber[p.b], renumber[p.c], renumber[p.d]);
      }
      distinct = usedCount;
    }
  }
  PolygonRewrite rewrite;
  if (rewriting) rewrite = PrepareRewrite(op, faces);

  // Numbers rise with the first point of each kept position, so the points move down in place.
  Vector* wpts = PointsOf(op);
  Int32 next = 0;
  for (Int32 i = 0; i < n && next < distinct; ++i)
    if (remap[i] == next) wpts[next++] = wpts[i];
  if (rewriting) {
    CommitRewrite(op, rewrite);
  } else {
    CPolygon* wpolys = op.GetPolygonW();
    for (Int32 i = 0; i < m; ++i) {
      CPolygon& p = wpolys[i];
      p = CPolygon(remap[p.a], remap[p.b], remap[p.c], remap[p.d]);
    }
    if (dropPolygons) SettleTriangles(op);
  }
  op.ResizeObject(distinct, op.GetPolygonCount());
  return true;
}

}  // namespace

Bool RunOptimize(PolygonObject& op, const BaseContainer* bc) {
  try {
    return Optimize(op, bc);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace vorpa::host::detail
