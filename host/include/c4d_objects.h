// Polygon objects, UVW and phong tags, instances, cameras, target tags and modeling commands.
//
// Headless behaviour:
// - A polygon object (Opolygon 5100) keeps its points and polygons in its typed data; an object
//   allocated with BaseObject::Alloc(Opolygon) is a polygon object without points or polygons.
//   GetPointW / GetPolygonW answer null while the count is 0. ResizeObject keeps the data within
//   the new size and zeroes what is added, in the object's UVW tags too; it answers false for a
//   negative count.
// - A polygon's corners are point numbers; a triangle repeats its third corner as its fourth.
// - A UVW tag (Tuvw 5671) keeps four (u, v, w) corners per polygon in its typed data.
// - The phong tag (Tphong) keeps its switches in its data container (PHONGTAG_*). The edges that
//   the phong break command marks are kept on the polygon object (GetBrokenPhongEdges).
// - Instances (Oinstance 5126) link their master at INSTANCEOBJECT_LINK; target tags
//   (Ttargetexpression 5676) link their target at TARGETEXPRESSIONTAG_LINK; cameras (Ocamera
//   5103) keep their projection, focal length and aperture in their data container.
// - SendModelingCommand works on real geometry; Fault::ModelingCommand with the command id as key
//   makes a command fail without touching the object. Fault::PointArray with the object's name as
//   key makes GetPointW answer null, as for an object without points.
// - Allocation faults: Fault::AllocObject with "5100" for polygon objects, Fault::AllocTag with
//   "5671" for UVW tags.
#pragma once

#include <vector>

#include "c4d_nodes.h"
#include "c4d_types.h"

// One polygon: four point numbers (a triangle repeats c as d).
struct CPolygon {
  Int32 a = 0;
  Int32 b = 0;
  Int32 c = 0;
  Int32 d = 0;
  CPolygon() = default;
  CPolygon(Int32 ia, Int32 ib, Int32 ic) : a(ia), b(ib), c(ic), d(ic) {}
  CPolygon(Int32 ia, Int32 ib, Int32 ic, Int32 id) : a(ia), b(ib), c(ic), d(id) {}
  Bool IsTriangle() const { return c == d; }
  Bool operator==(const CPolygon& o) const { return a == o.a && b == o.b && c == o.c && d == o.d; }
};

// The four (u, v, w) corners of one polygon in a UVW tag.
struct UVWStruct {
  Vector a;
  Vector b;
  Vector c;
  Vector d;
  UVWStruct() = default;
  UVWStruct(const Vector& ia, const Vector& ib, const Vector& ic, const Vector& id)
      : a(ia), b(ib), c(ic), d(id) {}
};
using UVWHandle = void*;
using ConstUVWHandle = const void*;

class PolygonObject : public BaseObject {
 public:
  // A new polygon object with pcnt points and vcnt polygons (zeroed), not inserted; null on an
  // AllocObject fault or a negative count.
  static PolygonObject* Alloc(Int32 pcnt, Int32 vcnt);

  Int32 GetPointCount() const;
  Int32 GetPolygonCount() const;
  const Vector* GetPointR() const;
  Vector* GetPointW();
  const CPolygon* GetPolygonR() const;
  CPolygon* GetPolygonW();
  // Resizes to pcnt points and vcnt polygons, keeping what fits.
  Bool ResizeObject(Int32 pcnt, Int32 vcnt);

  // Edges marked by the phong break command: for polygon i, bit k (0..3) marks the edge from
  // corner k to corner k+1 (the edge d-a is bit 3). Empty until the command ran.
  const std::vector<UChar>& GetBrokenPhongEdges() const;
  void SetBrokenPhongEdges(std::vector<UChar> edges);

 protected:
  explicit PolygonObject(Int32 type) : BaseObject(type) {}
  friend struct vorpa::host::detail::AtomAccess;
};

// The polygon object of op, or null when op is not one.
inline PolygonObject* ToPoly(BaseObject* op) {
  return op && op->GetType() == Opolygon ? static_cast<PolygonObject*>(op) : nullptr;
}
inline const PolygonObject* ToPoly(const BaseObject* op) {
  return op && op->GetType() == Opolygon ? static_cast<const PolygonObject*>(op) : nullptr;
}

class UVWTag : public BaseTag {
 public:
  // A new UVW tag with cnt polygons of zero corners, not attached; null on an AllocTag fault.
  static UVWTag* Alloc(Int32 cnt);

  Int32 GetDataCount() const;
  UVWHandle GetDataAddressW();
  ConstUVWHandle GetDataAddressR() const;
  static void SetSlow(UVWHandle handle, Int32 i, const UVWStruct& s);
  static void GetSlow(ConstUVWHandle handle, Int32 i, UVWStruct& s);
  // Resizes to cnt polygons, keeping what fits.
  Bool Resize(Int32 cnt);

 protected:
  explicit UVWTag(Int32 type) : BaseTag(type) {}
  friend struct vorpa::host::detail::AtomAccess;
};

// Phong tag parameters.
constexpr Int32 PHONGTAG_PHONG_ANGLELIMIT = 1000;  // Bool
constexpr Int32 PHONGTAG_PHONG_ANGLE = 1001;       // Float, radians
constexpr Int32 PHONGTAG_PHONG_ON = 1002;          // Bool

// Instance, target tag and camera parameters.
constexpr Int32 INSTANCEOBJECT_LINK = 1001;
constexpr Int32 TARGETEXPRESSIONTAG_LINK = 1001;
constexpr Int32 CAMERA_PROJECTION = 1001;
constexpr Int32 CAMERA_FOCUS = 500;
constexpr Int32 CAMERAOBJECT_APERTURE = 1006;

// Modeling commands and their settings.
constexpr Int32 MCOMMAND_ALIGNNORMALS = 217;
constexpr Int32 MCOMMAND_UNTRIANGULATE = 222;
constexpr Int32 MCOMMAND_OPTIMIZE = 227;
constexpr Int32 MCOMMAND_BREAKPHONG = 255;
constexpr Int32 MDATA_OPTIMIZE_TOLERANCE = 2076;       // Float
constexpr Int32 MDATA_OPTIMIZE_POINTS = 2077;          // Bool: merge points within the tolerance
constexpr Int32 MDATA_OPTIMIZE_POLYGONS = 2078;        // Bool: remove collapsed polygons
constexpr Int32 MDATA_OPTIMIZE_UNUSEDPOINTS = 2079;    // Bool: remove points no polygon uses
constexpr Int32 MDATA_UNTRIANGULATE_ANGLE = 2121;      // Bool: only within the angle
constexpr Int32 MDATA_UNTRIANGULATE_NGONS = 2143;      // Bool
constexpr Int32 MDATA_UNTRIANGULATE_ANGLE_RAD = 2161;  // Float, radians

struct ModelingCommandData {
  BaseDocument* doc = nullptr;
  BaseList2D* op = nullptr;
  BaseContainer* bc = nullptr;
  MODELINGCOMMANDMODE mode = MODELINGCOMMANDMODE::ALL;
  MODELINGCOMMANDFLAGS flags = MODELINGCOMMANDFLAGS::NONE;
};

// Runs a modeling command on mcd.op; false when the command is unknown, the object is not one
// the command works on, or a Fault::ModelingCommand fires. Every call is recorded as a host note
// "ModelingCommand <id>".
//
// Every command works on polygon objects only. An object without points or without polygons
// succeeds unchanged. A command that fails (false) leaves the object as it was: a polygon corner
// outside the point array, a bad setting (below) or running out of memory. Commands that change
// polygons keep every UVW tag (one entry per polygon afterwards; missing entries read as zero)
// and the phong break edges in step. A triangle's edge c-a is phong break bit 3 (bit 2, c-d, is
// empty). Polygons are read with repeated corners folded: a polygon whose corners give fewer
// than three distinct points in a row, or a quad whose opposite corners meet, is not a face.
// - MCOMMAND_OPTIMIZE: a null container or a missing entry means tolerance 0, and merging,
//   polygon removal and unused point removal all on. With MDATA_OPTIMIZE_POINTS, equal points
//   merge (0.0 and -0.0 are equal; points with a coordinate that is not finite never merge); a
//   tolerance above 0 then also merges each position into the earliest kept position at most
//   the tolerance away (positions more than 2^31 tolerances from the object's lowest corner
//   merge only when equal). The merged point keeps the first position; the points keep their
//   order. With MDATA_OPTIMIZE_POLYGONS, polygons that collapsed (not faces) go and a quad with a
//   repeated corner becomes a triangle; a polygon over the same points as another one (the back
//   face of a two-sided panel) stays. MDATA_OPTIMIZE_UNUSEDPOINTS drops the points no
//   remaining polygon uses. A tolerance that is negative, NaN or infinite fails.
// - MCOMMAND_UNTRIANGULATE: joins two triangles into a quad when they are the only polygons on
//   their shared edge, face the same way along it, make a convex quad, carry equal UVWs at the
//   shared corners in every UVW tag, and (with MDATA_UNTRIANGULATE_ANGLE; default off) their
//   normals are at most MDATA_UNTRIANGULATE_ANGLE_RAD apart. Pairs go flattest first, ties by
//   the lower triangle numbers; each triangle joins once. The quad replaces the lower-numbered
//   triangle, starting at its first corner. There is no n-gon storage: MDATA_UNTRIANGULATE_NGONS
//   is ignored. With the angle switch on, a negative or NaN angle fails.
// - MCOMMAND_ALIGNNORMALS (no container): each part connected over edges that exactly two
//   polygons share gets the facing most of its polygons have (a tie: that of its lowest-numbered
//   polygon). A polygon is turned by reading its corners backwards from a: (a, d, c, b), a
//   triangle (a, c, b, b); its UVW corners likewise.
// - MCOMMAND_BREAKPHONG (no container): needs the object's phong tag (fails without one, or
//   when its PHONGTAG_PHONG_ANGLE is negative or NaN). Replaces the phong break edges: an edge
//   of two or more polygons is marked on all of them when a normal along it lies more than the
//   angle from the first one's (polygons without area do not count); other edges stay unmarked.
//   Edges are shared by point number, not by position.
Bool SendModelingCommand(Int32 command, ModelingCommandData& mcd);
