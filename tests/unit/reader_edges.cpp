// The scene reader's edge cases: recognising files, the header's versions and texts, n-gons, UV
// scale, angles, old lights, cancel at a section check, parameter names and tables, memory faults,
// geometry sections larger than one read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "SceneExpect.h"
#include "SceneFixtures.h"
#include "SceneReading.h"
#include "ScopedEnv.h"
#include "host_runtime.h"

namespace {

using vtest::SceneDesc;
using vtest::SceneReading;
using vtest::WParam;

constexpr double kPi = 3.14159265358979323846;

class ReaderEdges : public ::testing::Test {
 protected:
  vorpa::host::Session session;
};

// A scene with one layer, class, story, shader and element, and the given points.
SceneDesc OneElementScene(int32_t version, int pointCount) {
  SceneDesc s;
  s.version = version;
  s.versionText = vtest::VersionTextOf(version);
  s.shaders = {{"Shader", 1, 1, 1, 1, 1}};
  s.classes = {{1, "Class"}};
  s.stories = {{0, "Story", 0, 1}};
  s.layers = {"Layer"};
  vtest::WElement e;
  s.elements = {e};
  for (int i = 0; i < pointCount; ++i) s.points.push_back({double(i), 0, 0});
  return s;
}

TEST_F(ReaderEdges, EmptyFileIsRefusedInBothPasses) {
  SceneReading reading({});
  EXPECT_EQ(reading.Open(), 10011);
  EXPECT_EQ(reading.Read(), 10011);
}

TEST_F(ReaderEdges, FileWithoutTheSuffixIsRefusedBeforeAnythingIsRead) {
  SceneReading reading(vtest::WriteScene(vtest::SmallScene(vtest::kVersion250)), "scene.txt");
  vorpa::host::ClearRecording();
  EXPECT_EQ(reading.Open(), 10008);
  EXPECT_EQ(reading.file()->GetPosition(), 0);
  EXPECT_EQ(reading.loader().version, 0);
  EXPECT_TRUE(vorpa::host::ConsoleTexts().empty());
}

TEST_F(ReaderEdges, SceneFileIsRecognisedBySuffixAndSevenMagicBytes) {
  struct Case {
    const char* name;
    std::string probe;
    bool expected;
  };
  const Case cases[] = {
      {"a.VORPA", "VRPABIN1", true},
      {"a.vorpa", "VRPABIN1", true},   // the host's suffix test ignores case
      {"a.VORPA", "VRPABINX", true},   // the eighth byte is not checked
      {"a.VORPA", "VRPABIM1", false},  // the seventh byte differs
      {"a.VRP", "VRPABIN1", false},
      {"VORPA", "VRPABIN1", false},
      {"a.VORPA", "VRPABI", false},  // fewer than seven probe bytes
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        Loader::IsSceneFile(Filename(c.name), c.probe.data(), static_cast<Int>(c.probe.size())),
        c.expected)
        << c.name << " " << c.probe;
  EXPECT_FALSE(Loader::IsSceneFile(Filename("a.VORPA"), nullptr, 64));
}

TEST_F(ReaderEdges, VersionsAreAcceptedRefusedOrUnknown) {
  struct Case {
    int32_t version;
    Int32 openStatus;
    const char* text;
  };
  const Case cases[] = {
      {20000, 10006, "2.00"}, {20001, 10006, "2.01"},    {20005, 10006, "2.05"},
      {20006, 10006, "2.06"}, {20002, 10007, "Unknown"}, {20100, 10007, "Unknown"},
      {0, 10007, "Unknown"},  {20012, 0, "2.12"},
  };
  for (const Case& c : cases) {
    SceneDesc scene = vtest::SmallScene(vtest::kVersion212);
    scene.version = c.version;
    SceneReading reading(vtest::WriteScene(scene));
    EXPECT_EQ(reading.Open(), c.openStatus) << c.version;
    EXPECT_EQ(reading.loader().versionText.GetUtf8(), c.text) << c.version;
    // The second pass turns every header failure into 10007.
    if (c.openStatus != 0) {
      EXPECT_EQ(reading.Read(), 10007) << c.version;
    }
  }
}

TEST_F(ReaderEdges, VersionTextComesFromTheFileFrom213On) {
  SceneDesc scene = vtest::SmallScene(vtest::kVersion213);
  scene.versionText = "2.13 RC";
  SceneReading reading(vtest::WriteScene(scene));
  ASSERT_EQ(reading.Run(), 0);
  EXPECT_EQ(reading.loader().versionText.GetUtf8(), "2.13 RC");

  scene.versionText = "12345678";  // all eight bytes, no terminator
  SceneReading full(vtest::WriteScene(scene));
  ASSERT_EQ(full.Run(), 0);
  EXPECT_EQ(full.loader().versionText.GetUtf8(), "12345678");

  SceneDesc older = vtest::SmallScene(vtest::kVersion212);
  older.versionText = "ignored";  // a 2.12 header has no such field
  SceneReading table(vtest::WriteScene(older));
  ASSERT_EQ(table.Run(), 0);
  EXPECT_EQ(table.loader().versionText.GetUtf8(), "2.12");
}

TEST_F(ReaderEdges, ShortHeaderGivesItsStatus) {
  const std::vector<uint8_t> whole = vtest::WriteScene(vtest::SmallScene(vtest::kVersion250));
  // Cut inside the magic, the version and the first header text.
  for (size_t cut : {size_t(5), size_t(266), size_t(275)}) {
    SceneReading reading(std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
    EXPECT_EQ(reading.Open(), 10012) << cut;
  }
  // A header text longer than the file: the header ends early.
  SceneDesc scene = vtest::SmallScene(vtest::kVersion250);
  scene.headerText2 = vtest::WStr("text", 1 << 30);
  SceneReading reading(vtest::WriteScene(scene));
  EXPECT_EQ(reading.Open(), 10012);
  EXPECT_EQ(reading.Read(), 10007);
}

TEST_F(ReaderEdges, BodyMustEndWhereTheTrailerBegins) {
  for (int32_t version : {vtest::kVersion213, vtest::kVersion250}) {
    // The body ends in a camera's angle (2.13) or camera set index (2.50); with five camera sets
    // the first trailer count (4 shaders) is still a valid set index when read in its place.
    SceneDesc scene = vtest::SmallScene(version);
    scene.cameraSets = {"A", "B", "C", "D", "E"};
    const std::vector<uint8_t> whole = vtest::WriteScene(scene);
    const size_t trailer = vtest::TrailerBytes(version);
    // The body four bytes short: its last bytes come from the trailer, which ends the read (also
    // for the 60-byte trailer of 2.20 and 2.50).
    std::vector<uint8_t> shortBody(whole.begin(), whole.end() - trailer - 4);
    shortBody.insert(shortBody.end(), whole.end() - trailer, whole.end());
    SceneReading cut(shortBody);
    EXPECT_EQ(cut.Run(), -104) << version;
    // Bytes left over between the last section and the trailer.
    std::vector<uint8_t> longBody(whole.begin(), whole.end() - trailer);
    longBody.insert(longBody.end(), 8, 0);
    longBody.insert(longBody.end(), whole.end() - trailer, whole.end());
    SceneReading extra(longBody);
    EXPECT_EQ(extra.Run(), -100) << version;
  }
}

TEST_F(ReaderEdges, PentagonBecomesAFanAndTwoCornersAddNothing) {
  SceneDesc s = OneElementScene(vtest::kVersion250, 5);
  s.uvws = {{{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {}}, {{{0, 0}, {1, 1}}, {}}};
  s.polygons = {{0, 0, {0, 1, 2, 3, 4}, {}}, {0, 0, {3, 4}, {}}};
  SceneReading reading(vtest::WriteScene(s));
  ASSERT_EQ(reading.Run(), 0);
  const Loader& l = reading.loader();
  ASSERT_EQ(l.polygonsWritten, 3);
  ASSERT_EQ(l.uvwWritten, 3);
  EXPECT_EQ(l.fanTriangles, 3);
  EXPECT_EQ(l.vertexReferences, 9);
  const int triples[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(l.polygons[t].cornerCount, 3);
    EXPECT_EQ(l.uvws[t].cornerCount, 3);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(l.polygons[t].points[k], triples[t][k]);
      EXPECT_EQ(l.uvws[t].corners[k].x, triples[t][k]);  // u of corner i is i
    }
  }
  EXPECT_EQ(l.elements[0].polygonCount, 3);
  EXPECT_EQ(l.elements[0].vertexRefCount, 9);
  EXPECT_EQ(l.shaders[0].polygonCount, 3);
}

// Records the Uvw or Polygon table holds for a file record of n corners.
int SplitRecords(size_t n) {
  return n < 3 ? 0 : n <= 4 ? 1 : int(n) - 2;
}

// A scene of one element with polygons of 3 to 9 corners over its points, and matching Uvw records.
SceneDesc ManyNgonScene(bool doublePrecision, int polygonCount) {
  SceneDesc s = OneElementScene(vtest::kVersion250, 500);
  s.doublePrecision = doublePrecision;
  for (int i = 0; i < polygonCount; ++i) {
    vtest::WPolygon p{0, 0, {}, {}};
    vtest::WUvw uvw;
    const int corners = 3 + i % 7;
    for (int k = 0; k < corners; ++k) {
      p.points.push_back((i + k) % 500);
      uvw.corners.push_back({0.1 * k, 0.2 * k});
    }
    s.polygons.push_back(p);
    s.uvws.push_back(uvw);
  }
  for (int i = 0; i < 400; ++i) s.normals.push_back({0, 0, 1});
  return s;
}

// An elements section larger than the read window, of every version that places elements, in both
// precisions and text buffers: records run across window edges, and texts longer than the buffer
// (cut there), with a zero byte inside or in UTF-8 are held as written.
TEST_F(ReaderEdges, ElementsLargerThanTheWindowAreHeldAsWritten) {
  for (const int32_t version : {vtest::kVersion211, vtest::kVersion220, vtest::kVersion250})
    for (const bool longStrings : {false, true}) {
      SceneDesc s = vtest::SmallScene(version, !longStrings, longStrings);
      const size_t longest = longStrings ? 1024 : 256;  // one byte over the buffer
      for (int i = 0; i < 60; ++i) {
        vtest::WElement e = s.elements[static_cast<size_t>(i) % s.elements.size()];
        if (e.hasTransform) {
          e.name = "Element " + std::to_string(i) + std::string(static_cast<size_t>(i % 40), 'x');
          e.position = {double(i), -double(i), 0.5 * i};
          e.angle = i % 360;
          e.mirror = i % 2 == 0;
          e.flag = i % 3 != 0;
          if (i % 7 == 0) e.name = std::string(longest, 'L');
          if (i % 11 == 0) e.name = std::string("Zero\0after", 10);
          if (i % 13 == 0)
            e.name =
                "M\xc3\xb6"
                "bel \xe2\x86\x92 Stuhl";
        }
        e.instanceName = i % 17 == 0 ? std::string(longest, 'I') : "Type " + std::to_string(i % 7);
        if (i == 40) e.instanceName = std::string(10000, 'S');  // passed by a seek
        s.elements.push_back(e);
      }
      for (const Int64 window : {Int64{7}, Int64{61}, Int64{1000}}) {
        SCOPED_TRACE(std::to_string(version) + (longStrings ? " long" : " short") + " window " +
                     std::to_string(window));
        SceneReading reading(vtest::WriteScene(s), "scene.VORPA", nullptr, window);
        ASSERT_EQ(reading.Run(), 0);
        vtest::ExpectLoaderHolds(s, reading.loader(), 1.0, 1.0);
      }
    }
}

// The reader notes a Polygon record whose corner count differs from that of the Uvw record in the
// same place; records of fewer than three corners write nothing on either side and shift nothing.
TEST_F(ReaderEdges, CornerCountsOfTheUvwAndPolygonRecordsAreComparedRecordByRecord) {
  const std::vector<std::pair<double, double>> corners = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 2}};
  const auto uvw = [&](size_t n) {
    return vtest::WUvw{{corners.begin(), corners.begin() + static_cast<std::ptrdiff_t>(n)}, {}};
  };
  const auto polygon = [](std::vector<int32_t> points) {
    return vtest::WPolygon{0, 0, std::move(points), {}};
  };
  const struct {
    const char* what;
    std::vector<size_t> uvwCorners;
    std::vector<std::vector<int32_t>> polygons;
    bool differ;
  } cases[] = {
      {"the same corners", {5, 3}, {{0, 1, 2, 3, 4}, {0, 1, 2}}, false},
      {"a pentagon and a triangle swapped", {5, 3}, {{0, 1, 2}, {0, 1, 2, 3, 4}}, true},
      {"a quad and a triangle swapped", {4, 3}, {{0, 1, 2}, {0, 1, 2, 3}}, true},
      {"a two-corner Uvw record before the quad", {2, 4}, {{0, 1, 2, 3}}, false},
  };
  for (const auto& c : cases) {
    SceneDesc s = OneElementScene(vtest::kVersion250, 5);
    for (size_t n : c.uvwCorners) s.uvws.push_back(uvw(n));
    for (const auto& points : c.polygons) s.polygons.push_back(polygon(points));
    SceneReading reading(vtest::WriteScene(s));
    ASSERT_EQ(reading.Run(), 0) << c.what;
    EXPECT_EQ(reading.loader().uvwWritten, reading.loader().polygonsWritten) << c.what;
    EXPECT_EQ(reading.loader().uvwCornersDiffer, c.differ) << c.what;
  }
}

// The Uvw and Polygon tables are sized before their sections are read: they hold exactly the
// records written, n-gon fans included; where the two sections disagree, the Polygon table holds
// the Uvw section's records.
TEST_F(ReaderEdges, SplitTablesHoldExactlyTheRecordsWritten) {
  std::vector<std::pair<std::string, SceneDesc>> scenes;
  for (int32_t version : vtest::kAcceptedVersions)
    for (bool doubles : {true, false})
      scenes.emplace_back("small " + std::to_string(version) + (doubles ? " f64" : " f32"),
                          vtest::SmallScene(version, doubles));
  scenes.emplace_back("many n-gons f32", ManyNgonScene(false, 2500));
  scenes.emplace_back("many n-gons f64", ManyNgonScene(true, 2500));
  SceneDesc disagreeing = OneElementScene(vtest::kVersion213, 6);
  disagreeing.uvws = {{{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 2}, {1, 2}}, {}},
                      {{{0, 0}, {1, 0}, {1, 1}}, {}}};
  disagreeing.polygons = {{0, 0, {0, 1, 2, 3}, {}}};
  scenes.emplace_back("Uvw and Polygon sections disagree", disagreeing);

  for (const auto& [what, scene] : scenes) {
    SCOPED_TRACE(what);
    SceneReading reading(vtest::WriteScene(scene));
    ASSERT_EQ(reading.Run(), 0);
    const Loader& l = reading.loader();
    int uvwRecords = 0, polygonRecords = 0;
    for (const vtest::WUvw& u : scene.uvws) uvwRecords += SplitRecords(u.corners.size());
    for (const vtest::WPolygon& p : scene.polygons) polygonRecords += SplitRecords(p.points.size());
    EXPECT_EQ(l.uvwWritten, uvwRecords);
    EXPECT_EQ(l.polygonsWritten, polygonRecords);
    EXPECT_EQ(l.uvwCapacity, l.uvwWritten);
    if (what != "Uvw and Polygon sections disagree") {
      EXPECT_EQ(l.polygonCapacity, l.polygonsWritten);
      vtest::ExpectLoaderHolds(scene, l, 1.0, 1.0);
    } else {
      // The Polygon table takes the Uvw section's records; those the Polygon section leaves
      // unwritten are cleared.
      EXPECT_EQ(l.polygonCapacity, l.uvwWritten);
      const auto* bytes = reinterpret_cast<const unsigned char*>(l.polygons + l.polygonsWritten);
      const size_t unwritten = (l.polygonCapacity - l.polygonsWritten) * sizeof(PolygonRecord);
      EXPECT_TRUE(std::all_of(bytes, bytes + unwritten, [](unsigned char b) { return b == 0; }));
    }
  }
}

// A Polygon section that writes more records than the Uvw section is read into a table of its own
// size: the polygons, their counts and those of the elements and shaders are those of the same
// section read with a matching Uvw section, and a refusal in it is said once.
TEST_F(ReaderEdges, PolygonsBeyondTheUvwRecordsAreReadIntoATableOfTheirOwnSize) {
  const SceneDesc matching = ManyNgonScene(false, 2500);
  struct Case {
    const char* what;
    std::function<void(SceneDesc&)> change;
    Int32 status;
  };
  const Case cases[] = {
      {"Uvw records of three corners",
       [](SceneDesc& s) {
         for (vtest::WUvw& u : s.uvws) u.corners.resize(3);
       },
       0},
      {"no Uvw records", [](SceneDesc& s) { s.uvws.clear(); }, 0},
      {"only the last polygon more",
       [](SceneDesc& s) { s.polygons.back().points = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}; }, 0},
      {"a refused point index after the Uvw records ran out",
       [](SceneDesc& s) {
         for (vtest::WUvw& u : s.uvws) u.corners.resize(3);
         s.polygons[2000].points[1] = 500;
       },
       -100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneDesc changed = matching;
    c.change(changed);
    SceneDesc expected = changed;
    expected.uvws.clear();
    for (const vtest::WPolygon& p : changed.polygons) {
      vtest::WUvw u;
      u.corners.resize(p.points.size());
      expected.uvws.push_back(u);
    }
    SceneReading reference(vtest::WriteScene(expected));
    ASSERT_EQ(reference.Open(), 0);
    ASSERT_EQ(reference.Read(), c.status);
    SceneReading reading(vtest::WriteScene(changed));
    ASSERT_EQ(reading.Open(), 0);
    vorpa::host::ClearRecording();
    ASSERT_EQ(reading.Read(), c.status);
    EXPECT_EQ(vorpa::host::ConsoleTexts().size(), c.status == 0 ? 0u : 1u);
    const Loader& got = reading.loader();
    const Loader& want = reference.loader();
    ASSERT_EQ(got.polygonsWritten, want.polygonsWritten);
    if (c.status == 0) {
      EXPECT_EQ(got.polygonCapacity, want.polygonCapacity);
    }
    EXPECT_EQ(got.fanTriangles, want.fanTriangles);
    EXPECT_EQ(got.vertexReferences, want.vertexReferences);
    EXPECT_EQ(std::memcmp(got.polygons, want.polygons,
                          sizeof(PolygonRecord) * static_cast<size_t>(want.polygonsWritten)),
              0);
    EXPECT_EQ(got.elements[0].polygonCount, want.elements[0].polygonCount);
    EXPECT_EQ(got.elements[0].vertexRefCount, want.elements[0].vertexRefCount);
    EXPECT_EQ(got.shaders[0].polygonCount, want.shaders[0].polygonCount);
    EXPECT_EQ(got.shaders[0].vertexRefCount, want.shaders[0].vertexRefCount);
    if (c.status == 0) {
      EXPECT_EQ(got.classes[0].polygonCount, want.classes[0].polygonCount);
    }
  }
}

// A seek that the host refuses, wherever it falls in the second pass, either does no harm or ends
// the read with a status; the tables are never written past their size (the sanitizer build shows
// it).
TEST_F(ReaderEdges, RefusedSeekEndsTheReadOrDoesNoHarm) {
  const SceneDesc scene = ManyNgonScene(true, 300);
  int fired = 0;
  for (int skip = 0; skip < 12; ++skip) {
    SCOPED_TRACE(skip);
    SceneReading reading(vtest::WriteScene(scene));
    ASSERT_EQ(reading.Open(), 0);
    vorpa::host::InjectFault(vorpa::host::Fault::FileSeek, "scene.VORPA", skip, 1);
    const Int32 status = reading.Read();
    fired += vorpa::host::FaultsFired(vorpa::host::Fault::FileSeek);
    vorpa::host::ClearFaults();
    if (status == 0) {
      vtest::ExpectLoaderHolds(scene, reading.loader(), 1.0, 1.0);
    } else {
      EXPECT_LE(reading.loader().uvwWritten, reading.loader().uvwCapacity);
      EXPECT_LE(reading.loader().polygonsWritten, reading.loader().polygonCapacity);
    }
  }
  EXPECT_GT(fired, 0);
}

// Every byte of a geometry record is set as the record is written: the file record's corner count
// after a Uvw record's own (a quad's or a triangle's own, more for a fan triangle), and the unused
// fourth corner of a triangle.
void ExpectWholeRecords(const Loader& l) {
  const Vector none;
  for (Int32 i = 0; i < l.uvwWritten; ++i) {
    const UvwPolygonRecord& r = l.uvws[i];
    if (r.fileCornerCount > 4) {
      ASSERT_EQ(r.cornerCount, 3) << "Uvw record " << i;
    } else {
      ASSERT_EQ(r.fileCornerCount, r.cornerCount) << "Uvw record " << i;
    }
    if (r.cornerCount == 3) {
      ASSERT_EQ(std::memcmp(&r.corners[3], &none, sizeof(Vector)), 0) << i;
    }
  }
  for (Int32 i = 0; i < l.polygonsWritten; ++i) {
    if (l.polygons[i].cornerCount == 3) {
      ASSERT_EQ(l.polygons[i].points[3], 0) << "Polygon " << i;
    }
  }
}

// Geometry sections larger than the read window are read in pieces: records that run across two
// pieces and an n-gon larger than a piece are read as written. A read that stops inside such a
// section leaves the records it did not write zero.
TEST_F(ReaderEdges, LargeGeometrySectionsAreReadAsWritten) {
  for (const bool doubles : {false, true}) {
    SCOPED_TRACE(doubles);
    constexpr Int64 kWindow = 256;
    SceneDesc s = ManyNgonScene(doubles, 300);
    vtest::WPolygon big{0, 0, {}, {}};
    vtest::WUvw bigUvw;
    for (int k = 0; k < 700; ++k) {
      big.points.push_back(k % 500);
      bigUvw.corners.push_back({0.001 * k, 0.5});
    }
    s.polygons.insert(s.polygons.begin() + 90, big);
    s.uvws.insert(s.uvws.begin() + 90, bigUvw);
    {
      SceneReading reading(vtest::WriteScene(s), "scene.VORPA", nullptr, kWindow);
      reading.settings.scale = 2.0;
      reading.settings.uvScale = 0.5;
      ASSERT_EQ(reading.Run(), 0);
      vtest::ExpectLoaderHolds(s, reading.loader(), 2.0, 0.5);
      ExpectWholeRecords(reading.loader());
    }
    s.polygons[200].points[1] = 500;
    SceneReading reading(vtest::WriteScene(s), "scene.VORPA", nullptr, kWindow);
    ASSERT_EQ(reading.Open(), 0);
    EXPECT_EQ(reading.Read(), -100);
    const Loader& l = reading.loader();
    ASSERT_LT(l.polygonsWritten, l.polygonCapacity);
    ExpectWholeRecords(l);
    const auto* tail = reinterpret_cast<const unsigned char*>(l.polygons + l.polygonsWritten);
    const size_t tailBytes = size_t(l.polygonCapacity - l.polygonsWritten) * sizeof(PolygonRecord);
    EXPECT_EQ(std::count(tail, tail + tailBytes, 0), std::ptrdiff_t(tailBytes));
  }
}

TEST_F(ReaderEdges, UvScaleAndAnglesAreApplied) {
  SceneDesc s = OneElementScene(vtest::kVersion250, 3);
  s.uvws = {{{{0.25, 0.5}, {0, 0}, {1, 1}}, {}}};
  s.polygons = {{0, 0, {0, 1, 2}, {}}};
  s.elements[0].hasTransform = true;
  s.elements[0].angle = 90;
  vtest::WShaderInternal si;
  si.hasTexture = true;
  si.angle = 90;
  s.shaderInternals = {si};
  SceneReading reading(vtest::WriteScene(s));
  reading.settings.uvScale = 2.0;
  ASSERT_EQ(reading.Run(), 0);
  const Vector& corner = reading.loader().uvws[0].corners[0];
  EXPECT_EQ(corner.x, 0.5);
  EXPECT_EQ(corner.y, -1.0);
  EXPECT_EQ(corner.z, 0.0);
  EXPECT_DOUBLE_EQ(reading.loader().elements[0].angle, kPi / 2);
  EXPECT_DOUBLE_EQ(reading.loader().shaderInternals[0].angle, -kPi / 2);
}

TEST_F(ReaderEdges, OldLightTakesPositionAndColourFromPointRecords) {
  SceneDesc s = OneElementScene(vtest::kVersion210, 8);
  s.points[7] = {0.5, 0.25, 0.75};
  s.points[3] = {1, 2, 3};
  vtest::WLight light;
  light.name = "Old";
  light.positionPoint = 7;
  light.colourPoint = 7;
  light.targetPoint = 3;
  s.lights = {light};
  SceneReading reading(vtest::WriteScene(s));
  reading.settings.scale = 4.0;
  ASSERT_EQ(reading.Run(), 0);
  const LightRecord& l = reading.loader().lights[0];
  EXPECT_EQ(l.position, Vector(2.0, 1.0, 3.0));
  EXPECT_EQ(l.colour, Vector(0.5, 0.25, 0.75));
  EXPECT_EQ(l.target, Vector(4.0, 8.0, 12.0));
  EXPECT_EQ(l.elementIndex, -1);
  EXPECT_EQ(l.number, -1);
}

TEST_F(ReaderEdges, EscConfirmedInThePointSectionStopsAtTheNextThousand) {
  const SceneDesc s = OneElementScene(vtest::kVersion250, 2500);
  // Section checks before the points: box, shaders, textures, Shader Internal, Shader C4D, classes,
  // stories, layers, elements (9), then one before point 0 and one before point 1000.
  for (GEMB_R answer : {GEMB_R::V_YES, GEMB_R::V_NO}) {
    SceneReading reading(vtest::WriteScene(s));
    ASSERT_EQ(reading.Open(), 0);
    vorpa::host::ClearRecording();
    vorpa::host::QueueKey(KEY_ESC, 10);
    vorpa::host::QueueMessageBoxAnswer(answer);
    const Int32 status = reading.Read();
    const auto console = vorpa::host::ConsoleTexts();
    ASSERT_EQ(console.size(), 3u);
    EXPECT_EQ(console[1], "CANCELED");
    if (answer == GEMB_R::V_YES) {
      EXPECT_EQ(status, -8);
      EXPECT_EQ(reading.loader().pointsRead, 1000);
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(reading.loader().pointsRead, 2500);
    }
  }
}

TEST_F(ReaderEdges, ParameterNamesAreTakenApart) {
  SceneDesc s = vtest::SmallScene(vtest::kVersion250);
  vtest::WParamList list;
  list.params = {
      WParam::Number("C4D_CHSIZE_HORSIZE", 1),   // a host parameter
      WParam::Number("C4D_chsize_horsize", 2),   // the same parts, the name kept as written
      WParam::Number("C4D_GKRGB_COLOR_12", 3),   // with a shader instance id
      WParam::Number("C4D_A_B_12_X", 4),         // five items: no parts
      WParam::Number("c4d_CHSIZE_HORSIZE", 5),   // the prefix is compared exactly: no parts
      WParam::Number("Name", 6),                 // a single item: no parts
      WParam::Number(std::string(100, 'N'), 7),  // a name cut to its field
  };
  s.shaderC4d = {list};
  SceneReading reading(vtest::WriteScene(s));
  ASSERT_EQ(reading.Run(), 0);
  const XmlParamList& l = reading.loader().shaderC4d[0];
  ASSERT_EQ(l.recordCount, 7);
  EXPECT_EQ(l.hostParameterCount, 3);
  const XmlParam* r = l.records;
  for (int i : {0, 1}) {
    EXPECT_STREQ(r[i].prefix, "C4D");
    EXPECT_STREQ(r[i].groupName, "CHSIZE");
    EXPECT_STREQ(r[i].shortName, "HORSIZE");
    EXPECT_STREQ(r[i].fullName, "C4D_CHSIZE_HORSIZE");
    EXPECT_EQ(r[i].shaderInstanceId, 0);
    EXPECT_EQ(r[i].hostParameter, 1);
  }
  EXPECT_STREQ(r[1].name, "C4D_chsize_horsize");
  EXPECT_EQ(r[2].shaderInstanceId, 12);
  EXPECT_STREQ(r[2].fullName, "C4D_GKRGB_COLOR");
  for (int i : {3, 4, 5}) {
    EXPECT_EQ(r[i].hostParameter, 0);
    EXPECT_STREQ(r[i].prefix, "");
    EXPECT_STREQ(r[i].fullName, "");
  }
  EXPECT_EQ(std::string(r[6].name), std::string(63, 'N'));
  EXPECT_EQ(r[6].numberValue, 7.0);
  EXPECT_STREQ(l.name, "Brick");
  EXPECT_EQ(l.headerValue, 7);
}

TEST_F(ReaderEdges, ParameterValuesOfEveryKind) {
  SceneDesc s = vtest::SmallScene(vtest::kVersion220);
  vtest::WParamList list;
  list.params = {
      WParam::None("C4D_A_NONE"),
      WParam::Text("C4D_A_TEXT", std::string(300, 't')),  // cut to 255, the rest skipped
      WParam::NumberTable("C4D_A_ROWS", 2, 0, {1, 2}),
      WParam::NumberTable("C4D_A_GRID", 2, 3, {1, 2, 3, 4, 5, 6}),
      WParam::NumberTable("C4D_A_KIND3", 1, 1, {9}, 3),
      WParam::NumberTable("C4D_A_EMPTY", 0, 5, {}),
      WParam::TextTable("C4D_A_TEXTS", 1, 2, {"left", "right"}),
      WParam::Number("C4D_A_LAST", 42),
  };
  s.shaderC4d = {list, {}};
  SceneReading reading(vtest::WriteScene(s));
  ASSERT_EQ(reading.Run(), 0);
  const XmlParamList& l = reading.loader().shaderC4d[0];
  const XmlParam* r = l.records;
  EXPECT_EQ(r[0].valueKind, 0);
  EXPECT_EQ(std::string(r[1].textValue), std::string(255, 't'));
  ASSERT_NE(r[2].items, nullptr);
  EXPECT_EQ(r[2].items[1].number, 2.0);
  EXPECT_EQ(r[3].items[5].number, 6.0);
  EXPECT_EQ(r[4].valueKind, 3);
  EXPECT_EQ(r[4].items[0].number, 9.0);
  EXPECT_EQ(r[5].items, nullptr);
  EXPECT_STREQ(r[6].items[1].text, "right");
  EXPECT_EQ(r[7].numberValue, 42.0);
  // A list without records has no record block.
  EXPECT_EQ(reading.loader().shaderC4d[1].recordCount, 0);
  EXPECT_EQ(reading.loader().shaderC4d[1].records, nullptr);
}

// Offset of the first byte in which two blocks differ, or -1 when they are the same.
long FirstDifference(const void* a, const void* b, size_t size) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < size; ++i)
    if (x[i] != y[i]) return static_cast<long>(i);
  return -1;
}

// The Shader C4D lists go to the material helper library as raw blocks: a record holds its fields
// and zero everywhere else, also after the end of every text and after a text's embedded zero.
TEST_F(ReaderEdges, ParameterRecordsAreWholeZeroFilledBlocks) {
  SceneDesc s = vtest::SmallScene(vtest::kVersion250);
  vtest::WParamList list;
  list.params = {
      WParam::Text(std::string(200, 'N'), std::string(300, 't')),  // long texts first
      WParam::Text("C4D_Grp_Short_7", std::string("x\0yz", 4)),
      WParam::TextTable(std::string("ab\0cd", 5), 1, 2, {std::string("l\0eft", 5), "right"}),
      WParam::Number("Q", 1.5),
  };
  s.shaderC4d = {list};
  SceneReading reading(vtest::WriteScene(s));
  ASSERT_EQ(reading.Run(), 0);
  const XmlParamList& l = reading.loader().shaderC4d[0];
  ASSERT_EQ(l.recordCount, 4);

  XmlParam expected[4];
  std::memset(expected, 0, sizeof(expected));
  std::memset(expected[0].name, 'N', 63);
  expected[0].valueKind = 2;
  std::memset(expected[0].textValue, 't', 255);
  std::strcpy(expected[1].name, "C4D_Grp_Short_7");
  std::strcpy(expected[1].prefix, "C4D");
  std::strcpy(expected[1].groupName, "GRP");
  std::strcpy(expected[1].shortName, "SHORT");
  std::strcpy(expected[1].fullName, "C4D_GRP_SHORT");
  expected[1].shaderInstanceId = 7;
  expected[1].hostParameter = 1;
  expected[1].valueKind = 2;
  std::strcpy(expected[1].textValue, "x");
  std::strcpy(expected[2].name, "ab");
  expected[2].valueKind = 4;
  expected[2].rows = 1;
  expected[2].columns = 2;
  expected[2].items = l.records[2].items;
  std::strcpy(expected[3].name, "Q");
  expected[3].valueKind = 1;
  expected[3].numberValue = 1.5;
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(FirstDifference(&expected[i], &l.records[i], sizeof(XmlParam)), -1) << "record " << i;

  ParameterItem items[2];
  std::memset(items, 0, sizeof(items));
  std::strcpy(items[0].text, "l");
  std::strcpy(items[1].text, "right");
  ASSERT_NE(l.records[2].items, nullptr);
  EXPECT_EQ(FirstDifference(items, l.records[2].items, sizeof(items)), -1);

  XmlParamList expectedList;
  std::memset(&expectedList, 0, sizeof(expectedList));
  expectedList.headerValue = 7;
  std::strcpy(expectedList.name, "Brick");
  expectedList.hostParameterCount = 1;
  expectedList.recordCount = 4;
  expectedList.records = l.records;
  EXPECT_EQ(FirstDifference(&expectedList, &l, sizeof(XmlParamList)), -1);
}

// Lists beyond the Shader records have no name and no material: they are read (and counted) but
// not kept, so that a file of empty lists costs next to nothing.
TEST_F(ReaderEdges, ShaderC4dListsBeyondTheShadersAreReadAndDropped) {
  SceneDesc s = vtest::SmallScene(vtest::kVersion250);
  s.shaderC4d.resize(6);  // four shaders
  s.shaderC4d[5].params = {WParam::Number("C4D_GEN_BRIGHTNESS", 0.5)};
  SceneReading reading(vtest::WriteScene(s));
  ASSERT_EQ(reading.Run(), 0);
  EXPECT_EQ(reading.loader().shaderC4dRead, 6);
  EXPECT_EQ(reading.loader().shaderC4dKept, 4);
  EXPECT_STREQ(reading.loader().shaderC4d[3].name, "Plaster");
  EXPECT_EQ(reading.loader().lightsRead, static_cast<Int32>(s.lights.size()));
}

TEST_F(ReaderEdges, OverLongStringsAreCutAndTheReadStaysInStep) {
  for (bool longStrings : {true, false}) {
    SceneDesc s = vtest::SmallScene(vtest::kVersion250, true, longStrings);
    s.shaders[0].name = std::string(2000, 'a');
    s.layers[1] = std::string(600, 'b');
    SceneReading reading(vtest::WriteScene(s));
    ASSERT_EQ(reading.Run(), 0) << longStrings;
    const size_t limit = longStrings ? 1023 : 255;
    EXPECT_EQ(reading.loader().shaders[0].name.GetUtf8(), std::string(limit, 'a'));
    EXPECT_EQ(reading.loader().shaders[1].name.GetUtf8(), "Glass");
    EXPECT_EQ(reading.loader().layers[1].name.GetUtf8(),
              std::string(std::min<size_t>(600, limit), 'b'));
  }
}

// A text cut at its limit (1023 or 255 bytes, 255 in a parameter record) ends before a character
// that the limit would split, never in half of one.
TEST_F(ReaderEdges, OverLongTextsAreCutBetweenCharacters) {
  struct Case {
    bool longStrings;
    std::string lead;       // ASCII bytes before the repeated character
    std::string character;  // one UTF-8 character of 2, 3 or 4 bytes
  };
  const std::vector<Case> cases = {
      {true, "", "\u00e9"},  {true, "a", "\u20ac"},  {true, "", "\U0001F600"},
      {false, "", "\u00e9"}, {false, "a", "\u20ac"}, {false, "ab", "\U0001F600"},
  };
  auto repeated = [](const std::string& lead, const std::string& c, size_t bytes) {
    std::string text = lead;
    while (text.size() + c.size() <= bytes) text += c;
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.longStrings ? "long " : "short ") + c.lead + c.character);
    SceneDesc s = vtest::SmallScene(vtest::kVersion250, true, c.longStrings);
    s.shaders[0].name = repeated(c.lead, c.character, 2000);
    vtest::WParamList list;
    list.params = {WParam::Text("C4D_A_TEXT", repeated(c.lead, c.character, 600))};
    s.shaderC4d = {list};
    SceneReading reading(vtest::WriteScene(s));
    ASSERT_EQ(reading.Run(), 0);
    const size_t limit = c.longStrings ? 1023 : 255;
    EXPECT_EQ(reading.loader().shaders[0].name.GetUtf8(), repeated(c.lead, c.character, limit));
    EXPECT_EQ(std::string(reading.loader().shaderC4d[0].records[0].textValue),
              repeated(c.lead, c.character, 255));
  }
}

TEST_F(ReaderEdges, FailedAllocationGivesOutOfMemory) {
  {
    SceneReading reading(vtest::WriteScene(vtest::SmallScene(vtest::kVersion250)));
    ASSERT_EQ(reading.Open(), 0);
    vorpa::host::InjectFault(vorpa::host::Fault::NewMemory, vorpa::host::TypeKey<Vector>());
    EXPECT_EQ(reading.Read(), -7);
    EXPECT_EQ(reading.loader().points, nullptr);
    EXPECT_EQ(reading.loader().elementsRead, 3);  // what was read stays until the release
  }
  // The per-element polygon tally of the Polygon section: the read stops before any polygon.
  SceneReading reading(vtest::WriteScene(vtest::SmallScene(vtest::kVersion250)));
  ASSERT_EQ(reading.Open(), 0);
  vorpa::host::InjectFault(vorpa::host::Fault::NewMemory, vorpa::host::TypeKey<ElementTally>());
  EXPECT_EQ(reading.Read(), -7);
  EXPECT_EQ(reading.loader().polygonsWritten, 0);
  EXPECT_GT(reading.loader().pointsRead, 0);
}

}  // namespace
