// One import end to end: the menu command with its file dialog, File > Open and Merge through the
// scene loader, the routing of the hand-over, the statuses a user sees, and updates.
#include <algorithm>
#include <limits>

#include "import_support.h"

namespace {

using namespace import_test;
using vorpa::host::Fault;
using vorpa::host::OpenOptions;
using vorpa::host::OpenResult;
using vorpa::host::OpenSceneFile;
using vorpa::host::Recorded;

vtest::SceneDesc SmallScene() {
  return vtest::SmallScene(vtest::kVersion250);
}

// The update check that an unknown file version starts finds no server here (never the network).
const bool kNoNetwork = [] {
  setenv("VORPA_UPDATE_SERVER", "file:///nonexistent/vorpa-update-server", 1);
  return true;
}();

class ImportTest : public ::testing::Test {
 protected:
  ImportHost host;
};

// ---- the whole road ----

TEST_F(ImportTest, MenuImportMakesTheRootWithItsSettingsTagAndReports) {
  const std::string path = host.Scene(SmallScene());
  BaseDocument* doc = GetActiveDocument();
  ASSERT_TRUE(MenuImport(path));

  EXPECT_TRUE(BoxTexts().empty());
  ASSERT_EQ(CountDocuments(), 1);
  BaseObject* root = doc->GetFirstObject();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetName(), String("house"));
  EXPECT_EQ(root->GetType(), Onull);
  EXPECT_EQ(root->GetNext(), nullptr);
  BaseTag* tag = root->GetTag(kSettingsTag);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(CountTags(root, kSettingsTag), 1);
  EXPECT_EQ(tag->GetDataInstance()->GetString(30106), String("house.VORPA"));
  EXPECT_EQ(CountTagsBelow(root, kMarkerTag), 0);
  // Named after the file when it was empty, then without the suffix (the document has no path).
  EXPECT_EQ(doc->GetDocumentName().GetString(), String("house"));

  // The console: the command's frame, the import's frames and the twelve timing lines.
  const std::vector<std::string> console = vorpa::host::ConsoleTexts();
  ASSERT_GE(console.size(), 3u);
  EXPECT_EQ(console[0], kRule);
  EXPECT_EQ(console[1], "File Opened from Plugins Menu");
  EXPECT_EQ(console[2], kRule);
  ASSERT_GE(console.size(), 14u);
  const size_t report = console.size() - 14;
  EXPECT_EQ(console[report], kRule);
  for (size_t i = 0; i < 12; ++i)
    EXPECT_EQ(console[report + 1 + i], ReportLabels()[i] + "0 seconds");
  EXPECT_EQ(console.back(), kRule);
  EXPECT_EQ(CountLines("Sorting...."), 1);

  // One undo step with the new root (the layers and materials that the objects brought are new
  // in it as well); the refresh of a view that needs it; the pointer and the status bar left as
  // normal.
  int starts = 0, ends = 0, newObjects = 0;
  for (const auto& step : Recorded().undo) {
    starts += step.kind == vorpa::host::UndoKind::Start;
    ends += step.kind == vorpa::host::UndoKind::End;
    newObjects += step.kind == vorpa::host::UndoKind::Add && step.type == UNDOTYPE::NEWOBJ &&
                  step.atomType == Onull;
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(newObjects, 1);
  ASSERT_NE(doc->GetActiveBaseDraw(), nullptr);
  EXPECT_EQ(Recorded().hostCommands, std::vector<Int32>{12148});
  EXPECT_EQ(CountMessages(Tdocument, MSG_UPDATE), 1);
  EXPECT_EQ(CountMessages(Dbasedraw, MSG_UPDATE), 1);
  EXPECT_GE(Recorded().eventAdds, 1);
  EXPECT_EQ(
      std::count(Recorded().notes.begin(), Recorded().notes.end(),
                 "DrawViews flags=8 view=" + std::to_string(doc->GetActiveBaseDraw()->GetHostId())),
      1);
  const std::vector<Int32>& pointer = Recorded().mousePointer;
  ASSERT_FALSE(pointer.empty());
  EXPECT_NE(std::find(pointer.begin(), pointer.end(), MOUSE_BUSY), pointer.end());
  EXPECT_EQ(pointer.back(), MOUSE_NORMAL);
  // The phases' status-bar texts in their order; nothing is left on the status bar.
  const std::vector<std::string> status = StatusTexts();
  EXPECT_TRUE(InOrder(status, {host.Text(10901), host.Text(10903), host.Text(10902),
                               host.Text(10910), host.Text(10908)}));
  EXPECT_EQ(std::count(status.begin(), status.end(), host.Text(10909)), 0);
  ASSERT_FALSE(Recorded().status.empty());
  EXPECT_EQ(Recorded().status.back().kind, vorpa::host::StatusKind::Clear);
}

TEST_F(ImportTest, ACheckedViewIsNotRedrawn) {
  GetActiveDocument()->ForceCreateBaseDraw();
  GetActiveDocument()->GetActiveBaseDraw()->SetViewChecked(true);
  ASSERT_TRUE(MenuImport(host.Scene(SmallScene())));
  EXPECT_TRUE(Recorded().hostCommands.empty());
}

TEST_F(ImportTest, ANewDocumentIsNamedAfterTheFileWithoutItsSuffix) {
  BaseDocument* before = GetActiveDocument();
  ScriptOptions(R"([{"set": 11304, "value": true}, "ok"])");
  ASSERT_TRUE(MenuImport(host.Scene(SmallScene())));
  BaseDocument* doc = GetActiveDocument();
  ASSERT_NE(doc, before);
  EXPECT_EQ(CountDocuments(), 2);
  EXPECT_EQ(doc->GetDocumentName().GetString(), String("house"));
  EXPECT_NE(doc->GetActiveBaseDraw(), nullptr);
  ASSERT_NE(doc->GetFirstObject(), nullptr);
  EXPECT_EQ(before->GetFirstObject(), nullptr);
}

// ---- statuses the user sees ----

TEST_F(ImportTest, CancellingTheFileDialogOrTheOptionsDialogShowsCancelledOnce) {
  const size_t dialogs = vorpa::host::DialogRecords().size();
  EXPECT_FALSE(MenuImport(std::nullopt));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{host.Text(14001)});
  EXPECT_EQ(vorpa::host::DialogRecords().size(), dialogs);

  vorpa::host::ClearRecording();
  ScriptOptions(R"(["cancel"])");
  EXPECT_FALSE(MenuImport(host.Scene(SmallScene())));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{host.Text(14001)});
  ASSERT_EQ(Recorded().boxes.size(), 1u);
  EXPECT_EQ(Recorded().boxes[0].flags, GEMB::ICONEXCLAMATION);
  EXPECT_EQ(GetActiveDocument()->GetFirstObject(), nullptr);
}

// The light builder makes the parameter maps when the import starts, before the file is read and
// before the options dialog: their banner shows once per import, also when the dialog is cancelled.
TEST_F(ImportTest, EveryImportBuildsTheParameterMapsOnceBeforeReading) {
  const std::string dashes(43, '-');
  const std::string path = host.Scene(SmallScene());
  ASSERT_TRUE(MenuImport(path));
  const std::vector<std::string> console = vorpa::host::ConsoleTexts();
  EXPECT_EQ(CountLines("       Xml Mapper"), 1);
  EXPECT_TRUE(InOrder(console, {"File Opened from Plugins Menu", dashes, "       Xml Mapper",
                                dashes, "", "Binary file version: 2.50"}));

  vorpa::host::ClearRecording();
  ScriptOptions(R"(["cancel"])");
  EXPECT_FALSE(MenuImport(path));
  EXPECT_EQ(CountLines("       Xml Mapper"), 1);
}

TEST_F(ImportTest, BadMagicIsRefusedBeforeAnyDialog) {
  vtest::SceneDesc scene = SmallScene();
  scene.magic = {'V', 'R', 'P', 'A', 'X', 'X', 'X', 0};
  const size_t dialogs = vorpa::host::DialogRecords().size();
  EXPECT_FALSE(MenuImport(host.Scene(scene)));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{host.Text(10008)});
  EXPECT_EQ(vorpa::host::DialogRecords().size(), dialogs);
  EXPECT_EQ(GetWorldPluginData(1027288), nullptr);  // the options dialog never stored a preset
}

TEST_F(ImportTest, AnUnknownVersionIsShownAndThenTheUpdateCheckRuns) {
  vtest::SceneDesc scene = SmallScene();
  scene.version = 20100;
  const size_t dialogs = vorpa::host::DialogRecords().size();
  EXPECT_FALSE(MenuImport(host.Scene(scene)));
  // The warning first; then the check, which here finds no version file.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{host.Text(10007), host.Text(21002)}));
  EXPECT_EQ(vorpa::host::DialogRecords().size(), dialogs);
  EXPECT_EQ(GetActiveDocument()->GetFirstObject(), nullptr);
}

// Uvw and Polygon sections that differ, in their totals or record by record in their corner counts
// while the totals match (each polygon would take UVs of another), stop the import.
TEST_F(ImportTest, UvwAndPolygonMismatchStopsBeforeTheDocumentIsTouched) {
  const vtest::SceneDesc small = SmallScene();
  ASSERT_EQ(small.uvws.size(), 4u);
  ASSERT_EQ(small.uvws[0].corners.size(), 4u);
  ASSERT_EQ(small.uvws[1].corners.size(), 3u);
  ASSERT_EQ(small.uvws[2].corners.size(), 5u);
  vtest::SceneDesc missing = small;
  missing.uvws.erase(missing.uvws.begin());
  vtest::SceneDesc swapped = small;
  std::swap(swapped.uvws[1], swapped.uvws[2]);
  const struct {
    const char* what;
    const vtest::SceneDesc& scene;
  } cases[] = {{"a Uvw record missing", missing},
               {"a triangle and a pentagon swapped in the Uvw section", swapped}};
  for (const auto& c : cases) {
    BaseDocument* doc = GetActiveDocument();
    const String name = doc->GetDocumentName().GetString();
    vorpa::host::ClearRecording();
    EXPECT_FALSE(MenuImport(host.Scene(c.scene))) << c.what;
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{host.Text(10014)}) << c.what;
    EXPECT_EQ(doc->GetFirstObject(), nullptr) << c.what;
    EXPECT_EQ(doc->GetDocumentName().GetString(), name) << c.what;
    EXPECT_TRUE(Recorded().undo.empty()) << c.what;
    EXPECT_EQ(CountDocuments(), 1) << c.what;
  }
}

TEST_F(ImportTest, InjectedFaultsShowTheirStatusOnce) {
  struct Case {
    const char* what;
    Fault fault;
    std::string key;
    bool newDocument;
    Int32 message;
  } cases[] = {
      {"file open", Fault::FileOpen, "house.VORPA", false, 10800},
      {"new document", Fault::AllocDocument, "", true, 10013},
      {"root null", Fault::AllocObject, std::to_string(Onull), false, 10015},
      {"settings tag", Fault::AllocTag, std::to_string(kSettingsTag), false, 10004},
  };
  const std::string path = host.Scene(SmallScene());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vorpa::host::ClearRecording();
    vorpa::host::ClearFaults();
    vorpa::host::InjectFault(c.fault, c.key, 0, -1);
    if (c.newDocument) ScriptOptions(R"([{"set": 11304, "value": true}, "ok"])");
    EXPECT_FALSE(MenuImport(path));
    // The box of a file that could not be opened names it.
    std::string message = host.Text(c.message);
    if (const size_t file = message.find('#'); file != std::string::npos)
      message.replace(file, 1, path);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{message});
    EXPECT_GE(vorpa::host::FaultsFired(c.fault), 1);
    EXPECT_EQ(GetActiveDocument()->GetFirstObject(), nullptr);
    EXPECT_EQ(CountDocuments(), 1);
  }
  vorpa::host::ClearFaults();
}

// ---- File > Open and Merge ----

TEST_F(ImportTest, FileOpenImportsIntoTheActiveDocumentAndDropsThePreparedOne) {
  BaseDocument* active = GetActiveDocument();
  const std::string path = host.Scene(SmallScene());
  const OpenResult r = OpenSceneFile(path);
  EXPECT_EQ(r.error, FILEERROR::USERBREAK);
  EXPECT_EQ(r.loaderId, kSceneLoader);
  EXPECT_EQ(r.document, active);
  EXPECT_EQ(CountDocuments(), 1);
  ASSERT_NE(active->GetFirstObject(), nullptr);
  EXPECT_EQ(active->GetFirstObject()->GetName(), String("house"));
  EXPECT_EQ(CountLines("File Opened from File Menu: " + path), 1);
  EXPECT_EQ(CountLines("Not Found BaseContainer: Direct Loader"), 1);
  EXPECT_TRUE(BoxTexts().empty());
  // The hand-over's link to the prepared document reads null once the host dropped it.
  const BaseContainer* handover = GetWorldPluginData(kSceneLoader);
  ASSERT_NE(handover, nullptr);
  EXPECT_EQ(handover->GetLink(1002), nullptr);
  EXPECT_EQ(handover->GetLink(1001), active);
  EXPECT_EQ(handover->GetFilename(1000).GetString(), String(path));
  EXPECT_FALSE(handover->GetBool(1003));

  // A second load finds the container.
  vorpa::host::ClearRecording();
  EXPECT_EQ(OpenSceneFile(path).error, FILEERROR::USERBREAK);
  EXPECT_EQ(CountLines("Not Found BaseContainer: Direct Loader"), 0);
}

TEST_F(ImportTest, FileOpenMakesANewDocumentWhenTheActiveOneWasClosedMeanwhile) {
  BaseDocument* other = BaseDocument::Alloc();
  InsertBaseDocument(other);
  BaseDocument* active = BaseDocument::Alloc();
  InsertBaseDocument(active);
  SetActiveDocument(active);
  vorpa::host::SetMainThreadJobHook([&active] {
    KillDocument(active);
    active = nullptr;
  });
  const OpenResult r = OpenSceneFile(host.Scene(SmallScene()));
  vorpa::host::SetMainThreadJobHook(nullptr);
  EXPECT_EQ(active, nullptr);
  EXPECT_EQ(r.error, FILEERROR::USERBREAK);
  ASSERT_NE(r.document, nullptr);
  EXPECT_NE(r.document, other);
  EXPECT_TRUE(IsListed(r.document));
  EXPECT_EQ(GetActiveDocument(), r.document);
  ASSERT_NE(r.document->GetFirstObject(), nullptr);
  EXPECT_EQ(other->GetFirstObject(), nullptr);
}

TEST_F(ImportTest, MergeAndALoadIntoTheActiveDocumentAnswerNone) {
  BaseDocument* active = GetActiveDocument();
  OpenOptions merge;
  merge.merge = true;
  const OpenResult r = OpenSceneFile(host.Scene(SmallScene()), merge);
  EXPECT_EQ(r.error, FILEERROR::NONE);
  EXPECT_EQ(r.document, active);
  EXPECT_EQ(CountDocuments(), 1);
  EXPECT_EQ(CountTopLevelNamed(active, "house"), 1);
  EXPECT_TRUE(GetWorldPluginData(kSceneLoader)->GetBool(1003));

  // The loader called with the active document as the prepared one (A is D).
  GeListNode* node = vorpa::host::SceneLoaderNode(kSceneLoader);
  ASSERT_NE(node, nullptr);
  String error;
  vorpa::host::ScopedModuleCall call(vorpa::host::PluginModule(kSceneLoader));
  EXPECT_EQ(node->GetNodeData<SceneLoaderData>()->Load(
                node, Filename(host.Scene(SmallScene(), "barn.VORPA")), active, SCENEFILTER::NONE,
                &error, nullptr),
            FILEERROR::NONE);
  EXPECT_EQ(CountTopLevelNamed(active, "barn"), 1);
  EXPECT_EQ(CountDocuments(), 1);
}

TEST_F(ImportTest, ANameWithoutTheSuffixIsNotClaimed) {
  const std::string path = host.Scene(SmallScene(), "house.bin");
  const OpenResult r = OpenSceneFile(path);
  EXPECT_EQ(r.error, FILEERROR::UNKNOWN_VALUE);
  EXPECT_EQ(r.loaderId, 0);
  EXPECT_EQ(GetActiveDocument()->GetFirstObject(), nullptr);
  EXPECT_EQ(CountLines("File Opened from File Menu: " + path), 0);
}

TEST_F(ImportTest, CancelInTheOptionsDialogIsStillAnsweredByTheTargetDocument) {
  ScriptOptions(R"(["cancel"])");
  const OpenResult r = OpenSceneFile(host.Scene(SmallScene()));
  EXPECT_EQ(r.error, FILEERROR::USERBREAK);
  EXPECT_EQ(CountDocuments(), 1);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{host.Text(14001)});
  EXPECT_EQ(GetActiveDocument()->GetFirstObject(), nullptr);
}

TEST_F(ImportTest, PluginMessagesRouteAndCloseThePreparedDocument) {
  // Without a hand-over there is nothing to import or close.
  EXPECT_FALSE(GePluginMessage(1027289, nullptr));
  EXPECT_FALSE(GePluginMessage(1054062, nullptr));

  BaseDocument* active = GetActiveDocument();
  BaseDocument* prepared = BaseDocument::Alloc();
  InsertBaseDocument(prepared);
  SetActiveDocument(prepared);
  BaseContainer handover;
  handover.SetFilename(1000, Filename(host.Scene(SmallScene())));
  handover.SetLink(1001, active);
  handover.SetLink(1002, prepared);
  handover.SetBool(1003, false);
  SetWorldPluginData(kSceneLoader, handover);

  // 1027289 closes the prepared document, makes the other active again and imports into it.
  EXPECT_TRUE(GePluginMessage(1027289, nullptr));
  EXPECT_FALSE(IsListed(prepared));
  EXPECT_EQ(GetActiveDocument(), active);
  EXPECT_EQ(CountTopLevelNamed(active, "house"), 1);

  // 1054062 closes the prepared document only while it is open.
  BaseDocument* second = BaseDocument::Alloc();
  InsertBaseDocument(second);
  handover.SetLink(1002, second);
  SetWorldPluginData(kSceneLoader, handover);
  EXPECT_TRUE(GePluginMessage(1054062, nullptr));
  EXPECT_FALSE(IsListed(second));
  EXPECT_FALSE(GePluginMessage(1054062, nullptr));
}

TEST_F(ImportTest, ABoxThatIsNotANumberAppliesNoOffsetAndTheDocumentStillLoads) {
  vtest::SceneDesc scene = SmallScene();
  scene.boxMin.b = std::numeric_limits<double>::quiet_NaN();
  ScriptOptions(R"([{"set": 12605, "value": true}, "ok"])");  // apply offset
  BaseDocument* doc = GetActiveDocument();
  ASSERT_TRUE(MenuImport(host.Scene(scene)));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(
      CountLines("Warning: the bounding box of the scene is not finite; no offset is applied"), 1);

  BaseTag* tag = doc->GetFirstObject()->GetTag(kSettingsTag);
  ASSERT_NE(tag, nullptr);
  const BaseContainer* data = tag->GetDataInstance();
  EXPECT_TRUE(data->GetBool(30704));
  for (Int32 id : {30705, 30706, 30707}) EXPECT_EQ(data->GetFloat(id, -1.0), 0.0) << id;

  const std::string saved = host.File("saved.json");
  std::string error;
  ASSERT_TRUE(vorpa::host::SaveDocumentFile(doc, saved, &error)) << error;
  BaseDocument* loaded = vorpa::host::LoadDocumentFile(saved, &error);
  ASSERT_NE(loaded, nullptr) << error;
  ASSERT_NE(loaded->GetFirstObject(), nullptr);
  EXPECT_NE(loaded->GetFirstObject()->GetTag(kSettingsTag), nullptr);
  BaseDocument::Free(loaded);
}

// The settings tag keeps the options the user chose, not what this scene made of them: a file
// before 2.50 allows no element grouping, an import without the scene's materials creates none,
// and grouping by material with the material on its null removes the polygon objects left empty.
TEST_F(ImportTest, TheSettingsTagHoldsTheChosenOptionsNotWhatTheSceneAllowed) {
  // The options dialog offers element grouping only for 2.50 files: the choice is made on one and
  // comes to the old file as the options of the last OK.
  ScriptOptions(R"([{"set": 12110, "value": true}, {"set": 12210, "value": false}, "ok"])");
  BaseDocument* doc = GetActiveDocument();
  ASSERT_TRUE(MenuImport(host.Scene(SmallScene())));
  ScriptOptions(R"(["ok"])");
  ASSERT_TRUE(MenuImport(host.Scene(vtest::SmallScene(vtest::kVersion220), "old.VORPA")));
  EXPECT_TRUE(BoxTexts().empty());

  BaseTag* tag = doc->GetFirstObject()->GetTag(kSettingsTag);
  ASSERT_NE(tag, nullptr);
  const BaseContainer* data = tag->GetDataInstance();
  EXPECT_TRUE(data->GetBool(30209)) << "group by element";
  EXPECT_TRUE(data->GetBool(30301)) << "import materials";
  EXPECT_FALSE(data->GetBool(30708, true)) << "clean empty polygon objects";
  EXPECT_TRUE(data->GetBool(30206)) << "group nested";
  EXPECT_EQ(data->GetInt32(30208), 30290) << "nested mode: the material on its null";
  EXPECT_TRUE(data->GetBool(30207)) << "import instances";
  EXPECT_EQ(data->GetFilename(30304), Filename("tex")) << "texture folder";
  EXPECT_EQ(data->GetString(30211), String("::")) << "separator text";
}

// An import into the document after the options dialog showed an update target's settings (and
// the user then chose the current document) starts from no earlier offset: the new root takes the
// whole scene centre, as the first import's did, and the two houses stand in the same place.
TEST_F(ImportTest, ANewImportAfterTheDialogShowedAnUpdateTargetTakesTheWholeCentre) {
  BaseDocument* doc = GetActiveDocument();
  const std::string path = host.Scene(SmallScene());
  ScriptOptions(R"([{"set": 12605, "value": true}, "ok"])");  // apply the offset
  ASSERT_TRUE(MenuImport(path));
  BaseObject* first = doc->GetFirstObject();
  ASSERT_NE(first, nullptr);
  const Vector centre = first->GetRelPos();
  ASSERT_GT(centre.GetLength(), 1.0);

  ScriptOptions(R"([{"set": 11306, "value": false}, {"set": 11305, "value": true}, "ok"])");
  ASSERT_TRUE(MenuImport(path));
  EXPECT_TRUE(BoxTexts().empty());
  BaseObject* second = doc->GetFirstObject();
  ASSERT_NE(second, first);
  ASSERT_EQ(second->GetNext(), first);
  EXPECT_EQ(second->GetRelPos(), centre);
  const BaseContainer* data = second->GetTag(kSettingsTag)->GetDataInstance();
  EXPECT_EQ(Vector(data->GetFloat(30705), data->GetFloat(30706), data->GetFloat(30707)), centre);
}

// ---- updates ----

TEST_F(ImportTest, UpdateRemovesForeignTagsAndAddsAMissingSettingsTag) {
  BaseDocument* doc = GetActiveDocument();
  BaseObject* root = BaseObject::Alloc(Onull);
  root->SetName("house");
  doc->InsertObject(root, nullptr);
  ASSERT_NE(root->MakeTag(1024180), nullptr);
  ASSERT_NE(root->MakeTag(465000404), nullptr);
  doc->SetDocumentName(Filename("site.VORPA"));
  const String name = doc->GetDocumentName().GetString();

  ASSERT_TRUE(MenuImport(host.Scene(SmallScene())));
  EXPECT_EQ(doc->GetFirstObject(), root);
  EXPECT_EQ(root->GetNext(), nullptr);
  EXPECT_EQ(root->GetTag(1024180), nullptr);
  EXPECT_EQ(root->GetTag(465000404), nullptr);
  EXPECT_EQ(CountTags(root, kSettingsTag), 1);
  EXPECT_EQ(CountLines("0 Object Deleted"), 1);
  int deleted = 0;
  for (const auto& step : Recorded().undo) deleted += step.type == UNDOTYPE::DELETEOBJ;
  EXPECT_EQ(deleted, 2);
  // An update deletes what it replaces and does not refresh the views or rename the document.
  EXPECT_TRUE(InOrder(StatusTexts(), {host.Text(10909), host.Text(10903), host.Text(10908)}));
  EXPECT_TRUE(Recorded().hostCommands.empty());
  EXPECT_EQ(CountMessages(Tdocument, MSG_UPDATE), 1);
  EXPECT_EQ(doc->GetDocumentName().GetString(), name);
}

TEST_F(ImportTest, MarkersAreStrippedWithSortOff) {
  BaseDocument* doc = GetActiveDocument();
  BaseObject* root = BaseObject::Alloc(Onull);
  root->SetName("house");
  doc->InsertObject(root, nullptr);
  BaseTag* settings = root->MakeTag(kSettingsTag);
  ASSERT_NE(settings, nullptr);
  settings->GetDataInstance()->SetBool(30702, false);  // sort off
  BaseObject* child = BaseObject::Alloc(Onull);
  doc->InsertObject(child, root);
  BaseObject* grandchild = BaseObject::Alloc(Onull);
  doc->InsertObject(grandchild, child);
  ASSERT_NE(child->MakeTag(kMarkerTag), nullptr);
  ASSERT_NE(grandchild->MakeTag(kMarkerTag), nullptr);

  ASSERT_TRUE(MenuImport(host.Scene(SmallScene())));
  EXPECT_EQ(CountLines("Sorting...."), 0);
  EXPECT_EQ(CountTagsBelow(root, kMarkerTag), 0);
}

TEST_F(ImportTest, AnUpdateRunTwiceOverASavedDocumentKeepsOneRootAndOneSettingsTag) {
  // The scene leaves out the cameras and lights, which an update deletes and builds anew.
  vtest::SceneDesc small = SmallScene();
  small.cameras.clear();
  small.cameraSets.clear();
  small.lights.clear();
  const std::string scene = host.Scene(small);
  ASSERT_TRUE(MenuImport(scene));
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const std::string saved = host.File("saved" + std::to_string(run) + ".json");
    ASSERT_TRUE(vorpa::host::SaveDocumentFile(GetActiveDocument(), saved));
    std::string error;
    BaseDocument* loaded = vorpa::host::LoadDocumentFile(saved, &error);
    ASSERT_NE(loaded, nullptr) << error;
    BaseDocument* previous = GetActiveDocument();
    InsertBaseDocument(loaded);
    SetActiveDocument(loaded);
    KillDocument(previous);

    ASSERT_TRUE(MenuImport(scene));
    EXPECT_EQ(CountTopLevelNamed(loaded, "house"), 1);
    EXPECT_EQ(loaded->GetFirstObject()->GetNext(), nullptr);
    EXPECT_EQ(CountTags(loaded->GetFirstObject(), kSettingsTag), 1);
    EXPECT_EQ(CountLines("0 Object Deleted"), run + 1);
  }
}

}  // namespace
