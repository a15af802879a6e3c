// A whole import that fails while it builds: the host refuses a tag, an instance or an object's
// points, or the master of an instance group is gone when its instances are made. The user sees the
// status's message once, and the import's one undo step takes back everything it made.
#include <functional>
#include <string>
#include <vector>

#include "MelangeStandIn.h"
#include "VORPA_import_c4d_Attrib.h"
#include "VORPA_import_c4d_Status.h"
#include "import_support.h"

namespace {

using namespace import_test;
using vorpa::host::Fault;

vtest::SceneDesc SmallScene() {
  return vtest::SmallScene(vtest::kVersion250);
}

// The small scene with engine materials whose first shader, the one of the first polygon, is grass.
vtest::SceneDesc GrassScene() {
  vtest::SceneDesc s = SmallScene();
  s.materialMode = 3;
  s.shaderInternals.resize(s.shaders.size());
  s.shaderC4d.resize(s.shaders.size());
  s.shaderC4d[0].params = {vtest::WParam::Number("C4D_CHGRA_STATE", 1)};
  return s;
}

// The child of op with the name, or null.
BaseObject* Child(BaseObject* op, const std::string& name) {
  for (BaseObject* child = op ? op->GetDown() : nullptr; child; child = child->GetNext())
    if (child->GetName().GetUtf8() == name) return child;
  return nullptr;
}

class ImportFailuresTest : public ::testing::Test {
 public:
  // The instance dialog makes the wall an instance.
  static void WallAsInstance() {
    std::string error;
    ASSERT_TRUE(vorpa::host::QueueDialogScripts(
        R"({"dialog": 20000, "actions": [{"click": 20002, "row": "Wall 1", "column": "cins"}, "ok"]})",
        &error))
        << error;
  }

  // Renames the wall's master once it is built, as another part of the host could while the
  // import goes on, so that the instances find no master.
  void RenameTheMasterWhenBuilt() {
    vorpa::host::SetConsoleObserver([this](const vorpa::host::ConsoleLine&) {
      BaseObject* root = GetActiveDocument()->GetFirstObject();
      if (BaseObject* master = Child(Child(root, host.Text(IDS_GROUP_MASTERS)), "Wall 1"))
        master->SetName(String("Wall 1 (renamed)"));
    });
  }

  ImportHost host;
};

TEST_F(ImportFailuresTest, ABuildStepThatFailsShowsItsStatusOnceAndUndoTakesAllBack) {
  const struct Case {
    const char* what;
    vtest::SceneDesc scene;
    std::function<void(ImportFailuresTest&)> prepare;  // besides the fault
    Fault fault;                                       // Fault{}: none
    std::string key;
    Int32 status;
  } cases[] = {
      {"texture tag", SmallScene(), nullptr, Fault::AllocTag, std::to_string(Ttexture),
       kStatusTextureTagFailed},
      {"point array", SmallScene(), nullptr, Fault::PointArray, "", kStatusNoPointArray},
      {"instance", SmallScene(), [](ImportFailuresTest&) { WallAsInstance(); }, Fault::AllocObject,
       std::to_string(Oinstance), kStatusInstanceFailed},
      {"master gone", SmallScene(),
       [](ImportFailuresTest& t) {
         WallAsInstance();
         t.RenameTheMasterWhenBuilt();
       },
       Fault{}, "", kStatusMasterMissing},
      // Last: the material library and the grass plug-in stay for the rest of the session.
      {"grass tag", GrassScene(),
       [](ImportFailuresTest& t) {
         ASSERT_TRUE(vtest::InstallMelangeStandIn(t.host.ModuleFolder()));
         ASSERT_TRUE(vorpa::host::RegisterForeignTag(ID_GRASS_TAG, "Grass"));
       },
       Fault::AllocTag, std::to_string(ID_GRASS_TAG), kStatusGrassTagFailed},
  };
  BaseDocument* doc = GetActiveDocument();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vorpa::host::ClearRecording();
    vorpa::host::ClearFaults();
    if (c.prepare) c.prepare(*this);
    if (c.fault != Fault{}) vorpa::host::InjectFault(c.fault, c.key, 0, -1);
    const size_t steps = vorpa::host::UndoStepCount(doc);
    const std::string before = vorpa::host::DocumentToJson(doc);
    EXPECT_FALSE(MenuImport(host.Scene(c.scene)));
    vorpa::host::SetConsoleObserver(nullptr);
    vorpa::host::ClearFaults();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{host.Text(c.status)});
    if (c.fault != Fault{}) {
      EXPECT_GE(vorpa::host::FaultsFired(c.fault), 1);
    }
    EXPECT_EQ(CountDocuments(), 1);
    // What was made stays until the user takes the import's one, closed, step back, which gives
    // back the whole document as it was: objects, materials, layers and the document's settings.
    ASSERT_NE(doc->GetFirstObject(), nullptr);
    EXPECT_NE(FirstDifferentLine(before, vorpa::host::DocumentToJson(doc)), "");
    ASSERT_EQ(vorpa::host::UndoStepCount(doc), steps + 1);
    ASSERT_TRUE(vorpa::host::UndoLastStep(doc));
    EXPECT_EQ(FirstDifferentLine(before, vorpa::host::DocumentToJson(doc)), "");
  }
}

}  // namespace
