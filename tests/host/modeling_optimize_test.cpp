// The optimize modeling command: equal and close points merge, collapsed polygons go
// with their UVWs, unused points go, and bad requests leave the object as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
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

// Builds the optimize container: the tolerance, then the switches for merging equal or close
// points, dropping collapsed polygons and removing points that no polygon uses.
BaseContainer Settings(Float tolerance, bool points, bool polygons, bool unused) {
  BaseContainer bc;
  bc.SetFloat(MDATA_OPTIMIZE_TOLERANCE, tolerance);
  bc.SetBool(MDATA_OPTIMIZE_POINTS, points);
  bc.SetBool(MDATA_OPTIMIZE_POLYGONS, polygons);
  bc.SetBool(MDATA_OPTIMIZE_UNUSEDPOINTS, unused);
  return bc;
}

// The positions of every polygon's corners, in order.
std::vector<Vector> CornerPositions(const Mesh& mesh) {
  std::vector<Vector> out;
  // Takes all four corners of every polygon, so a triangle adds its c position twice through d;
  // the list then also checks that each triangle's d still points where its c does.
  for (Int32 i = 0; i < mesh->GetPolygonCount(); ++i)
    for (int k = 0; k < 4; ++k) out.push_back(mesh.Corner(i, k));
  return out;
}

TEST(HostModelingOptimize, PerCornerPointsMergeAndKeepEveryCornerAndUvw) {
  host::Session session;
  struct Case {
    std::string name;
    int grid;
    bool triangles;
    Int32 points;
  };
  // Expected point counts after the merge: a grid of n quads per side has (n + 1) * (n + 1) shared
  // positions, so 4 gives 25 and 3 gives 16, however many per-corner copies there were.
  const Case cases[] = {
      {"one quad", 1, false, 4},
      {"grid of quads", 4, false, 25},
      {"grid of triangles", 3, true, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Vector> shared;
    std::vector<CPolygon> polys;
    modeling_test::FlatGrid(c.grid, shared, polys);
    // Splits each quad a, b, c, d along a-c into (a, b, c) and (a, c, d), so triangles share the
    // diagonal's points.
    if (c.triangles) {
      std::vector<CPolygon> tris;
      for (const CPolygon& q : polys) {
        tris.emplace_back(q.a, q.b, q.c);
        tris.emplace_back(q.a, q.c, q.d);
      }
      polys = tris;
    }
    std::vector<Vector> points;
    // Rewrites polys in place so that every corner gets its own point, e.g. 16 quads of the 4 grid
    // need 64 points before the merge.
    modeling_test::PerCorner(shared, polys, points);
    Mesh mesh(points, polys);
    const std::vector<UVWStruct> uvw = modeling_test::NamedUvw(polys);
    mesh.AddUvw(uvw);
    // Taken before the command: at tolerance 0 only equal positions merge, so every corner must
    // land on the same position afterwards.
    const std::vector<Vector> corners = CornerPositions(mesh);

    // The polygon switch is off, so no polygon can go and the polygon count must stay as built.
    BaseContainer forced = Settings(0.0, true, false, true);
    ASSERT_TRUE(Command(MCOMMAND_OPTIMIZE, mesh.get(), &forced));
    EXPECT_EQ(mesh->GetPointCount(), c.points);
    EXPECT_EQ(mesh->GetPolygonCount(), static_cast<Int32>(polys.size()));
    EXPECT_EQ(CornerPositions(mesh), corners);
    EXPECT_EQ(mesh.Uvw().size(), uvw.size());
    // Comparing d checks that each UVW entry stays with its polygon's index and that a triangle's
    // d still repeats its c.
    for (std::size_t i = 0; i < uvw.size(); ++i) EXPECT_EQ(mesh.Uvw()[i].d, uvw[i].d);

    // Once merged, a second run changes nothing, also with the polygon check and no container.
    const std::vector<Vector> merged = mesh.Points();
    ASSERT_TRUE(Command(MCOMMAND_OPTIMIZE, mesh.get()));
    EXPECT_EQ(mesh.Points(), merged);
    EXPECT_EQ(CornerPositions(mesh), corners);
  }
}

TEST(HostModelingOptimize, AToleranceMergesAcrossRoundCoordinatesButNotFarther) {
  host::Session session;
  struct Case {
    std::string name;
    Vector first;
    Vector second;
    Float tolerance;
    bool merge;
  };
  // The merge test is inclusive, distance <= tolerance. "across two grid lines" is sqrt(2) *
  // 0.0006 ≈ 0.00085 apart and merges; "across three grid lines" is only 0.0008 apart per axis but
  // sqrt(3) * 0.0008 ≈ 0.0014 in space, so it stays.
  const Case cases[] = {
      {"across 1.0", {0.999999, 0, 0}, {1.000001, 0, 0}, 1e-5, true},
      {"across 1.0, tolerance too small", {0.999999, 0, 0}, {1.000001, 0, 0}, 1e-6, false},
      {"across 0.0", {-0.0004, 2, 3}, {0.0004, 2, 3}, 1e-3, true},
      {"across two grid lines", {1.0003, 0.9997, 5}, {0.9997, 1.0003, 5}, 1e-3, true},
      {"across three grid lines, too far",
       {1.9996, 1.9996, 1.9996},
       {2.0004, 2.0004, 2.0004},
       1e-3,
       false},
      {"exactly the tolerance apart", {0.25, 0, 0}, {0.5, 0, 0}, 0.25, true},
      {"a little more than the tolerance", {0.25, 0, 0}, {0.5001, 0, 0}, 0.25, false},
      {"far from the origin", {1000.0000004, -2000, 0}, {999.9999996, -2000, 0}, 1e-6, true},
      {"equal but too far out for the grid", {1e5, 0, 0}, {1e5, 0, 0}, 1e-6, true},
      {"close but too far out for the grid", {1e5, 0, 0}, {1e5 + 1e-7, 0, 0}, 1e-6, false},
      {"equal at tolerance 0", {1, 2, 3}, {1, 2, 3}, 0.0, true},
      {"minus zero equals zero", {0, -0.0, 1}, {-0.0, 0, 1}, 0.0, true},
      {"close at tolerance 0", {1, 2, 3}, {1, 2, 3.0000000001}, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Points 0 and 2 are the pair under test; polygon 0 starts at point 0 and polygon 1 at point
    // 2, so Corner(1, 0) shows where point 2 ended up.
    Mesh mesh({c.first, {10, 0, 0}, c.second, {10, 10, 0}}, {CPolygon(0, 1, 3), CPolygon(2, 3, 1)});
    BaseContainer bc = Settings(c.tolerance, true, false, true);
    ASSERT_TRUE(Command(MCOMMAND_OPTIMIZE, mesh.get(), &bc));
    // Every point is used, so the unused switch removes nothing and only a merge takes the count
    // from 4 to 3.
    EXPECT_EQ(mesh->GetPointCount(), c.merge ? 3 : 4);
    // The merged point takes the position of the first one.
    EXPECT_EQ(mesh.Corner(0, 0), c.first);
    EXPECT_EQ(mesh.Corner(1, 0), c.merge ? c.first : c.second);
  }
}

TEST(HostModelingOptimize, CloseChainsMergeIntoTheEarliestKeptPoint) {
  host::Session session;
  // Points 0.6 apart on a line with tolerance 1: each point within the tolerance of a kept one
  // merges into it, the third is 1.2 from the first and is kept.
  std::vector<Vector> points = {{0, 0, 0}, {0.6, 0, 0}, {1.2, 0, 0}, {1.8, 0, 0}, {5, 5, 0}};
  Mesh mesh(points, {CPolygon(0, 1, 4), CPolygon(2, 3, 4)});
  BaseContainer bc = Settings(1.0, true, false, true);
  ASSERT_TRUE(Command(MCOMMAND_OPTIMIZE, mesh.get(), &bc));
  EXPECT_EQ(mesh.Points(), (std::vector<Vector>{{0, 0, 0}, {1.2, 0, 0}, {5, 5, 0}}));
  // The polygon switch is off, so triangles whose corners merged, like (0, 0, 2), stay with the
  // repeated corner; point 4 becomes index 2 after the merged ones go.
  EXPECT_EQ(mesh.Polygons(), (std::vector<CPolygon>{CPolygon(0, 0, 2), CPolygon(1, 1, 2)}));
}

// The close merge by plain search: each position, in order of first use, goes to the earliest
// kept position within the tolerance, or is kept.
std::vector<Vector> KeptByPlainSearch(const std::vector<Vector>& points, Float tolerance) {
  // Quadratic reference: each point is compared to every kept one by squared length against
  // tolerance squared, avoiding a root and keeping the same inclusive bound.
  std::vector<Vector> kept;
  for (const Vector& p : points) {
    bool merged = false;
    for (const Vector& k : kept)
      if ((k - p).GetSquaredLength() <= tolerance * tolerance) {
        merged = true;
        break;
      }
    if (!merged) kept.push_back(p);
  }
  return kept;
}

TEST(HostModelingOptimize, ClusteredPointsMergeAsAPlainSearchWouldInCompactAndWideObjects) {
  host::Session session;
  // Clusters of points with chains of close neighbours across cell borders: a lattice 0.012 apart
  // with every point moved by up to 0.009 per axis, merged at tolerance 0.01.
  std::vector<Vector> cloud;
  std::uint32_t seed = 7;
  auto jitter = [&seed]() {
    // Advances the seed; the top 24 bits, divided by 2^24 and shifted by 0.5, give [-0.5, 0.5),
    // scaled to [-0.009, 0.009).
    seed = seed * 1664525u + 1013904223u;
    return 0.018 * (static_cast<Float>(seed >> 8) / static_cast<Float>(1u << 24) - 0.5);
  };
  // i % 10, i / 10 % 10 and i / 100 lay the 3000 points on a 10 by 10 by 30 lattice; neighbours
  // 0.012 apart can end up from nearly on top of each other to 0.03 apart.
  for (int i = 0; i < 3000; ++i)
    cloud.push_back(Vector((i % 10) * 0.012 + jitter(), (i / 10 % 10) * 0.012 + jitter(),
                           (i / 100) * 0.012 + jitter()));
  // A far point makes an object too wide for one key per grid cell; a point per corner repeats
  // every position, as before the importer's own merge; a small object (the cloud's first
  // points) sorts its cells with narrower digits.
  const struct {
    Vector far;
    bool perCorner;
    std::size_t count;
  } cases[] = {{Vector(0.5, 0.5, 0.5), false, cloud.size()},
               {Vector(1e7, -1e7, 1e7), false, cloud.size()},
               {Vector(0.5, 0.5, 0.5), true, cloud.size()},
               {Vector(0.5, 0.5, 0.5), false, 200},
               {Vector(0.5, 0.5, 0.5), true, 200}};
  for (const auto& [far, perCorner, count] : cases) {
    SCOPED_TRACE(testing::Message()
                 << "far " << far.x << ", per corner " << perCorner << ", " << count << " points");
    std::vector<Vector> points;
    for (std::size_t i = 0; i < count; ++i) {
      points.push_back(cloud[i]);
      if (perCorner) points.push_back(cloud[i]);
    }
    points.push_back(far);
    // Three copies of the far point; with 200 points they are 200 to 202, and the triples stop at
    // point 200, so the copies left out are unused but merge into the far point anyway.
    points.push_back(far);
    points.push_back(far);
    std::vector<CPolygon> polys;
    for (Int32 i = 0; i + 2 < static_cast<Int32>(points.size()); i += 3)
      polys.emplace_back(i, i + 1, i + 2);
    Mesh mesh(points, polys);
    BaseContainer bc = Settings(0.01, true, false, true);
    ASSERT_TRUE(Command(MCOMMAND_OPTIMIZE, mesh.get(), &bc));
    const std::vector<Vector> kept = KeptByPlainSearch(points, 0.01);
    // Kept positions must be fewer than nine in ten, so that the comparison below actually
    // exercises close merges and not only a copy.
    EXPECT_LT(kept.size(), count * 9 / 10);  // the test has close merges to check
    EXPECT_EQ(mesh.Points(), kept);
    // Every corner sits on the kept position its point merged into.
    for (Int32 i = 0; i < mesh->GetPolygonCount(); ++i)
      for (int k = 0; k < 3; ++k) {
        const Vector before = points[static_cast<std::size_t>(i * 3 + k)];
        const Vector after = mesh.Corner(i, k);
        // A corner may move, but never by more than the tolerance from its own original point.
        ASSERT_LE((after - before).GetSquaredLength(), 0.01 * 0.01) << i << " " << k;
      }
  }
}

TEST(HostModelingOptimize, OnlyCollapsedPolygonsGoWithTheirUvw) {
  host::Session session;
  struct Case {
    std::string name;
    std::vector<CPolygon> polygons;
    bool dropPolygons;
    std::vector<CPolygon> expected;
    // For every polygon left: its old number and the old corners its UVW corners come from.
    std::vector<std::vector<int>> uvwFrom;
  };
  // Points 0 and 4 lie at the same place and merge into 0.
  const std::vector<Vector> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  // uvwFrom rows hold the old polygon and then the old UVW corners for a, b, c, d. In the first
  // case (0, 1, 2, 4) becomes (0, 1, 2, 0); the triangle starts after the repeated corner as (1,
  // 2, 0), taking old corners 1, 2, 3 and repeating 3 for d.
  const Case cases[] = {
      {"a quad with a repeated corner becomes a triangle",
       {CPolygon(0, 1, 2, 4), CPolygon(0, 2, 3)},
       true,
       {CPolygon(1, 2, 0), CPolygon(0, 2, 3)},
       {{0, 1, 2, 3, 3}, {1, 0, 1, 2, 2}}},
      {"a triangle on two points goes",
       {CPolygon(0, 4, 2), CPolygon(0, 1, 2, 3)},
       true,
       {CPolygon(0, 1, 2, 3)},
       {{1, 0, 1, 2, 3}}},
      {"a double polygon stays, turned or reversed (a two-sided panel keeps its back face)",
       {CPolygon(0, 1, 2, 3), CPolygon(2, 3, 4, 1), CPolygon(3, 2, 1, 0), CPolygon(0, 2, 3)},
       true,
       {CPolygon(0, 1, 2, 3), CPolygon(2, 3, 0, 1), CPolygon(3, 2, 1, 0), CPolygon(0, 2, 3)},
       {{0, 0, 1, 2, 3}, {1, 0, 1, 2, 3}, {2, 0, 1, 2, 3}, {3, 0, 1, 2, 2}}},
      {"a quad folded onto itself goes",
       {CPolygon(0, 1, 4, 3), CPolygon(1, 2, 3)},
       true,
       {CPolygon(1, 2, 3)},
       {{1, 0, 1, 2, 2}}},
      {"without the polygon switch all stay",
       {CPolygon(0, 4, 2), CPolygon(0, 1, 2, 3), CPolygon(0, 1, 2, 3)},
       false,
       {CPolygon(0, 0, 2), CPolygon(0, 1, 2, 3), CPolygon(0, 1, 2, 3)},
       {{0, 0, 1, 2, 2}, {1, 0, 1, 2, 3}, {2, 0, 1, 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh(points, c.polygons);
    const std::vector<UVWStruct> uvw = modeling_test::NamedUvw(c.polygons);
    mesh.AddUvw(uvw);
    // Unused points are kept, so the count of 4 comes only from point 4 merging into point 0.
    BaseContainer bc = Settings(0.0, true, c.dropPolygons, false);
    ASSERT_TRUE(Command(MCOMMAND_OPTIMIZE, mesh.get(), &bc));
    EXPECT_EQ(mesh->GetPointCount(), 4);
    EXPECT_EQ(mesh.Polygons(), c.expected);
    const std::vector<UVWStruct> now = mesh.Uvw();
    ASSERT_EQ(now.size(), c.uvwFrom.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
      const std::vector<int>& from = c.uvwFrom[i];
      // from[0] picks the old polygon's UVW entry, and from[1] to from[4] pick which of its
      // corners fill the new a to d.
      const UVWStruct& old = uvw[static_cast<std::size_t>(from[0])];
      const Vector corners[4] = {old.a, old.b, old.c, old.d};
      EXPECT_EQ(now[i].a, corners[from[1]]) << i;
      EXPECT_EQ(now[i].b, corners[from[2]]) << i;
      EXPECT_EQ(now[i].c, corners[from[3]]) << i;
      EXPECT_EQ(now[i].d, corners[from[4]]) << i;
    }
  }
}

TEST(HostModelingOptimize, UnusedPointsGoOnlyWithTheirSwitch) {
  host::Session session;
  // Point 0 is unused and points 1 and 4 are equal, so the two switches can be told apart.
  const std::vector<Vector> points = {{9, 9, 9}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}};
  for (bool unused : {true, false}) {
    SCOPED_TRACE(unused);
    Mesh mesh(points, {CPolygon(1, 2, 3), CPolygon(4, 3, 2)});
    BaseContainer bc = Settings(0.0, true, false, unused);
    ASSERT_TRUE(Command(MCOMMAND_OPTIMIZE, mesh.get(), &bc));
    if (unused) {
      EXPECT_EQ(mesh.Points(), (std::vector<Vector>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
      // Removing point 0 shifts every index down by one, and point 4 merged into point 1 first, so
      // (4, 3, 2) becomes (0, 2, 1).
      EXPECT_EQ(mesh.Polygons(), (std::vector<CPolygon>{CPolygon(0, 1, 2), CPolygon(0, 2, 1)}));
    } else {
      EXPECT_EQ(mesh.Points(), (std::vector<Vector>{{9, 9, 9}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
      // Here point 0 stays, so only point 4 goes and its corners are renamed to 1.
      EXPECT_EQ(mesh.Polygons(), (std::vector<CPolygon>{CPolygon(1, 2, 3), CPolygon(1, 3, 2)}));
    }
  }
  // Without merging, equal points stay apart.
  Mesh mesh(points, {CPolygon(1, 2, 3), CPolygon(4, 3, 2)});
  BaseContainer bc = Settings(0.0, false, false, true);
  ASSERT_TRUE(Command(MCOMMAND_OPTIMIZE, mesh.get(), &bc));
  EXPECT_EQ(mesh->GetPointCount(), 4);
  // Only point 0 goes and the rest shift down, so (4, 3, 2) becomes (3, 2, 1) with the equal
  // points 0 and 3 still apart.
  EXPECT_EQ(mesh.Polygons(), (std::vector<CPolygon>{CPolygon(0, 1, 2), CPolygon(3, 2, 1)}));
}

TEST(HostModelingOptimize, PhongBreakEdgesFollowTheKeptPolygons) {
  host::Session session;
  const std::vector<Vector> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  Mesh mesh(points, {CPolygon(0, 4, 2), CPolygon(1, 2, 3, 4)});
  // One mark per polygon; the triangle's 0x1 must go with it and the quad's marks must move to
  // index 0.
  mesh->SetBrokenPhongEdges({0x1, 0x2 | 0x8});
  BaseContainer bc = Settings(0.0, true, true, true);
  ASSERT_TRUE(Command(MCOMMAND_OPTIMIZE, mesh.get(), &bc));
  // (0, 4, 2) collapses to (0, 0, 2) and goes; the quad (1, 2, 3, 4) keeps its corners with 4
  // renamed to 0.
  ASSERT_EQ(mesh.Polygons(), (std::vector<CPolygon>{CPolygon(1, 2, 3, 0)}));
  EXPECT_EQ(mesh->GetBrokenPhongEdges(), (std::vector<UChar>{0x2 | 0x8}));
}

TEST(HostModelingOptimize, ATrianglesRepeatedCornerFollowsItsThirdWhetherOrNotAnythingGoes) {
  host::Session session;
  // A triangle's fourth corner repeats its third: the polygon switch gives it the third corner's
  // UVW and no break mark on its empty edge, also when nothing else changes. Other polygons keep
  // everything.
  const std::vector<Vector> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  // Runs without merging or marks, without merging but with marks, and with both, so the
  // triangle's d is set even when nothing else changes.
  for (const auto& [merging, marked] : {std::pair{false, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(testing::Message() << "merging " << merging << ", marked " << marked);
    const std::vector<CPolygon> polygons = {CPolygon(0, 1, 2, 3), CPolygon(1, 2, 3)};
    std::vector<UVWStruct> uvw = {
        UVWStruct(Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0), Vector(3, 0, 0)),
        UVWStruct(Vector(4, 0, 0), Vector(5, 0, 0), Vector(6, 0, 0), Vector(7, 0, 0))};
    std::vector<CPolygon> all = polygons;
    if (merging) all.push_back(CPolygon(0, 4, 2));  // collapses and goes
    // An empty UVW entry keeps one UVW entry per polygon for the collapsing triangle.
    if (merging) uvw.push_back(UVWStruct());
    Mesh mesh(points, all);
    mesh.AddUvw(uvw);
    // 0xF marks all four edges of every polygon.
    if (marked) mesh->SetBrokenPhongEdges(std::vector<UChar>(all.size(), 0xF));
    BaseContainer bc = Settings(0.0, true, true, false);
    ASSERT_TRUE(Command(MCOMMAND_OPTIMIZE, mesh.get(), &bc));
    EXPECT_EQ(mesh.Polygons(), polygons);
    const std::vector<UVWStruct> now = mesh.Uvw();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].d, uvw[0].d);
    EXPECT_EQ(now[1].c, uvw[1].c);
    EXPECT_EQ(now[1].d, uvw[1].c);
    // The quad keeps 0xF; the triangle's 0xF becomes 0xB, losing bit 0x4. Without marks the list
    // stays empty, so none are created.
    const std::vector<UChar> marks = marked ? std::vector<UChar>{0xF, 0xB} : std::vector<UChar>{};
    EXPECT_EQ(mesh->GetBrokenPhongEdges(), marks);
  }
}

TEST(HostModelingOptimize, EmptyObjectsSucceedUnchanged) {
  host::Session session;
  Mesh noPoints({}, {});
  BaseContainer bc = Settings(0.0, true, true, true);
  EXPECT_TRUE(Command(MCOMMAND_OPTIMIZE, noPoints.get(), &bc));
  EXPECT_EQ(noPoints->GetPointCount(), 0);
  // Two equal points that no polygon uses stay as they are, even with every switch on.
  Mesh noPolygons({{1, 2, 3}, {1, 2, 3}}, {});
  EXPECT_TRUE(Command(MCOMMAND_OPTIMIZE, noPolygons.get(), &bc));
  EXPECT_EQ(noPolygons.Points(), (std::vector<Vector>{{1, 2, 3}, {1, 2, 3}}));
}

// A point array refused to the module (by the object's name) is not refused to the host's own
// command, which merges the points as without the fault.
TEST(HostModelingOptimize, ARefusedPointArrayReachesOnlyTheModulesCalls) {
  host::Session session;
  Mesh named({{1, 2, 3}, {1, 2, 3}, {4, 5, 6}}, {CPolygon(0, 1, 2)});
  named->SetName(String("Named"));
  Mesh other({{1, 2, 3}}, {});
  // Refuses only the object named "Named": write access gives null while read access and other
  // objects are unaffected.
  host::InjectFault(host::Fault::PointArray, "Named", 0, -1);
  EXPECT_EQ(named->GetPointW(), nullptr);
  EXPECT_NE(named->GetPointR(), nullptr);
  EXPECT_NE(other->GetPointW(), nullptr);
  BaseContainer bc = Settings(0.0, true, false, false);
  EXPECT_TRUE(Command(MCOMMAND_OPTIMIZE, named.get(), &bc));
  EXPECT_EQ(named.Points(), (std::vector<Vector>{{1, 2, 3}, {4, 5, 6}}));
  // The one fired fault is the GetPointW call above; the command's own writes never reach the
  // refused path.
  EXPECT_EQ(host::FaultsFired(host::Fault::PointArray), 1);
  host::ClearFaults();
}

TEST(HostModelingOptimize, BadRequestsFailAndLeaveTheObjectAsItWas) {
  host::Session session;
  const std::vector<Vector> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}};
  struct Case {
    std::string name;
    CPolygon polygon;
    Float tolerance;
  };
  const Float nan = std::numeric_limits<Float>::quiet_NaN();
  const Float inf = std::numeric_limits<Float>::infinity();
  // Each case is bad on one count only: a corner of 4 with only four points, a negative corner,
  // the largest Int32, or a tolerance that is NaN, negative or infinite.
  const Case cases[] = {
      {"corner past the points", CPolygon(0, 1, 4), 0.0},
      {"negative corner", CPolygon(0, -1, 2), 0.0},
      {"huge corner", CPolygon(0, 1, 2, 0x7fffffff), 0.0},
      {"NaN tolerance", CPolygon(0, 1, 2), nan},
      {"negative tolerance", CPolygon(0, 1, 2), -0.5},
      {"infinite tolerance", CPolygon(0, 1, 2), inf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh(points, {CPolygon(3, 1, 2), c.polygon});
    BaseContainer bc = Settings(c.tolerance, true, true, true);
    EXPECT_FALSE(Command(MCOMMAND_OPTIMIZE, mesh.get(), &bc));
    // Points and polygons are compared in full, so nothing may be merged or dropped before the
    // request is refused.
    EXPECT_EQ(mesh.Points(), points);
    EXPECT_EQ(mesh.Polygons(), (std::vector<CPolygon>{CPolygon(3, 1, 2), c.polygon}));
  }

  // An injected fault fails the command before it touches the object.
  Mesh mesh(points, {CPolygon(0, 1, 2), CPolygon(3, 2, 1)});
  // The fault makes only the next command fail; the same request then succeeds and merges points 0
  // and 3, leaving 3.
  host::InjectFault(host::Fault::ModelingCommand, "227");
  BaseContainer bc = Settings(0.0, true, true, true);
  EXPECT_FALSE(Command(MCOMMAND_OPTIMIZE, mesh.get(), &bc));
  EXPECT_EQ(mesh.Points(), points);
  EXPECT_TRUE(Command(MCOMMAND_OPTIMIZE, mesh.get(), &bc));
  EXPECT_EQ(mesh->GetPointCount(), 3);

  // Not a polygon object.
  BaseObject* null = BaseObject::Alloc(Onull);
  // A null object has no points or polygons, so the command must refuse it and return false.
  EXPECT_FALSE(Command(MCOMMAND_OPTIMIZE, null, &bc));
  BaseObject::Free(null);
}

TEST(HostModelingOptimize, PointsThatAreNotFiniteNeverMerge) {
  host::Session session;
  // Many equal NaN points must not pile up in one spot of the table.
  const Float nan = std::numeric_limits<Float>::quiet_NaN();
  const Float inf = std::numeric_limits<Float>::infinity();
  const Int32 count = 200000;
  // Only points 1 and 2 are infinite and equal; the rest are equal NaNs, none of which may merge.
  std::vector<Vector> points(count, Vector(nan, 0, 0));
  points[1] = Vector(inf, 0, 0);
  points[2] = Vector(inf, 0, 0);
  std::vector<CPolygon> polys;
  // 200000 points give 66666 triangles over points 0 to 199997; the last two are unused and go.
  for (Int32 i = 0; i + 2 < count; i += 3) polys.emplace_back(i, i + 1, i + 2);
  for (Float tolerance : {0.0, 0.5}) {
    Mesh mesh(points, polys);
    BaseContainer bc = Settings(tolerance, true, false, true);
    ASSERT_TRUE(Command(MCOMMAND_OPTIMIZE, mesh.get(), &bc));
    // 199998 points remain at both tolerances, so neither the NaNs nor the two equal infinities
    // merged.
    EXPECT_EQ(mesh->GetPointCount(), static_cast<Int32>(polys.size()) * 3);
  }
}

}  // namespace
