// The Controller's own rules: the message of each status, the offsets of an import, and the settings
// that a scene forces.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "VORPA_import_c4d_Controller.h"
#include "VORPA_import_c4d_Settings.h"
#include "HostPrinters.h"
#include "host_runtime.h"

namespace {

TEST(ControllerStatus, FileErrorsMapToTheirMessagesAndOtherStatusesAreTheirOwn) {
  const struct {
    Int32 status;
    Int32 message;
  } cases[] = {
      {-1, 10800},   {-2, 10801},    {-3, 10802},    {-4, 10803},    {-5, 10804},   {-6, 10805},
      {-7, 10806},   {-8, 10807},    {-100, 10808},  {-102, 10809},  {-103, 10810}, {-104, 10811},
      {-105, 10812}, {14001, 14001}, {10008, 10008}, {10043, 10043}, {-101, -101},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageIdForStatus(c.status), c.message) << c.status;
}

// The single-precision value of 1e-6 that an offset change must exceed.
const Float kThreshold = static_cast<Float>(static_cast<Float32>(1e-6));

TEST(ControllerOffsets, AChangeCountsOnlyAboveTheSinglePrecisionThreshold) {
  const struct {
    const char* what;
    Float change;
    Bool changed;
  } cases[] = {
      {"none", 0.0, false},
      {"at the threshold", kThreshold, false},
      {"1e-6 in double precision, just above it", 1e-6, true},
      {"clearly moved", 0.5, true},
  };
  for (const auto& c : cases) {
    ImportSettings settings;
    settings.applyOffset = true;
    settings.offset = Vector(10.0, 20.0, 30.0);
    ComputeImportOffsets(settings, Vector(10.0, 20.0, 30.0 + c.change));
    EXPECT_EQ(settings.offsetChanged, c.changed) << c.what;
    EXPECT_EQ(settings.previousOffset, Vector(10.0, 20.0, 30.0)) << c.what;
    EXPECT_EQ(settings.offset, Vector(10.0, 20.0, 30.0 + c.change)) << c.what;
  }
}

TEST(ControllerOffsets, WithoutAnAppliedOffsetTheOffsetIsZeroAndTheFlagStays) {
  for (Bool before : {false, true}) {
    ImportSettings settings;
    settings.offset = Vector(1.0, 2.0, 3.0);
    settings.offsetChanged = before;
    ComputeImportOffsets(settings, Vector(5.0, 5.0, 5.0));
    EXPECT_EQ(settings.offset, Vector());
    EXPECT_EQ(settings.offsetChange, Vector(4.0, 3.0, 2.0));
    EXPECT_EQ(settings.offsetChanged, before);
  }
  // An offset applied by the previous import and not by this one is taken back: the offset is
  // zero, and the change is the earlier offset undone, wherever the scene centre is now.
  ImportSettings settings;
  settings.previousAppliedOffset = true;
  settings.offset = Vector(1.0, 2.0, 3.0);
  ComputeImportOffsets(settings, Vector(1.0, 2.0, 3.0));
  EXPECT_EQ(settings.offset, Vector());
  EXPECT_EQ(settings.previousOffset, Vector(1.0, 2.0, 3.0));
  EXPECT_EQ(settings.offsetChange, Vector(-1.0, -2.0, -3.0));
  EXPECT_TRUE(settings.offsetChanged);
}

TEST(ControllerOffsets, ACentreThatIsNotFiniteCountsAsTheOriginWithAWarning) {
  vorpa::host::Session session;
  const Float nan = std::numeric_limits<Float>::quiet_NaN();
  const Float inf = std::numeric_limits<Float>::infinity();
  const struct {
    const char* what;
    Vector centre;
    Bool previousApplied;
  } cases[] = {
      {"NaN, offset applied now", Vector(1.0, nan, 3.0), false},
      {"infinity, offset applied now", Vector(inf, 0.0, 0.0), false},
      {"minus infinity, offset applied before", Vector(0.0, 0.0, -inf), true},
  };
  for (const auto& c : cases) {
    vorpa::host::ClearRecording();
    ImportSettings settings;
    settings.applyOffset = !c.previousApplied;
    settings.previousAppliedOffset = c.previousApplied;
    settings.offset = Vector(4.0, 0.0, 0.0);
    ComputeImportOffsets(settings, c.centre);
    EXPECT_EQ(settings.offset, Vector()) << c.what;
    EXPECT_EQ(settings.previousOffset, Vector(4.0, 0.0, 0.0)) << c.what;
    EXPECT_EQ(settings.offsetChange, Vector(-4.0, 0.0, 0.0)) << c.what;
    EXPECT_TRUE(settings.offsetChanged) << c.what;
    EXPECT_EQ(vorpa::host::ConsoleTexts(),
              std::vector<std::string>{
                  "Warning: the bounding box of the scene is not finite; no offset is applied"})
        << c.what;
  }
  // A finite centre leaves the console alone.
  vorpa::host::ClearRecording();
  ImportSettings settings;
  settings.applyOffset = true;
  ComputeImportOffsets(settings, Vector(1.0, 2.0, 3.0));
  EXPECT_TRUE(vorpa::host::ConsoleTexts().empty());
}

TEST(ControllerSettings, TheSceneForcesItsSettings) {
  // The options as the user left them, the scene's version and Uvw count, and what the import
  // runs with.
  const struct {
    const char* what;
    Bool groupByElement, useMaterials, groupNested;
    Int32 nestedMode;
    Int32 version, uvwWritten;
    Bool wantGroupByElement, wantImportUvw, wantNoMaterials, wantImportMaterials;
    Int32 wantNestedMode;
    Bool wantCleanEmpty;
  } cases[] = {
      {"element grouping needs 2.50", true, true, true, 0, 20010, 5,  //
       false, true, false, true, 0, true},
      {"no Uvw records", true, true, true, 0, 20500, 0,  //
       true, false, false, true, 0, true},
      {"no materials, not nested", false, false, false, 0, 20500, 1,  //
       false, true, true, false, 1, false},
      {"nested with the material on the null", false, true, true, 0, 20500, 1,  //
       false, true, false, true, 0, true},
  };
  for (const auto& c : cases) {
    ImportSettings s;
    s.groupByElement = c.groupByElement;
    s.useMaterials = c.useMaterials;
    s.groupNested = c.groupNested;
    s.nestedMode = c.nestedMode;
    s.cleanEmptyPolygonObjects = false;
    FixSettingsForScene(s, c.version, c.uvwWritten);
    EXPECT_EQ(s.groupByElement, c.wantGroupByElement) << c.what;
    EXPECT_EQ(s.importUvw, c.wantImportUvw) << c.what;
    EXPECT_EQ(s.noMaterials, c.wantNoMaterials) << c.what;
    EXPECT_EQ(s.importMaterials, c.wantImportMaterials) << c.what;
    EXPECT_EQ(s.nestedMode, c.wantNestedMode) << c.what;
    EXPECT_EQ(s.cleanEmptyPolygonObjects, c.wantCleanEmpty) << c.what;
  }
}

TEST(ControllerSettings, TheSeparatorIsBuiltFromItsTextAndBlanks) {
  const struct {
    const char* text;
    Bool spaces;
    const char* separator;
  } cases[] = {{"::", true, " :: "}, {"-", false, "-"}, {"", true, " :: "}, {"", false, "::"}};
  for (const auto& c : cases) {
    ImportSettings s;
    s.separatorText = c.text;
    s.separatorSpaces = c.spaces;
    BuildSeparator(s);
    EXPECT_EQ(s.separator, String(c.separator)) << c.text;
    EXPECT_FALSE(s.importNormals);
  }
}

}  // namespace
