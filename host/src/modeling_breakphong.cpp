// Modeling command break phong: marks the edges sharper than the phong tag's angle.
//
// An edge shared by two or more polygons is sharp when the normal of one of them lies more than
// the phong angle away from the normal of the first of them (polygons without area do not count);
// every polygon along a sharp edge gets the edge's bit. Edges of one polygon only stay unmarked.
// The marks replace earlier ones. Needs the object's phong tag: without one the command fails.
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "modeling_internal.h"

namespace vorpa::host::detail {
namespace {

// Room for rounding when two normals are compared with the angle.
constexpr Float kAngleSlack = 1e-9;

Bool BreakPhong(PolygonObject& op) {
  const BaseTag* phong = op.GetTag(Tphong);
  if (!phong) return false;
  const Float limit = phong->GetDataInstance()->GetFloat(PHONGTAG_PHONG_ANGLE);
  if (!(limit >= 0.0)) return false;
  const Int32 m = op.GetPolygonCount();
  if (op.GetPointCount() == 0 || m == 0) return true;
  if (!CornersInRange(op)) return false;

  const Vector* pts = op.GetPointR();
  const CPolygon* polys = op.GetPolygonR();
  const auto count = static_cast<std::size_t>(m);
  std::vector<Ring> rings(count);
  std::vector<Vector> normals(count);
  for (std::size_t i = 0; i < count; ++i) {
    rings[i] = RingOf(polys[i]);
    normals[i] = RingNormal(pts, rings[i]);
  }
  const auto hasArea = [&](Int32 poly) {
    const Float l = normals[static_cast<std::size_t>(poly)].GetSquaredLength();
    return l > 0.0 && std::isfinite(l);
  };

  std::vector<UChar> marks(count, 0);
  const std::vector<EdgeUse> edges = SortedEdges(rings);
  for (std::size_t e = 0; e < edges.size();) {
    std::size_t end = e + 1;
    while (end < edges.size() && edges[end].key == edges[e].key) ++end;
    const Vector* reference = nullptr;
    bool sharp = false;
    for (std::size_t u = e; u < end && !sharp; ++u) {
      if (!hasArea(edges[u].poly)) continue;
      const Vector& n = normals[static_cast<std::size_t>(edges[u].poly)];
      if (!reference)
        reference = &n;
      else
        sharp = AngleBetween(*reference, n) > limit + kAngleSlack;
    }
    if (sharp) {
      for (std::size_t u = e; u < end; ++u) {
        const EdgeUse& use = edges[u];
        const Ring& r = rings[static_cast<std::size_t>(use.poly)];
        marks[static_cast<std::size_t>(use.poly)] |=
            static_cast<UChar>(1u << r.edgeSlot[use.entry]);
      }
    }
    e = end;
  }
  op.SetBrokenPhongEdges(std::move(marks));
  return true;
}

}  // namespace

Bool RunBreakPhong(PolygonObject& op, const BaseContainer* bc) {
  (void)bc;
  try {
    return BreakPhong(op);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace vorpa::host::detail
