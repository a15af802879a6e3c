// Modeling command untriangulate: joins pairs of triangles that share an edge into quads.
//
// A pair qualifies when the shared edge belongs to exactly these two triangles, they run along it
// in opposite directions (same facing), the quad they make is convex, every UVW tag agrees on the
// shared corners, and (with the angle switch on) their normals lie within the angle. Pairs are
// taken flattest first (ties: lower triangle numbers first), each triangle at most once. The
// quad takes the place of its lower-numbered triangle, starting at that triangle's first corner.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "modeling_internal.h"

namespace vorpa::host::detail {
namespace {

constexpr bool kDefaultUseAngle = false;
constexpr Float kDefaultAngle = 0.0;
// Room for rounding when two normals are compared with the angle.
constexpr Float kAngleSlack = 1e-9;

// A candidate pair, ordered flattest first, then by polygon numbers.
struct Pair {
  std::uint64_t angle;  // the bits of the angle, which is never negative: ordered as the angle
  std::uint64_t ends;   // first << 35 | second << 6 | firstEntry << 2 | secondEntry
  Int32 first() const { return static_cast<Int32>(ends >> 35); }
  Int32 second() const { return static_cast<Int32>(ends >> 6 & kPolygonMask); }
  int firstEntry() const { return static_cast<int>(ends >> 2 & 3); }
  int secondEntry() const { return static_cast<int>(ends & 3); }
  bool operator<(const Pair& o) const { return angle != o.angle ? angle < o.angle : ends < o.ends; }
  static constexpr std::uint64_t kPolygonMask = (std::uint64_t{1} << 29) - 1;
};
static_assert(EdgeGroups::kMaxPolygons - 1 == Pair::kPolygonMask);

Pair MakePair(Float angle, Int32 first, Int32 second, int firstEntry, int secondEntry) {
  Pair p;
  std::memcpy(&p.angle, &angle, sizeof angle);
  p.ends = static_cast<std::uint64_t>(first) << 35 | static_cast<std::uint64_t>(second) << 6 |
           static_cast<std::uint64_t>(firstEntry) << 2 | static_cast<std::uint64_t>(secondEntry);
  return p;
}

// The UVWs of a tag as they stand before the command changes anything.
struct UvwSource {
  const UVWStruct* corners;
  Int32 count;
};

bool SameUv(const std::vector<UvwSource>& uv, Int32 p, int slotP, Int32 q, int slotQ) {
  for (const UvwSource& tag : uv) {
    const auto at = [&](Int32 poly, int slot) -> Vector {
      if (poly < 0 || poly >= tag.count) return Vector();
      const UVWStruct& s = tag.corners[poly];
      return slot == 0 ? s.a : slot == 1 ? s.b : slot == 2 ? s.c : s.d;
    };
    if (at(p, slotP) != at(q, slotQ)) return false;
  }
  return true;
}

// True when the four corners make a convex quad facing along the normal.
bool IsConvex(const Vector* pts, const Int32* corner, const Vector& normal) {
  for (int j = 0; j < 4; ++j) {
    const Vector& p = pts[corner[j]];
    const Vector& q = pts[corner[(j + 1) & 3]];
    const Vector& r = pts[corner[(j + 2) & 3]];
    if (!(Dot(Cross(q - p, r - q), normal) > 0.0)) return false;
  }
  return true;
}

// The quad of triangle t1 (entry j starts the shared edge) and triangle t2 (entry k starts it).
NewPolygon Join(Int32 t1, const Ring& r1, int j, Int32 t2, const Ring& r2, int k) {
  NewPolygon out;
  Int32 corner[4] = {};
  int at = 0;
  for (int i = 0; i < 3; ++i) {
    corner[at] = r1.point[i];
    out.uv[at] = SlotRef{t1, r1.uvSlot[i]};
    if (i != j) {
      out.edge[at] = SlotRef{t1, r1.edgeSlot[i]};
      ++at;
      continue;
    }
    // After the shared edge's start comes the other triangle's far corner.
    const int from = (k + 1) % 3;
    const int far = (k + 2) % 3;
    out.edge[at] = SlotRef{t2, r2.edgeSlot[from]};
    ++at;
    corner[at] = r2.point[far];
    out.uv[at] = SlotRef{t2, r2.uvSlot[far]};
    out.edge[at] = SlotRef{t2, r2.edgeSlot[far]};
    ++at;
  }
  out.polygon = CPolygon(corner[0], corner[1], corner[2], corner[3]);
  return out;
}

// Takes the pairs flattest first, each polygon at most once: the same pairs as going through them
// in order, without sorting them. A pair is taken once it comes first among the pairs left at
// both its polygons (a pair is left while neither of its polygons is taken); whatever order such
// pairs are found in, the result is the one of going through all in order. Marks fate (the
// partner of a pair's first polygon, -2 for its second) and entries; true when any pair is taken.
bool TakePairs(const std::vector<Pair>& pairs, std::vector<Int32>& fate,
               std::vector<UChar>& entries) {
  constexpr std::uint32_t kNone = ~std::uint32_t{0};
  constexpr std::size_t kPerPolygon = 3;  // a triangle's edges
  const std::size_t count = fate.size();
  std::vector<std::uint32_t> at(count * kPerPolygon);
  std::vector<UChar> degree(count, 0);
  for (std::size_t p = 0; p < pairs.size(); ++p)
    for (const auto poly : {pairs[p].first(), pairs[p].second()}) {
      const auto t = static_cast<std::size_t>(poly);
      at[t * kPerPolygon + degree[t]++] = static_cast<std::uint32_t>(p);
    }
  const auto isFree = [&](Int32 poly) { return fate[static_cast<std::size_t>(poly)] == -1; };
  const auto otherOf = [&](std::uint32_t p, Int32 poly) {
    return pairs[p].first() == poly ? pairs[p].second() : pairs[p].first();
  };
  // The first pair left at polygon t.
  const auto firstLeft = [&](Int32 t) {
    std::uint32_t best = kNone;
    const auto base = static_cast<std::size_t>(t) * kPerPolygon;
    for (std::size_t k = 0; k < degree[static_cast<std::size_t>(t)]; ++k) {
      const std::uint32_t p = at[base + k];
      if (isFree(otherOf(p, t)) && (best == kNone || pairs[p] < pairs[best])) best = p;
    }
    return best;
  };
  // For every free polygon with pairs: the first pair left at it.
  std::vector<std::uint32_t> best(count, kNone);
  for (std::size_t t = 0; t < count; ++t)
    if (degree[t] != 0) best[t] = firstLeft(static_cast<Int32>(t));

  bool any = false;
  std::vector<std::uint32_t> pending;
  for (std::size_t start = 0; start < pairs.size(); ++start) {
    pending.push_back(static_cast<std::uint32_t>(start));
    while (!pending.empty()) {
      const std::uint32_t p = pending.back();
      pending.pop_back();
      const Int32 first = pairs[p].first();
      const Int32 second = pairs[p].second();
      if (!isFree(first) || !isFree(second) || best[static_cast<std::size_t>(first)] != p ||
          best[static_cast<std::size_t>(second)] != p)
        continue;
      fate[static_cast<std::size_t>(first)] = second;
      fate[static_cast<std::size_t>(second)] = -2;
      entries[static_cast<std::size_t>(first)] =
          static_cast<UChar>(pairs[p].firstEntry() << 2 | pairs[p].secondEntry());
      any = true;
      // The pairs of the two polygons are gone: their other polygons look again.
      for (const Int32 taken : {first, second}) {
        const auto base = static_cast<std::size_t>(taken) * kPerPolygon;
        for (std::size_t k = 0; k < degree[static_cast<std::size_t>(taken)]; ++k) {
          const std::uint32_t q = at[base + k];
          const Int32 other = otherOf(q, taken);
          if (!isFree(other) || best[static_cast<std::size_t>(other)] != q) continue;
          best[static_cast<std::size_t>(other)] = firstLeft(other);
          if (best[static_cast<std::size_t>(other)] != kNone)
            pending.push_back(best[static_cast<std::size_t>(other)]);
        }
      }
    }
  }
  return any;
}

Bool Untriangulate(PolygonObject& op, const BaseContainer* bc) {
  const bool useAngle =
      bc ? bc->GetBool(MDATA_UNTRIANGULATE_ANGLE, kDefaultUseAngle) : kDefaultUseAngle;
  const Float limit =
      bc ? bc->GetFloat(MDATA_UNTRIANGULATE_ANGLE_RAD, kDefaultAngle) : kDefaultAngle;
  if (useAngle && !(limit >= 0.0)) return false;
  const Int32 m = op.GetPolygonCount();
  if (op.GetPointCount() == 0 || m == 0) return true;
  if (!CornersInRange(op)) return false;

  const Vector* pts = op.GetPointR();
  const CPolygon* polys = op.GetPolygonR();
  const auto count = static_cast<std::size_t>(m);
  std::vector<UvwSource> uv;
  for (UVWTag* tag : UvwTagsOf(op))
    uv.push_back(UvwSource{UvwCornersOf(*tag), tag->GetDataCount()});

  // Candidates: edges of exactly two proper faces, both of them triangles.
  std::vector<Pair> pairs;
  const EdgeGroups edges(polys, count, static_cast<std::size_t>(op.GetPointCount()));
  edges.ForEach([&](const EdgeGroups::Use* uses, std::size_t n) {
    if (n != 2) return;
    const EdgeGroups::Use x = uses[0];
    const EdgeGroups::Use y = uses[1];
    if (x.poly() == y.poly() || x.reversed() == y.reversed()) return;
    const Ring r1 = RingOf(polys[x.poly()]);
    const Ring r2 = RingOf(polys[y.poly()]);
    if (r1.count != 3 || r2.count != 3) return;
    const int j = x.entry();
    const int k = y.entry();
    const Int32 far2 = r2.point[(k + 2) % 3];
    if (far2 == r1.point[(j + 2) % 3]) return;  // the same three points twice
    const Vector n1 = RingNormal(pts, r1);
    const Vector n2 = RingNormal(pts, r2);
    if (n1.GetSquaredLength() == 0.0 || n2.GetSquaredLength() == 0.0) return;
    const Float angle = AngleBetween(n1, n2);
    if (!std::isfinite(angle) || (useAngle && !(angle <= limit + kAngleSlack))) return;
    const NewPolygon quad = Join(x.poly(), r1, j, y.poly(), r2, k);
    const Int32 corner[4] = {quad.polygon.a, quad.polygon.b, quad.polygon.c, quad.polygon.d};
    if (!IsConvex(pts, corner, n1.GetNormalized() + n2.GetNormalized())) return;
    // The shared corners must carry the same UVWs in both triangles.
    const int uAt2 = (k + 1) % 3;
    if (!SameUv(uv, x.poly(), r1.uvSlot[j], y.poly(), r2.uvSlot[uAt2]) ||
        !SameUv(uv, x.poly(), r1.uvSlot[(j + 1) % 3], y.poly(), r2.uvSlot[k]))
      return;
    pairs.push_back(MakePair(angle, x.poly(), y.poly(), j, k));
  });
  if (pairs.empty()) return true;

  // For each polygon: -1 stays as it is, -2 is joined into another, else the polygon it is joined
  // with (its entries in entries[]).
  std::vector<Int32> fate(count, -1);
  std::vector<UChar> entries(count);
  if (!TakePairs(pairs, fate, entries)) return true;
  std::vector<Pair>().swap(pairs);

  // The quad of polygon i and the polygon it is joined with.
  const auto joinOf = [&](Int32 i) {
    const Int32 f = fate[static_cast<std::size_t>(i)];
    const UChar e = entries[static_cast<std::size_t>(i)];
    return Join(i, RingOf(polys[i]), e >> 2, f, RingOf(polys[f]), e & 3);
  };
  // Written in place where it can be: each output polygon reads only its own old polygon and
  // later ones.
  InPlaceRewrite inPlace(op);
  if (inPlace.Fits()) {
    std::size_t at = 0;
    for (Int32 i = 0; i < m; ++i) {
      const Int32 f = fate[static_cast<std::size_t>(i)];
      if (f == -2) continue;
      if (f == -1) {
        if (at != static_cast<std::size_t>(i)) inPlace.Move(at, static_cast<std::size_t>(i));
      } else {
        inPlace.Put(at, joinOf(i));
      }
      ++at;
    }
    inPlace.Finish(at);
    return true;
  }
  std::vector<NewPolygon> out;
  out.reserve(static_cast<std::size_t>(m));
  for (Int32 i = 0; i < m; ++i) {
    const Int32 f = fate[static_cast<std::size_t>(i)];
    if (f == -2) continue;
    out.push_back(f == -1 ? Unchanged(i, polys[i]) : joinOf(i));
  }
  PolygonRewrite rewrite = PrepareRewrite(op, out);
  CommitRewrite(op, rewrite);
  return true;
}

}  // namespace

Bool RunUntriangulate(PolygonObject& op, const BaseContainer* bc) {
  try {
    return Untriangulate(op, bc);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace vorpa::host::detail
