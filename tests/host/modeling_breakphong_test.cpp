// The break phong modeling command: edges sharper than the phong tag's angle are marked on every
// polygon along them; a flat surface has none, and without a phong tag the command fails.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "c4d.h"
#include "host_runtime.h"
#include "modeling_test_util.h"

namespace {

namespace host = vorpa::host;
using modeling_test::Command;
using modeling_test::Mesh;

constexpr Float kDegree = 3.14159265358979323846 / 180.0;

// The marked edges as point pairs (lower first).
std::set<std::pair<Int32, Int32>> MarkedEdges(const Mesh& mesh) {
  std::set<std::pair<Int32, Int32>> out;
  const std::vector<UChar>& marks = mesh->GetBrokenPhongEdges();
  const std::vector<CPolygon> polys = mesh.Polygons();
  for (std::size_t i = 0; i < polys.size() && i < marks.size(); ++i) {
    const Int32 c[4] = {polys[i].a, polys[i].b, polys[i].c, polys[i].d};
    for (int k = 0; k < 4; ++k)
      if (marks[i] >> k & 1) out.insert(std::minmax(c[k], c[(k + 1) & 3]));
  }
  return out;
}

TEST(HostModelingBreakPhong, MarksTheEdgesSharperThanThePhongAngle) {
  host::Session session;
  std::vector<Vector> gridPoints;
  std::vector<CPolygon> grid;
  modeling_test::FlatGrid(3, gridPoints, grid);
  struct Case {
    std::string name;
    std::vector<Vector> points;
    std::vector<CPolygon> polygons;
    Float angle;
    std::size_t edges;
    UChar marksOfEach;
  };
  const Case cases[] = {
      {"cube, 40 degrees", modeling_test::CubePoints(), modeling_test::CubeQuads(), 40 * kDegree,
       12, 0xF},
      {"cube, 100 degrees", modeling_test::CubePoints(), modeling_test::CubeQuads(), 100 * kDegree,
       0, 0},
      {"flat grid, 0 degrees", gridPoints, grid, 0.0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh(c.points, c.polygons);
    ASSERT_TRUE(mesh->SetPhong(true, true, c.angle));
    ASSERT_TRUE(Command(MCOMMAND_BREAKPHONG, mesh.get()));
    ASSERT_EQ(mesh->GetBrokenPhongEdges().size(), c.polygons.size());
    for (UChar m : mesh->GetBrokenPhongEdges()) EXPECT_EQ(m, c.marksOfEach);
    EXPECT_EQ(MarkedEdges(mesh).size(), c.edges);
    EXPECT_EQ(mesh.Polygons(), c.polygons);
  }
}

// A fan of forty triangles around point 0 (many more edges at one point than usual), folded by
// 60 degrees along the edge 0-21: only that edge is marked, on both triangles along it.
TEST(HostModelingBreakPhong, MarksTheFoldOfAFanAroundOnePoint) {
  host::Session session;
  constexpr int kRim = 41;
  constexpr int kFold = 21;
  const auto rim = [](int i) {
    const Float t = 3.14159265358979323846 * (i - 1) / (kRim - 1);
    return Vector(std::cos(t), std::sin(t), 0);
  };
  const Vector axis = rim(kFold);
  std::vector<Vector> points = {Vector()};
  for (int i = 1; i <= kRim; ++i) {
    Vector p = rim(i);
    if (i > kFold) {
      const Vector along = axis * Dot(p, axis);
      p = along + (p - along) * std::cos(60 * kDegree) + Cross(axis, p) * std::sin(60 * kDegree);
    }
    points.push_back(p);
  }
  std::vector<CPolygon> fan;
  for (int i = 1; i < kRim; ++i) fan.emplace_back(0, i, i + 1);
  Mesh mesh(points, fan);
  ASSERT_TRUE(mesh->SetPhong(true, true, 30 * kDegree));
  ASSERT_TRUE(Command(MCOMMAND_BREAKPHONG, mesh.get()));
  std::vector<UChar> expected(fan.size(), 0);
  expected[kFold - 2] = 0x8;  // triangle (0, 20, 21): edge c-a
  expected[kFold - 1] = 0x1;  // triangle (0, 21, 22): edge a-b
  EXPECT_EQ(mesh->GetBrokenPhongEdges(), expected);
}

TEST(HostModelingBreakPhong, ATrianglesEdgeFromCToAIsItsFourthBit) {
  host::Session session;
  // Two triangles folded 90 degrees along the edge 0-2: the first runs 2-0 (edge c-a, bit 3),
  // the second 0-2 (edge a-b, bit 0). Edges of one polygon stay unmarked.
  Mesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {CPolygon(0, 1, 2), CPolygon(0, 2, 3)});
  ASSERT_TRUE(mesh->SetPhong(true, true, 45 * kDegree));
  ASSERT_TRUE(Command(MCOMMAND_BREAKPHONG, mesh.get()));
  EXPECT_EQ(mesh->GetBrokenPhongEdges(), (std::vector<UChar>{0x8, 0x1}));
}

TEST(HostModelingBreakPhong, EmptyObjectsSucceedAndBadRequestsFailUnchanged) {
  host::Session session;
  Mesh noPoints({}, {});
  ASSERT_TRUE(noPoints->SetPhong(true, true, 0.5));
  EXPECT_TRUE(Command(MCOMMAND_BREAKPHONG, noPoints.get()));
  EXPECT_TRUE(noPoints->GetBrokenPhongEdges().empty());

  struct Case {
    std::string name;
    bool phongTag;
    Float angle;
    CPolygon extra;
  };
  const Case cases[] = {
      {"no phong tag", false, 0.0, CPolygon(0, 1, 2)},
      {"NaN angle", true, std::numeric_limits<Float>::quiet_NaN(), CPolygon(0, 1, 2)},
      {"negative angle", true, -0.1, CPolygon(0, 1, 2)},
      {"corner past the points", true, 0.5, CPolygon(0, 1, 8)},
      {"negative corner", true, 0.5, CPolygon(0, 1, 2, -5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CPolygon> polys = modeling_test::CubeQuads();
    polys.push_back(c.extra);
    Mesh mesh(modeling_test::CubePoints(), polys);
    if (c.phongTag) {
      ASSERT_TRUE(mesh->SetPhong(true, true, c.angle));
    }
    EXPECT_FALSE(Command(MCOMMAND_BREAKPHONG, mesh.get()));
    EXPECT_TRUE(mesh->GetBrokenPhongEdges().empty());
  }

  Mesh mesh(modeling_test::CubePoints(), modeling_test::CubeQuads());
  ASSERT_TRUE(mesh->SetPhong(true, true, 0.5));
  host::InjectFault(host::Fault::ModelingCommand, "255");
  EXPECT_FALSE(Command(MCOMMAND_BREAKPHONG, mesh.get()));
  EXPECT_TRUE(mesh->GetBrokenPhongEdges().empty());
  EXPECT_TRUE(Command(MCOMMAND_BREAKPHONG, mesh.get()));
  EXPECT_EQ(MarkedEdges(mesh).size(), 12u);

  BaseObject* null = BaseObject::Alloc(Onull);
  EXPECT_FALSE(Command(MCOMMAND_BREAKPHONG, null));
  BaseObject::Free(null);
}

}  // namespace
