// Modeling command align normals: gives every connected part of the object one facing.
//
// Polygons are connected over edges that exactly two polygons share; two neighbours agree when
// they run along the shared edge in opposite directions. A flood from the lowest-numbered polygon
// of each part finds which polygons agree with it; the larger group keeps its facing (a tie: the
// group of the lowest-numbered polygon) and the others are reversed. A polygon is reversed by
// reading its corners backwards from its first corner (a, d, c, b; a triangle a, c, b, b), its
// UVW corners and phong break edges with it. Where a part cannot be given one facing (a Moebius
// strip), the first way the flood reaches a polygon decides.
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "modeling_internal.h"

namespace vorpa::host::detail {
namespace {

// True when no point belongs to two polygons.
bool NoSharedPoints(const CPolygon* polys, std::size_t count, std::size_t points) {
  std::vector<Int32> owner(points, -1);
  for (std::size_t i = 0; i < count; ++i) {
    const auto self = static_cast<Int32>(i);
    for (const Int32 corner : {polys[i].a, polys[i].b, polys[i].c, polys[i].d}) {
      Int32& o = owner[static_cast<std::size_t>(corner)];
      if (o >= 0 && o != self) return false;
      o = self;
    }
  }
  return true;
}

Bool AlignNormals(PolygonObject& op) {
  const Int32 m = op.GetPolygonCount();
  if (op.GetPointCount() == 0 || m == 0) return true;
  if (!CornersInRange(op)) return false;
  const auto count = static_cast<std::size_t>(m);
  const CPolygon* polys = op.GetPolygonR();
  // Polygons that share no point share no edge: each is a part of its own and keeps its facing.
  // An object with a point of its own for every polygon corner, as the importer builds them before
  // it merges equal points, ends here.
  if (NoSharedPoints(polys, count, static_cast<std::size_t>(op.GetPointCount()))) return true;

  // Neighbours over edges shared by exactly two polygons, as a compact adjacency list; a
  // neighbour's low bit says whether it runs along the edge the same way (disagrees).
  std::vector<std::uint32_t> start(count + 1, 0);
  std::vector<std::uint32_t> links;
  {
    const EdgeGroups edges(polys, count, static_cast<std::size_t>(op.GetPointCount()));
    auto forEachLink = [&](auto&& visit) {
      edges.ForEach([&](const EdgeGroups::Use* u, std::size_t n) {
        if (n == 2 && u[0].poly() != u[1].poly()) visit(u[0], u[1]);
      });
    };
    forEachLink([&](const EdgeGroups::Use& x, const EdgeGroups::Use& y) {
      ++start[static_cast<std::size_t>(x.poly()) + 1];
      ++start[static_cast<std::size_t>(y.poly()) + 1];
    });
    for (std::size_t i = 0; i < count; ++i) start[i + 1] += start[i];
    links.resize(start[count]);
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    forEachLink([&](const EdgeGroups::Use& x, const EdgeGroups::Use& y) {
      const std::uint32_t disagree = x.reversed() == y.reversed() ? 1 : 0;
      links[fill[static_cast<std::size_t>(x.poly())]++] =
          static_cast<std::uint32_t>(y.poly()) << 1 | disagree;
      links[fill[static_cast<std::size_t>(y.poly())]++] =
          static_cast<std::uint32_t>(x.poly()) << 1 | disagree;
    });
  }

  // Facing of every polygon relative to the first polygon of its part: 0 agrees, 1 disagrees,
  // -1 not reached yet.
  std::vector<signed char> side(count, -1);
  std::vector<bool> flip(count, false);
  std::vector<Int32> part;
  bool any = false;
  for (std::size_t seed = 0; seed < count; ++seed) {
    if (side[seed] >= 0 || !IsFace(RingOf(polys[seed]))) continue;
    part.clear();
    part.push_back(static_cast<Int32>(seed));
    side[seed] = 0;
    std::size_t disagreeing = 0;
    for (std::size_t at = 0; at < part.size(); ++at) {
      const auto p = static_cast<std::size_t>(part[at]);
      for (std::size_t l = start[p]; l < start[p + 1]; ++l) {
        const std::uint32_t link = links[l];
        const auto q = static_cast<std::size_t>(link >> 1);
        if (side[q] >= 0) continue;
        side[q] = static_cast<signed char>(side[p] ^ (link & 1));
        disagreeing += static_cast<std::size_t>(side[q]);
        part.push_back(static_cast<Int32>(q));
      }
    }
    const signed char turn = disagreeing * 2 > part.size() ? 0 : 1;
    for (Int32 p : part) {
      if (side[static_cast<std::size_t>(p)] != turn) continue;
      flip[static_cast<std::size_t>(p)] = true;
      any = true;
    }
  }
  if (!any) return true;

  // Backwards from the first corner; the edge leaving a corner backwards is the edge that
  // arrived at it.
  const auto reversed = [&](std::size_t i) {
    const Ring r = RingOf(polys[i]);
    const int n = r.count;
    int order[4];
    int edgeFrom[4];
    for (int j = 0; j < n; ++j) {
      order[j] = (n - j) % n;
      edgeFrom[j] = (order[j] + n - 1) % n;
    }
    return FromRing(static_cast<Int32>(i), r, order, edgeFrom);
  };
  InPlaceRewrite inPlace(op);
  if (inPlace.Fits()) {
    for (std::size_t i = 0; i < count; ++i)
      if (flip[i]) inPlace.Put(i, reversed(i));
    inPlace.Finish(count);
    return true;
  }
  std::vector<NewPolygon> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    out.push_back(flip[i] ? reversed(i) : Unchanged(static_cast<Int32>(i), polys[i]));
  PolygonRewrite rewrite = PrepareRewrite(op, out);
  CommitRewrite(op, rewrite);
  return true;
}

}  // namespace

Bool RunAlignNormals(PolygonObject& op, const BaseContainer* bc) {
  (void)bc;
  try {
    return AlignNormals(op);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace vorpa::host::detail
