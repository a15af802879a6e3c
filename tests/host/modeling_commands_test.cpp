// All modeling commands on random small meshes with repeated corners, equal points and UVW and
// phong break data: every result keeps its corners in range and its tags in step with the
// polygons.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "c4d.h"
#include "host_runtime.h"
#include "modeling_test_util.h"

namespace {

namespace host = vorpa::host;
using modeling_test::Command;
using modeling_test::Mesh;

void ExpectSound(const Mesh& mesh) {
  const Int32 points = mesh->GetPointCount();
  for (const CPolygon& p : mesh.Polygons()) {
    for (Int32 c : {p.a, p.b, p.c, p.d}) {
      EXPECT_GE(c, 0);
      EXPECT_LT(c, points);
    }
  }
  EXPECT_EQ(mesh.Uvw().size(), static_cast<std::size_t>(mesh->GetPolygonCount()));
  EXPECT_EQ(mesh->GetBrokenPhongEdges().size(), static_cast<std::size_t>(mesh->GetPolygonCount()));
}

// count points drawn on a lattice of side x side positions and levels heights 0.5 apart, so that
// points repeat.
std::vector<Vector> LatticePoints(std::mt19937& random, int count, unsigned side, unsigned levels) {
  std::vector<Vector> points;
  for (int i = 0; i < count; ++i)
    points.emplace_back(random() % side, random() % side, random() % levels * 0.5);
  return points;
}

// A triangle or a quad of random corners among pointCount points; corners may repeat.
CPolygon RandomPolygon(std::mt19937& random, int pointCount) {
  auto corner = [&] { return static_cast<Int32>(random() % static_cast<unsigned>(pointCount)); };
  const Int32 a = corner(), b = corner(), c = corner();
  return random() % 2 ? CPolygon(a, b, c) : CPolygon(a, b, c, corner());
}

BaseContainer UntriangulateSettings(bool useAngle) {
  BaseContainer bc;
  bc.SetBool(MDATA_UNTRIANGULATE_ANGLE, useAngle);
  bc.SetFloat(MDATA_UNTRIANGULATE_ANGLE_RAD, 0.5);
  return bc;
}

TEST(HostModelingCommands, RandomMeshesStaySound) {
  host::Session session;
  std::mt19937 random(20261215);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    // Few distinct positions on a coarse lattice, so that points repeat and polygons collapse.
    const int pointCount = 3 + static_cast<int>(random() % 20);
    const std::vector<Vector> points = LatticePoints(random, pointCount, 3, 2);
    std::vector<CPolygon> polys;
    const int polyCount = 1 + static_cast<int>(random() % 30);
    for (int i = 0; i < polyCount; ++i) polys.push_back(RandomPolygon(random, pointCount));
    Mesh mesh(points, polys);
    mesh.AddUvw(modeling_test::NamedUvw(polys));
    mesh->SetBrokenPhongEdges(std::vector<UChar>(polys.size(), 0x5));
    ASSERT_TRUE(mesh->SetPhong(true, true, 0.3));

    BaseContainer untriangulate = UntriangulateSettings(round % 2 == 0);
    BaseContainer optimize;
    optimize.SetFloat(MDATA_OPTIMIZE_TOLERANCE, round % 3 == 0 ? 0.0 : 0.6);
    EXPECT_TRUE(Command(MCOMMAND_ALIGNNORMALS, mesh.get()));
    ExpectSound(mesh);
    EXPECT_TRUE(Command(MCOMMAND_UNTRIANGULATE, mesh.get(), &untriangulate));
    ExpectSound(mesh);
    EXPECT_TRUE(Command(MCOMMAND_OPTIMIZE, mesh.get(), &optimize));
    ExpectSound(mesh);
    EXPECT_TRUE(Command(MCOMMAND_BREAKPHONG, mesh.get()));
    ExpectSound(mesh);
  }
}

// The commands that rewrite polygons (align normals, untriangulate) give the same polygons, UVWs
// and phong break edges whether the object's tags hold one entry per polygon or not (here a
// second, shorter UVW tag). The meshes have a point that dozens of polygons share and edges of
// many polygons.
TEST(HostModelingCommands, ShortTagsDoNotChangeTheResult) {
  host::Session session;
  std::mt19937 random(4242);
  // The corners of UVW tag nr.
  const auto cornersOf = [](const Mesh& mesh, Int32 nr) {
    std::vector<Vector> out;
    auto* tag = static_cast<UVWTag*>(mesh->GetTag(Tuvw, nr));
    for (Int32 i = 0; tag && i < tag->GetDataCount(); ++i) {
      UVWStruct s;
      UVWTag::GetSlow(tag->GetDataAddressR(), i, s);
      out.insert(out.end(), {s.a, s.b, s.c, s.d});
    }
    return out;
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const int pointCount = 8 + static_cast<int>(random() % 40);
    const std::vector<Vector> points = LatticePoints(random, pointCount, 4, 3);
    std::vector<CPolygon> polys;
    const int polyCount = 20 + static_cast<int>(random() % 200);
    for (int i = 0; i < polyCount; ++i) {
      if (i % 3 == 0) {
        // Around point 0, either way.
        const Int32 b = 1 + static_cast<Int32>(random() % static_cast<unsigned>(pointCount - 2));
        polys.push_back(random() % 2 ? CPolygon(0, b, b + 1) : CPolygon(0, b + 1, b));
        continue;
      }
      polys.push_back(RandomPolygon(random, pointCount));
    }
    std::vector<UChar> edges(polys.size());
    for (UChar& e : edges) e = static_cast<UChar>(random());
    Mesh fits(points, polys);
    Mesh other(points, polys);
    for (Mesh* mesh : {&fits, &other}) {
      mesh->AddUvw(modeling_test::NamedUvw(polys));
      (*mesh)->SetBrokenPhongEdges(edges);
    }
    std::vector<UVWStruct> shortTag = modeling_test::NamedUvw(polys);
    shortTag.resize(shortTag.size() / 2);
    other.AddUvw(shortTag);
    // Where the full tag of the other mesh is.
    const Int32 full = static_cast<UVWTag*>(other->GetTag(Tuvw, 0))->GetDataCount() ==
                               static_cast<Int32>(polys.size())
                           ? 0
                           : 1;

    BaseContainer untriangulate = UntriangulateSettings(round % 2 == 0);
    for (Int32 command : {MCOMMAND_ALIGNNORMALS, MCOMMAND_UNTRIANGULATE}) {
      for (Mesh* mesh : {&fits, &other}) ASSERT_TRUE(Command(command, mesh->get(), &untriangulate));
      EXPECT_EQ(fits.Polygons(), other.Polygons());
      EXPECT_EQ(cornersOf(fits, 0), cornersOf(other, full));
      EXPECT_EQ(fits->GetBrokenPhongEdges(), other->GetBrokenPhongEdges());
    }
  }
}

}  // namespace
