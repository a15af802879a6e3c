// Helpers of the scene-attribute and lookup-table tests: a started host with the module (its
// strings and its folder), a scene written by the SceneWriter and read by the Loader, and the
// Attrib over it with the active document as the target.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "SceneReading.h"
#include "SceneWriter.h"
#include "VORPA_import_c4d_Attrib.h"
#include "VORPA_import_c4d_BuildContext.h"
#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_Settings.h"
#include "c4d.h"
#include "frame_test_support.h"
#include "host_runtime.h"

namespace attrib_test {

namespace fs = std::filesystem;

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.Start());
    vorpa::host::SetTempDir(hostTemp.Path().string());
    vorpa::host::ClearRecording();
  }

  // Reads the scene from fileName in a folder of the test's own and makes the Attrib over it, with
  // the active document as the target. Plug-ins a test registers must be there before.
  void Load(const vtest::SceneDesc& scene, const std::string& fileName = "house.VORPA") {
    attrib.reset();
    reading = std::make_unique<vtest::SceneReading>(vtest::WriteScene(scene), fileName, &folder);
    ASSERT_EQ(reading->Run(), 0);
    run = ImportRunState();
    run.document = GetActiveDocument();
    context = BuildContext();
    context.loader = &reading->loader();
    context.settings = &reading->settings;
    context.run = &run;
    attrib = std::make_unique<Attrib>(context);
    context.attrib = attrib.get();
  }

  ImportSettings& Settings() { return reading->settings; }
  ImportRunState& Run() { return run; }
  Loader& Scene() { return reading->loader(); }
  BaseDocument* Doc() { return GetActiveDocument(); }
  fs::path Folder() const { return folder.Path(); }
  fs::path ModuleFolder() { return host.Module().Folder(); }

  frame_test::HostWithModule host;
  vtest::TempFolder folder;    // the scene file and what is written beside it
  vtest::TempFolder hostTemp;  // the host's temporary folder
  std::unique_ptr<vtest::SceneReading> reading;
  ImportRunState run;    // the run's state the builders share
  BuildContext context;  // the parts of the run the builders share
  std::unique_ptr<Attrib> attrib;
};

// ---- scenes ----

inline vtest::WElement PlacedElement(const char* name, int32_t cls, int32_t story) {
  vtest::WElement e;
  e.cls = cls;
  e.story = story;
  e.hasTransform = true;
  e.name = name;
  return e;
}

inline vtest::WElement UnplacedElement(int32_t cls, int32_t story) {
  vtest::WElement e;
  e.cls = cls;
  e.story = story;
  return e;
}

// A 2.50 scene with the given shaders and elements, three points and one triangle per (shader,
// element) pair of polygons.
inline vtest::SceneDesc TriangleScene(std::vector<vtest::WShader> shaders,
                                      std::vector<vtest::WElement> elements,
                                      const std::vector<std::pair<int32_t, int32_t>>& polygons) {
  vtest::SceneDesc s;
  s.shaders = std::move(shaders);
  s.classes = {{1, "Wall"}, {2, "Slab"}};
  s.stories = {{0, "Ground", 0.0, 3.0}, {1, "Upper", 3.0, 3.0}};
  s.layers = {"Layer"};
  s.elements = std::move(elements);
  s.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (const auto& [shader, element] : polygons) {
    vtest::WPolygon p;
    p.shader = shader;
    p.element = element;
    p.points = {0, 1, 2};
    s.polygons.push_back(p);
  }
  return s;
}

inline std::vector<std::string> Console() {
  return vorpa::host::ConsoleTexts();
}

inline int CountLines(const std::string& text) {
  int n = 0;
  for (const std::string& line : Console()) n += line == text ? 1 : 0;
  return n;
}

inline int CountMaterials(BaseDocument* doc) {
  int n = 0;
  for (BaseMaterial* m = doc->GetFirstMaterial(); m; m = m->GetNext()) ++n;
  return n;
}

inline int CountTags(BaseObject* op, Int32 type) {
  int n = 0;
  for (BaseTag* tag = op->GetFirstTag(); tag; tag = tag->GetNext()) n += tag->GetType() == type;
  return n;
}

}  // namespace attrib_test
