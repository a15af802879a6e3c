// The scene reader over every accepted version: what the SceneWriter wrote is what the Loader holds,
// in Float64 and Float32 files, with long and short strings, scaled, and the count listing of the
// first pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SceneExpect.h"
#include "SceneFixtures.h"
#include "SceneReading.h"
#include "host_runtime.h"

namespace {

using vtest::SceneDesc;
using vtest::SceneReading;

// One combination under test: the file version, whether reals are written as Float64 (true) or
// Float32, and whether strings use the long or the short encoding.
struct VersionCase {
  int32_t version;
  bool doublePrecision;
  bool longStrings;
};

class ReaderVersions : public ::testing::TestWithParam<VersionCase> {
 protected:
  vorpa::host::Session session;
};

// Builds a name such as "v" + version + "_f64_long". Each combination gives a distinct name made
// only of letters, digits and underscores, as gtest requires.
std::string CaseName(const ::testing::TestParamInfo<VersionCase>& info) {
  const VersionCase& c = info.param;
  std::string name = "v" + std::to_string(c.version);
  name += c.doublePrecision ? "_f64" : "_f32";
  name += c.longStrings ? "_long" : "_short";
  return name;
}

// Takes the full product of the three choices, which gives four cases per accepted version: double
// before single, and long before short.
std::vector<VersionCase> AllCases() {
  std::vector<VersionCase> cases;
  for (int32_t v : vtest::kAcceptedVersions)
    for (bool d : {true, false})
      for (bool l : {true, false}) cases.push_back({v, d, l});
  return cases;
}

// Reads with scale 2.5 and UV scale 2.0, then compares the Loader to the description using the
// same two factors. A reader that ignored either factor would fail, which a scale of 1 could not
// show.
TEST_P(ReaderVersions, HoldsWhatWasWritten) {
  const VersionCase c = GetParam();
  const SceneDesc scene = vtest::SmallScene(c.version, c.doublePrecision, c.longStrings);
  SceneReading reading(vtest::WriteScene(scene));
  reading.settings.scale = 2.5;
  reading.settings.uvScale = 2.0;
  // ASSERT stops the test on a failed Run, so a partly filled loader is never compared.
  ASSERT_EQ(reading.Run(), 0);
  vtest::ExpectLoaderHolds(scene, reading.loader(), 2.5, 2.0);
}

INSTANTIATE_TEST_SUITE_P(AllVersions, ReaderVersions, ::testing::ValuesIn(AllCases()), CaseName);

class ReaderSamples : public ::testing::Test {
 protected:
  vorpa::host::Session session;
};

TEST_F(ReaderSamples, HouseOfBothGenerationsIsReadAsWritten) {
  // Covers the house scene in both generations. The version is traced, so a failure names the
  // scene that caused it.
  for (const SceneDesc& scene : {vtest::HouseScene(), vtest::HouseScene210()}) {
    SCOPED_TRACE(scene.version);
    SceneReading reading(vtest::WriteScene(scene), "house.VORPA");
    ASSERT_EQ(reading.Run(), 0);
    vtest::ExpectLoaderHolds(scene, reading.loader(), 1.0, 1.0);
  }
}

// Compares the stored sample byte for byte with a fresh write of HouseScene, so any change in what
// the writer produces fails here.
TEST_F(ReaderSamples, CommittedHouseSampleIsTheOneTheProgramWrites) {
  // samples/house.VORPA is produced by tools/samples; a stale copy would show here.
  std::FILE* f = std::fopen(VORPA_SOURCE_DIR "/samples/house.VORPA", "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> committed;
  // fgetc returns an int so that EOF stays distinct from a 0xFF byte. The value is narrowed only
  // after that check.
  for (int ch; (ch = std::fgetc(f)) != EOF;) committed.push_back(static_cast<uint8_t>(ch));
  std::fclose(f);
  EXPECT_EQ(committed, vtest::WriteScene(vtest::HouseScene()));
}

// Open on a kVersion210 small scene must print exactly this listing, line for line and in this
// order, with the counts of that scene.
TEST_F(ReaderSamples, FirstPassListsTheCounts) {
  const SceneDesc scene = vtest::SmallScene(vtest::kVersion210);
  SceneReading reading(vtest::WriteScene(scene));
  vorpa::host::ClearRecording();
  ASSERT_EQ(reading.Open(), 0);
  // The rule between blocks is 55 dashes long.
  const std::string rule(55, '-');
  const std::vector<std::string> expected = {
      "Binary file version: 2.10",
      rule,
      "Filename:  " + reading.loader().sceneFile.GetUtf8(),
      rule,
      "Loader: Shader cnt:               4",
      "Loader: Texture cnt:              1",
      "Loader: Shader Internal cnt:      2",
      "Loader: Shader C4D cnt:           0",
      "Loader: Class cnt:                3",
      "Loader: Story cnt:                2",
      "Loader: Layer cnt:                2",
      "Loader: Element cnt:              3",
      "Loader: Point cnt:                8",
      "Loader: Uvw cnt:                  4",
      "Loader: Normal cnt:               2",
      "Loader: Polygon cnt:              4",
      "Loader: Light cnt:                2",
      "Loader: CameraSet cnt:            0",
      "Loader: Camera cnt:               2",
      rule,
  };
  EXPECT_EQ(vorpa::host::ConsoleTexts(), expected);
  // The first pass reads header and trailer only.
  EXPECT_EQ(reading.loader().shadersRead, 0);
  EXPECT_EQ(reading.loader().shaders, nullptr);

  // The second pass lists nothing and reads the body, with its status-bar texts.
  vorpa::host::ClearRecording();
  // Read adds no console line. The status bar first gets a text and is cleared last.
  ASSERT_EQ(reading.Read(), 0);
  EXPECT_TRUE(vorpa::host::ConsoleTexts().empty());
  const auto& status = vorpa::host::Recorded().status;
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.front().kind, vorpa::host::StatusKind::Text);
  EXPECT_EQ(status.back().kind, vorpa::host::StatusKind::Clear);
}

// After a full read, ReleaseLoader must close the file, set all seventeen tables listed below to
// null, and empty the three header strings.
TEST_F(ReaderSamples, ReleaseLoaderFreesEveryTable) {
  SceneReading reading(vtest::WriteScene(vtest::HouseScene()));
  ASSERT_EQ(reading.Run(), 0);
  Loader& loader = reading.loader();
  loader.ReleaseLoader();
  EXPECT_FALSE(reading.file()->IsOpen());
  for (const void* table :
       {static_cast<const void*>(loader.shaders), static_cast<const void*>(loader.textures),
        static_cast<const void*>(loader.imageBlocks),
        static_cast<const void*>(loader.shaderInternals),
        static_cast<const void*>(loader.engineInfo), static_cast<const void*>(loader.shaderC4d),
        static_cast<const void*>(loader.classes), static_cast<const void*>(loader.stories),
        static_cast<const void*>(loader.layers), static_cast<const void*>(loader.elements),
        static_cast<const void*>(loader.points), static_cast<const void*>(loader.normals),
        static_cast<const void*>(loader.uvws), static_cast<const void*>(loader.polygons),
        static_cast<const void*>(loader.lights), static_cast<const void*>(loader.cameraSets),
        static_cast<const void*>(loader.cameras)})
    EXPECT_EQ(table, nullptr);
  EXPECT_TRUE(loader.versionText.IsEmpty());
  EXPECT_TRUE(loader.headerText1.IsEmpty());
  EXPECT_TRUE(loader.headerText2.IsEmpty());
}

}  // namespace
