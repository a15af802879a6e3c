// Hostile scene files: lying counts, negative lengths, indices outside their tables, lying texture
// sizes, and every prefix of a valid file of each version. Each gets a clear status; the sanitizer
// build shows that none of them reads or writes outside its memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SceneFixtures.h"
#include "SceneReading.h"
#include "host_runtime.h"

namespace {

using vtest::SceneDesc;
using vtest::SceneReading;
using vtest::WStr;

// Fixture whose only member is a host Session, built before each test body runs and destroyed
// after it, so that each test works in a session of its own.
class ReaderHostile : public ::testing::Test {
 protected:
  vorpa::host::Session session;
};

// One hostile input: the fault label shown by SCOPED_TRACE, the version the small scene is built
// at, the edit made to its description before writing, and the statuses that Open and then Read
// must return.
struct HostileCase {
  const char* fault;
  int32_t version;
  std::function<void(SceneDesc&)> mutate;
  Int32 openStatus;
  Int32 readStatus;
  const char* errorLine;  // start of the expected "Error: " console line, or null for none
};

// Reads the trailer's current section counts, replaces only the entry at index section, and writes
// the whole set back as the trailer, so every other count stays as written.
void SetCount(SceneDesc& s, int section, int32_t count) {
  auto counts = vtest::TrailerCounts(s);
  counts[section] = count;
  s.trailer = counts;
}

// The table is a function-local static, built on the first call and returned by reference, so the
// cases and their lambdas live for the whole test run.
const std::vector<HostileCase>& HostileCases() {
  using namespace vtest;
  // Lying section counts fail at Open with 10009, and Read repeats it. Bad lengths and corner
  // counts open with 0 and fail in Read with -100, except the texture sizes, which give -3.
  // Out-of-range indices give -100 and exactly one console error line naming the record. The last
  // case reads through with 0.
  static const std::vector<HostileCase> cases = {
      // Section counts.
      {"negative point count", kVersion250, [](SceneDesc& s) { SetCount(s, kSecPoint, -1); }, 10009,
       10009, nullptr},
      {"huge polygon count", kVersion250,
       [](SceneDesc& s) { SetCount(s, kSecPolygon, 0x7fffffff); }, 10009, 10009, nullptr},
      {"counts beyond the file", kVersion210, [](SceneDesc& s) { SetCount(s, kSecLight, 1000); },
       10009, 10009, nullptr},
      {"huge camera set count", kVersion220,
       [](SceneDesc& s) { SetCount(s, kSecCameraSet, 50000000); }, 10009, 10009, nullptr},
      // Lengths and corner counts.
      {"negative string length", kVersion250,
       [](SceneDesc& s) { s.shaders[1].name = WStr("x", -5); }, 0, -100, nullptr},
      {"string beyond the file", kVersion250,
       [](SceneDesc& s) { s.layers[0] = WStr("x", 0x7ffffff0); }, 0, -100, nullptr},
      {"element name beyond the file", kVersion220,
       [](SceneDesc& s) { s.elements[0].name = WStr("x", 0x7ffffff0); }, 0, -100, nullptr},
      {"negative element instance name length", kVersion250,
       [](SceneDesc& s) { s.elements[1].instanceName = WStr("x", -2); }, 0, -100, nullptr},
      {"negative uvw corners", kVersion250, [](SceneDesc& s) { s.uvws[1].declaredCount = -3; }, 0,
       -100, nullptr},
      {"huge uvw corners", kVersion213, [](SceneDesc& s) { s.uvws[0].declaredCount = 0x40000000; },
       0, -100, nullptr},
      {"negative polygon corners", kVersion250,
       [](SceneDesc& s) { s.polygons[0].declaredCount = -1; }, 0, -100, nullptr},
      {"huge polygon corners", kVersion212,
       [](SceneDesc& s) { s.polygons[2].declaredCount = 0x7fffffff; }, 0, -100, nullptr},
      {"lying texture size", kVersion250,
       [](SceneDesc& s) { s.textures[0].declaredSize = 1u << 20; }, 0, -3, nullptr},
      {"huge texture size", kVersion211,
       [](SceneDesc& s) { s.textures[0].declaredSize = 0xffffffffu; }, 0, -3, nullptr},
      {"negative parameter count", kVersion250,
       [](SceneDesc& s) { s.shaderC4d[0].declaredCount = -1; }, 0, -100, nullptr},
      {"huge parameter count", kVersion220,
       [](SceneDesc& s) { s.lights[0].params.declaredCount = 0x10000000; }, 0, -100, nullptr},
      {"negative table rows", kVersion250, [](SceneDesc& s) { s.shaderC4d[0].params[3].rows = -2; },
       0, -100, nullptr},
      {"negative table columns", kVersion250,
       [](SceneDesc& s) { s.shaderC4d[0].params[3].columns = -1; }, 0, -100, nullptr},
      {"huge table", kVersion250,
       [](SceneDesc& s) {
         // Each dimension alone is the largest int32, and their product, about 4.6e18, is far past
         // any 32-bit size, so the case covers the product as well as each factor.
         s.shaderC4d[0].params[4].rows = 0x7fffffff;
         s.shaderC4d[0].params[4].columns = 0x7fffffff;
       },
       0, -100, nullptr},
      {"negative text length", kVersion250,
       [](SceneDesc& s) { s.lights[0].params.params[0].text = WStr("x", -1); }, 0, -100, nullptr},
      // Indices outside their tables.
      {"polygon point index", kVersion250, [](SceneDesc& s) { s.polygons[0].points[2] = 8; }, 0,
       -100, "Error: Polygon record 0: point index 8 "},
      {"negative polygon point index", kVersion210,
       [](SceneDesc& s) { s.polygons[2].points[4] = -1; }, 0, -100,
       "Error: Polygon record 2: point index -1 "},
      {"polygon shader index", kVersion250, [](SceneDesc& s) { s.polygons[1].shader = 4; }, 0, -100,
       "Error: Polygon record 1: shader index 4 "},
      {"polygon element index", kVersion213, [](SceneDesc& s) { s.polygons[1].element = -1; }, 0,
       -100, "Error: Polygon record 1: element index -1 "},
      {"element layer index", kVersion250, [](SceneDesc& s) { s.elements[2].layer = 2; }, 0, -100,
       "Error: Element record 2: layer index 2 "},
      {"element class index", kVersion211, [](SceneDesc& s) { s.elements[1].cls = -1; }, 0, -100,
       "Error: Element record 1: class index -1 "},
      {"element story index", kVersion220, [](SceneDesc& s) { s.elements[0].story = 7; }, 0, -100,
       "Error: Element record 0: story index 7 "},
      {"light element index", kVersion250, [](SceneDesc& s) { s.lights[1].element = 3; }, 0, -100,
       "Error: Light record 1: element index 3 "},
      {"light element below -1", kVersion220, [](SceneDesc& s) { s.lights[0].element = -2; }, 0,
       -100, "Error: Light record 0: element index -2 "},
      {"old light position point", kVersion210, [](SceneDesc& s) { s.lights[0].positionPoint = 8; },
       0, -100, "Error: Light record 0: position point 8 "},
      {"old light colour point", kVersion211, [](SceneDesc& s) { s.lights[1].colourPoint = -4; }, 0,
       -100, "Error: Light record 1: colour point -4 "},
      {"old light target point", kVersion213, [](SceneDesc& s) { s.lights[1].targetPoint = 100; },
       0, -100, "Error: Light record 1: target point 100 "},
      {"camera set index", kVersion250, [](SceneDesc& s) { s.cameras[0].cameraSet = 1; }, 0, -100,
       "Error: Camera record 0: camera set index 1 "},
      {"old camera position point", kVersion212,
       [](SceneDesc& s) { s.cameras[1].positionPoint = 9; }, 0, -100,
       "Error: Camera record 1: position point 9 "},
      {"old camera target point", kVersion210, [](SceneDesc& s) { s.cameras[0].targetPoint = -1; },
       0, -100, "Error: Camera record 0: target point -1 "},
      // Still readable: a two-corner polygon is dropped with whatever indices it names.
      {"two-corner polygon with bad indices", kVersion250,
       [](SceneDesc& s) {
         // Every index here is outside the small scene's tables, yet the case expects 0 from Read
         // and no error line, so a polygon with two corners is dropped before its indices are
         // checked.
         s.polygons[3] = {99, 99, {99, -99}, {}};
       },
       0, 0, nullptr},
  };
  return cases;
}

// For each case, the steps are: build the small scene at the case's version, edit it, write it to
// bytes, then clear the recorded host output. After that, Open and Read run, and only the console
// lines beginning "Error: " are kept.
TEST_F(ReaderHostile, EveryHostileFileGetsItsStatus) {
  for (const HostileCase& c : HostileCases()) {
    SCOPED_TRACE(c.fault);
    SceneDesc scene = vtest::SmallScene(c.version);
    c.mutate(scene);
    SceneReading reading(vtest::WriteScene(scene));
    // Clearing after the reading is built and before Open means that only the text from Open and
    // Read is counted.
    vorpa::host::ClearRecording();
    const Int32 open = reading.Open();
    EXPECT_EQ(open, c.openStatus);
    EXPECT_EQ(reading.Read(), c.readStatus);
    std::vector<std::string> errors;
    for (const std::string& line : vorpa::host::ConsoleTexts())
      if (line.rfind("Error: ", 0) == 0) errors.push_back(line);
    if (c.errorLine) {
      // Exactly one error line is allowed. Its start must equal the expected text, which ends in a
      // space, so "point index 8 " does not also accept a line reading "point index 80".
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].rfind(c.errorLine, 0), 0u) << errors[0];
    } else {
      EXPECT_TRUE(errors.empty());
    }
    // Only the -100 cases check the file's error state; the -3 texture cases and the 10009 count
    // cases skip this check.
    if (c.readStatus == -100) {
      EXPECT_EQ(reading.file()->GetError(), FILEERROR::WRONG_VALUE);
    }
  }
}

// An element count of 1 << 24 (16,777,216) is refused at Open with 10009, and Read repeats the
// status. The shader and element tables are still null after both calls.
TEST_F(ReaderHostile, CountsThatCannotFitAreRefusedBeforeAnyTable) {
  SceneDesc scene = vtest::SmallScene(vtest::kVersion250);
  SetCount(scene, vtest::kSecElement, 1 << 24);
  SceneReading reading(vtest::WriteScene(scene));
  EXPECT_EQ(reading.Open(), 10009);
  EXPECT_EQ(reading.Read(), 10009);
  EXPECT_EQ(reading.loader().shaders, nullptr);
  EXPECT_EQ(reading.loader().elements, nullptr);
}

// Every prefix of a valid file is refused. Two sweeps per version: plain prefixes, and bodies cut
// short with the trailer kept (so that the counts are right and the body runs into the trailer).
class ReaderTruncation : public ::testing::TestWithParam<int32_t> {
 protected:
  // Each truncation test gets its own host Session.
  vorpa::host::Session session;
};

// Runs two sweeps for one version, and every Run must return non-zero: first each plain prefix,
// then bodies cut short with the trailer appended again.
TEST_P(ReaderTruncation, EveryTruncationIsRefused) {
  const int32_t version = GetParam();
  const vtest::TempFolder dir;
  // kVersion212 and kVersion220 are written with Float32, and kVersion211 with short strings. All
  // other versions use Float64 and long strings.
  const bool doubles = version != vtest::kVersion212 && version != vtest::kVersion220;
  const bool longStrings = version != vtest::kVersion211;
  const std::vector<uint8_t> whole =
      vtest::WriteScene(vtest::SmallScene(version, doubles, longStrings));
  const size_t trailer = vtest::TrailerBytes(version);
  // cut runs from 0, an empty file, up to one byte short of the whole, so the complete file is
  // never part of this sweep.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SceneReading reading(std::vector<uint8_t>(whole.begin(), whole.begin() + cut), "scene.VORPA",
                         &dir);
    EXPECT_NE(reading.Run(), 0) << "prefix " << cut;
  }
  // Each file is the first cut bytes followed by the trailer's bytes. The loop stops before the
  // whole body is kept, so at least one body byte is always missing. For example, with a 1000-byte
  // file and a 40-byte trailer, cuts 300 to 959 give files of 340 to 999 bytes.
  for (size_t cut = 300; cut < whole.size() - trailer; ++cut) {
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + cut);
    bytes.insert(bytes.end(), whole.end() - trailer, whole.end());
    SceneReading reading(bytes, "scene.VORPA", &dir);
    EXPECT_NE(reading.Run(), 0) << "body cut at " << cut;
  }
}

// Creates one instance per accepted version, named "v" followed by the version number.
INSTANTIATE_TEST_SUITE_P(AllVersions, ReaderTruncation,
                         ::testing::ValuesIn(vtest::kAcceptedVersions),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return "v" + std::to_string(info.param);
                         });

}  // namespace
