// The import options dialog driven by a scripted user: the file information, the update targets,
// the options with their enabling rules, units and scale, the presets, Help, OK and Cancel.
#include <map>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DialogScript.h"
#include "dialog_test_support.h"

#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_OptionsDialog.h"
#include "VORPA_import_c4d_Tags.h"

namespace {

using vorpa::host::DialogAction;
using vorpa::host::DialogRecord;
using vorpa::host::DialogRecords;
using vorpa::host::DialogScript;
using vorpa::host::DialogSnapshot;
using namespace dialog_script;

// Keys 1006-1008 against the presets listed in the container's order.
void ExpectPresetKeysMatchTheList(const char* when) {
  // Only container entries with the listed flag set are counted; the key entries are integers and
  // fail the type check. The count, current and last keys must then equal the number of listed
  // presets, the first listed id and the last listed id.
  const BaseContainer w = dialog_test::Presets();
  Int32 count = 0, first = 0, last = 0;
  for (Int32 i = 0; i < w.GetCount(); ++i) {
    const GeData* d = w.GetIndexData(i);
    if (!d || d->GetType() != DA_CONTAINER || !d->GetContainer().GetBool(kPresetKeyListed))
      continue;
    const Int32 id = d->GetContainer().GetInt32(kPresetKeyId);
    if (count++ == 0) first = id;
    last = id;
  }
  EXPECT_EQ(w.GetInt32(kPresetKeyCount), count) << when;
  EXPECT_EQ(w.GetInt32(kPresetKeyCurrent), first) << when;
  EXPECT_EQ(w.GetInt32(kPresetKeyLast), last) << when;
}

// The text of the preset popup's selected entry.
std::string SelectedPreset(const DialogSnapshot& snap) {
  // The popup's value is the child id of the selected entry; an id that matches no child gives an
  // empty string.
  const Int32 child = snap.Find(IDC_PRESET_POPUP)->value.GetInt32();
  for (const auto& c : snap.Children(IDC_PRESET_POPUP))
    if (c.first == child) return c.second;
  return std::string();
}

// A started module, the settings and run state the dialog writes into, and a loader bound to those
// settings with a null second argument.
class OptionsDialogTest : public ::testing::Test {
 protected:
  dialog_test::StartedModule module;
  ImportSettings settings;
  ImportRunState run;
  Loader loader{settings, nullptr};

  // Each test starts with House.VORPA and the default header, so a root named House is the root
  // named like the file. The foreign tag type is registered so that objects carrying it are listed
  // as update targets, as the target list tests show.
  void SetUp() override {
    loader.sceneFile = Filename("/scenes/House.VORPA");
    dialog_test::ApplyHeader(loader, dialog_test::Header{});
    vorpa::host::RegisterForeignTag(FOREIGN_IMPORT_TAG_1, "older importer");
  }

  // Queues the actions for the options dialog and runs it inside the module; the status stays -1
  // only if the call never assigns it.
  Int32 Run(std::vector<DialogAction> actions) {
    vorpa::host::QueueDialogScript(DialogScript{DLG_IMPORT_OPTIONS, std::move(actions)});
    Int32 status = -1;
    module.InModule([&] { status = RunImportOptionsDialog(settings, run, loader, true); });
    return status;
  }
  // Runs the dialog with the README's sample script (samples/options-update.json).
  Int32 RunSample() {
    // Unlike Run, both the dialog and the actions come from the JSON file; a load error is printed
    // with the failed expectation.
    std::string error;
    EXPECT_TRUE(vorpa::host::LoadScript(
        std::string(VORPA_SOURCE_DIR) + "/samples/options-update.json", &error))
        << error;
    Int32 status = -1;
    module.InModule([&] { status = RunImportOptionsDialog(settings, run, loader, true); });
    return status;
  }
  // Last is the record of the most recent dialog and Closed its final snapshot, which the tests
  // read as the state the dialog closed with; both need at least one record and one snapshot.
  const DialogRecord& Last() const { return DialogRecords().back(); }
  const DialogSnapshot& Closed() const { return Last().snapshots.back(); }
  // The first snapshot with that label in the latest dialog, or null when the script took none.
  const DialogSnapshot* Snapshot(const std::string& label) const {
    for (const DialogSnapshot& s : Last().snapshots)
      if (s.label == label) return &s;
    return nullptr;
  }

  // A null of the active document (under parent, after the existing children) with a tag.
  BaseObject* AddObject(const char* name, Int32 tagType, BaseObject* parent = nullptr,
                        Int32 type = Onull) {
    BaseDocument* doc = GetActiveDocument();
    BaseObject* op = BaseObject::Alloc(type);
    op->SetName(String(name));
    // Inserting after the last existing sibling keeps objects in the order they are added, which
    // the order of the target list in later tests depends on.
    BaseObject* pred = parent ? parent->GetDownLast() : nullptr;
    if (!parent)
      for (BaseObject* o = doc->GetFirstObject(); o; o = o->GetNext()) pred = o;
    doc->InsertObject(op, parent, pred);
    // A tag type of 0 leaves the object without a tag.
    if (tagType != 0) module.InModule([&] { op->MakeTag(tagType); });
    return op;
  }
  // Writes settings into the object's settings tag.
  void StoreSettings(BaseObject* op, const std::function<void(ImportSettings&)>& change) {
    // Starts from the default settings, so only what change sets differs from them; the write into
    // the object's settings tag must succeed.
    ImportSettings s;
    change(s);
    ASSERT_TRUE(VorpaTag().WriteSettingsToTag(op->GetTag(ID_VORPA_TAG), s, loader.sceneFile,
                                              Vector(), loader.versionText, loader.headerText2));
  }
};

// OK on a document whose only object has no tag: status 0, current-document mode, no root,
// settings equal to the defaults and a scene scale of 1.
TEST_F(OptionsDialogTest, ADocumentWithoutTargetsOffersNoUpdateAndOkKeepsTheDefaults) {
  AddObject("House", 0);  // a null without a tag is no target
  ASSERT_EQ(Run({Ok()}), 0);
  const DialogSnapshot& snap = Closed();
  // The streamed errors.front() is evaluated only when the check fails, that is when errors is not
  // empty.
  EXPECT_TRUE(Last().errors.empty()) << Last().errors.front();
  EXPECT_EQ(Last().title, "Vorpa importer for Cinema4D");
  EXPECT_FALSE(snap.Enabled(IDC_TARGET_UPDATE));
  EXPECT_FALSE(snap.Enabled(IDC_TARGET_LIST));
  EXPECT_TRUE(snap.Find(IDC_TARGET_CURRENT)->value.GetBool());
  EXPECT_EQ(settings.mode, kImportModeCurrentDocument);
  EXPECT_EQ(run.importRoot, nullptr);
  EXPECT_TRUE(dialog_test::DifferentFields(settings, ImportSettings()).empty());
  EXPECT_EQ(run.sceneScale, 1.0);

  // Header: version, credit link, the two images attached and drawn.
  EXPECT_EQ(snap.Find(IDC_VERSION_TEXT)->value.GetString(), String(" v 2.62"));
  EXPECT_EQ(snap.Find(IDC_CREDIT_LINK)->link, String(VORPA_MAKER_WEB_ADDRESS));
  for (Int32 id : {IDC_LOGO_AREA, IDC_NAME_AREA}) {
    EXPECT_TRUE(snap.Find(id)->attached);
    EXPECT_EQ(snap.Find(id)->areaFlags, USERAREAFLAGS::COREMESSAGE);
    EXPECT_FALSE(snap.Find(id)->draws.empty());
  }
  // Units: the file's metre and the new document's centimetre.
  EXPECT_EQ(snap.Find(IDC_FILE_UNIT)->value.GetString(), String("m"));
  EXPECT_EQ(snap.Find(IDC_FILE_FACTOR)->value.GetString(), String("1"));
  EXPECT_EQ(snap.Find(IDC_DOCUMENT_UNIT)->value.GetString(), String("cm"));
  EXPECT_EQ(snap.Find(IDC_DOCUMENT_SCALE)->value.GetString(), String("1"));
  // Ten unit entries, the last one "inch".
  EXPECT_EQ(snap.Children(SETTING_UNIT_INDEX).size(), 10u);
  EXPECT_EQ(snap.Children(SETTING_UNIT_INDEX)[9].second, "inch");
  // Presets: "as found" was listed at the opening, "last OK" saved at OK; nothing from a tag.
  EXPECT_EQ(snap.Children(IDC_PRESET_POPUP),
            (std::vector<std::pair<Int32, std::string>>{{0, "Current settings"}, {-1, ""}}));
  const BaseContainer w = dialog_test::Presets();
  EXPECT_NE(w.GetContainerInstance(kPresetAsFound), nullptr);
  EXPECT_EQ(w.GetContainer(kPresetLastOk).GetString(kPresetKeyName), String("Last import"));
  EXPECT_EQ(w.GetContainerInstance(kPresetFromTag), nullptr);
  // The mouse pointer: normal while the dialog waits, busy after it.
  const auto& pointer = vorpa::host::Recorded().mousePointer;
  // The last two pointer changes are compared, so earlier ones made while opening do not matter.
  ASSERT_GE(pointer.size(), 2u);
  EXPECT_EQ(pointer[pointer.size() - 2], MOUSE_NORMAL);
  EXPECT_EQ(pointer.back(), MOUSE_BUSY);
}

// Version 2.13 adds an "Exporter build" line that 2.10 lacks, shifting the later child ids by one.
// The 2.50 lines are not compared; only that version enables element grouping.
TEST_F(OptionsDialogTest, TheInformationLinesFollowTheFileVersion) {
  struct Case {
    Int32 version;
    const char* text;
    std::vector<std::pair<Int32, std::string>> lines;
    bool elementGrouping;
  };
  const std::vector<Case> cases = {
      {kSceneVersion213,
       "2.13",
       {{0, "Folder:              /scenes"},
        {1, "File:                House.VORPA"},
        {2, "Project:          Project A"},
        {3, "Version:         2.13"},
        {4, "Exporter build:   4711"},
        {-1, ""},
        {5, "Points:          8"},
        {6, "Polygons:      4"},
        {7, "Elements:      3"},
        {8, "Cameras:       2"},
        {9, "Lights:           1"}},
       false},
      {kSceneVersion210,
       "2.10",
       {{0, "Folder:              /scenes"},
        {1, "File:                House.VORPA"},
        {2, "Project:          Project A"},
        {3, "Version:         2.10"},
        {-1, ""},
        {4, "Points:          8"},
        {5, "Polygons:      4"},
        {6, "Elements:      3"},
        {7, "Cameras:       2"},
        {8, "Lights:           1"}},
       false},
      {kSceneVersion250, "2.50", {}, true},
  };
  for (const Case& c : cases) {
    dialog_test::Header h;
    h.version = c.version;
    h.versionText = c.text;
    // The header is applied anew for each case so each run sees only its version.
    dialog_test::ApplyHeader(loader, h);
    ASSERT_EQ(Run({Ok()}), 0);
    const DialogSnapshot& snap = Closed();
    EXPECT_EQ(snap.Find(IDC_FILE_NAME)->value.GetString(), String("House.VORPA"));
    if (!c.lines.empty()) {
      EXPECT_EQ(snap.Children(IDC_FILE_INFO), c.lines) << c.text;
    }
    EXPECT_EQ(snap.Enabled(SETTING_GROUP_BY_ELEMENT), c.elementGrouping) << c.text;
  }
}

// Targets are top-level nulls with the importer's tag and objects with the foreign tag below an
// untagged null; objects below a target, a tagged camera and anything below it are left out.
TEST_F(OptionsDialogTest, ARootNamedLikeTheFileIsPreselectedAndItsTagGivesTheSettings) {
  BaseObject* root = AddObject("House", ID_VORPA_TAG);
  AddObject("Inner", ID_VORPA_TAG, root);  // below a target: not searched
  BaseObject* second = AddObject("House", ID_VORPA_TAG);
  BaseObject* other = AddObject("Other", 0);
  BaseObject* older = AddObject("Older", FOREIGN_IMPORT_TAG_1, other);
  BaseObject* camera = AddObject("House", ID_VORPA_TAG, nullptr, Ocamera);  // not a null
  AddObject("Deep", ID_VORPA_TAG, camera);                                  // not descended into
  StoreSettings(root, [](ImportSettings& s) {
    s.groupByStory = true;
    s.scale = 2.0;
    s.separatorText = String("/");
  });
  StoreSettings(second, [](ImportSettings& s) { s.groupByClass = true; });

  ASSERT_EQ(Run({Snap("opened"), Ok()}), 0);
  const DialogSnapshot* opened = Snapshot("opened");
  ASSERT_NE(opened, nullptr);
  const auto* list = opened->Find(IDC_TARGET_LIST);
  // Three targets in document order: both top-level Houses and Older, found under the untagged
  // Other.
  ASSERT_EQ(list->items.size(), 3u);
  EXPECT_EQ(list->items[0].second.GetString(LV_COLUMN_NAME), String("House"));
  EXPECT_EQ(list->items[1].second.GetString(LV_COLUMN_NAME), String("House"));
  EXPECT_EQ(list->items[2].second.GetString(LV_COLUMN_NAME), String("Older"));
  // Row 0 is preselected as the first root named like the file, which also switches the target
  // choice to update.
  EXPECT_EQ(list->selection, (std::set<Int32>{0}));
  EXPECT_EQ(list->layout.GetInt32(LV_COLUMN_NAME), LV_COLUMN_TEXT);
  EXPECT_TRUE(opened->Find(IDC_TARGET_UPDATE)->value.GetBool());
  EXPECT_FALSE(opened->Find(IDC_TARGET_CURRENT)->value.GetBool());
  EXPECT_FALSE(opened->Find(IDC_TARGET_NEW)->value.GetBool());
  EXPECT_TRUE(opened->Enabled(IDC_TARGET_UPDATE));
  EXPECT_TRUE(opened->Enabled(IDC_TARGET_LIST));
  EXPECT_TRUE(opened->Find(SETTING_GROUP_BY_STORY)->value.GetBool());
  // Preset 1001 holds the tag's settings and is the selected entry.
  const auto children = opened->Children(IDC_PRESET_POPUP);
  const Int32 selected = opened->Find(IDC_PRESET_POPUP)->value.GetInt32();
  bool found = false;
  for (const auto& c : children)
    found = found || (c.first == selected && c.second == "Settings of the selected import");
  EXPECT_TRUE(found);
  ImportSettings fromPreset;
  // The tag's settings are also stored as preset kPresetFromTag in the world container.
  ASSERT_TRUE(fromPreset.LoadPreset(kPresetFromTag));
  EXPECT_TRUE(fromPreset.groupByStory);
  EXPECT_EQ(fromPreset.separatorText, String("/"));

  // The settings come from the preselected root's tag only; the second House's groupByClass is not
  // applied.
  EXPECT_EQ(settings.mode, kImportModeUpdate);
  EXPECT_EQ(run.importRoot, root);
  EXPECT_TRUE(settings.groupByStory);
  EXPECT_FALSE(settings.groupByClass);
  EXPECT_EQ(settings.scale, 2.0);
  EXPECT_EQ(settings.separatorText, String("/"));
  EXPECT_TRUE(Closed().Find(IDC_TARGET_LIST)->items.empty());  // cleared on OK
  (void)older;
}

TEST_F(OptionsDialogTest, ChoosingATargetWithoutSettingsTagKeepsTheSettingsAndDropsPreset1001) {
  BaseObject* root = AddObject("House", ID_VORPA_TAG);
  BaseObject* older = AddObject("Older", FOREIGN_IMPORT_TAG_1);
  StoreSettings(root, [](ImportSettings& s) { s.groupByStory = true; });
  // Row 1 is Older, which carries the foreign tag and none of the importer's settings.
  ASSERT_EQ(Run({Select(IDC_TARGET_LIST, {1}), Snap("after"), Ok()}), 0);
  const DialogSnapshot* after = Snapshot("after");
  for (const auto& c : after->Children(IDC_PRESET_POPUP))
    EXPECT_NE(c.second, "Settings of the selected import");
  EXPECT_EQ(dialog_test::Presets().GetContainerInstance(kPresetFromTag), nullptr);
  EXPECT_TRUE(settings.groupByStory);  // as loaded from the first root's tag
  EXPECT_EQ(settings.mode, kImportModeUpdate);
  EXPECT_EQ(run.importRoot, older);
}

TEST_F(OptionsDialogTest, ScriptedSessionsAndTheSettingsTheyLeave) {
  struct Case {
    const char* name;
    Float64 fileFactor;
    std::vector<DialogAction> actions;
    std::function<void(const ImportSettings&, const DialogSnapshot&)> expect;
    Int32 status = 0;
  };
  // The lower bound the scale is raised to; the third case compares it exactly.
  const Float64 minimum = 9.999999974752427e-7;
  std::vector<Case> cases;
  cases.push_back({"unit m, value 1, file factor 0.01",
                   0.01,
                   {SetOn(SETTING_USE_UNIT, true), Set(SETTING_UNIT_INDEX, GeData(Int32(1))),
                    Set(SETTING_UNIT_VALUE, GeData(1.0)), Snap("units"), Ok()},
                   [this](const ImportSettings& s, const DialogSnapshot&) {
                     // The scene scale is the file factor times the scale: 0.01 * 100 = 1, as in
                     // the other cases, 1 * 0.0001 and 1000 * minimum.
                     EXPECT_DOUBLE_EQ(s.scale, 100.0);
                     EXPECT_DOUBLE_EQ(run.sceneScale, 1.0);
                     EXPECT_TRUE(s.useUnit);
                     EXPECT_EQ(s.unitIndex, 1);
                   }});
  cases.push_back({"scale 0.0001 without unit",
                   1.0,
                   {Set(SETTING_SCALE, GeData(0.0001)), Ok()},
                   [this](const ImportSettings& s, const DialogSnapshot&) {
                     EXPECT_DOUBLE_EQ(s.scale, 0.0001);
                     EXPECT_DOUBLE_EQ(run.sceneScale, 0.0001);
                   }});
  cases.push_back({"unit factor 1e-9 is raised",
                   1000.0,
                   {SetOn(SETTING_USE_UNIT, true), Set(SETTING_UNIT_INDEX, GeData(Int32(0))),
                    Set(SETTING_UNIT_VALUE, GeData(1000.0)), Ok()},
                   [&](const ImportSettings& s, const DialogSnapshot&) {
                     // The unit asks for a factor of 1e-9, as the case name gives, which is raised
                     // to minimum.
                     EXPECT_EQ(s.scale, minimum);
                     EXPECT_DOUBLE_EQ(run.sceneScale, 1000.0 * minimum);
                   }});
  cases.push_back({"a file factor of 0 counts as 1",
                   0.0,
                   {SetOn(SETTING_USE_UNIT, true), Set(SETTING_UNIT_INDEX, GeData(Int32(2))), Ok()},
                   [this](const ImportSettings& s, const DialogSnapshot&) {
                     // A file factor of 0 is taken as 1, so the scene scale equals the scale of
                     // 100.
                     EXPECT_DOUBLE_EQ(s.scale, 100.0);
                     EXPECT_DOUBLE_EQ(run.sceneScale, 100.0);
                   }});
  cases.push_back({"cleared separator",
                   1.0,
                   {Set(SETTING_SEPARATOR_TEXT, GeData(String(""))), Snap("sep"), Ok()},
                   [](const ImportSettings& s, const DialogSnapshot&) {
                     EXPECT_EQ(s.separatorText, String("::"));
                   }});
  cases.push_back({"new document, options changed",
                   1.0,
                   {SetOn(IDC_TARGET_NEW, true), SetOn(SETTING_GROUP_BY_STORY, true),
                    SetOn(SETTING_SORT, false), Set(SETTING_PHONG_ANGLE, GeData(45.0)),
                    Set(SETTING_PROJECTION, GeData(Int32(3))),
                    Set(SETTING_TEXTURE_FOLDER, GeData(String("maps"))), Ok()},
                   [](const ImportSettings& s, const DialogSnapshot&) {
                     EXPECT_EQ(s.mode, kImportModeNewDocument);
                     EXPECT_TRUE(s.groupByStory);
                     EXPECT_FALSE(s.sort);
                     // 45 degrees entered, π/4 radians stored.
                     EXPECT_NEAR(s.phongAngle, 0.7853981633974483, 1e-12);
                     EXPECT_EQ(s.projection, 3);
                     EXPECT_EQ(s.textureFolder, Filename("maps"));
                   }});
  cases.push_back({"changing the unit keeps the user's other changes",
                   1.0,
                   {SetOn(SETTING_GROUP_BY_CLASS, true), SetOn(SETTING_USE_UNIT, true),
                    Set(SETTING_UNIT_VALUE, GeData(2.0)), Snap("kept"), Cancel()},
                   [](const ImportSettings&, const DialogSnapshot& snap) {
                     EXPECT_TRUE(snap.Find(SETTING_GROUP_BY_CLASS)->value.GetBool());
                     // Turning the unit on and changing its value leaves grouping by class on; the
                     // factor is shown as text with five decimals.
                     EXPECT_EQ(snap.Find(IDC_UNIT_FACTOR)->value.GetString(), String("x50.00000"));
                   },
                   14001});
  cases.push_back({"n-gons always use the angle",
                   1.0,
                   {SetOn(SETTING_UNTRIANGULATE_USE_ANGLE, false),
                    SetOn(SETTING_UNTRIANGULATE_NGONS, true), Snap("ngons"), Ok()},
                   [](const ImportSettings& s, const DialogSnapshot& snap) {
                     // Turning n-gons on forces the angle option on and disables it, although the
                     // script turned it off first.
                     EXPECT_TRUE(snap.Find(SETTING_UNTRIANGULATE_USE_ANGLE)->value.GetBool());
                     EXPECT_FALSE(snap.Enabled(SETTING_UNTRIANGULATE_USE_ANGLE));
                     EXPECT_TRUE(s.untriangulateNgons);
                     EXPECT_TRUE(s.untriangulateUseAngle);
                   }});
  cases.push_back(
      {"cancel",
       1.0,
       {SetOn(SETTING_GROUP_BY_STORY, true), Cancel()},
       [](const ImportSettings& s, const DialogSnapshot&) { EXPECT_FALSE(s.groupByStory); },
       14001});

  std::map<std::string, size_t> recordOf;  // each case's dialog record
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty preset container, so the "last OK" preset of the case before cannot load into this
    // one.
    SetWorldPluginData(kPresetContainerId, BaseContainer());  // no "last OK" of the case before
    settings = ImportSettings();
    run = ImportRunState();
    dialog_test::Header h;
    h.unitFactor = c.fileFactor;
    dialog_test::ApplyHeader(loader, h);
    EXPECT_EQ(Run(c.actions), c.status);
    EXPECT_TRUE(Last().errors.empty()) << Last().errors.front();
    // With more than one snapshot the first is the case's labelled one; otherwise the state at
    // closing is used.
    const DialogSnapshot& snap = Last().snapshots.size() > 1 ? Last().snapshots.front() : Closed();
    c.expect(settings, snap);
    // The index of this case's record, kept for the checks after the loop.
    recordOf[c.name] = DialogRecords().size() - 1;
  }
  // The units case shows the computed factor, and the cleared separator is shown as "::".
  const auto firstSnapshot = [&](const std::string& name) -> const DialogSnapshot& {
    const auto& record = DialogRecords().at(recordOf.at(name));
    EXPECT_FALSE(record.snapshots.empty()) << name;
    static const DialogSnapshot none;
    return record.snapshots.empty() ? none : record.snapshots.front();
  };
  EXPECT_EQ(
      firstSnapshot("unit m, value 1, file factor 0.01").Find(IDC_UNIT_FACTOR)->value.GetString(),
      String("x100.00000"));
  EXPECT_EQ(firstSnapshot("cleared separator").Find(SETTING_SEPARATOR_TEXT)->value.GetString(),
            String("::"));
}

TEST_F(OptionsDialogTest, UpdateChosenWithoutASelectedRootImportsIntoTheCurrentDocument) {
  AddObject("Elsewhere", ID_VORPA_TAG);
  // Elsewhere is not named like the file, so nothing is preselected; choosing update selects row
  // 0, and clearing the selection before OK makes the import go into the current document.
  ASSERT_EQ(
      Run({SetOn(IDC_TARGET_UPDATE, true), Snap("update"), Select(IDC_TARGET_LIST, {}), Ok()}), 0);
  // Choosing update selects the first root when none is selected.
  EXPECT_EQ(Snapshot("update")->Find(IDC_TARGET_LIST)->selection, (std::set<Int32>{0}));
  EXPECT_TRUE(Snapshot("update")->Enabled(IDC_TARGET_LIST));
  EXPECT_EQ(settings.mode, kImportModeCurrentDocument);
  EXPECT_EQ(run.importRoot, nullptr);
}

// Each case runs its actions, takes a snapshot and cancels; disabled and enabled ids are checked
// on that snapshot, ids of neither list not at all.
TEST_F(OptionsDialogTest, EnablingRulesFollowTheOptions) {
  struct Case {
    const char* name;
    std::vector<DialogAction> actions;
    std::vector<Int32> disabled;
    std::vector<Int32> enabled;
  };
  const std::vector<Case> cases = {
      {"defaults",
       {},
       {SETTING_UNIT_VALUE, SETTING_UNIT_INDEX, SETTING_CLEAN_EMPTY_POLYGON_OBJECTS,
        IDC_PRESET_RENAME, IDC_PRESET_DELETE, IDC_PRESET_OVERWRITE},
       {SETTING_SCALE, SETTING_NESTED_MODE, SETTING_TEXTURE_FOLDER, SETTING_OPTIMIZE_TOLERANCE,
        SETTING_PHONG_ANGLE}},
      {"use unit",
       {SetOn(SETTING_USE_UNIT, true)},
       {SETTING_SCALE},
       {SETTING_UNIT_VALUE, SETTING_UNIT_INDEX}},
      {"no materials",
       {SetOn(SETTING_USE_MATERIALS, false)},
       {SETTING_IMPORT_MATERIALS, IDC_PROJECTION_LABEL, SETTING_IMPORT_TEXTURES, SETTING_PROJECTION,
        SETTING_TEXTURE_FOLDER},
       {}},
      {"no textures",
       {SetOn(SETTING_IMPORT_TEXTURES, false)},
       {SETTING_TEXTURE_FOLDER},
       {SETTING_PROJECTION}},
      {"not nested",
       {SetOn(SETTING_GROUP_NESTED, false)},
       {SETTING_NESTED_MODE},
       {SETTING_CLEAN_EMPTY_POLYGON_OBJECTS}},
      {"nested mode 1",
       {Set(SETTING_NESTED_MODE, GeData(Int32(1)))},
       {},
       {SETTING_CLEAN_EMPTY_POLYGON_OBJECTS}},
      {"no phong", {SetOn(SETTING_PHONG, false)}, {IDC_PHONG_ANGLE_GROUP, SETTING_PHONG_ANGLE}, {}},
      {"no uvw", {SetOn(SETTING_IMPORT_UVW, false)}, {IDC_UV_SCALE_GROUP, SETTING_UV_SCALE}, {}},
      {"no optimize",
       {SetOn(SETTING_OPTIMIZE, false)},
       {SETTING_OPTIMIZE_POLYGONS, SETTING_OPTIMIZE_UNUSED_POINTS, SETTING_OPTIMIZE_POINTS,
        IDC_OPTIMIZE_LABEL, IDC_TOLERANCE_GROUP},
       {}},
      {"no point merge",
       {SetOn(SETTING_OPTIMIZE_POINTS, false)},
       {IDC_TOLERANCE_GROUP},
       {SETTING_OPTIMIZE_POLYGONS}},
      {"no untriangulate",
       {SetOn(SETTING_UNTRIANGULATE, false)},
       {SETTING_UNTRIANGULATE_USE_ANGLE, SETTING_UNTRIANGULATE_NGONS, IDC_UNTRIANGULATE_ANGLE_GROUP,
        IDC_UNTRIANGULATE_LABEL},
       {}},
      {"n-gons off again",
       {SetOn(SETTING_UNTRIANGULATE_NGONS, true), SetOn(SETTING_UNTRIANGULATE_NGONS, false)},
       {},
       {SETTING_UNTRIANGULATE_USE_ANGLE}},
      {"no sort", {SetOn(SETTING_SORT, false)}, {SETTING_SORT_ONLY_IMPORTED}, {}},
  };
  for (const Case& c : cases) {
    std::vector<DialogAction> actions = c.actions;
    actions.push_back(Snap("rules"));
    actions.push_back(Cancel());
    EXPECT_EQ(Run(actions), 14001);
    const DialogSnapshot* snap = Snapshot("rules");
    ASSERT_NE(snap, nullptr);
    EXPECT_TRUE(Last().errors.empty()) << c.name << ": " << Last().errors.front();
    for (Int32 id : c.disabled) EXPECT_FALSE(snap->Enabled(id)) << c.name << " " << id;
    for (Int32 id : c.enabled) EXPECT_TRUE(snap->Enabled(id)) << c.name << " " << id;
  }
}

TEST_F(OptionsDialogTest, PresetsAreMadeRenamedOverwrittenAndDeletedWithTheirKeysKeptCurrent) {
  // OK without actions stores the "as found" and "last OK" presets that the second run starts
  // with.
  ASSERT_EQ(Run({Ok()}), 0);  // stores "as found" and "last OK"
  // The rename prompts take these answers in order: "Mine" names the first new preset, "Renamed"
  // the rename, and nullopt declines the second new preset.
  vorpa::host::QueueRename(std::string("Mine"));
  vorpa::host::QueueRename(std::string("Renamed"));
  vorpa::host::QueueRename(std::nullopt);
  // Wraps the key check as a dialog action so that it runs at that point in the script.
  auto check = [](const char* when) {
    return Call([when](GeDialog&) { ExpectPresetKeysMatchTheList(when); });
  };
  // Sets the popup's value to the child with that text; with no such child the value stays.
  auto childNamed = [](const char* name) {
    return Call([name](GeDialog& d) {
      for (const auto& c : vorpa::host::SnapshotOf(d).Children(IDC_PRESET_POPUP))
        if (c.second == name) d.SetInt32(IDC_PRESET_POPUP, c.first);
    });
  };
  // The user picks the entry: the host sets it, then the dialog hears of it.
  ASSERT_EQ(Run({check("opened"),
                 Press(IDC_PRESET_NEW),
                 check("new"),
                 Snap("new"),
                 SetOn(SETTING_GROUP_BY_STORY, true),
                 Press(IDC_PRESET_OVERWRITE),
                 Press(IDC_PRESET_RENAME),
                 check("renamed"),
                 Snap("renamed"),
                 Press(IDC_PRESET_NEW),
                 check("declined"),
                 childNamed("Current settings"),
                 Press(IDC_PRESET_LOAD),
                 Snap("builtin"),
                 childNamed("Renamed"),
                 Press(IDC_PRESET_LOAD),
                 Snap("user"),
                 Press(IDC_PRESET_DELETE),
                 check("deleted"),
                 Snap("deleted"),
                 Cancel()}),
            14001);
  EXPECT_TRUE(Last().errors.empty()) << Last().errors.front();

  const DialogSnapshot* made = Snapshot("new");
  const Int32 madeChild = made->Find(IDC_PRESET_POPUP)->value.GetInt32();
  std::string madeName;
  for (const auto& c : made->Children(IDC_PRESET_POPUP))
    if (c.first == madeChild) madeName = c.second;
  // The new preset is selected under the name given at the prompt, and its Rename, Delete and
  // Overwrite buttons are on.
  EXPECT_EQ(madeName, "Mine");
  EXPECT_TRUE(made->Enabled(IDC_PRESET_RENAME) && made->Enabled(IDC_PRESET_DELETE) &&
              made->Enabled(IDC_PRESET_OVERWRITE));

  const DialogSnapshot* renamed = Snapshot("renamed");
  // Renaming keeps the same child id and the same number of entries; the renamed preset is listed
  // last.
  EXPECT_EQ(renamed->Find(IDC_PRESET_POPUP)->value.GetInt32(), madeChild);
  EXPECT_EQ(renamed->Children(IDC_PRESET_POPUP).back().second, "Renamed");
  EXPECT_EQ(renamed->Children(IDC_PRESET_POPUP).size(),
            Snapshot("new")->Children(IDC_PRESET_POPUP).size());

  // Loading "Current settings" gives its stored options, in which grouping by story is off, and
  // disables Delete.
  EXPECT_FALSE(Snapshot("builtin")->Enabled(IDC_PRESET_DELETE));
  EXPECT_FALSE(Snapshot("builtin")->Find(SETTING_GROUP_BY_STORY)->value.GetBool());
  EXPECT_TRUE(Snapshot("user")->Enabled(IDC_PRESET_DELETE));
  EXPECT_TRUE(
      Snapshot("user")->Find(SETTING_GROUP_BY_STORY)->value.GetBool());  // overwritten before

  const DialogSnapshot* deleted = Snapshot("deleted");
  for (const auto& c : deleted->Children(IDC_PRESET_POPUP)) EXPECT_NE(c.second, "Renamed");
  // Deleting falls back to child 0 and disables Delete again; the preset is gone from the world
  // container too.
  EXPECT_EQ(deleted->Find(IDC_PRESET_POPUP)->value.GetInt32(), 0);
  EXPECT_FALSE(deleted->Enabled(IDC_PRESET_DELETE));
  EXPECT_EQ(dialog_test::Presets().GetContainerInstance(kPresetFirstUser), nullptr);
  // Every queued answer was taken, including the declined one.
  EXPECT_EQ(vorpa::host::PendingAnswers(), 0u);
}

TEST_F(OptionsDialogTest, ANewPresetNeverReplacesAStoredOne) {
  // A user preset 1010, then preset 1001 stored after it: the last listed id is then 1001.
  ImportSettings user;
  user.SavePreset(kPresetAsFound, true, String("Current settings"));
  user.SavePreset(kPresetFirstUser, true, String("Kept"));
  BaseObject* root = AddObject("House", ID_VORPA_TAG);
  StoreSettings(root, [](ImportSettings&) {});
  vorpa::host::QueueRename(std::string("Fresh"));
  // Before New the last key points at kPresetFromTag; New must still skip kPresetFirstUser, which
  // is taken, and use the next id.
  ASSERT_EQ(Run({Call([](GeDialog&) {
                   EXPECT_EQ(dialog_test::Presets().GetInt32(kPresetKeyLast), kPresetFromTag);
                 }),
                 Press(IDC_PRESET_NEW), Ok()}),
            0);
  const BaseContainer w = dialog_test::Presets();
  EXPECT_EQ(w.GetContainer(kPresetFirstUser).GetString(kPresetKeyName), String("Kept"));
  EXPECT_EQ(w.GetContainer(kPresetFirstUser + 1).GetString(kPresetKeyName), String("Fresh"));
}

// The preset popup keeps the preset the user picked while the entry of the selected import comes
// and goes with the update target, and Save, Rename and Delete follow the entry that is selected.
TEST_F(OptionsDialogTest, ThePresetSelectionStaysOnThePickedPresetWhenTheTargetChanges) {
  // Barn is not named like the file, so nothing is preselected until update is chosen, which
  // selects row 0 and with it the entry of the selected import.
  struct Case {
    const char* picked;    // picked while the entry of the selected import is listed (null: none)
    const char* expected;  // selected once that entry is gone
    bool userPreset;
  };
  const std::vector<Case> cases = {
      {"A", "A", true},
      {"B", "B", true},
      {"Last import", "Last import", false},
      {"Current settings", "Current settings", false},
      {nullptr, "Last import", false},  // the entry itself is gone
  };
  const std::vector<std::pair<Int32, std::string>> stored = {{kPresetAsFound, "Current settings"},
                                                             {kPresetLastOk, "Last import"},
                                                             {kPresetFirstUser, "B"},
                                                             {kPresetFirstUser + 1, "A"}};
  BaseObject* barn = AddObject("Barn", ID_VORPA_TAG);  // a root that is not named like the file
  StoreSettings(barn, [](ImportSettings& s) { s.groupByClass = true; });
  for (const Case& c : cases) {
    SetWorldPluginData(kPresetContainerId, BaseContainer());
    for (const auto& [id, name] : stored)
      ImportSettings().SavePreset(id, true, String(name.c_str()));

    std::vector<DialogAction> actions = {SetOn(IDC_TARGET_UPDATE, true), Snap("update")};
    // The preset is picked by its text, given as a string value.
    if (c.picked) actions.push_back(Set(IDC_PRESET_POPUP, GeData(String(c.picked))));
    actions.push_back(SetOn(IDC_TARGET_CURRENT, true));
    actions.push_back(Snap("current"));
    // The user presets A and B have their buttons enabled, so the delete is pressed normally.
    if (c.userPreset)
      actions.push_back(Press(IDC_PRESET_DELETE));
    else  // a delete that reaches the dialog although its button is disabled
      actions.push_back(Call([](GeDialog& d) { d.Command(IDC_PRESET_DELETE, BaseContainer()); }));
    actions.push_back(Cancel());
    ASSERT_EQ(Run(actions), 14001);
    EXPECT_TRUE(Last().errors.empty()) << c.expected << ": " << Last().errors.front();

    // Choosing update with the barn root selects the entry of its settings.
    EXPECT_EQ(SelectedPreset(*Snapshot("update")), "Settings of the selected import");
    const DialogSnapshot* current = Snapshot("current");
    EXPECT_EQ(SelectedPreset(*current), c.expected);
    for (Int32 id : {IDC_PRESET_OVERWRITE, IDC_PRESET_RENAME, IDC_PRESET_DELETE})
      EXPECT_EQ(current->Enabled(id), c.userPreset) << c.expected << ", button " << id;
    // Only the selected user preset is deleted.
    const BaseContainer w = dialog_test::Presets();
    // Only the picked user preset is deleted; built-in presets stay even when the delete command
    // reaches the dialog.
    for (const auto& [id, name] : stored)
      EXPECT_EQ(w.GetContainerInstance(id) == nullptr, c.userPreset && name == c.expected)
          << c.expected << ": preset " << name;
  }
}

// The sample's update leaves the tag's preset stored; the next dialog, for a file without a root of
// its name, drops that entry and keeps "Last import" selected, so Load gives the sample's options.
TEST_F(OptionsDialogTest, AfterTheSampleUpdateTheNextDialogKeepsLastImportSelected) {
  // The first OK stores the "last OK" preset; the sample's OK later replaces it with the sample's
  // options.
  ASSERT_EQ(Run({Ok()}), 0);  // the first import, into the current document
  BaseObject* root = AddObject("house", ID_VORPA_TAG);
  StoreSettings(root, [](ImportSettings&) {});
  ASSERT_EQ(RunSample(), 0);
  // The sample's update leaves the tag's preset in the world container.
  ASSERT_NE(dialog_test::Presets().GetContainerInstance(kPresetFromTag), nullptr);

  settings = ImportSettings();  // the next import starts from the defaults
  run = ImportRunState();
  // A file named Barn, so the root "house" is not named like it and the tag's entry is dropped.
  loader.sceneFile = Filename("/scenes/Barn.VORPA");
  ASSERT_EQ(Run({Snap("opened"), Press(IDC_PRESET_LOAD), Ok()}), 0);
  EXPECT_TRUE(Last().errors.empty()) << Last().errors.front();
  EXPECT_EQ(SelectedPreset(*Snapshot("opened")), "Last import");
  EXPECT_FALSE(Snapshot("opened")->Enabled(IDC_PRESET_DELETE));
  // Loading "Last import" gives the options the sample chose.
  EXPECT_TRUE(settings.groupByStory);
  EXPECT_FALSE(settings.importLights);
  EXPECT_TRUE(settings.useUnit);
}

// With two roots selected, the root whose settings the dialog shows is the root that is updated.
TEST_F(OptionsDialogTest, WithTwoRootsSelectedTheRootWhoseSettingsAreShownIsUpdated) {
  for (bool houseFirst : {true, false}) {
    BaseDocument* doc = GetActiveDocument();
    // Empties the document between the two rounds so each sees only its own two roots.
    while (BaseObject* op = doc->GetFirstObject()) {
      op->Remove();
      BaseObject::Free(op);
    }
    BaseObject* first = AddObject(houseFirst ? "house" : "barn", ID_VORPA_TAG);
    BaseObject* second = AddObject(houseFirst ? "barn" : "house", ID_VORPA_TAG);
    BaseObject* house = houseFirst ? first : second;
    BaseObject* barn = houseFirst ? second : first;
    StoreSettings(house, [](ImportSettings& s) { s.groupByStory = true; });
    StoreSettings(barn, [](ImportSettings& s) { s.groupByClass = true; });

    ASSERT_EQ(
        Run({SetOn(IDC_TARGET_UPDATE, true), Select(IDC_TARGET_LIST, {0, 1}), Snap("both"), Ok()}),
        0);
    EXPECT_TRUE(Last().errors.empty()) << Last().errors.front();
    // Grouping by story belongs to house only, so it tells which root's settings the dialog shows:
    // that of row 0.
    const bool showsHouse = Snapshot("both")->Find(SETTING_GROUP_BY_STORY)->value.GetBool();
    EXPECT_EQ(showsHouse, houseFirst);
    EXPECT_EQ(settings.mode, kImportModeUpdate);
    EXPECT_EQ(run.importRoot, showsHouse ? house : barn) << "house first: " << houseFirst;
    EXPECT_EQ(settings.groupByStory, run.importRoot == house);
    EXPECT_EQ(settings.groupByClass, run.importRoot == barn);
  }
}

// A new preset takes the id after the last listed one, or, when that one is taken, the id after the
// highest stored one; when that is beyond the largest id, the named preset is refused with a message
// and nothing is stored.
TEST_F(OptionsDialogTest, ANewPresetIsRefusedWhenNoPresetIdIsLeft) {
  // The largest Int32 value.
  constexpr Int32 kTop = 2147483647;
  struct Case {
    const char* name;
    std::vector<Int32> stored;  // user presets in the order stored; the last one is listed last
    Int32 made;                 // id of the new preset, 0: refused
  };
  // With kTop listed last there is no id after it; with kTop-1 listed last, the next id kTop is
  // taken; with kTop-1 alone, kTop is free. With -7 listed last, the new preset gets
  // kPresetFirstUser although kPresetFirstUser + 5 is stored.
  const std::vector<Case> cases = {
      {"the last id is the largest", {kTop}, 0},
      {"the only id after it is taken", {kTop, kTop - 1}, 0},
      {"the largest id is free", {kTop - 1}, kTop},
      {"a preset id below the user ids", {kPresetFirstUser + 5, -7}, kPresetFirstUser},
  };
  for (const Case& c : cases) {
    SetWorldPluginData(kPresetContainerId, BaseContainer());
    // Each case starts from an empty container with "Current settings" and then the case's
    // presets, the last of them listed last.
    ImportSettings().SavePreset(kPresetAsFound, true, String("Current settings"));
    for (Int32 id : c.stored) ImportSettings().SavePreset(id, true, String("Stored"));
    // Cleared so that the box check sees only this run's message boxes.
    vorpa::host::ClearRecording();
    vorpa::host::QueueRename(std::string("Fresh"));
    ASSERT_EQ(Run({Press(IDC_PRESET_NEW), Snap("after"), Cancel()}), 14001);
    EXPECT_TRUE(Last().errors.empty()) << c.name << ": " << Last().errors.front();
    EXPECT_EQ(vorpa::host::PendingAnswers(), 0u) << c.name;

    const BaseContainer w = dialog_test::Presets();
    // Whether the new preset is made or refused, the stored presets keep their names.
    for (Int32 id : c.stored)
      EXPECT_EQ(w.GetContainer(id).GetString(kPresetKeyName), String("Stored")) << c.name;
    const auto& boxes = vorpa::host::Recorded().boxes;
    if (c.made != 0) {
      EXPECT_TRUE(boxes.empty()) << c.name;
      EXPECT_EQ(w.GetContainer(c.made).GetString(kPresetKeyName), String("Fresh")) << c.name;
      EXPECT_EQ(SelectedPreset(*Snapshot("after")), "Fresh") << c.name;
      EXPECT_TRUE(Snapshot("after")->Enabled(IDC_PRESET_DELETE)) << c.name;
    } else {
      ASSERT_EQ(boxes.size(), 1u) << c.name;
      EXPECT_EQ(boxes[0].text,
                "No new preset can be made: the stored presets use up every preset number. "
                "Delete the last preset of the list and try again.");
      EXPECT_EQ(boxes[0].flags, GEMB::ICONEXCLAMATION);
      for (const auto& child : Snapshot("after")->Children(IDC_PRESET_POPUP))
        EXPECT_NE(child.second, "Fresh") << c.name;
    }
    // The keys must match the list after a refusal as well.
    ExpectPresetKeysMatchTheList(c.name);
  }
}

TEST_F(OptionsDialogTest, HelpOpensTheManualOrWarnsAndTheDialogKeepsItsValues) {
  // Help is pressed twice in each round to show that the dialog stays open after each press and
  // that OK still keeps the value set before.
  for (bool installed : {true, false}) {
    if (installed)
      module.InstallManual();
    else
      std::filesystem::remove(module.Module().Folder() / "ArchiCAD-C4D_Manual.htm");
    vorpa::host::ClearRecording();
    ASSERT_EQ(Run({SetOn(SETTING_GROUP_BY_STORY, true), Press(IDC_BUTTON_HELP),
                   Press(IDC_BUTTON_HELP), Ok()}),
              0);
    EXPECT_TRUE(settings.groupByStory);
    const auto& rec = vorpa::host::Recorded();
    if (installed) {
      // One executed file for each press, the manual in the module's folder.
      ASSERT_EQ(rec.executedFiles.size(), 2u);
      EXPECT_EQ(rec.executedFiles[0],
                (module.Module().Folder() / "ArchiCAD-C4D_Manual.htm").string());
      EXPECT_TRUE(rec.boxes.empty());
    } else {
      EXPECT_TRUE(rec.executedFiles.empty());
      // One warning box for each press.
      ASSERT_EQ(rec.boxes.size(), 2u);
      EXPECT_EQ(rec.boxes[0].text, "The manual could not be found in the importer's folder.");
      EXPECT_EQ(rec.boxes[0].flags, GEMB::ICONEXCLAMATION);
    }
  }
}

TEST_F(OptionsDialogTest, TheUnitsOfTheFileAndOfTheDocumentAreShown) {
  struct Case {
    Int32 fileUnit;
    Float64 factor;
    const char* name;
    const char* shownFactor;
  };
  const std::vector<Case> cases = {{1, 1.0, "m", "1"},       {2, 0.01, "cm", "1"},
                                   {3, 0.001, "mm", "1"},    {4, 0.0254, "inch", "1"},
                                   {5, 0.3048, "foot", "1"}, {6, 0.5, "m", "2"},
                                   {7, 0.5, "", "1"},        {0, 1.0, "", "1"}};
  // The document unit is set to 2.5 mm, and every case must show it however the file's unit
  // changes.
  BaseContainer* docSettings = GetActiveDocument()->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT);
  ASSERT_NE(docSettings, nullptr);
  docSettings->SetData(DOCUMENT_DOCUNIT,
                       GeData(CUSTOMDATATYPE_UNITSCALE, UnitScaleData(2.5, DOCUMENT_UNIT::MM)));
  for (const Case& c : cases) {
    dialog_test::Header h;
    h.fileUnit = c.fileUnit;
    h.unitFactor = c.factor;
    dialog_test::ApplyHeader(loader, h);
    ASSERT_EQ(Run({Cancel()}), 14001);
    // File unit codes 1 to 5 name m, cm, mm, inch and foot; code 6 with factor 0.5 shows "m" and
    // "2", while codes 7 and 0 show no name and "1".
    EXPECT_EQ(Closed().Find(IDC_FILE_UNIT)->value.GetString(), String(c.name)) << c.fileUnit;
    EXPECT_EQ(Closed().Find(IDC_FILE_FACTOR)->value.GetString(), String(c.shownFactor))
        << c.fileUnit;
    EXPECT_EQ(Closed().Find(IDC_DOCUMENT_UNIT)->value.GetString(), String("mm"));
    EXPECT_EQ(Closed().Find(IDC_DOCUMENT_SCALE)->value.GetString(), String("2.5"));
  }
  // A document without unit data shows neither its unit nor its scale.
  docSettings->RemoveData(DOCUMENT_DOCUNIT);
  ASSERT_EQ(Run({Cancel()}), 14001);
  EXPECT_TRUE(Closed().Find(IDC_DOCUMENT_UNIT)->value.GetString().IsEmpty());
  EXPECT_TRUE(Closed().Find(IDC_DOCUMENT_SCALE)->value.GetString().IsEmpty());
}

TEST_F(OptionsDialogTest, TheSampleScriptUpdatesTheRootWithItsOptionsAndKeepsThemAsAPreset) {
  BaseObject* root = AddObject("house", ID_VORPA_TAG);
  StoreSettings(root, [](ImportSettings&) {});
  dialog_test::Header h;
  // With factor 0.01 the unit at index 1 gives scale 100 and scene scale 0.01 * 100 = 1.
  h.unitFactor = 0.01;  // the file counts in centimetres
  dialog_test::ApplyHeader(loader, h);
  ASSERT_EQ(RunSample(), 0);
  EXPECT_TRUE(Last().scripted);
  EXPECT_TRUE(Last().errors.empty()) << Last().errors.front();
  EXPECT_EQ(vorpa::host::PendingAnswers(), 0u);
  EXPECT_EQ(settings.mode, kImportModeUpdate);
  EXPECT_EQ(run.importRoot, root);
  EXPECT_FALSE(settings.groupNested);
  EXPECT_TRUE(settings.groupByStory);
  EXPECT_FALSE(settings.importLights);
  EXPECT_TRUE(settings.useUnit);
  EXPECT_EQ(settings.unitIndex, 1);
  EXPECT_DOUBLE_EQ(settings.scale, 100.0);
  EXPECT_DOUBLE_EQ(run.sceneScale, 1.0);
  ImportSettings preset;
  ASSERT_TRUE(preset.LoadPreset(kPresetFirstUser));
  // The sample saves a user preset under this name at kPresetFirstUser with the options it set.
  EXPECT_EQ(dialog_test::Presets().GetContainer(kPresetFirstUser).GetString(kPresetKeyName),
            String("Stories in metres"));
  EXPECT_TRUE(preset.groupByStory && preset.useUnit && !preset.importLights && !preset.groupNested);
}

TEST_F(OptionsDialogTest, AMissingDialogResourceCancelsTheImport) {
  // Without the dialog resource the dialog never opens and no command reaches it, and the import
  // ends with the status Cancel gives.
  vorpa::host::InjectFault(vorpa::host::Fault::MissingDialog, std::string("11000"));
  EXPECT_EQ(Run({Ok()}), 14001);
  EXPECT_FALSE(Last().opened);
  EXPECT_TRUE(Last().commands.empty());
  // Failing to create the dialog object gives a different status, 10002.
  vorpa::host::InjectFault(vorpa::host::Fault::NewObject,
                           std::string(vorpa::host::TypeKey<ImportOptionsDialog>()));
  EXPECT_EQ(Run({Ok()}), 10002);
}

// The presets a user makes, changes and deletes in the dialog stay in world container 1027288 from
// one host session to the next.
TEST(OptionsDialogSessions, UserPresetsAreKeptChangedAndDeletedAcrossSessions) {
  // The prefs file in a temporary folder is shared by every session below, so presets pass from
  // one session to the next only through it.
  frame_test::ModuleFolder module;
  vtest::TempFolder temp;
  vorpa::host::SessionOptions options;
  options.prefsFile = (temp.Path() / "prefs.json").string();
  ImportSettings settings;
  ImportRunState run;
  Loader loader{settings, nullptr};
  loader.sceneFile = Filename("/scenes/House.VORPA");
  dialog_test::ApplyHeader(loader, dialog_test::Header{});

  // One host session: the module started, one options dialog played with the actions.
  auto session = [&](std::vector<DialogAction> actions, Int32 expected,
                     std::vector<std::string> names = {}) {
    vorpa::host::Session host(options);
    vorpa::host::AddModule(c4d_main, module.Folder().string(), "VORPA_import_2025");
    vorpa::host::Start();
    for (const std::string& name : names) vorpa::host::QueueRename(name);
    vorpa::host::QueueDialogScript(DialogScript{DLG_IMPORT_OPTIONS, std::move(actions)});
    Int32 status = -1;
    {
      vorpa::host::ScopedModuleCall call(0);
      status = RunImportOptionsDialog(settings, run, loader, true);
    }
    EXPECT_EQ(status, expected);
    EXPECT_TRUE(DialogRecords().back().errors.empty()) << DialogRecords().back().errors.front();
    EXPECT_EQ(vorpa::host::PendingAnswers(), 0u);
    // The lambda's return type is deduced as a value, so the record is copied before the session
    // closes.
    return DialogRecords().back();
  };
  auto selectedText = [](const DialogSnapshot& snap) {
    const Int32 child = snap.Find(IDC_PRESET_POPUP)->value.GetInt32();
    for (const auto& c : snap.Children(IDC_PRESET_POPUP))
      if (c.first == child) return c.second;
    return std::string();
  };
  // Returns a copy; a missing label adds a failure and gives an empty snapshot.
  auto snapshot = [](const DialogRecord& rec, const std::string& label) {
    for (const DialogSnapshot& s : rec.snapshots)
      if (s.label == label) return s;
    ADD_FAILURE() << "no snapshot " << label;
    return DialogSnapshot();
  };
  auto check = [](const char* when) {
    return Call([when](GeDialog&) { ExpectPresetKeysMatchTheList(when); });
  };

  // First session: a new preset with grouping by class; then OK without lights.
  session({SetOn(SETTING_GROUP_BY_CLASS, true), Press(IDC_PRESET_NEW), check("new"),
           SetOn(SETTING_IMPORT_LIGHTS, false), Ok()},
          0, {"Mine"});

  // Second session: the dialog opens with the last OK's options; the user preset loads, is overwritten and renamed.
  // The popup lists the presets in the order they were first stored: "Current settings", a blank
  // line, "Mine" (child 1), "Last import" (child 2).
  DialogRecord second =
      session({Snap("opened"), check("opened"), Set(IDC_PRESET_POPUP, GeData(Int32(1))),
               Snap("mine"), SetOn(SETTING_GROUP_BY_LAYER, false), Press(IDC_PRESET_OVERWRITE),
               Press(IDC_PRESET_RENAME), check("renamed"), Cancel()},
              14001, {"Yours"});
  // The second session opens with the first session's "last OK": grouping by class on and lights
  // off.
  const DialogSnapshot opened = snapshot(second, "opened");
  EXPECT_TRUE(opened.Find(SETTING_GROUP_BY_CLASS)->value.GetBool());
  EXPECT_FALSE(opened.Find(SETTING_IMPORT_LIGHTS)->value.GetBool());
  EXPECT_EQ(selectedText(opened), "Last import");
  const DialogSnapshot mine = snapshot(second, "mine");
  EXPECT_EQ(selectedText(mine), "Mine");
  EXPECT_TRUE(mine.Find(SETTING_GROUP_BY_CLASS)->value.GetBool());
  // The preset was made before lights were turned off, so it still has them on.
  EXPECT_TRUE(
      mine.Find(SETTING_IMPORT_LIGHTS)->value.GetBool());  // saved before lights were turned off
  EXPECT_TRUE(mine.Enabled(IDC_PRESET_RENAME) && mine.Enabled(IDC_PRESET_OVERWRITE) &&
              mine.Enabled(IDC_PRESET_DELETE));

  // Third session: the renamed preset holds the overwritten options and is deleted.
  DialogRecord third =
      session({Set(IDC_PRESET_POPUP, GeData(Int32(1))), Snap("yours"), Press(IDC_PRESET_DELETE),
               check("deleted"), Snap("deleted"), Cancel()},
              14001);
  const DialogSnapshot yours = snapshot(third, "yours");
  EXPECT_EQ(selectedText(yours), "Yours");
  // The overwrite in the second session turned grouping by layer off before the rename, and the
  // renamed preset kept it.
  EXPECT_FALSE(yours.Find(SETTING_GROUP_BY_LAYER)->value.GetBool());
  EXPECT_TRUE(yours.Find(SETTING_GROUP_BY_CLASS)->value.GetBool());
  for (const auto& c : snapshot(third, "deleted").Children(IDC_PRESET_POPUP))
    EXPECT_NE(c.second, "Yours");

  // Then what the next session finds.
  vorpa::host::Session host(options);
  const BaseContainer w = dialog_test::Presets();
  // The deleted user preset is gone and no tag preset was ever stored, while the first session's
  // OK stored "last OK".
  EXPECT_EQ(w.GetContainerInstance(kPresetFirstUser), nullptr);
  EXPECT_EQ(w.GetContainerInstance(kPresetFromTag), nullptr);
  ASSERT_NE(w.GetContainerInstance(kPresetLastOk), nullptr);
  ImportSettings last;
  ASSERT_TRUE(last.LoadPreset(kPresetLastOk));
  EXPECT_TRUE(last.groupByClass);
  EXPECT_FALSE(last.importLights);
  ExpectPresetKeysMatchTheList("next session");
}

}  // namespace
