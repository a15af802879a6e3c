// Helpers of the polygon-object, hierarchy and mesh-optimiser tests: a scene read like an import
// reads it, the import's components over it (lookup tables, lights, hierarchy with its polygon
// builder), a root like an import's, the passes run with the run-time settings the Controller sets,
// and the object tree written out as lines.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VORPA_import_c4d_Controller.h"
#include "VORPA_import_c4d_Hierarchy.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Light.h"
#include "VORPA_import_c4d_LookupTables.h"
#include "VORPA_import_c4d_MeshOptimizer.h"
#include "VORPA_import_c4d_PolygonObjects.h"
#include "attrib_test_support.h"

namespace geometry_test {

// Appends one polygon with points of its own and its UV corners (one per point) to the scene.
inline void AddPolygon(vtest::SceneDesc& s, int32_t shader, int32_t element,
                       const std::vector<vtest::WVec>& points,
                       const std::vector<std::pair<double, double>>& uvs = {}) {
  vtest::WPolygon p;
  p.shader = shader;
  p.element = element;
  vtest::WUvw uvw;
  for (size_t k = 0; k < points.size(); ++k) {
    p.points.push_back(static_cast<int32_t>(s.points.size()));
    s.points.push_back(points[k]);
    uvw.corners.push_back(k < uvs.size() ? uvs[k] : std::make_pair(0.0, 0.0));
  }
  s.polygons.push_back(p);
  s.uvws.push_back(uvw);
}

// A triangle near x with corners of their own.
inline void AddTriangle(vtest::SceneDesc& s, int32_t shader, int32_t element, double x) {
  AddPolygon(s, shader, element, {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
}

inline vtest::WElement Element(const char* name, const char* instanceName, int32_t cls,
                               int32_t story, int32_t layer) {
  vtest::WElement e;
  e.name = name;
  e.instanceName = instanceName;
  e.cls = cls;
  e.story = story;
  e.layer = layer;
  e.hasTransform = true;
  e.size1 = {1, 1, 1};
  e.size2 = {1, 1, 1};
  return e;
}

// Shaders Red and Green, classes Wall and Slab, stories Ground and Upper, layers L1 and L2.
inline vtest::SceneDesc BaseScene() {
  vtest::SceneDesc s;
  s.shaders = {{"Red", 0, 0, 1, 0, 0}, {"Green", 1, 0, 0, 1, 0}};
  s.classes = {{1, "Wall"}, {2, "Slab"}};
  s.stories = {{0, "Ground", 0.0, 3.0}, {1, "Upper", 3.0, 3.0}};
  s.layers = {"L1", "L2"};
  return s;
}

class GeometryTest : public attrib_test::SceneTest {
 protected:
  // Reads the scene and makes the import's components over it with a root that carries the
  // settings tag. The separator becomes "." so that names stay short.
  void Make(const vtest::SceneDesc& scene) {
    hierarchy.reset();
    light.reset();
    lookup.reset();
    Load(scene);
    root = BaseObject::Alloc(Onull);
    root->SetName(String("house"));
    root->MakeTag(ID_VORPA_TAG);
    Doc()->InsertObject(root, nullptr);
    Run().importRoot = root;
    Settings().separatorText = ".";
    Settings().separatorSpaces = false;
    Settings().undo = false;
    counters = BuildCounters();
    MakeComponents();
  }

  // The lookup tables, the light builder and the hierarchy over the context.
  void MakeComponents() {
    lookup = std::make_unique<LookupTables>(context);
    context.lookup = lookup.get();
    context.counters = &counters;
    light = std::make_unique<Light>(context);
    context.lights = light.get();
    hierarchy = std::make_unique<Hierarchy>(context);
  }

  // What the import does to the run's state and the tables before the passes.
  void Prepare() {
    ImportSettings& s = Settings();
    Run().buildInstances = s.importInstances;
    FixSettingsForScene(s, Run(), Scene().version, Scene().uvwWritten);
    ASSERT_EQ(attrib->PrepareMaterials(), 0);
    BuildSeparator(s, Run());
    ASSERT_EQ(lookup->BuildObjectPolygonLists(), 0);
    if (s.groupNested) {
      ASSERT_EQ(lookup->BuildMaterialPolygonLists(), 0);
      if (s.groupByStory) {
        ASSERT_EQ(lookup->BuildStoryMaterialCounts(), 0);
      }
      if (s.groupByClass) {
        ASSERT_EQ(lookup->BuildClassMaterialCounts(), 0);
      }
    }
  }

  // Chooses the names of the instance dialog: kind 1 objects, kind 2 instances.
  void ChooseGroups(const std::vector<std::pair<std::string, Int32>>& choices,
                    Bool update = false) {
    ASSERT_EQ(lookup->CollectInstanceNames(), 0);
    lookup->namesChosen = 0;
    for (Int32 n = 0; n < lookup->nameCount; ++n) {
      InstanceNameRecord& r = lookup->nameRecords[n];
      r.object = r.instance = r.update = false;
      for (const auto& [name, kind] : choices) {
        if (r.name.GetUtf8() != name) continue;
        r.object = kind == kInstanceGroupObjects;
        r.instance = kind == kInstanceGroupInstances;
        r.update = update;
        ++lookup->namesChosen;
      }
    }
    ASSERT_EQ(lookup->BuildInstanceGroups(), 0);
  }

  Int32 GroupedPass() {
    Run().objectsPass = false;
    Run().gatherAllPolygons = Settings().groupNested;
    return hierarchy->BuildHierarchy();
  }

  Int32 ObjectsPass() {
    Run().objectsPass = true;
    Run().gatherAllPolygons = false;
    const Int32 status = hierarchy->BuildObjectsAndInstances();
    Run().objectsPass = false;
    return status;
  }

  PolygonBuilder& Builder() { return *hierarchy->polygons; }

  // The work list holding the given scene polygons.
  void FillWorkList(const std::vector<Int32>& polygons) {
    ASSERT_EQ(lookup->ResetWorkList(static_cast<Int32>(polygons.size())), 0);
    for (Int32 p : polygons) lookup->workList[lookup->workCount++] = p;
  }

  // Builds one object from the given scene polygons under parent, with the scene's totals as
  // capacities.
  Int32 BuildFrom(const std::vector<Int32>& polygons, const char* name, BaseObject* parent,
                  Int32 material = -1, Int32 element = -1, Bool master = false) {
    FillWorkList(polygons);
    return Builder().BuildPolygonObject(String(name), String(), parent, Scene().vertexReferences,
                                        Scene().polygonsWritten, material, element, master);
  }

  // The tree below op, one line per object with two blanks per level: a null's name and "/",
  // a polygon object's name and its polygon count in brackets, an instance's name and "=", and
  // " @layer" for an object on a layer.
  static std::vector<std::string> Tree(BaseObject* op, int depth = 0) {
    std::vector<std::string> lines;
    for (BaseObject* child = op->GetDown(); child; child = child->GetNext()) {
      std::string line(static_cast<size_t>(depth) * 2, ' ');
      line += child->GetName().GetUtf8();
      if (const PolygonObject* poly = ToPoly(child))
        line += " [" + std::to_string(poly->GetPolygonCount()) + "]";
      else if (child->GetType() == Oinstance)
        line += " =";
      else
        line += "/";
      if (BaseList2D* layer = child->GetLayerObject()) line += " @" + layer->GetName().GetUtf8();
      lines.push_back(line);
      for (std::string& below : Tree(child, depth + 1)) lines.push_back(std::move(below));
    }
    return lines;
  }

  // The first object named name below op (depth first), or none.
  static BaseObject* Find(BaseObject* op, const std::string& name) {
    for (BaseObject* child = op->GetDown(); child; child = child->GetNext()) {
      if (child->GetName().GetUtf8() == name) return child;
      if (BaseObject* below = Find(child, name)) return below;
    }
    return nullptr;
  }

  void TearDown() override { ReleaseComponents(); }

  void ReleaseComponents() {
    hierarchy.reset();
    light.reset();
    lookup.reset();
    context.lights = nullptr;
    context.lookup = nullptr;
  }

  // One case of a table of cases, for as long as it lives: the case works in a document of its own,
  // and at its end that document goes with the scene, the import's components and any fault the
  // case left unfired, so that each case starts as a test of its own would.
  class OwnCase {
   public:
    explicit OwnCase(GeometryTest& test)
        : m_test(test), m_previous(GetActiveDocument()), m_doc(BaseDocument::Alloc()) {
      SetActiveDocument(m_doc);
    }
    ~OwnCase() {
      m_test.ReleaseComponents();
      m_test.attrib.reset();
      m_test.reading.reset();
      m_test.root = nullptr;
      vorpa::host::ClearFaults();
      SetActiveDocument(m_previous);
      KillDocument(m_doc);
    }
    OwnCase(const OwnCase&) = delete;
    OwnCase& operator=(const OwnCase&) = delete;

   private:
    GeometryTest& m_test;
    BaseDocument* m_previous;
    BaseDocument* m_doc;
  };

  BaseObject* root = nullptr;
  BuildCounters counters;
  std::unique_ptr<LookupTables> lookup;
  std::unique_ptr<Light> light;
  std::unique_ptr<Hierarchy> hierarchy;
};

inline void ExpectNear(const Vector& a, const Vector& b, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, 1e-9) << what;
  EXPECT_NEAR(a.y, b.y, 1e-9) << what;
  EXPECT_NEAR(a.z, b.z, 1e-9) << what;
}

}  // namespace geometry_test
