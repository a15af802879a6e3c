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

// Whether the angle between two normals (AngleBetween) exceeds a limit. Where the angle is
// clearly on one side, the sign of the sine of (angle - limit), from the cross and dot products,
// decides without the arc tangent; near the limit, or beyond the range where the sign tells,
// the angle itself is compared.
class SharpTest {
 public:
  explicit SharpTest(Float limit)
      : m_limit(limit), m_cos(std::cos(limit)), m_sin(std::sin(limit)), m_quick(limit <= 3.0) {}
  bool operator()(const Vector& a, const Vector& b) const {
    if (m_quick) {
      const Float s = Cross(a, b).GetLength();
      const Float c = Dot(a, b);
      // sin(angle - limit) times the normals' length product; its rounding error is far below
      // the margin (relative to that product, bounded by |s| + |c|).
      const Float d = m_cos * s - m_sin * c;
      const Float margin = kQuickMargin * (s + std::abs(c));
      if (d > margin) return true;
      if (d < -margin) return false;
    }
    return AngleBetween(a, b) > m_limit;
  }

 private:
  static constexpr Float kQuickMargin = 1e-10;
  Float m_limit;
  Float m_cos;
  Float m_sin;
  bool m_quick;
};

Bool BreakPhong(PolygonObject& op) {
  const BaseTag* phong = op.GetTag(Tphong);
  if (!phong) return false;
  const Float limit = phong->GetDataInstance()->GetFloat(PHONGTAG_PHONG_ANGLE);
  if (!(limit >= 0.0)) return false;
  const Int32 m = op.GetPolygonCount();
  if (op.GetPointCount() == 0 || m == 0) return true;
  if (!CornersInRange(op)) return false;

  const Vector* pts = op.GetPointR();
  const auto count = static_cast<std::size_t>(m);
  const CPolygon* polys = op.GetPolygonR();
  std::vector<Vector> normals;
  normals.reserve(count);
  for (std::size_t i = 0; i < count; ++i) normals.push_back(RingNormal(pts, RingOf(polys[i])));
  const auto hasArea = [&](Int32 poly) {
    const Float l = normals[static_cast<std::size_t>(poly)].GetSquaredLength();
    return l > 0.0 && std::isfinite(l);
  };
  const SharpTest sharpTest(limit + kAngleSlack);

  std::vector<UChar> marks(count, 0);
  const EdgeGroups edges(polys, count, static_cast<std::size_t>(op.GetPointCount()));
  edges.ForEach([&](const EdgeGroups::Use* uses, std::size_t n) {
    if (n < 2) return;
    const Vector* reference = nullptr;
    bool sharp = false;
    for (std::size_t u = 0; u < n && !sharp; ++u) {
      if (!hasArea(uses[u].poly())) continue;
      const Vector& normal = normals[static_cast<std::size_t>(uses[u].poly())];
      if (!reference)
        reference = &normal;
      else
        sharp = sharpTest(*reference, normal);
    }
    if (!sharp) return;
    for (std::size_t u = 0; u < n; ++u) {
      const auto poly = static_cast<std::size_t>(uses[u].poly());
      marks[poly] |= static_cast<UChar>(1u << RingOf(polys[poly]).edgeSlot[uses[u].entry()]);
    }
  });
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
