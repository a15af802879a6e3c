// The modeling commands, one source file each; SendModelingCommand (modeling.cpp) dispatches.
// modeling_mesh.cpp holds what several commands share: the corner check, polygon rings, face
// normals, the edge list and the rewrite of polygons with their UVW tags and phong break edges.
#pragma once

#include <cstddef>
#include <cstdint>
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
Ring RingOf(const CPolygon& p);
// True when the ring is a proper face: three distinct corners, or four distinct ones.
bool IsFace(const Ring& r);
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

// One use of an edge by a polygon: the edge joins ring entries j and j+1 of polygon poly;
// reversed when it runs from the higher to the lower point number.
struct EdgeUse {
  std::uint64_t key = 0;  // lower point number << 32 | higher point number
  Int32 poly = 0;
  UChar entry = 0;
  bool reversed = false;
};
// The key of the edge between two point numbers, whichever way it runs.
inline std::uint64_t EdgeKey(std::uint32_t from, std::uint32_t to) {
  return from < to ? (std::uint64_t{from} << 32 | to) : (std::uint64_t{to} << 32 | from);
}
// The use of the edge from corner entry of polygon poly to the next corner.
inline EdgeUse MakeEdgeUse(std::uint32_t from, std::uint32_t to, Int32 poly, int entry) {
  EdgeUse e;
  e.key = EdgeKey(from, to);
  e.poly = poly;
  e.entry = static_cast<UChar>(entry);
  e.reversed = from > to;
  return e;
}
// The edges of all proper faces (IsFace), sorted by key then polygon, so that the uses of one
// edge lie together.
std::vector<EdgeUse> SortedEdges(const std::vector<Ring>& rings);
// Sorts edge uses by key, then polygon.
void SortEdgeUses(std::vector<EdgeUse>& edges);
// Edge lists shorter than this are sorted by comparison; longer ones by radix, this many bits a pass.
constexpr std::size_t kRadixMinimum = std::size_t{1} << 16;
constexpr int kRadixBits = 11;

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
// Builds the rewrite without changing the object (this is where it allocates).
PolygonRewrite PrepareRewrite(PolygonObject& op, const std::vector<NewPolygon>& polys);
// Puts the rewrite in place: the polygons, every UVW tag (each ends with one entry per polygon)
// and the phong break edges. Allocates only to grow an array (a tag shorter than the result).
void CommitRewrite(PolygonObject& op, PolygonRewrite& rewrite);

// The UVW tags of the object.
std::vector<UVWTag*> UvwTagsOf(PolygonObject& op);
}  // namespace vorpa::host::detail
