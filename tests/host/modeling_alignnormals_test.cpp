// The align normals modeling command: every connected part ends with one facing (the facing most
// of its polygons had), flipped polygons take their UVWs and phong break edges with them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "c4d.h"
#include "host_runtime.h"
#include "modeling_test_util.h"

namespace {

namespace host = vorpa::host;
using modeling_test::Command;
using modeling_test::Mesh;

CPolygon Reversed(const CPolygon& p) {
  return p.IsTriangle() ? CPolygon(p.a, p.c, p.b) : CPolygon(p.a, p.d, p.c, p.b);
}

TEST(HostModelingAlignNormals, ACubeWithFlippedFacesFacesOneWayAgain) {
  host::Session session;
  const std::vector<CPolygon> cube = modeling_test::CubeQuads();
  struct Case {
    std::string name;
    std::vector<int> flipped;
  };
  const Case cases[] = {
      {"one face", {3}},
      {"the first face", {0}},
      {"two faces", {1, 4}},
      {"none", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CPolygon> input = cube;
    for (int i : c.flipped) input[static_cast<std::size_t>(i)] = Reversed(input[i]);
    Mesh mesh(modeling_test::CubePoints(), input);
    const std::vector<UVWStruct> uvw = modeling_test::NamedUvw(input);
    mesh.AddUvw(uvw);
    ASSERT_TRUE(Command(MCOMMAND_ALIGNNORMALS, mesh.get()));
    // Most faces faced outwards, so all do now; the others kept their corners and UVWs.
    EXPECT_EQ(mesh.Polygons(), cube);
    const std::vector<UVWStruct> now = mesh.Uvw();
    ASSERT_EQ(now.size(), uvw.size());
    for (std::size_t i = 0; i < uvw.size(); ++i) {
      bool flipped = false;
      for (int f : c.flipped) flipped = flipped || static_cast<std::size_t>(f) == i;
      const UVWStruct& old = uvw[i];
      const UVWStruct expected = flipped ? UVWStruct(old.a, old.d, old.c, old.b) : old;
      EXPECT_EQ(now[i].a, expected.a) << i;
      EXPECT_EQ(now[i].b, expected.b) << i;
      EXPECT_EQ(now[i].c, expected.c) << i;
      EXPECT_EQ(now[i].d, expected.d) << i;
    }
  }
}

TEST(HostModelingAlignNormals, PartsAreAlignedEachOnItsOwn) {
  host::Session session;
  // Two strips of two triangles each, not connected; in each the second triangle is reversed.
  // The first strip's first triangle wins the tie; the second strip has a third triangle that
  // agrees with the reversed one, so that facing wins there.
  const std::vector<Vector> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 0, 0},
                                      {6, 0, 0}, {6, 1, 0}, {5, 1, 0}, {4, 1, 0}};
  const std::vector<CPolygon> input = {CPolygon(0, 1, 2), CPolygon(0, 3, 2), CPolygon(4, 5, 6),
                                       CPolygon(4, 7, 6), CPolygon(4, 8, 7)};
  Mesh mesh(points, input);
  const std::vector<UVWStruct> uvw = modeling_test::NamedUvw(input);
  mesh.AddUvw(uvw);
  ASSERT_TRUE(Command(MCOMMAND_ALIGNNORMALS, mesh.get()));
  EXPECT_EQ(mesh.Polygons(),
            (std::vector<CPolygon>{CPolygon(0, 1, 2), CPolygon(0, 2, 3), CPolygon(4, 6, 5),
                                   CPolygon(4, 7, 6), CPolygon(4, 8, 7)}));
  // A reversed triangle (a, c, b, b) takes its UVWs along: (a, c, b, b).
  const std::vector<UVWStruct> now = mesh.Uvw();
  ASSERT_EQ(now.size(), 5u);
  EXPECT_EQ(now[1].a, uvw[1].a);
  EXPECT_EQ(now[1].b, uvw[1].c);
  EXPECT_EQ(now[1].c, uvw[1].b);
  EXPECT_EQ(now[1].d, uvw[1].b);
  EXPECT_EQ(now[3].b, uvw[3].b);
}

TEST(HostModelingAlignNormals, PolygonsWithoutACommonEdgeKeepTheirFacing) {
  host::Session session;
  // Opposite facings, first with a point of its own for every corner, then with one point shared.
  const std::vector<Vector> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0},
                                      {1, 1, 0}, {1, 0, 0}, {0, 1, 0}};
  for (const std::vector<CPolygon>& input :
       {std::vector<CPolygon>{CPolygon(0, 1, 2), CPolygon(3, 4, 5, 6)},
        std::vector<CPolygon>{CPolygon(0, 1, 2), CPolygon(2, 4, 5, 6)}}) {
    Mesh mesh(points, input);
    ASSERT_TRUE(Command(MCOMMAND_ALIGNNORMALS, mesh.get()));
    EXPECT_EQ(mesh.Polygons(), input);
  }
}

TEST(HostModelingAlignNormals, PhongBreakEdgesFollowAFlippedPolygon) {
  host::Session session;
  const std::vector<Vector> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0},
                                      {0, 1, 0}, {2, 0, 0}, {0, -1, 0}};
  // The quad is reversed against the two triangles; its edge a-b (bit 0) and the first
  // triangle's edge c-a (bit 3) are marked.
  Mesh mesh(points, {CPolygon(0, 3, 2, 1), CPolygon(1, 4, 2), CPolygon(0, 5, 1)});
  mesh->SetBrokenPhongEdges({0x1, 0x8, 0x0});
  ASSERT_TRUE(Command(MCOMMAND_ALIGNNORMALS, mesh.get()));
  ASSERT_EQ(mesh.Polygons(),
            (std::vector<CPolygon>{CPolygon(0, 1, 2, 3), CPolygon(1, 4, 2), CPolygon(0, 5, 1)}));
  // Quad (0, 1, 2, 3): the old edge 0-3 is now edge d-a (bit 3).
  EXPECT_EQ(mesh->GetBrokenPhongEdges(), (std::vector<UChar>{0x8, 0x8, 0x0}));
}

TEST(HostModelingAlignNormals, EmptyObjectsSucceedAndBadRequestsFailUnchanged) {
  host::Session session;
  Mesh noPoints({}, {});
  EXPECT_TRUE(Command(MCOMMAND_ALIGNNORMALS, noPoints.get()));
  Mesh noPolygons(modeling_test::CubePoints(), {});
  EXPECT_TRUE(Command(MCOMMAND_ALIGNNORMALS, noPolygons.get()));

  std::vector<CPolygon> cube = modeling_test::CubeQuads();
  cube[2] = Reversed(cube[2]);
  for (const CPolygon& bad : {CPolygon(0, 1, 8), CPolygon(-1, 1, 2, 3)}) {
    std::vector<CPolygon> input = cube;
    input.push_back(bad);
    Mesh mesh(modeling_test::CubePoints(), input);
    EXPECT_FALSE(Command(MCOMMAND_ALIGNNORMALS, mesh.get()));
    EXPECT_EQ(mesh.Polygons(), input);
  }

  Mesh mesh(modeling_test::CubePoints(), cube);
  host::InjectFault(host::Fault::ModelingCommand, "217");
  EXPECT_FALSE(Command(MCOMMAND_ALIGNNORMALS, mesh.get()));
  EXPECT_EQ(mesh.Polygons(), cube);
  EXPECT_TRUE(Command(MCOMMAND_ALIGNNORMALS, mesh.get()));
  EXPECT_EQ(mesh.Polygons(), modeling_test::CubeQuads());

  BaseObject* null = BaseObject::Alloc(Onull);
  EXPECT_FALSE(Command(MCOMMAND_ALIGNNORMALS, null));
  BaseObject::Free(null);
}

}  // namespace
