// The modeling commands, one source file each; SendModelingCommand (modeling.cpp) dispatches.
// modeling_mesh.cpp holds what several commands share: the corner check, polygon rings, face
// normals, the edge groups and the rewrite of polygons with their UVW tags and phong break edges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "c4d_container.h"
#include "c4d_objects.h"

namespace vorpa::host::detail {
// Each answers the command's success; bc may be null (the command's defaults).
Bool RunOptimize(PolygonObject& op, const BaseContainer* bc);
Bool RunUntriangulate(PolygonObject& op, const BaseContainer* bc);
Bool RunAlignNormals(PolygonObject& op, const BaseContainer* bc);
Bool RunBreakPhong(PolygonObject& op, const BaseContainer* bc);

// True when every corner of every polygon names one of the object's points.
bool CornersInRange(const PolygonObject& op);

// The corners of a polygon in order with repeats folded: a corner is kept when it differs from
// the corner before it (cyclically), so a triangle (c repeated as d) gives three entries and a
// polygon of one point none. For each kept corner: the point, the corner slot (0..3) its UVW is
// read from, and the slot of the edge that leaves it (bit k of the phong break edges is the edge
// from slot k to slot k+1, so a triangle's edge c-a is slot 3).
struct Ring {
  int count = 0;
  Int32 point[4] = {};
  UChar uvSlot[4] = {};
  UChar edgeSlot[4] = {};
};
// The ring of a polygon.
inline Ring RingOf(const CPolygon& p) {
  Ring r;
  // The common cases first: a triangle of three distinct points, a quad without repeats.
  if (p.a != p.b && p.b != p.c && p.c != p.a) {
    r.point[0] = p.a;
    r.point[1] = p.b;
    r.point[2] = p.c;
    r.uvSlot[0] = 0;
    r.uvSlot[1] = 1;
    r.uvSlot[2] = 2;
    r.edgeSlot[0] = 0;
    r.edgeSlot[1] = 1;
    if (p.d == p.c) {
      r.count = 3;
      r.edgeSlot[2] = 3;
      return r;
    }
    if (p.d != p.a) {
      r.count = 4;
      r.point[3] = p.d;
      r.uvSlot[3] = 3;
      r.edgeSlot[2] = 2;
      r.edgeSlot[3] = 3;
      return r;
    }
  }
  const Int32 c[4] = {p.a, p.b, p.c, p.d};
  for (int k = 0; k < 4; ++k) {
    if (c[k] == c[(k + 3) & 3]) continue;
    r.point[r.count] = c[k];
    r.uvSlot[r.count] = static_cast<UChar>(k);
    // The edge that leaves a run of equal corners is the one at the run's last slot.
    int last = k;
    while (c[(last + 1) & 3] == c[k]) last = (last + 1) & 3;
    r.edgeSlot[r.count] = static_cast<UChar>(last);
    ++r.count;
  }
  return r;
}

// True when the ring is a proper face: three distinct corners, or four distinct ones.
inline bool IsFace(const Ring& r) {
  if (r.count == 3) return true;  // neighbours differ, so all three do
  return r.count == 4 && r.point[0] != r.point[2] && r.point[1] != r.point[3];
}

// The ring as a polygon (three entries: a triangle with d = c).
CPolygon PolygonOf(const Ring& r);
// Phong break edge bit of ring entry j of a ring with n entries in the polygon made by PolygonOf.
inline int RingEdgeBit(int n, int j) {
  return n == 3 && j == 2 ? 3 : j;
}

// The angle between two directions in radians (0 .. pi; exact for small angles too).
Float AngleBetween(const Vector& a, const Vector& b);

// The face normal of a ring (Newell's sum, not normalised; zero for a face without area).
Vector RingNormal(const Vector* points, const Ring& r);

// The uses of the edges of all proper faces (IsFace) among polygons, grouped by edge: the edges
// in key order (lower point number, then higher), the uses of one edge in polygon order. Built by
// a counting sort on the lower point number, each bucket then ordered by the higher one.
class EdgeGroups {
 public:
  // One use of an edge: it joins ring entries entry() and entry() + 1 of polygon poly(), and is
  // reversed when it runs from the higher to the lower point number.
  struct Use {
    std::uint32_t high;  // the higher point number; kFirst set on the first use of an edge
    std::uint32_t code;  // polygon << 3 | reversed << 2 | entry
    Int32 poly() const { return static_cast<Int32>(code >> 3); }
    int entry() const { return static_cast<int>(code & 3); }
    bool reversed() const { return (code >> 2 & 1) != 0; }
  };
  static constexpr std::uint32_t kFirst = std::uint32_t{1} << 31;
  // Polygons a use can name; more throw std::bad_alloc.
  static constexpr std::size_t kMaxPolygons = std::size_t{1} << 29;

  // The groups of count polygons; every corner must lie below pointCount
  // (CornersInRange).
  EdgeGroups(const CPolygon* polys, std::size_t count, std::size_t pointCount);

  // Calls visit(uses, n) for every edge in key order with its n uses in polygon order.
  template <class Visit>
  void ForEach(Visit&& visit) const {
    const Use* u = m_uses.get();
    for (std::size_t e = 0; e < m_count;) {
      std::size_t end = e + 1;
      while (end < m_count && !(u[end].high & kFirst)) ++end;
      visit(u + e, end - e);
      e = end;
    }
  }

 private:
  std::unique_ptr<Use[]> m_uses;
  std::size_t m_count = 0;
};

// Where a corner or an edge of a rewritten polygon comes from: a corner or edge slot of an
// old polygon (poly < 0: none, zero UVW / unmarked edge).
struct SlotRef {
  Int32 poly = -1;
  UChar slot = 0;
};
// A polygon of the rewritten object with the sources of its UVW corners and phong break edges.
struct NewPolygon {
  CPolygon polygon;
  SlotRef uv[4];
  SlotRef edge[4];
};
// A rewritten polygon made from ring r of old polygon poly, corners in the order given by
// order[0..r.count) (indices into the ring); its edge j leaves entry order[j] towards order[j+1]
// and comes from the ring edge edgeFrom[j].
NewPolygon FromRing(Int32 poly, const Ring& r, const int* order, const int* edgeFrom);
// Old polygon poly kept as it is.
NewPolygon Unchanged(Int32 poly, const CPolygon& p);

// The rewritten polygons of an object with the UVW tags and phong break edges that follow them.
struct PolygonRewrite {
  std::vector<CPolygon> polygons;
  std::vector<UVWTag*> tags;
  std::vector<std::vector<UVWStruct>> uv;  // per tag, one entry per polygon
  bool hasEdges = false;
  std::vector<UChar> edges;
};
// Exchange a UVW tag's corners or an object's polygons with the vector, without allocating (the
// vector's length becomes the tag's or the object's count).
void SwapUvwCorners(UVWTag& tag, std::vector<UVWStruct>& corners);
void SwapPolygons(PolygonObject& op, std::vector<CPolygon>& polygons);
// The points of an object (null when it has none); the host's own reads, which no fault reaches.
Vector* PointsOf(PolygonObject& op);
// The corners of a UVW tag, one entry per polygon (null when it has none).
UVWStruct* UvwCornersOf(UVWTag& tag);
// Builds the rewrite without changing the object (this is where it allocates).
PolygonRewrite PrepareRewrite(PolygonObject& op, const std::vector<NewPolygon>& polys);
// Puts the rewrite in place: the polygons, every UVW tag (each ends with one entry per polygon)
// and the phong break edges. Allocates only to grow an array (a tag shorter than the result).
void CommitRewrite(PolygonObject& op, PolygonRewrite& rewrite);

// The UVW tags of the object.
std::vector<UVWTag*> UvwTagsOf(PolygonObject& op);

// A rewrite done in place, with the result the same as PrepareRewrite and CommitRewrite give:
// possible (Fits) when every UVW tag and the phong break edges, if there are any, hold one entry
// per polygon. Allocates only when made; Put and Move write output polygon at, reading only
// polygons that are not written yet (or at itself), and Finish cuts the object to count polygons.
class InPlaceRewrite {
 public:
  explicit InPlaceRewrite(PolygonObject& op);
  bool Fits() const { return m_fits; }
  void Put(std::size_t at, const NewPolygon& p);
  // Output polygon at is old polygon from as it is.
  void Move(std::size_t at, std::size_t from);
  void Finish(std::size_t count);

 private:
  PolygonObject& m_op;
  CPolygon* m_polygons;
  std::size_t m_count;
  std::vector<UVWTag*> m_tags;
  std::vector<UVWStruct*> m_uv;
  std::vector<UChar> m_edges;
  bool m_fits = true;
};
}  // namespace vorpa::host::detail
