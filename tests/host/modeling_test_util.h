// Helpers of the modeling command tests: polygon objects from point and polygon lists, UVW tags,
// the commands, and small meshes (cube, flat grid, per-corner points).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "c4d.h"
#include "HostPrinters.h"
#include "host_runtime.h"

namespace modeling_test {

// A polygon object freed at the end of the scope.
class Mesh {
 public:
  Mesh(const std::vector<Vector>& points, const std::vector<CPolygon>& polygons) {
    m_op = PolygonObject::Alloc(static_cast<Int32>(points.size()),
                                static_cast<Int32>(polygons.size()));
    if (!m_op) return;
    for (std::size_t i = 0; i < points.size(); ++i) m_op->GetPointW()[i] = points[i];
    for (std::size_t i = 0; i < polygons.size(); ++i) m_op->GetPolygonW()[i] = polygons[i];
  }
  ~Mesh() {
    BaseObject* op = m_op;
    if (op) BaseObject::Free(op);
  }
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;
  PolygonObject* operator->() const { return m_op; }
  PolygonObject* get() const { return m_op; }

  std::vector<Vector> Points() const {
    const Vector* p = m_op->GetPointR();
    return p ? std::vector<Vector>(p, p + m_op->GetPointCount()) : std::vector<Vector>();
  }
  std::vector<CPolygon> Polygons() const {
    const CPolygon* p = m_op->GetPolygonR();
    return p ? std::vector<CPolygon>(p, p + m_op->GetPolygonCount()) : std::vector<CPolygon>();
  }
  // Gives the object a UVW tag with these corners.
  UVWTag* AddUvw(const std::vector<UVWStruct>& corners) {
    UVWTag* tag = UVWTag::Alloc(static_cast<Int32>(corners.size()));
    for (std::size_t i = 0; i < corners.size(); ++i)
      UVWTag::SetSlow(tag->GetDataAddressW(), static_cast<Int32>(i), corners[i]);
    m_op->InsertTag(tag);
    return tag;
  }
  std::vector<UVWStruct> Uvw() const {
    std::vector<UVWStruct> out;
    auto* tag = static_cast<UVWTag*>(m_op->GetTag(Tuvw));
    if (!tag) return out;
    out.resize(static_cast<std::size_t>(tag->GetDataCount()));
    for (std::size_t i = 0; i < out.size(); ++i)
      UVWTag::GetSlow(tag->GetDataAddressR(), static_cast<Int32>(i), out[i]);
    return out;
  }
  // The position of corner k (0..3) of polygon i.
  Vector Corner(Int32 i, int k) const {
    const CPolygon& p = m_op->GetPolygonR()[i];
    const Int32 c[4] = {p.a, p.b, p.c, p.d};
    return m_op->GetPointR()[c[k]];
  }

 private:
  PolygonObject* m_op = nullptr;
};

inline Bool Command(Int32 command, BaseObject* op, BaseContainer* bc = nullptr) {
  ModelingCommandData mcd;
  mcd.op = op;
  mcd.bc = bc;
  return SendModelingCommand(command, mcd);
}

// The unit cube with shared points and outward-facing quads.
inline std::vector<Vector> CubePoints() {
  return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
}
inline std::vector<CPolygon> CubeQuads() {
  return {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
}

// A flat grid of n x n unit quads in the z = 0 plane, shared points, facing +z.
inline void FlatGrid(int n, std::vector<Vector>& points, std::vector<CPolygon>& quads) {
  points.clear();
  quads.clear();
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) points.emplace_back(x, y, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const Int32 a = y * (n + 1) + x;
      quads.emplace_back(a, a + 1, a + n + 2, a + n + 1);
    }
}

// The same polygons with a point of their own at every corner (triangles get three), as an
// importer builds them.
inline void PerCorner(const std::vector<Vector>& points, std::vector<CPolygon>& polygons,
                      std::vector<Vector>& outPoints) {
  outPoints.clear();
  for (CPolygon& p : polygons) {
    const bool tri = p.IsTriangle();
    const auto base = static_cast<Int32>(outPoints.size());
    outPoints.push_back(points[static_cast<std::size_t>(p.a)]);
    outPoints.push_back(points[static_cast<std::size_t>(p.b)]);
    outPoints.push_back(points[static_cast<std::size_t>(p.c)]);
    if (!tri) outPoints.push_back(points[static_cast<std::size_t>(p.d)]);
    p = tri ? CPolygon(base, base + 1, base + 2) : CPolygon(base, base + 1, base + 2, base + 3);
  }
}

// UVW corners that name their polygon and corner: (i, k, 0) for corner k of polygon i (a
// triangle's d repeats c).
inline std::vector<UVWStruct> NamedUvw(const std::vector<CPolygon>& polygons) {
  std::vector<UVWStruct> out;
  for (std::size_t i = 0; i < polygons.size(); ++i) {
    const auto f = static_cast<Float>(i);
    out.emplace_back(Vector(f, 0, 0), Vector(f, 1, 0), Vector(f, 2, 0),
                     Vector(f, polygons[i].IsTriangle() ? 2 : 3, 0));
  }
  return out;
}

}  // namespace modeling_test
