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
#include <new>
#include <vector>

#include "modeling_internal.h"

namespace vorpa::host::detail {
namespace {

constexpr bool kDefaultUseAngle = false;
constexpr Float kDefaultAngle = 0.0;
// Room for rounding when two normals are compared with the angle.
constexpr Float kAngleSlack = 1e-9;

struct Pair {
  Float angle;
  Int32 first;   // lower polygon number
  Int32 second;  // higher polygon number
  UChar firstEntry;
  UChar secondEntry;
};

// The UVWs of a tag as they stand before the command changes anything.
struct UvwSource {
  ConstUVWHandle data;
  Int32 count;
};

bool SameUv(const std::vector<UvwSource>& uv, Int32 p, int slotP, Int32 q, int slotQ) {
  for (const UvwSource& tag : uv) {
    const auto at = [&](Int32 poly, int slot) -> Vector {
      if (poly < 0 || poly >= tag.count) return Vector();
      UVWStruct s;
      UVWTag::GetSlow(tag.data, poly, s);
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

// The uses of the edges that exactly two proper faces share, both of them triangles (the only
// edges a pair can join across), sorted by key then polygon. Only triangle edges are sorted; the
// other faces are checked against the candidates in a flat table.
std::vector<EdgeUse> PairedTriangleEdges(const std::vector<Ring>& rings) {
  std::vector<EdgeUse> edges;
  for (std::size_t i = 0; i < rings.size(); ++i) {
    const Ring& r = rings[i];
    if (r.count != 3 || !IsFace(r)) continue;
    for (int j = 0; j < 3; ++j) {
      const auto from = static_cast<std::uint32_t>(r.point[j]);
      const auto to = static_cast<std::uint32_t>(r.point[(j + 1) % 3]);
      edges.push_back(MakeEdgeUse(from, to, static_cast<Int32>(i), j));
    }
  }
  if (edges.empty()) return edges;
  SortEdgeUses(edges);
  // Keep the edges with exactly two triangle uses.
  std::size_t kept = 0;
  for (std::size_t e = 0; e < edges.size();) {
    std::size_t end = e + 1;
    while (end < edges.size() && edges[end].key == edges[e].key) ++end;
    if (end - e == 2) {
      edges[kept++] = edges[e];
      edges[kept++] = edges[e + 1];
    }
    e = end;
  }
  edges.resize(kept);
  if (edges.empty()) return edges;

  // A flat table of the candidate keys; an edge of any other face rules its key out.
  int bits = 4;
  while ((std::size_t{1} << bits) < edges.size() * 2) ++bits;
  const std::size_t mask = (std::size_t{1} << bits) - 1;
  const auto slotOf = [&](std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
  };
  constexpr std::uint64_t kEmpty = ~std::uint64_t{0};  // no edge has equal ends of all ones
  std::vector<std::uint64_t> table(mask + 1, kEmpty);
  std::vector<unsigned char> shared(mask + 1, 0);
  for (std::size_t e = 0; e < edges.size(); e += 2) {
    std::size_t pos = slotOf(edges[e].key);
    while (table[pos] != kEmpty) pos = (pos + 1) & mask;
    table[pos] = edges[e].key;
  }
  bool any = false;
  for (const Ring& r : rings) {
    if (r.count == 3 || !IsFace(r)) continue;
    for (int j = 0; j < r.count; ++j) {
      const auto from = static_cast<std::uint32_t>(r.point[j]);
      const auto to = static_cast<std::uint32_t>(r.point[(j + 1) % r.count]);
      const std::uint64_t key = EdgeKey(from, to);
      for (std::size_t pos = slotOf(key); table[pos] != kEmpty; pos = (pos + 1) & mask) {
        if (table[pos] == key) {
          shared[pos] = 1;
          any = true;
          break;
        }
      }
    }
  }
  if (!any) return edges;
  kept = 0;
  for (std::size_t e = 0; e < edges.size(); e += 2) {
    std::size_t pos = slotOf(edges[e].key);
    while (table[pos] != edges[e].key) pos = (pos + 1) & mask;
    if (shared[pos]) continue;
    edges[kept++] = edges[e];
    edges[kept++] = edges[e + 1];
  }
  edges.resize(kept);
  return edges;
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
  std::vector<Ring> rings(static_cast<std::size_t>(m));
  for (Int32 i = 0; i < m; ++i) rings[static_cast<std::size_t>(i)] = RingOf(polys[i]);
  const std::vector<EdgeUse> edges = PairedTriangleEdges(rings);
  if (edges.empty()) return true;
  std::vector<UvwSource> uv;
  for (UVWTag* tag : UvwTagsOf(op))
    uv.push_back(UvwSource{tag->GetDataAddressR(), tag->GetDataCount()});

  std::vector<Pair> pairs;
  for (std::size_t e = 0; e < edges.size();) {
    std::size_t end = e + 1;
    while (end < edges.size() && edges[end].key == edges[e].key) ++end;
    const std::size_t uses = end - e;
    const EdgeUse x = edges[e];
    const EdgeUse y = edges[e + (uses > 1 ? 1 : 0)];
    e = end;
    if (uses != 2 || x.poly == y.poly || x.reversed == y.reversed) continue;
    const Ring& r1 = rings[static_cast<std::size_t>(x.poly)];
    const Ring& r2 = rings[static_cast<std::size_t>(y.poly)];
    if (r1.count != 3 || r2.count != 3) continue;
    const int j = x.entry;
    const int k = y.entry;
    const Int32 far2 = r2.point[(k + 2) % 3];
    if (far2 == r1.point[(j + 2) % 3]) continue;  // the same three points twice
    const Vector n1 = RingNormal(pts, r1);
    const Vector n2 = RingNormal(pts, r2);
    if (n1.GetSquaredLength() == 0.0 || n2.GetSquaredLength() == 0.0) continue;
    const Float angle = AngleBetween(n1, n2);
    if (!std::isfinite(angle) || (useAngle && !(angle <= limit + kAngleSlack))) continue;
    const NewPolygon quad = Join(x.poly, r1, j, y.poly, r2, k);
    const Int32 corner[4] = {quad.polygon.a, quad.polygon.b, quad.polygon.c, quad.polygon.d};
    if (!IsConvex(pts, corner, n1.GetNormalized() + n2.GetNormalized())) continue;
    // The shared corners must carry the same UVWs in both triangles.
    const int uAt2 = (k + 1) % 3;
    if (!SameUv(uv, x.poly, r1.uvSlot[j], y.poly, r2.uvSlot[uAt2]) ||
        !SameUv(uv, x.poly, r1.uvSlot[(j + 1) % 3], y.poly, r2.uvSlot[k]))
      continue;
    pairs.push_back(Pair{angle, x.poly, y.poly, static_cast<UChar>(j), static_cast<UChar>(k)});
  }
  if (pairs.empty()) return true;
  std::sort(pairs.begin(), pairs.end(), [](const Pair& p, const Pair& q) {
    if (p.angle != q.angle) return p.angle < q.angle;
    return p.first != q.first ? p.first < q.first : p.second < q.second;
  });

  // For each polygon: -1 stays as it is, -2 is joined into another, else the pair that replaces it.
  std::vector<Int32> fate(static_cast<std::size_t>(m), -1);
  bool joined = false;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const Pair& p = pairs[i];
    if (fate[static_cast<std::size_t>(p.first)] != -1 ||
        fate[static_cast<std::size_t>(p.second)] != -1)
      continue;
    fate[static_cast<std::size_t>(p.first)] = static_cast<Int32>(i);
    fate[static_cast<std::size_t>(p.second)] = -2;
    joined = true;
  }
  if (!joined) return true;

  std::vector<NewPolygon> out;
  out.reserve(static_cast<std::size_t>(m));
  for (Int32 i = 0; i < m; ++i) {
    const Int32 f = fate[static_cast<std::size_t>(i)];
    if (f == -2) continue;
    if (f == -1) {
      out.push_back(Unchanged(i, polys[i]));
      continue;
    }
    const Pair& p = pairs[static_cast<std::size_t>(f)];
    out.push_back(Join(p.first, rings[static_cast<std::size_t>(p.first)], p.firstEntry, p.second,
                       rings[static_cast<std::size_t>(p.second)], p.secondEntry));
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
