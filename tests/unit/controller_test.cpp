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

// Each case pairs a status with the message id MessageIdForStatus must return. The file errors -1
// to -8, -100 and -102 to -105 map onto the consecutive ids 10800 to 10812, while -101 and the
// positive statuses come back as they are. Streaming the status names the failing case.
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

// The earlier offset is (10,20,30) and only the z of the centre moves, by the case's change. With
// applyOffset on, the centre becomes the new offset and the earlier one goes to previousOffset,
// whether or not the change counts. A change equal to kThreshold does not count, while 1e-6 in
// double precision, a little above its single-precision rounding, does.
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
    // Fresh settings and run state for each case, so no flag carries over from the case before.
    ImportSettings settings;
    ImportRunState run;
    settings.applyOffset = true;
    run.offset = Vector(10.0, 20.0, 30.0);
    ComputeImportOffsets(settings, run, Vector(10.0, 20.0, 30.0 + c.change));
    EXPECT_EQ(run.offsetChanged, c.changed) << c.what;
    EXPECT_EQ(run.previousOffset, Vector(10.0, 20.0, 30.0)) << c.what;
    EXPECT_EQ(run.offset, Vector(10.0, 20.0, 30.0 + c.change)) << c.what;
  }
}

// The settings keep their defaults, under which no offset is applied. For both earlier values of
// offsetChanged the flag must come out as it went in.
TEST(ControllerOffsets, WithoutAnAppliedOffsetTheOffsetIsZeroAndTheFlagStays) {
  for (Bool before : {false, true}) {
    ImportSettings settings;
    ImportRunState run;
    run.offset = Vector(1.0, 2.0, 3.0);
    run.offsetChanged = before;
    ComputeImportOffsets(settings, run, Vector(5.0, 5.0, 5.0));
    EXPECT_EQ(run.offset, Vector());
    // The expected change (4,3,2) is the centre (5,5,5) minus the earlier offset (1,2,3), although
    // the offset itself becomes zero.
    EXPECT_EQ(run.offsetChange, Vector(4.0, 3.0, 2.0));
    EXPECT_EQ(run.offsetChanged, before);
  }
  // An offset applied by the previous import and not by this one is taken back: the offset is
  // zero, and the change is the earlier offset undone, wherever the scene centre is now.
  ImportSettings settings;
  ImportRunState run;
  run.previousAppliedOffset = true;
  run.offset = Vector(1.0, 2.0, 3.0);
  // The centre equals the earlier offset here, so the change (-1,-2,-3) cannot come from the
  // centre; it is the earlier offset negated.
  ComputeImportOffsets(settings, run, Vector(1.0, 2.0, 3.0));
  EXPECT_EQ(run.offset, Vector());
  EXPECT_EQ(run.previousOffset, Vector(1.0, 2.0, 3.0));
  EXPECT_EQ(run.offsetChange, Vector(-1.0, -2.0, -3.0));
  EXPECT_TRUE(run.offsetChanged);
}

// The session provides the host recording that ConsoleTexts reads. The cases cover NaN in one
// coordinate, plus and minus infinity, and both the applied-now and the applied-before paths. Each
// expects a zero offset, the change (-4,0,0) that undoes the earlier offset, the changed flag set
// and exactly one console warning.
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
    // Cleared for each case so that the single-warning check sees only this call's output.
    vorpa::host::ClearRecording();
    ImportSettings settings;
    ImportRunState run;
    // The two flags are set opposite, so each case takes one path: either this import applies the
    // offset or the previous one did.
    settings.applyOffset = !c.previousApplied;
    run.previousAppliedOffset = c.previousApplied;
    run.offset = Vector(4.0, 0.0, 0.0);
    ComputeImportOffsets(settings, run, c.centre);
    EXPECT_EQ(run.offset, Vector()) << c.what;
    EXPECT_EQ(run.previousOffset, Vector(4.0, 0.0, 0.0)) << c.what;
    EXPECT_EQ(run.offsetChange, Vector(-4.0, 0.0, 0.0)) << c.what;
    EXPECT_TRUE(run.offsetChanged) << c.what;
    EXPECT_EQ(vorpa::host::ConsoleTexts(),
              std::vector<std::string>{
                  "Warning: the bounding box of the scene is not finite; no offset is applied"})
        << c.what;
  }
  // A finite centre leaves the console alone.
  vorpa::host::ClearRecording();
  ImportSettings settings;
  ImportRunState run;
  settings.applyOffset = true;
  // A finite centre with the offset applied must write nothing to the console.
  ComputeImportOffsets(settings, run, Vector(1.0, 2.0, 3.0));
  EXPECT_TRUE(vorpa::host::ConsoleTexts().empty());
}

// The run takes the options as the scene allows them; the options stay as the user chose them.
// Each run starts from the opposite of what it should end with, so that every field is set.
TEST(ControllerSettings, TheSceneForcesItsSettingsInTheRunAndTheChoicesStay) {
  // The options the user chose, as they are fed into ImportSettings.
  struct Options {
    Bool groupByElement, useMaterials, groupNested;
    Int32 nestedMode;
    Bool clean;
  };
  // The values FixSettingsForScene must leave in the run state.
  struct Run {
    Bool elementLevel, makeUvwTags, makeMaterials;
    Int32 materialPlacement;
    Bool clean;
  };
  // A version of 20010 turns element grouping off in the run although it was chosen; zero written
  // Uvw records turn Uvw tags off; nested grouping with mode 0 gives placement 0 and removes empty
  // polygon objects although cleaning was not chosen; materials off leave Uvw tags on but make no
  // materials.
  const struct {
    const char* what;
    Int32 version, uvwWritten;
    Options chosen;
    Run run;
  } cases[] = {
      {"element grouping needs 2.50",
       20010,
       5,
       {true, true, true, 1, false},
       {false, true, true, 1, false}},
      {"no Uvw records", 20500, 0, {true, true, true, 1, false}, {true, false, true, 1, false}},
      {"no materials, not nested",
       20500,
       1,
       {false, false, false, 0, false},
       {false, true, false, 1, false}},
      {"nested, the material on its null",
       20500,
       1,
       {false, true, true, 0, false},
       {false, true, true, 0, true}},
      {"cleaning chosen", 20500, 1, {false, true, false, 1, true}, {false, true, true, 1, true}},
  };
  for (const auto& c : cases) {
    ImportSettings s;
    s.groupByElement = c.chosen.groupByElement;
    s.useMaterials = c.chosen.useMaterials;
    s.groupNested = c.chosen.groupNested;
    s.nestedMode = c.chosen.nestedMode;
    s.cleanEmptyPolygonObjects = c.chosen.clean;
    ImportRunState run;
    run.elementLevel = !c.run.elementLevel;
    run.makeUvwTags = !c.run.makeUvwTags;
    run.makeMaterials = !c.run.makeMaterials;
    // 1 - x swaps a placement of 0 and 1, so the expected placement is never already in place
    // before the call.
    run.materialPlacement = 1 - c.run.materialPlacement;
    run.removeEmptyPolygonObjects = !c.run.clean;
    // A copy taken before the call. The loop below compares each registered setting field against
    // it, which shows that FixSettingsForScene writes only into the run state.
    const ImportSettings before = s;
    FixSettingsForScene(s, run, c.version, c.uvwWritten);
    EXPECT_EQ(run.elementLevel, c.run.elementLevel) << c.what;
    EXPECT_EQ(run.makeUvwTags, c.run.makeUvwTags) << c.what;
    EXPECT_EQ(run.makeMaterials, c.run.makeMaterials) << c.what;
    EXPECT_EQ(run.materialPlacement, c.run.materialPlacement) << c.what;
    EXPECT_EQ(run.removeEmptyPolygonObjects, c.run.clean) << c.what;
    Int32 count = 0;
    const SettingField* fields = SettingFields(&count);
    for (Int32 i = 0; i < count; ++i)
      EXPECT_EQ(GetSettingValue(s, fields[i]), GetSettingValue(before, fields[i]))
          << c.what << ": " << fields[i].name;
  }
}

// "::" with spaces becomes " :: " and "-" without spaces stays "-". An empty text falls back to
// "::", padded with blanks only when spaces are on. In every case the user's text is left
// untouched.
TEST(ControllerSettings, TheSeparatorIsBuiltFromItsTextAndBlanks) {
  const struct {
    const char* text;
    Bool spaces;
    const char* separator;
  } cases[] = {{"::", true, " :: "}, {"-", false, "-"}, {"", true, " :: "}, {"", false, "::"}};
  for (const auto& c : cases) {
    ImportSettings s;
    ImportRunState run;
    s.separatorText = c.text;
    s.separatorSpaces = c.spaces;
    BuildSeparator(s, run);
    EXPECT_EQ(run.separator, String(c.separator)) << c.text;
    EXPECT_EQ(s.separatorText, String(c.text)) << "the user's text stays";
  }
}

}  // namespace
