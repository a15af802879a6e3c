// Modeling command optimize: merges equal or close points, drops collapsed and double polygons and
// the points no polygon uses, keeping the UVW tags and phong break edges in step.
//
// Equal points are found with one flat open-addressing table keyed by the coordinates' bits; the
// table is probed a few points ahead of use so that its cache misses overlap. A tolerance adds a
// second pass over the distinct positions: a grid of cells one tolerance wide (origin shifted off
// round numbers) finds, among the 27 cells around a position, the earliest kept position within
// the tolerance.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
// Grid cells sit this fraction of a cell off the origin, so that round coordinates fall inside
// cells rather than on their borders.
constexpr Float kGridShift = 0.3819660112501051;
// Cells are this much wider than the tolerance, so that rounding cannot put two points within the
// tolerance more than one cell apart.
constexpr Float kCellWidening = 1.0 + 1.0 / (1ull << 40);
// Cell numbers beyond this are not exact in a double: such points merge only with equal ones.
constexpr Float kMaxCell = static_cast<Float>(1ull << 50);

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
// A zero-filled array (fresh pages from calloc cost nothing until touched).
template <typename T>
std::unique_ptr<T[], FreeDeleter> ZeroedArray(std::size_t count) {
  void* p = std::calloc(count == 0 ? 1 : count, sizeof(T));
  if (!p) throw std::bad_alloc();
  return std::unique_ptr<T[], FreeDeleter>(static_cast<T*>(p));
}
template <typename T>
std::unique_ptr<T[]> RawArray(std::size_t count) {
  return std::unique_ptr<T[]>(new T[count == 0 ? 1 : count]);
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
  // Most imports repeat each position several times: start at about half the point count and
  // double when the table is half full.
  int bits = BitsFor(static_cast<std::size_t>(n) / 2 + 16);
  auto slots = ZeroedArray<Slot>(std::size_t{1} << bits);
  std::size_t mask = (std::size_t{1} << bits) - 1;
  int shift = 64 - bits;
  std::size_t limit = std::size_t{1} << (bits - 1);
  std::size_t filled = 0;

  std::uint64_t ahead[kAhead];
  for (Int32 i = 0; i < std::min(n, kAhead); ++i) ahead[i] = HashPoint(pts[i]);
  Int32 distinct = 0;
  for (Int32 i = 0; i < n; ++i) {
    // The slot of point i in the ring is reused for point i + kAhead.
    const std::uint64_t h = ahead[i & (kAhead - 1)];
    if (i + kAhead < n) {
      const std::uint64_t next = HashPoint(pts[i + kAhead]);
      ahead[i & (kAhead - 1)] = next;
      __builtin_prefetch(&slots[next >> shift]);
    }
    const Vector& p = pts[i];
    if (!IsFinite(p)) {
      remap[i] = distinct++;
      continue;
    }
    const auto tag = static_cast<std::uint32_t>(h);
    std::size_t pos = h >> shift;
    for (;;) {
      const Slot s = slots[pos];
      if (s.point == 0) {
        slots[pos] = Slot{tag, static_cast<std::uint32_t>(i) + 1};
        remap[i] = distinct++;
        ++filled;
        break;
      }
      if (s.tag == tag && pts[s.point - 1] == p) {
        remap[i] = remap[s.point - 1];
        break;
      }
      pos = (pos + 1) & mask;
    }
    if (filled > limit) {
      // Double the table and put the stored points back.
      const std::size_t oldSize = mask + 1;
      ++bits;
      auto grown = ZeroedArray<Slot>(std::size_t{1} << bits);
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

// One grid cell: its numbers and 1 + the first kept position in it (0: empty slot).
struct Cell {
  std::int64_t x;
  std::int64_t y;
  std::int64_t z;
  Int32 head;
};
std::uint64_t HashCell(std::int64_t x, std::int64_t y, std::int64_t z) {
  return Mix(static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
             static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
             static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ull);
}

// Merges the distinct positions (numbered by MergeEqual) that lie within the tolerance of an
// earlier kept position: each goes to the earliest kept position within the tolerance, found in
// the 27 cells around it. remap is renumbered to the kept positions; answers their count.
Int32 MergeClose(const Vector* pts, Int32 n, Int32* remap, Int32 distinct, Float tolerance) {
  const auto count = static_cast<std::size_t>(distinct);
  // The first point of every distinct position.
  auto first = RawArray<Int32>(count);
  Int32 next = 0;
  for (Int32 i = 0; i < n; ++i)
    if (remap[i] == next) first[static_cast<std::size_t>(next++)] = i;

  const int bits = BitsFor(count * 2 + 16);
  const std::size_t mask = (std::size_t{1} << bits) - 1;
  const int shift = 64 - bits;
  auto cells = ZeroedArray<Cell>(std::size_t{1} << bits);
  auto chain = RawArray<Int32>(count);  // next kept position in the same cell, -1 ends
  auto kept = RawArray<Int32>(count);   // new number of each distinct position
  const Float width = tolerance * kCellWidening;
  const Float limit2 = tolerance * tolerance;

  auto find = [&](std::int64_t x, std::int64_t y, std::int64_t z) -> Cell* {
    std::size_t pos = HashCell(x, y, z) >> shift;
    for (;;) {
      Cell& c = cells[pos];
      if (c.head == 0 || (c.x == x && c.y == y && c.z == z)) return &c;
      pos = (pos + 1) & mask;
    }
  };

  Int32 keptCount = 0;
  for (std::size_t u = 0; u < count; ++u) {
    const Vector& p = pts[first[u]];
    const Float fx = std::floor(p.x / width + kGridShift);
    const Float fy = std::floor(p.y / width + kGridShift);
    const Float fz = std::floor(p.z / width + kGridShift);
    if (!(std::fabs(fx) < kMaxCell && std::fabs(fy) < kMaxCell && std::fabs(fz) < kMaxCell)) {
      kept[u] = keptCount++;
      continue;
    }
    const auto cx = static_cast<std::int64_t>(fx);
    const auto cy = static_cast<std::int64_t>(fy);
    const auto cz = static_cast<std::int64_t>(fz);
    Int32 best = -1;
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      for (std::int64_t dy = -1; dy <= 1; ++dy)
        for (std::int64_t dz = -1; dz <= 1; ++dz) {
          const Cell* c = find(cx + dx, cy + dy, cz + dz);
          for (Int32 r = c->head - 1; r >= 0; r = chain[static_cast<std::size_t>(r)]) {
            if (best >= 0 && r > best) continue;
            const Vector d = pts[first[static_cast<std::size_t>(r)]] - p;
            if (d.GetSquaredLength() <= limit2) best = r;
          }
        }
    if (best >= 0) {
      kept[u] = kept[static_cast<std::size_t>(best)];
      continue;
    }
    kept[u] = keptCount++;
    Cell* c = find(cx, cy, cz);
    if (c->head == 0) {
      c->x = cx;
      c->y = cy;
      c->z = cz;
    }
    chain[u] = c->head - 1;
    c->head = static_cast<Int32>(u) + 1;
  }
  for (Int32 i = 0; i < n; ++i) remap[i] = kept[static_cast<std::size_t>(remap[i])];
  return keptCount;
}

// A polygon's corners in a form equal for the same cycle of points whatever its first corner or
// direction: starting at the lowest point, towards the lower of its two neighbours.
struct PolygonKey {
  Int32 c[4];
  bool operator==(const PolygonKey& o) const {
    return c[0] == o.c[0] && c[1] == o.c[1] && c[2] == o.c[2] && c[3] == o.c[3];
  }
};
PolygonKey KeyOf(const Ring& r) {
  const int n = r.count;
  int low = 0;
  for (int j = 1; j < n; ++j)
    if (r.point[j] < r.point[low]) low = j;
  const int step = r.point[(low + 1) % n] < r.point[(low + n - 1) % n] ? 1 : n - 1;
  PolygonKey k{{-1, -1, -1, -1}};
  for (int j = 0; j < n; ++j) k.c[j] = r.point[(low + j * step) % n];
  return k;
}
std::uint64_t HashKey(const PolygonKey& k) {
  return Mix(HashCell(k.c[0], k.c[1], k.c[2]) ^ static_cast<std::uint64_t>(k.c[3]));
}

// The polygons that stay after merging: proper faces only (a polygon that kept three distinct
// corners in a row becomes a triangle), each cycle of points once (the first one stays).
std::vector<NewPolygon> KeptFaces(const CPolygon* polys, Int32 count, const Int32* remap) {
  std::vector<NewPolygon> out;
  std::vector<PolygonKey> keys;
  out.reserve(static_cast<std::size_t>(count));
  keys.reserve(static_cast<std::size_t>(count));
  const int bits = BitsFor(static_cast<std::size_t>(count) * 2 + 16);
  const std::size_t mask = (std::size_t{1} << bits) - 1;
  const int shift = 64 - bits;
  auto table = ZeroedArray<Int32>(std::size_t{1} << bits);  // 1 + index into out; 0 is empty
  static constexpr int kOrder[4] = {0, 1, 2, 3};
  for (Int32 i = 0; i < count; ++i) {
    const CPolygon& p = polys[i];
    const Ring r = RingOf(CPolygon(remap[p.a], remap[p.b], remap[p.c], remap[p.d]));
    if (!IsFace(r)) continue;
    const PolygonKey key = KeyOf(r);
    std::size_t pos = HashKey(key) >> shift;
    bool twin = false;
    while (table[pos] != 0) {
      if (keys[static_cast<std::size_t>(table[pos] - 1)] == key) {
        twin = true;
        break;
      }
      pos = (pos + 1) & mask;
    }
    if (twin) continue;
    table[pos] = static_cast<Int32>(out.size()) + 1;
    keys.push_back(key);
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
  auto remap = RawArray<Int32>(static_cast<std::size_t>(n));
  Int32 distinct = n;
  if (mergePoints) {
    distinct = MergeEqual(pts, n, remap.get());
    if (tolerance > 0.0) distinct = MergeClose(pts, n, remap.get(), distinct, tolerance);
  } else {
    for (Int32 i = 0; i < n; ++i) remap[i] = i;
  }

  const CPolygon* polys = op.GetPolygonR();
  std::vector<NewPolygon> faces;
  if (dropPolygons) faces = KeptFaces(polys, m, remap.get());

  if (dropUnused) {
    auto used = ZeroedArray<unsigned char>(static_cast<std::size_t>(distinct));
    if (dropPolygons) {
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
      auto renumber = RawArray<Int32>(static_cast<std::size_t>(distinct));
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
  if (dropPolygons) rewrite = PrepareRewrite(op, faces);

  // Numbers rise with the first point of each kept position, so the points move down in place.
  Vector* wpts = op.GetPointW();
  Int32 next = 0;
  for (Int32 i = 0; i < n && next < distinct; ++i)
    if (remap[i] == next) wpts[next++] = wpts[i];
  if (dropPolygons) {
    CommitRewrite(op, rewrite);
  } else {
    CPolygon* wpolys = op.GetPolygonW();
    for (Int32 i = 0; i < m; ++i) {
      CPolygon& p = wpolys[i];
      p = CPolygon(remap[p.a], remap[p.b], remap[p.c], remap[p.d]);
    }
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
