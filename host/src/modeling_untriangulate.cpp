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
  std::sort(pairs.begin(), pairs.end());

  // For each polygon: -1 stays as it is, -2 is joined into another, else the polygon it is joined
  // with (its entries in entries[]).
  std::vector<Int32> fate(count, -1);
  std::vector<UChar> entries(count);
  bool joined = false;
  for (const Pair& p : pairs) {
    const auto first = static_cast<std::size_t>(p.first());
    const auto second = static_cast<std::size_t>(p.second());
    if (fate[first] != -1 || fate[second] != -1) continue;
    fate[first] = p.second();
    fate[second] = -2;
    entries[first] = static_cast<UChar>(p.firstEntry() << 2 | p.secondEntry());
    joined = true;
  }
  if (!joined) return true;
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
