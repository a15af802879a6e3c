// Scenes written to make a small file cost much time or memory: each imports with what its records
// hold, and its console says each repeated complaint once with its count.
#include <functional>
#include <string>

#include "HostileScenes.h"
#include "import_support.h"

namespace {

using namespace import_test;
using vtest::HostileKind;

// Big enough for every shape to repeat itself many times, small enough for a quick test.
constexpr int64_t kSceneBytes = 48 * 1024;

int CountParams(const vtest::SceneDesc& scene, const std::string& name) {
  int n = 0;
  for (const vtest::WLight& light : scene.lights)
    for (const vtest::WParam& param : light.params.params) n += param.name.text == name ? 1 : 0;
  return n;
}

int CountMaterials(BaseDocument* doc) {
  int n = 0;
  for (BaseMaterial* mat = doc->GetFirstMaterial(); mat != nullptr; mat = mat->GetNext()) ++n;
  return n;
}

// The first object of the type at op, below it or after it.
BaseObject* FindFirst(BaseObject* op, Int32 type) {
  for (; op != nullptr; op = op->GetNext()) {
    if (op->GetType() == type) return op;
    if (BaseObject* below = FindFirst(op->GetDown(), type)) return below;
  }
  return nullptr;
}

class ImportHostileTest : public ::testing::Test {
 protected:
  ImportHost host;
};

TEST_F(ImportHostileTest, EachHostileSceneImportsWithItsOwnLines) {
  struct Case {
    HostileKind kind;
    std::function<void(const vtest::SceneDesc&, BaseDocument*)> check;
  };
  // The knot lists of both gradients name a gradient root 127 times each: one line, 253 repeats.
  const std::string notAKnot = "Error: ShaderRoot is not GradientKnot: GRADIENTRGB";
  const Case cases[] = {
      {HostileKind::kShaderFloodUnknown,
       [&](const vtest::SceneDesc& scene, BaseDocument* doc) {
         const std::string line = "Error: not found ShaderParam: 'GKRGB'-'Z'";
         const int records = CountParams(scene, "C4D_GKRGB_Z_2");
         ASSERT_GT(records, 1000);
         EXPECT_EQ(CountLines(line), 1);
         EXPECT_EQ(CountLines("Repeated " + std::to_string(records - 1) + " more times: " + line),
                   1);
         EXPECT_EQ(CountLines("Repeated 253 more times: " + notAKnot), 1);
         EXPECT_EQ(CountObjectsBelow(doc->GetFirstObject(), Olight), 1);
       }},
      {HostileKind::kShaderFanOut,
       [&](const vtest::SceneDesc&, BaseDocument* doc) {
         EXPECT_EQ(CountLines(notAKnot), 1);
         EXPECT_EQ(CountLines("Repeated 253 more times: " + notAKnot), 1);
         BaseObject* lamp = FindFirst(doc->GetFirstObject(), Olight);
         ASSERT_NE(lamp, nullptr);
         EXPECT_NE(lamp->GetDataInstance()->GetCustomDataType(100025, CUSTOMDATATYPE_GRADIENT),
                   nullptr);
       }},
      {HostileKind::kEmptyShaderLists,
       [](const vtest::SceneDesc& scene, BaseDocument* doc) {
         EXPECT_EQ(CountLines("Loader: Shader C4D cnt:           " +
                              std::to_string(scene.shaderC4d.size())),
                   1);
         EXPECT_EQ(CountObjectsBelow(doc->GetFirstObject(), Opolygon), 1);
       }},
      {HostileKind::kManyMaterials,
       [](const vtest::SceneDesc& scene, BaseDocument* doc) {
         EXPECT_EQ(CountMaterials(doc), static_cast<int>(scene.shaders.size()));
         EXPECT_EQ(CountObjectsBelow(doc->GetFirstObject(), Opolygon),
                   static_cast<int>(scene.shaders.size()));
       }},
  };
  for (const Case& c : cases) {
    const vtest::HostileScene* named = nullptr;
    for (const vtest::HostileScene& h : vtest::HostileScenes())
      if (h.kind == c.kind) named = &h;
    ASSERT_NE(named, nullptr);
    SCOPED_TRACE(named->name);
    const vtest::SceneDesc scene = vtest::MakeHostileScene(c.kind, kSceneBytes);
    BaseDocument* doc = BaseDocument::Alloc();
    ASSERT_NE(doc, nullptr);
    InsertBaseDocument(doc);
    vorpa::host::ClearRecording();
    ASSERT_TRUE(MenuImport(host.Scene(scene, std::string(named->name) + ".VORPA"), doc));
    EXPECT_TRUE(BoxTexts().empty());
    c.check(scene, doc);
    KillDocument(doc);
  }
}

}  // namespace
