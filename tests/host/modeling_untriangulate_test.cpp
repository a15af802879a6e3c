// The untriangulate modeling command: pairs of triangles sharing an edge become quads within the
// angle, with their UVWs and phong break edges, and only where the quad is sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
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

BaseContainer Settings(bool useAngle, Float angle) {
  BaseContainer bc;
  bc.SetBool(MDATA_UNTRIANGULATE_ANGLE, useAngle);
  bc.SetBool(MDATA_UNTRIANGULATE_NGONS, false);
  bc.SetFloat(MDATA_UNTRIANGULATE_ANGLE_RAD, angle);
  return bc;
}

// A kite around the edge 0-2: triangle (0, 1, 2) faces +z; point 3 lies on the other side, the
// second triangle folded up by the angle.
std::vector<Vector> Kite(Float fold) {
  return {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-std::cos(fold), 0, std::sin(fold)}};
}

// UVW corners that follow the points: (p, 10 p, 0) at point p.
Vector UvOf(Int32 point) {
  return Vector(point, 10.0 * point, 0);
}
std::vector<UVWStruct> PointUvw(const std::vector<CPolygon>& polygons) {
  std::vector<UVWStruct> out;
  for (const CPolygon& p : polygons) out.emplace_back(UvOf(p.a), UvOf(p.b), UvOf(p.c), UvOf(p.d));
  return out;
}

TEST(HostModelingUntriangulate, JoinsTrianglePairsWithinTheAngleWhereTheQuadIsSound) {
  host::Session session;
  struct Case {
    std::string name;
    std::vector<Vector> points;
    std::vector<CPolygon> polygons;
    bool useAngle;
    Float angle;
    bool seam;  // the second triangle's UVW differs at point 0
    bool joined;
  };
  const std::vector<CPolygon> pair = {CPolygon(0, 1, 2), CPolygon(0, 2, 3)};
  const Case cases[] = {
      {"flat, angle 0", Kite(0), pair, true, 0.0, false, true},
      {"folded 30 degrees, angle 20", Kite(30 * kDegree), pair, true, 20 * kDegree, false, false},
      {"folded 30 degrees, angle 40", Kite(30 * kDegree), pair, true, 40 * kDegree, false, true},
      {"folded 80 degrees, no angle", Kite(80 * kDegree), pair, false, 0.0, false, true},
      {"second triangle facing the other way",
       Kite(0),
       {CPolygon(0, 1, 2), CPolygon(0, 3, 2)},
       false,
       0.0,
       false,
       false},
      {"quad would be concave",
       {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-0.5, -2, 0}},
       pair,
       false,
       0.0,
       false,
       false},
      {"UVW seam along the edge", Kite(0), pair, false, 0.0, true, false},
      {"edge of three triangles",
       {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
       {CPolygon(0, 1, 2), CPolygon(0, 2, 3), CPolygon(2, 0, 4)},
       false,
       0.0,
       false,
       false},
      {"edge of two triangles and a quad",
       {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 1, 1}, {0, -1, 1}},
       {CPolygon(0, 1, 2), CPolygon(0, 2, 3), CPolygon(2, 0, 5, 4)},
       false,
       0.0,
       false,
       false},
      {"quads stay", Kite(0), {CPolygon(0, 1, 2, 3)}, false, 0.0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh(c.points, c.polygons);
    std::vector<UVWStruct> uvw = PointUvw(c.polygons);
    if (c.seam) uvw[1].a = Vector(7, 7, 7);
    mesh.AddUvw(uvw);
    BaseContainer bc = Settings(c.useAngle, c.angle);
    ASSERT_TRUE(Command(MCOMMAND_UNTRIANGULATE, mesh.get(), &bc));
    if (!c.joined) {
      EXPECT_EQ(mesh.Polygons(), c.polygons);
      EXPECT_EQ(mesh.Uvw().size(), c.polygons.size());
      continue;
    }
    // The quad starts at the first triangle's first corner; its fourth corner and UVW come from
    // the second triangle's far corner.
    EXPECT_EQ(mesh.Polygons(), (std::vector<CPolygon>{CPolygon(0, 1, 2, 3)}));
    const std::vector<UVWStruct> now = mesh.Uvw();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].a, UvOf(0));
    EXPECT_EQ(now[0].b, UvOf(1));
    EXPECT_EQ(now[0].c, UvOf(2));
    EXPECT_EQ(now[0].d, UvOf(3));
  }
}

TEST(HostModelingUntriangulate, FlattestPairsGoFirstAndEachTriangleJoinsOnce) {
  host::Session session;
  // A fan of three triangles around point 0: the middle one lies flat with the first, and 10
  // degrees off the last; it joins the first, the last stays a triangle.
  const Float t = 10 * kDegree;
  const std::vector<Vector> points = {{0, 0, 0},
                                      {1, -0.5, 0},
                                      {1, 1, 0},
                                      {-1, 1, 0},
                                      {-1, -1, 0} /* unused */,
                                      {-1, 0, -std::tan(t)}};
  const std::vector<CPolygon> polys = {CPolygon(0, 1, 2), CPolygon(0, 2, 3), CPolygon(0, 3, 5)};
  // The middle triangle listed last must not change the pairing.
  for (bool middleLast : {false, true}) {
    SCOPED_TRACE(middleLast);
    std::vector<CPolygon> input = polys;
    if (middleLast) std::swap(input[1], input[2]);
    Mesh mesh(points, input);
    BaseContainer bc = Settings(false, 0.0);
    ASSERT_TRUE(Command(MCOMMAND_UNTRIANGULATE, mesh.get(), &bc));
    const std::vector<CPolygon> out = mesh.Polygons();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], CPolygon(0, 1, 2, 3));
    EXPECT_EQ(out[1], CPolygon(0, 3, 5));
  }
}

// A fan of forty triangles on an arc with rim points at random heights: every neighbouring pair
// can join, and which ones do follows from taking the flattest pairs first (a choice that carries
// along the fan), each triangle once.
TEST(HostModelingUntriangulate, PairsAlongAFanAreTakenFlattestFirst) {
  host::Session session;
  constexpr int kTriangles = 40;
  std::mt19937 random(99);
  std::vector<Vector> points = {Vector()};
  for (int i = 0; i <= kTriangles; ++i) {
    const Float t = 3 * kDegree * i;
    points.emplace_back(std::cos(t), std::sin(t), (random() % 1000) * 0.00002);
  }
  std::vector<CPolygon> fan;
  for (int i = 1; i <= kTriangles; ++i) fan.emplace_back(0, i, i + 1);
  // The pairs in order of their angle, taken greedily.
  const auto normal = [&](int i) {
    return Cross(points[static_cast<std::size_t>(i)], points[static_cast<std::size_t>(i) + 1]);
  };
  std::vector<std::pair<Float, int>> pairs;  // (angle, first triangle)
  for (int i = 0; i + 1 < kTriangles; ++i) {
    const Vector a = normal(i + 1);
    const Vector b = normal(i + 2);
    pairs.emplace_back(std::atan2(Cross(a, b).GetLength(), Dot(a, b)), i);
  }
  std::sort(pairs.begin(), pairs.end());
  std::vector<int> partner(kTriangles, -1);
  for (const auto& [angle, i] : pairs) {
    if (partner[static_cast<std::size_t>(i)] != -1 ||
        partner[static_cast<std::size_t>(i) + 1] != -1)
      continue;
    partner[static_cast<std::size_t>(i)] = i + 1;
    partner[static_cast<std::size_t>(i) + 1] = i;
  }
  std::vector<CPolygon> expected;
  for (int i = 0; i < kTriangles; ++i) {
    const int other = partner[static_cast<std::size_t>(i)];
    if (other == -1)
      expected.push_back(fan[static_cast<std::size_t>(i)]);
    else if (other > i)
      expected.emplace_back(0, i + 1, i + 2, i + 3);
  }
  Mesh mesh(points, fan);
  BaseContainer bc = Settings(false, 0.0);
  ASSERT_TRUE(Command(MCOMMAND_UNTRIANGULATE, mesh.get(), &bc));
  EXPECT_EQ(mesh.Polygons(), expected);
}

// A triangulated grid joins back into the same quads, in the same order: a small one within an
// angle limit, and a large one (over seventy thousand edge uses) without.
TEST(HostModelingUntriangulate, ATriangulatedGridBecomesQuadsAgain) {
  host::Session session;
  struct Case {
    int side;
    bool useAngle;
    Float angle;
  };
  for (const Case& c : {Case{5, true, 1 * kDegree}, Case{110, false, 0.0}}) {
    SCOPED_TRACE(c.side);
    std::vector<Vector> points;
    std::vector<CPolygon> quads;
    modeling_test::FlatGrid(c.side, points, quads);
    std::vector<CPolygon> tris;
    for (const CPolygon& q : quads) {
      tris.emplace_back(q.a, q.b, q.c);
      tris.emplace_back(q.a, q.c, q.d);
    }
    Mesh mesh(points, tris);
    BaseContainer bc = Settings(c.useAngle, c.angle);
    ASSERT_TRUE(Command(MCOMMAND_UNTRIANGULATE, mesh.get(), &bc));
    EXPECT_EQ(mesh.Polygons(), quads);
  }
}

TEST(HostModelingUntriangulate, PhongBreakEdgesFollowTheQuad) {
  host::Session session;
  Mesh mesh(Kite(0), {CPolygon(0, 1, 2), CPolygon(0, 2, 3)});
  // First triangle: edge 0-1 (bit 0) and the shared edge 2-0 (bit 3); second: edge 2-3 (bit 1).
  mesh->SetBrokenPhongEdges({0x1 | 0x8, 0x2});
  BaseContainer bc = Settings(false, 0.0);
  ASSERT_TRUE(Command(MCOMMAND_UNTRIANGULATE, mesh.get(), &bc));
  ASSERT_EQ(mesh.Polygons(), (std::vector<CPolygon>{CPolygon(0, 1, 2, 3)}));
  // Quad (0, 1, 2, 3): edge 0-1 is bit 0, edge 2-3 bit 2; the shared edge is gone.
  EXPECT_EQ(mesh->GetBrokenPhongEdges(), (std::vector<UChar>{0x1 | 0x4}));
}

TEST(HostModelingUntriangulate, EmptyObjectsSucceedAndBadRequestsFailUnchanged) {
  host::Session session;
  BaseContainer bc = Settings(true, 10 * kDegree);
  Mesh noPoints({}, {});
  EXPECT_TRUE(Command(MCOMMAND_UNTRIANGULATE, noPoints.get(), &bc));
  Mesh noPolygons(Kite(0), {});
  EXPECT_TRUE(Command(MCOMMAND_UNTRIANGULATE, noPolygons.get(), &bc));
  EXPECT_EQ(noPolygons->GetPointCount(), 4);

  struct Case {
    std::string name;
    CPolygon second;
    Float angle;
  };
  const Case cases[] = {
      {"corner past the points", CPolygon(0, 2, 4), 10 * kDegree},
      {"negative corner", CPolygon(0, 2, -3), 10 * kDegree},
      {"NaN angle", CPolygon(0, 2, 3), std::numeric_limits<Float>::quiet_NaN()},
      {"negative angle", CPolygon(0, 2, 3), -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh(Kite(0), {CPolygon(0, 1, 2), c.second});
    BaseContainer bad = Settings(true, c.angle);
    EXPECT_FALSE(Command(MCOMMAND_UNTRIANGULATE, mesh.get(), &bad));
    EXPECT_EQ(mesh.Polygons(), (std::vector<CPolygon>{CPolygon(0, 1, 2), c.second}));
  }

  Mesh mesh(Kite(0), {CPolygon(0, 1, 2), CPolygon(0, 2, 3)});
  host::InjectFault(host::Fault::ModelingCommand, "222");
  EXPECT_FALSE(Command(MCOMMAND_UNTRIANGULATE, mesh.get(), &bc));
  EXPECT_EQ(mesh->GetPolygonCount(), 2);
  EXPECT_TRUE(Command(MCOMMAND_UNTRIANGULATE, mesh.get(), &bc));
  EXPECT_EQ(mesh->GetPolygonCount(), 1);

  BaseObject* null = BaseObject::Alloc(Onull);
  EXPECT_FALSE(Command(MCOMMAND_UNTRIANGULATE, null, &bc));
  BaseObject::Free(null);
}

}  // namespace
