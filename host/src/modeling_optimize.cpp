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
#include <limits>
#include <memory>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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
// Entries of the cache of recently seen positions (a power of two).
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
// Size of a huge memory page.
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

// Frees a work array: an anonymous mapping of the given length, or (length 0) heap memory.
struct WorkDeleter {
  void* base = nullptr;
  std::size_t length = 0;
  void operator()(void* p) const {
    if (!p) return;
#if defined(__linux__)
    if (length != 0) {
      munmap(base, length);
      return;
    }
#endif
    std::free(p);
  }
};
template <typename T>
using WorkArray = std::unique_ptr<T[], WorkDeleter>;

// A zero-filled work array. Large ones are mapped on huge pages where the system offers them:
// the tables are read at random, and with small pages every access pays a page walk and every
// first touch a page fault.
template <typename T>
WorkArray<T> MakeWorkArray(std::size_t count) {
  const std::size_t bytes = (count == 0 ? 1 : count) * sizeof(T);
#if defined(__linux__)
  if (bytes >= kHugePage) {
    const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    const auto at = (reinterpret_cast<std::uintptr_t>(base) + kHugePage - 1) & ~(kHugePage - 1);
    madvise(reinterpret_cast<void*>(at), length - kHugePage, MADV_HUGEPAGE);
    return WorkArray<T>(reinterpret_cast<T*>(at), WorkDeleter{base, length});
  }
#endif
  void* p = std::calloc(1, bytes);
  if (!p) throw std::bad_alloc();
  return WorkArray<T>(static_cast<T*>(p), WorkDeleter{});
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
  auto slots = MakeWorkArray<Slot>(std::size_t{1} << bits);
  std::size_t mask = (std::size_t{1} << bits) - 1;
  int shift = 64 - bits;
  std::size_t limit = std::size_t{1} << (bits - 1);
  std::size_t filled = 0;

  // A small direct-mapped cache of recently seen positions with their numbers answers most
  // repeats, which in imported meshes follow their first use closely; only new positions and
  // older repeats go to the large table, which is prefetched a few points ahead for them.
  struct Recent {
    Vector position;
    Int32 number;  // -1: empty
  };
  std::vector<Recent> recent(kRecent, Recent{Vector(), -1});
  const auto cached = [&](std::uint64_t h, const Vector& p) -> const Recent* {
    const Recent& r = recent[h & (kRecent - 1)];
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
        recent[h & (kRecent - 1)] = Recent{p, remap[i]};
        ++filled;
        break;
      }
      if (s.tag == tag && pts[s.point - 1] == p) {
        remap[i] = remap[s.point - 1];
        recent[h & (kRecent - 1)] = Recent{p, remap[i]};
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

// Merges the distinct positions (numbered by MergeEqual) that lie within the tolerance of an
// earlier kept position: each goes to the earliest kept position within the tolerance, found in
// the cells around it. remap is renumbered to the kept positions; answers their count.
//
// The cell table is hashed by blocks of 4 x 4 x 4 cells with the cells of a block side by side,
// so that the neighbours of a cell mostly share its cache lines.
Int32 MergeClose(const Vector* pts, Int32 n, Int32* remap, Int32 distinct, Float tolerance) {
  const auto count = static_cast<std::size_t>(distinct);
  // The first point of every distinct position.
  auto first = MakeWorkArray<Int32>(count);
  Int32 next = 0;
  for (Int32 i = 0; i < n; ++i)
    if (remap[i] == next) first[static_cast<std::size_t>(next++)] = i;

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
  auto kept = MakeWorkArray<Int32>(count);   // new number of each distinct position
  const Float width = tolerance * kCellWidening;
  const Float limit2 = tolerance * tolerance;
  const Float reach2 = limit2 * kCellWidening * kCellWidening * kCellWidening * kCellWidening;
  // The grid starts on a multiple of the cell width at or below the lowest position, so that the
  // cell numbers stay small for objects far from the origin.
  Vector low(std::numeric_limits<Float>::infinity());
  for (std::size_t u = 0; u < count; ++u) {
    const Vector& p = pts[first[u]];
    if (!IsFinite(p)) continue;
    low = Vector(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
  }
  Vector origin;
  if (std::isfinite(low.x)) {
    origin = Vector(std::floor(low.x / width) * width, std::floor(low.y / width) * width,
                    std::floor(low.z / width) * width);
    if (!IsFinite(origin)) origin = low;
  }

  // Cells pair up per axis into blocks of 2 x 2 x 2 whose eight slots fill one cache line, so
  // the 27 cells around a position lie in eight cache lines. A cell's tag is its block's hash
  // with its place in the block.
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
        GridPlace g;
        PlaceOf(pts[first[static_cast<std::size_t>(s.head - 1)]], origin, width, g);
        if (g.cell[0] == x && g.cell[1] == y && g.cell[2] == z) return s;
      }
      pos = (pos + 1) & mask;
    }
  };
  Int32 keptCount = 0;
  for (std::size_t u = 0; u < count; ++u) {
    const Vector& p = pts[first[u]];
    GridPlace g;
    if (!PlaceOf(p, origin, width, g)) {
      kept[u] = keptCount++;
      continue;
    }
    // Squared distance from the position to the cells one step down, level and one step up.
    Float gap[3][3];
    for (int k = 0; k < 3; ++k) {
      const Float down = g.inside[k] * width;
      const Float up = (1.0 - g.inside[k]) * width;
      gap[k][0] = down * down;
      gap[k][1] = 0.0;
      gap[k][2] = up * up;
    }
    Int32 best = -1;
    for (int dx = 0; dx < 3; ++dx)
      for (int dy = 0; dy < 3; ++dy)
        for (int dz = 0; dz < 3; ++dz) {
          if (gap[0][dx] + gap[1][dy] + gap[2][dz] > reach2) continue;
          const CellSlot& c = find(g.cell[0] + dx - 1, g.cell[1] + dy - 1, g.cell[2] + dz - 1);
          for (Int32 r = c.head - 1; r >= 0; r = chain[static_cast<std::size_t>(r)]) {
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
    CellSlot& c = find(g.cell[0], g.cell[1], g.cell[2]);
    if (c.head == 0) c.tag = where(g.cell[0], g.cell[1], g.cell[2]).tag;
    chain[u] = c.head - 1;
    c.head = static_cast<Int32>(u) + 1;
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
  auto table = MakeWorkArray<Int32>(std::size_t{1} << bits);  // 1 + index into out; 0 is empty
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
  auto remap = MakeWorkArray<Int32>(static_cast<std::size_t>(n));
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
    auto used = MakeWorkArray<unsigned char>(static_cast<std::size_t>(distinct));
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
