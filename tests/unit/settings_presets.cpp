// ImportSettings: the defaults, and the presets kept in world container 1027288.
#include <gtest/gtest.h>

#include <cmath>

#include "dialog_test_support.h"

namespace {

using dialog_test::DifferentFields;
using dialog_test::MakeDifferent;
using dialog_test::Presets;

// Checks each field of a new ImportSettings, then of a new ImportRunState, and then what
// SetDefaultSettings does to a changed record.
TEST(SettingsDefaults, ANewRecordHoldsTheDocumentedDefaults) {
  const ImportSettings s;
  EXPECT_EQ(s.mode, kImportModeCurrentDocument);
  EXPECT_EQ(s.presetCount + s.currentPreset + s.lastPresetId, 0);
  EXPECT_EQ(s.scale, 1.0);
  EXPECT_EQ(s.unitFactor, 1.0);
  EXPECT_FALSE(s.useUnit);
  EXPECT_EQ(s.unitValue, 1.0);
  EXPECT_EQ(s.unitIndex, 2);
  EXPECT_TRUE(s.groupNested);
  EXPECT_FALSE(s.groupByStory);
  EXPECT_FALSE(s.groupByClass);
  EXPECT_TRUE(s.groupByLayer);
  EXPECT_FALSE(s.groupByElement);
  EXPECT_EQ(s.separatorText, String("::"));
  EXPECT_TRUE(s.separatorSpaces);
  EXPECT_TRUE(s.importInstances);
  EXPECT_FALSE(s.reservedGroupingFlag);
  EXPECT_TRUE(s.importLights && s.importCameras && s.useMaterials && s.importMaterials);
  EXPECT_FALSE(s.noMaterials);
  EXPECT_EQ(s.nestedMode, 0);
  EXPECT_EQ(s.projection, 6);
  EXPECT_TRUE(s.importTextures);
  EXPECT_EQ(s.textureFolder, Filename("tex"));
  EXPECT_TRUE(s.importUvw);
  EXPECT_EQ(s.uvScale, 1.0);
  EXPECT_TRUE(s.phong);
  // 0.5235987755982988 is pi/6 radians, which is 30 degrees. EXPECT_DOUBLE_EQ allows a difference
  // of a few units in the last place.
  EXPECT_DOUBLE_EQ(s.phongAngle, 0.5235987755982988);
  EXPECT_TRUE(s.phongCommand && s.importNormals && s.normalsCommand);
  EXPECT_TRUE(s.optimize && s.optimizePoints && s.optimizeUnusedPoints && s.optimizePolygons);
  EXPECT_EQ(s.optimizeTolerance, 0.01);
  EXPECT_TRUE(s.untriangulate && s.untriangulateUseAngle);
  EXPECT_FALSE(s.untriangulateNgons);
  // 0.0017453292519943296 is pi/180, which is one degree in radians.
  EXPECT_DOUBLE_EQ(s.untriangulateAngle, 0.0017453292519943296);
  EXPECT_TRUE(s.reservedFinishFlag && s.undo && s.sort && s.sortOnlyImported);
  EXPECT_FALSE(s.cleanEmptyPolygonObjects);
  EXPECT_FALSE(s.applyOffset);

  // A run starts without a target, with the scale 1, its passes off, no separator or texture
  // folder, and zero offsets.
  const ImportRunState r;
  EXPECT_EQ(r.document, nullptr);
  EXPECT_EQ(r.importRoot, nullptr);
  EXPECT_EQ(r.sceneScale, 1.0);
  EXPECT_FALSE(r.objectsPass);
  EXPECT_FALSE(r.gatherAllPolygons);
  EXPECT_TRUE(r.separator.IsEmpty());
  EXPECT_TRUE(r.textureFolderInUse.IsEmpty());
  EXPECT_EQ(r.offset, Vector());
  EXPECT_EQ(r.previousOffset, Vector());
  EXPECT_EQ(r.offsetChange, Vector());
  EXPECT_FALSE(r.offsetChanged);
  EXPECT_FALSE(r.previousAppliedOffset);

  // SetDefaultSettings leaves the mode and the preset copies alone.
  ImportSettings t;
  // After the reset, DifferentFields against a new record is empty, mode and presetCount keep the
  // values set here, and unitFactor goes from 8.0 back to 1.0.
  MakeDifferent(t);
  t.mode = kImportModeUpdate;
  t.presetCount = 4;
  t.unitFactor = 8.0;
  t.SetDefaultSettings();
  EXPECT_TRUE(DifferentFields(t, s).empty());
  EXPECT_EQ(t.mode, kImportModeUpdate);
  EXPECT_EQ(t.presetCount, 4);
  EXPECT_EQ(t.unitFactor, 1.0);
}

class SettingsPresets : public ::testing::Test {
 protected:
  vorpa::host::Session session;
};

// Traces the world keys through six saves. The first save creates the container with count 1.
// kPresetAsFound is not above the last id, so nothing moves. 1012 is unlisted, so nothing moves
// even though it is larger. 1010 raises the count to 2 and the last id to 1010. Saving 1010 again
// changes nothing, and 1011 makes the count 3 and the last id 1011. Each save also stores its
// name, id and listed flag under its own id.
TEST_F(SettingsPresets, TheFirstSaveCreatesTheContainerAndOnlyNewerListedIdsMoveItsKeys) {
  ASSERT_EQ(GetWorldPluginData(kPresetContainerId), nullptr);
  ImportSettings s;
  struct Step {
    Int32 id;
    Bool listed;
    Int32 count, current, last;
  };
  const Step steps[] = {
      {kPresetLastOk, true, 1, kPresetLastOk, kPresetAsFound},   // creates the container
      {kPresetAsFound, true, 1, kPresetLastOk, kPresetAsFound},  // not above the last id
      {1012, false, 1, kPresetLastOk, kPresetAsFound},           // not listed
      {1010, true, 2, kPresetLastOk, 1010},                      // above: count + 1
      {1010, true, 2, kPresetLastOk, 1010},                      // saved again: unchanged
      {1011, true, 3, kPresetLastOk, 1011},
  };
  for (const Step& st : steps) {
    ASSERT_TRUE(s.SavePreset(st.id, st.listed, String("p") + String::IntToString(st.id)));
    const BaseContainer w = Presets();
    EXPECT_EQ(w.GetInt32(kPresetKeyCount), st.count) << st.id;
    EXPECT_EQ(w.GetInt32(kPresetKeyCurrent), st.current) << st.id;
    EXPECT_EQ(w.GetInt32(kPresetKeyLast), st.last) << st.id;
    const BaseContainer* p = w.GetContainerInstance(st.id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetString(kPresetKeyName), String("p") + String::IntToString(st.id));
    EXPECT_EQ(p->GetInt32(kPresetKeyId), st.id);
    EXPECT_EQ(p->GetBool(kPresetKeyListed), st.listed);
  }
  // The record's own count and last id mirror the keys stored by the final step.
  EXPECT_EQ(s.presetCount, 3);
  EXPECT_EQ(s.lastPresetId, 1011);
}

// Keys 1006 and 1008 come from the preferences: a count that cannot grow stays at its largest value.
TEST_F(SettingsPresets, AStoredCountAtTheLargestValueIsNotRaisedPastIt) {
  // With the stored count at the int32 maximum, a listed save above the last id still moves the
  // last id to 1010. The count stays at 2147483647 rather than wrapping.
  BaseContainer world;
  world.SetInt32(kPresetKeyCount, 2147483647);
  world.SetInt32(kPresetKeyCurrent, kPresetLastOk);
  world.SetInt32(kPresetKeyLast, kPresetAsFound);
  SetWorldPluginData(kPresetContainerId, world);
  ImportSettings s;
  ASSERT_TRUE(s.SavePreset(1010, true, String("mine")));
  EXPECT_EQ(s.presetCount, 2147483647);
  EXPECT_EQ(s.lastPresetId, 1010);
  EXPECT_EQ(Presets().GetInt32(kPresetKeyCount), 2147483647);
  EXPECT_EQ(Presets().GetContainer(1010).GetString(kPresetKeyName), String("mine"));
}

// Saves a changed record, checks the stored types and the entry count, and loads the preset into a
// record whose unitFactor and mode were set differently.
TEST_F(SettingsPresets, APresetGivesBackEveryStoredFieldAndLeavesTheRestAlone) {
  ImportSettings saved;
  MakeDifferent(saved);
  ASSERT_TRUE(saved.SavePreset(1010, true, String("mine")));
  // Every stored field is kept under its key with its type.
  const BaseContainer world = Presets();
  const BaseContainer* p = world.GetContainerInstance(1010);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetDataPointer(SETTING_SEPARATOR_TEXT)->GetType(), DA_STRING);
  EXPECT_EQ(p->GetDataPointer(SETTING_TEXTURE_FOLDER)->GetType(), DA_FILENAME);
  EXPECT_EQ(p->GetDataPointer(SETTING_SCALE)->GetType(), DA_REAL);
  EXPECT_EQ(p->GetDataPointer(SETTING_UNIT_INDEX)->GetType(), DA_LONG);
  // The entries are the three keys name, id and listed, checked in the test above, plus 44 others.
  EXPECT_EQ(p->GetCount(), 3 + 44);

  ImportSettings loaded;
  loaded.unitFactor = 5.0;
  loaded.mode = kImportModeNewDocument;
  ASSERT_TRUE(loaded.LoadPreset(1010));
  EXPECT_TRUE(DifferentFields(saved, loaded).empty());
  // unitFactor is not taken from the preset and returns to 1.0, while mode keeps the value set
  // before loading.
  EXPECT_EQ(loaded.unitFactor, 1.0);
  EXPECT_EQ(loaded.mode, kImportModeNewDocument);
  EXPECT_EQ(loaded.presetCount, 0);
}

TEST_F(SettingsPresets, MissingKeysLoadTheirDefaultsAndAMissingPresetResetsEverything) {
  ImportSettings s;
  // No container at all: false and nothing changed.
  MakeDifferent(s);
  const ImportSettings before = s;
  // With no preset container, LoadPreset returns false and the record keeps every changed field.
  EXPECT_FALSE(s.LoadPreset(1002));
  EXPECT_TRUE(DifferentFields(s, before).empty());

  // A preset of an older module that knows only two keys (one of them of another type).
  BaseContainer old;
  old.SetString(kPresetKeyName, String("old"));
  old.SetInt32(kPresetKeyId, 1010);
  old.SetBool(kPresetKeyListed, true);
  old.SetBool(SETTING_GROUP_BY_STORY, true);
  old.SetInt32(SETTING_SEPARATOR_TEXT, 5);
  BaseContainer world;
  world.SetContainer(1010, old);
  SetWorldPluginData(kPresetContainerId, world);
  ASSERT_TRUE(s.LoadPreset(1010));
  const ImportSettings defaults;
  EXPECT_EQ(DifferentFields(s, defaults), (std::vector<std::string>{"groupByStory"}));
  EXPECT_EQ(s.separatorText, String("::"));
  EXPECT_EQ(s.textureFolder, Filename("tex"));

  // A preset id that does not exist: every option back to its default, false.
  MakeDifferent(s);
  // Once a container exists, an unknown id still returns false but resets every field to its
  // default. This differs from the missing-container case above, which changed nothing.
  EXPECT_FALSE(s.LoadPreset(1099));
  EXPECT_TRUE(DifferentFields(s, defaults).empty());
}

// The first session saves into a preferences file in a temporary folder and ends when its scope
// closes. A second session on the same file must then load the same fields and name.
TEST(SettingsPersistence, PresetsSurviveTheEndOfTheHostSession) {
  vtest::TempFolder temp;
  const std::string prefs = (temp.Path() / "prefs.json").string();
  vorpa::host::SessionOptions options;
  options.prefsFile = prefs;
  ImportSettings saved;
  MakeDifferent(saved);
  {
    vorpa::host::Session session(options);
    ASSERT_TRUE(saved.SavePreset(1010, true, String("kept")));
  }
  vorpa::host::Session session(options);
  ImportSettings loaded;
  ASSERT_TRUE(loaded.LoadPreset(1010));
  EXPECT_TRUE(DifferentFields(saved, loaded).empty());
  EXPECT_EQ(Presets().GetContainer(1010).GetString(kPresetKeyName), String("kept"));
}

}  // namespace
