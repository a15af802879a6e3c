// The break phong modeling command: edges sharper than the phong tag's angle are marked on every
// polygon along them; a flat surface has none, and without a phong tag the command fails.
#include <gtest/gtest.h>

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
