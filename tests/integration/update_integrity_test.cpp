// Update imports over a saved document: what the user protected with a no-update tag stays as the
// user left it, the rest follows the new file, and an unchanged file updates to the document that
// one import made. Documents are compared as the host saves them, with the host's own numbering of
// atoms replaced by the paths of the atoms.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ObjectTrees.h"
#include "VORPA_import_c4d_Ids.h"
#include "import_support.h"
#include "update_support.h"

namespace {

using namespace import_test;
using json = nlohmann::ordered_json;

// An update check that a failed import would start finds no server here (never the network).
const bool kNoNetwork = [] {
  setenv("VORPA_UPDATE_SERVER", "file:///nonexistent/vorpa-update-server", 1);
  return true;
}();

// ---- the saved document without the host's numbering ----

// Names the atoms of the saved document by path: objects by their names from the top level
// ("/house/Structure"), a second sibling of the same name with "#2", tags by their object's path,
// their type and their place among the object's tags of that type, materials and layers by their
// names under "material:" and "layer:".
class PathNames {
 public:
  explicit PathNames(const json& doc) {
    Nodes(doc["layers"], "layer:");
    Nodes(doc["materials"], "material:");
    Objects(doc["objects"], "");
  }
  std::string Of(const json& ref) const {
    if (!ref.is_number_integer()) return "none";
    auto it = m_paths.find(ref.get<int>());
    return it == m_paths.end() ? "unknown" : it->second;
  }

 private:
  static std::string Unique(std::map<std::string, int>& seen, const std::string& name) {
    const int n = ++seen[name];
    return n == 1 ? name : name + "#" + std::to_string(n);
  }
  void Name(const json& node, const std::string& path) {
    if (node.contains("ref") && node["ref"].is_number_integer())
      m_paths[node["ref"].get<int>()] = path;
  }
  void Nodes(const json& list, const std::string& prefix) {
    if (!list.is_array()) return;
    std::map<std::string, int> seen;
    for (const json& node : list) {
      const std::string path = prefix + Unique(seen, node.value("name", std::string()));
      Name(node, path);
      if (node.contains("children")) Nodes(node["children"], path + "/");
    }
  }
  void Objects(const json& list, const std::string& parent) {
    std::map<std::string, int> seen;
    for (const json& op : list) {
      const std::string path = parent + "/" + Unique(seen, op.value("name", std::string()));
      Name(op, path);
      std::map<std::string, int> tags;
      for (const json& tag : op["tags"])
        Name(tag, path + "@" + Unique(tags, std::to_string(tag["type"].get<int>())));
      Objects(op["children"], path);
    }
  }

  std::map<int, std::string> m_paths;
};

// Drops every "ref" and writes the linked atom's path in place of each link and layer.
void Renumbered(json& j, const PathNames& names) {
  if (j.is_object()) {
    j.erase("ref");
    if (j.contains("layer")) j["layer"] = names.Of(j["layer"]);
    if (j.contains("type") && j["type"] == "link" && j.contains("value"))
      j["value"] = names.Of(j["value"]);
    for (auto& [key, value] : j.items()) Renumbered(value, names);
  } else if (j.is_array()) {
    for (json& item : j) Renumbered(item, names);
  }
}

json Normalised(BaseDocument* doc) {
  std::string error;
  const std::string text = vorpa::host::DocumentToJson(doc, 2, &error);
  EXPECT_TRUE(error.empty()) << error;
  if (!error.empty()) return json();
  json j = json::parse(text);
  const PathNames names(j);
  Renumbered(j, names);
  return j;
}

// The saved object at the path of names from the top level; null json when there is none.
json At(const json& doc, const std::vector<std::string>& names) {
  const json* list = &doc["objects"];
  const json* found = nullptr;
  for (const std::string& name : names) {
    found = nullptr;
    for (const json& op : *list)
      if (op["name"] == name) {
        found = &op;
        break;
      }
    if (found == nullptr) return json();
    list = &(*found)["children"];
  }
  return found != nullptr ? *found : json();
}

// The object in the document at the path of names from the top level, or null.
BaseObject* Find(BaseDocument* doc, const std::vector<std::string>& names) {
  BaseObject* op = doc->GetFirstObject();
  BaseObject* found = nullptr;
  for (const std::string& name : names) {
    for (found = op; found != nullptr && found->GetName().GetUtf8() != name;)
      found = found->GetNext();
    if (found == nullptr) return nullptr;
    op = found->GetDown();
  }
  return found;
}

void CollectPaths(const json& list, const std::string& parent, std::set<std::string>& paths) {
  for (const json& op : list) {
    const std::string path = parent + "/" + op["name"].get<std::string>();
    paths.insert(path);
    CollectPaths(op["children"], path, paths);
  }
}

// The paths of the saved document's objects, by their names from the top level.
std::set<std::string> ObjectPaths(const json& doc) {
  std::set<std::string> paths;
  CollectPaths(doc["objects"], "", paths);
  return paths;
}

// The lowest and highest corner of a saved polygon object's points.
std::pair<Vector, Vector> Extent(const json& op) {
  Vector lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
  const json& points = op["points"];
  for (size_t i = 0; i + 2 < points.size(); i += 3) {
    const Vector p(points[i].get<double>(), points[i + 1].get<double>(),
                   points[i + 2].get<double>());
    lo = Vector(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Vector(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  return {lo, hi};
}

// The first difference of two saved documents as a JSON patch (empty when they are the same),
// cut short for the failure message.
std::string Difference(const json& from, const json& to) {
  const json patch = json::diff(from, to);
  return patch.empty() ? std::string() : patch.dump().substr(0, 3000);
}

// The world position of the saved object at the path, when no object above it turns or scales.
Vector WorldPosition(const json& doc, const std::vector<std::string>& names) {
  Vector sum;
  for (size_t n = 1; n <= names.size(); ++n) {
    const json op = At(doc, std::vector<std::string>(names.begin(), names.begin() + n));
    if (!op.is_object()) return Vector(1e300, 1e300, 1e300);
    const json& p = op["position"];
    sum += Vector(p[0].get<double>(), p[1].get<double>(), p[2].get<double>());
  }
  return sum;
}

class UpdateIntegrity : public ::testing::Test {
 protected:
  ImportHost host;
};

// With every element as objects, and with windows and chairs as instances (the window master under
// a no-update tag), so that an update refills the masters' polygon objects as well.
TEST_F(UpdateIntegrity, AnUnchangedFileUpdatesToTheDocumentOneImportMade) {
  const std::string scene = host.Scene(vtest::HouseScene());
  for (const bool instances : {false, true}) {
    SCOPED_TRACE(instances ? "instances" : "objects");
    BaseDocument* doc = NewActiveDocument();
    ASSERT_NE(doc, nullptr);
    if (instances) ChooseWindowsAndChairs("cins");
    ASSERT_TRUE(MenuImport(scene, doc));
    const json once = Normalised(doc);
    ASSERT_TRUE(At(once, {"house", "Lights"}).is_object());
    ASSERT_TRUE(At(once, {"house", "Cameras"}).is_object());
    ASSERT_EQ(At(once, {"house", "Masters"}).is_object(), instances);
    ASSERT_FALSE(once["materials"].empty());
    // The update over the document as saved and opened again, then once more over that one.
    doc = Reopened(host, "once.json");
    ASSERT_NE(doc, nullptr);
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      vorpa::host::ClearRecording();
      ASSERT_TRUE(MenuImport(scene, doc));
      EXPECT_EQ(CountLines("0 Object Deleted"), 0);  // the lights and cameras were replaced
      EXPECT_EQ(Normalised(doc), once);
      EXPECT_EQ(CountTagsBelow(doc->GetFirstObject(), kMarkerTag), 0);
    }
  }
}

// The indices of the element's polygons in the scene, highest first.
std::vector<size_t> PolygonsOf(const vtest::SceneDesc& scene, size_t element) {
  std::vector<size_t> found;
  for (size_t i = scene.polygons.size(); i-- > 0;)
    if (scene.polygons[i].element == static_cast<int32_t>(element)) found.push_back(i);
  return found;
}

// Moves the element's points along the file's first axis.
void MoveElement(vtest::SceneDesc& scene, size_t element, double by) {
  std::set<int32_t> points;
  for (size_t i : PolygonsOf(scene, element))
    points.insert(scene.polygons[i].points.begin(), scene.polygons[i].points.end());
  for (int32_t p : points) scene.points[static_cast<size_t>(p)].a += by;
}

// Removes the element's polygons and their Uvw records.
void DropElement(vtest::SceneDesc& scene, size_t element) {
  for (size_t i : PolygonsOf(scene, element)) {
    scene.polygons.erase(scene.polygons.begin() + static_cast<std::ptrdiff_t>(i));
    scene.uvws.erase(scene.uvws.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// The first element that pick answers true for.
template <typename Pick>
size_t ElementWhere(const vtest::SceneDesc& scene, Pick pick) {
  for (size_t i = 0; i < scene.elements.size(); ++i)
    if (pick(scene.elements[i])) return i;
  ADD_FAILURE() << "no such element";
  return 0;
}

TEST_F(UpdateIntegrity, AProtectedBranchKeepsTheUsersChangesAndTheRestFollowsTheFile) {
  vtest::SceneDesc house = vtest::HouseScene();
  const std::string scene = host.Scene(house);
  ASSERT_TRUE(MenuImport(scene));
  BaseDocument* doc = Reopened(host, "first.json");
  ASSERT_NE(doc, nullptr);
  const json before = Normalised(doc);

  // The user protects the oak branch, moves one object in it and changes a phong angle in it, and
  // protects the camera set with a camera moved in it.
  const std::vector<std::string> oak = {"house", "Oak"};
  const std::vector<std::string> cameraSet = {"house", "Cameras", "Walkthrough"};
  for (const auto& branch : {oak, cameraSet}) {
    BaseObject* op = Find(doc, branch);
    ASSERT_NE(op, nullptr);
    ASSERT_NE(op->MakeTag(ID_VORPA_UPDATETAG), nullptr);
  }
  BaseObject* interior = Find(doc, {"house", "Oak", "Interior :: Oak"});
  BaseObject* openings = Find(doc, {"house", "Oak", "Openings :: Oak"});
  BaseObject* entrance = Find(doc, {"house", "Cameras", "Walkthrough", "Entrance :: 1"});
  ASSERT_NE(interior, nullptr);
  ASSERT_NE(openings, nullptr);
  ASSERT_NE(entrance, nullptr);
  interior->SetRelPos(Vector(10, 20, 30));
  entrance->SetRelPos(Vector(400, -700, 170));
  BaseTag* phong = openings->GetTag(Tphong);
  ASSERT_NE(phong, nullptr);
  phong->GetDataInstance()->SetFloat(PHONGTAG_PHONG_ANGLE, 1.0);
  const json edited = Normalised(doc);

  // The file changes: the sofa (plaster), the table (oak) and two cameras move, the roof and the
  // garden spot are gone, a copper element and a garden camera are new.
  const auto sofa = [](const vtest::WElement& e) { return !e.hasTransform && e.layer == 2; };
  const auto table = [](const vtest::WElement& e) { return e.name.text == "Table"; };
  const auto roof = [](const vtest::WElement& e) { return e.cls == 2; };
  MoveElement(house, ElementWhere(house, sofa), 100);
  MoveElement(house, ElementWhere(house, table), 100);
  DropElement(house, ElementWhere(house, roof));
  house.lights.pop_back();  // the garden spot
  house.cameras[0].position = {-900, -1300, 1000};
  house.cameras[1].position = {500, -650, 160};
  vtest::AddElement(house, "Copper");
  vtest::WCamera garden = house.cameras.front();
  garden.name = garden.secondName = "Garden";
  garden.position = {1500, -500, 200};
  house.cameras.push_back(garden);
  ASSERT_EQ(host.Scene(house), scene);

  ASSERT_TRUE(MenuImport(scene, doc));
  const json after = Normalised(doc);
  for (const auto& branch : {oak, cameraSet}) {
    ASSERT_TRUE(At(edited, branch).is_object());
    EXPECT_EQ(At(after, branch), At(edited, branch));
  }
  EXPECT_EQ(CountTagsBelow(doc->GetFirstObject(), kMarkerTag), 0);

  // The moved sofa's geometry moved with it, whole.
  const std::vector<std::string> plaster = {"house", "Plaster", "Interior :: Plaster"};
  ASSERT_TRUE(At(before, plaster).is_object());
  ASSERT_TRUE(At(after, plaster).is_object());
  const auto [lo0, hi0] = Extent(At(before, plaster));
  const auto [lo1, hi1] = Extent(At(after, plaster));
  for (const Vector& shift : {lo1 - lo0, hi1 - hi0}) {
    EXPECT_NEAR(shift.x, 100.0, 1e-9);
    EXPECT_NEAR(shift.y, 0.0, 1e-9);
    EXPECT_NEAR(shift.z, 0.0, 1e-9);
  }
  // The roof's geometry and the garden spot are gone (the nulls they left stay, as every null of
  // an update does); the copper element and the garden camera are there.
  const std::set<std::string> objects = ObjectPaths(after);
  EXPECT_EQ(ObjectPaths(before).count("/house/Roof tiles/Structure :: Roof tiles"), 1u);
  EXPECT_EQ(objects.count("/house/Roof tiles/Structure :: Roof tiles"), 0u);
  EXPECT_EQ(ObjectPaths(before).count("/house/Lights/Garden spot :: 1"), 1u);
  EXPECT_EQ(objects.count("/house/Lights/Garden spot :: 1"), 0u);
  EXPECT_EQ(objects.count("/house/Cameras/Garden"), 1u);
  ASSERT_TRUE(At(after, {"house", "Cameras", "ACCamera_0"}).is_object());
  EXPECT_EQ(At(after, {"house", "Cameras", "ACCamera_0"})["position"],
            json::parse("[-900.0, -1300.0, 1000.0]"));
  const json copper = At(after, {"house", "Copper", "Structure :: Copper"});
  ASSERT_TRUE(copper.is_object());
  const auto [lo, hi] = Extent(copper);
  EXPECT_EQ(lo, Vector(700, 300, 600));
  EXPECT_EQ(hi, Vector(760, 360, 600));
}

// Every grouping mode, without and with instances: an update of the unchanged file, over the
// document as saved and opened again, gives the document that the import made. Same-named elements
// (the four chairs) meet again in their own nulls and objects.
TEST_F(UpdateIntegrity, EveryGroupingModeUpdatesAnUnchangedFileToTheSameDocument) {
  const std::string scene = host.Scene(vtest::HouseScene());
  for (const GroupingMode& mode : kGroupingModes) {
    for (const bool instances : {false, true}) {
      SCOPED_TRACE(std::string(mode.what) + (instances ? ", with instances" : ""));
      BaseDocument* doc = NewActiveDocument();
      ASSERT_NE(doc, nullptr);
      ScriptOptions(std::string("[") + mode.options + R"("ok"])");
      if (instances) ChooseWindowsAndChairs();
      ASSERT_TRUE(MenuImport(scene, doc));
      const json once = Normalised(doc);
      ASSERT_EQ(At(once, {"house", "Objects"}).is_object(), instances);
      doc = Reopened(host, "once.json");
      ASSERT_NE(doc, nullptr);
      ASSERT_TRUE(MenuImport(scene, doc));
      const json updated = Normalised(doc);
      EXPECT_EQ(Difference(once, updated), "");
      KillDocument(doc);
    }
  }
}

// Files of other kinds, unchanged: the update gives the document that the import made. Lights or
// cameras that share a name each keep their own target, and what an update builds again stands
// where the import put it (a camera beside the set's null, element lights beside their objects).
TEST_F(UpdateIntegrity, AnUnchangedFileOfEveryKindUpdatesToTheSameDocument) {
  const struct {
    const char* what;
    std::function<vtest::SceneDesc()> scene;
    const char* options;  // the options dialog's actions before OK
    const char* choice;   // the instance dialog's actions; empty: as it stands
  } rows[] = {
      {"a 2.10 file: lights without numbers", vtest::HouseScene210, "", ""},
      {"two lights of one name, each with a target",
       [] {
         vtest::SceneDesc house = vtest::HouseScene();
         house.lights[3].name = house.lights[2].name;
         return house;
       },
       "", ""},
      {"two cameras of one name in the set",
       [] {
         vtest::SceneDesc house = vtest::HouseScene();
         house.cameras[2].name = house.cameras[2].secondName = house.cameras[1].name;
         house.cameras[2].value = house.cameras[1].value;
         return house;
       },
       "", ""},
      {"the camera outside the set comes after the set's cameras",
       [] {
         vtest::SceneDesc house = vtest::HouseScene();
         std::rotate(house.cameras.begin(), house.cameras.begin() + 1, house.cameras.end());
         return house;
       },
       "", ""},
      {"the lamps as objects: their lights beside their polygon objects", vtest::HouseScene, "",
       R"({"click": 20002, "row": "Ceiling lamp", "column": "cobj"},)"},
      {"the lamps as objects, unsorted", vtest::HouseScene, R"({"set": 12603, "value": false},)",
       R"({"click": 20002, "row": "Ceiling lamp", "column": "cobj"},)"},
      {"flat without materials, unsorted", vtest::HouseScene,
       R"({"set": 12603, "value": false}, {"set": 12104, "value": false},
          {"set": 12103, "value": false}, {"set": 12210, "value": false},)",
       ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string scene = host.Scene(row.scene());
    BaseDocument* doc = NewActiveDocument();
    ASSERT_NE(doc, nullptr);
    ScriptOptions(std::string("[") + row.options + R"("ok"])");
    if (*row.choice != '\0') {
      std::string error;
      ASSERT_TRUE(vorpa::host::QueueDialogScripts(
          std::string(R"({"dialog": 20000, "actions": [)") + row.choice + R"("ok"]})", &error))
          << error;
    }
    ASSERT_TRUE(MenuImport(scene, doc));
    const json once = Normalised(doc);
    doc = Reopened(host, "once.json");
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(MenuImport(scene, doc));
    EXPECT_EQ(Difference(once, Normalised(doc)), "");
    KillDocument(doc);
  }
}

// "Use materials" goes with the root: an update builds without materials what was imported without
// them, whatever another import chose since.
TEST_F(UpdateIntegrity, AnUpdateUsesMaterialsAsTheRootWasImported) {
  const std::string house = host.Scene(vtest::HouseScene());
  const std::string annex = host.Scene(vtest::HouseScene(), "annex.VORPA");
  BaseDocument* doc = NewActiveDocument();
  ASSERT_NE(doc, nullptr);
  ScriptOptions(R"([{"set": 12210, "value": false}, "ok"])");
  ASSERT_TRUE(MenuImport(house, doc));
  doc = Reopened(host, "once.json");
  ASSERT_NE(doc, nullptr);
  const json once = At(Normalised(doc), {"house"});
  ASSERT_TRUE(once.is_object());
  ScriptOptions(R"([{"set": 12210, "value": true}, "ok"])");
  ASSERT_TRUE(MenuImport(annex, doc));
  ASSERT_TRUE(MenuImport(house, doc));
  EXPECT_EQ(Difference(once, At(Normalised(doc), {"house"})), "");
}

// The root chosen in the options dialog for an update of the unchanged file, with nesting off: the
// update leaves the document, its settings tag included, as the import made it.
TEST_F(UpdateIntegrity, AnUpdateWithTheRootChosenLeavesTheSettingsTagAsItWas) {
  const std::string scene = host.Scene(vtest::HouseScene());
  BaseDocument* doc = NewActiveDocument();
  ASSERT_NE(doc, nullptr);
  ScriptOptions(R"([{"set": 12104, "value": false}, {"set": 12101, "value": true},
                    {"set": 12103, "value": false}, "ok"])");
  ASSERT_TRUE(MenuImport(scene, doc));
  doc = Reopened(host, "once.json");
  ASSERT_NE(doc, nullptr);
  const json once = Normalised(doc);
  ScriptOptions(R"([{"set": 11306, "value": true}, {"select": 11307, "items": ["house"]}, "ok"])");
  ASSERT_TRUE(MenuImport(scene, doc));
  EXPECT_EQ(Difference(once, Normalised(doc)), "");
}

// No marker tag of the import stays in the document after it, whether it went through, was
// cancelled with Esc or failed, a first import or an update.
TEST_F(UpdateIntegrity, NoMarkerTagOutlivesTheImport) {
  const std::string scene = host.Scene(vtest::HouseScene());
  const struct {
    const char* what;
    bool update;
    int escAfter;  // polls before Esc; -1: none
    bool failLight;
  } rows[] = {
      {"an import cancelled with Esc", false, 20, false},
      {"an update cancelled with Esc", true, 20, false},
      {"an import that failed", false, -1, true},
      {"an update that failed", true, -1, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    BaseDocument* doc = NewActiveDocument();
    ASSERT_NE(doc, nullptr);
    if (row.update) {
      ASSERT_TRUE(MenuImport(scene, doc));
      doc = Reopened(host, "once.json");
      ASSERT_NE(doc, nullptr);
    }
    if (row.escAfter >= 0) {
      vorpa::host::QueueKey(KEY_ESC, row.escAfter);
      vorpa::host::QueueMessageBoxAnswer(GEMB_R::V_YES);
    }
    if (row.failLight)
      vorpa::host::InjectFault(vorpa::host::Fault::AllocObject, Int64{Olight}, 0, -1);
    MenuImport(scene, doc);
    vorpa::host::ClearFaults();
    ASSERT_NE(doc->GetFirstObject(), nullptr);
    EXPECT_GT(CountObjectsBelow(doc->GetFirstObject(), Opolygon), 0);
    EXPECT_EQ(CountTagsBelow(doc->GetFirstObject(), kMarkerTag), 0);
    KillDocument(doc);
  }
}

// An update that changes the grouping (nested by material to by story) leaves nothing of the
// earlier grouping: the polygon objects it emptied and did not fill again go, and so do the group
// nulls that they left empty, unless they are protected or hold something of the user's.
TEST_F(UpdateIntegrity, AnUpdateThatChangesTheGroupingLeavesNoEmptiedObjects) {
  const std::string scene = host.Scene(vtest::HouseScene());
  const std::string byStory = R"([{"set": 12104, "value": false}, {"set": 12101, "value": true},
                                  {"set": 12103, "value": false}, "ok"])";
  BaseDocument* doc = NewActiveDocument();
  ASSERT_NE(doc, nullptr);
  ScriptOptions(byStory);
  ASSERT_TRUE(MenuImport(scene, doc));
  std::set<std::string> wanted = ObjectPaths(Normalised(doc));
  KillDocument(doc);

  doc = NewActiveDocument();
  ASSERT_NE(doc, nullptr);
  ScriptOptions(R"([{"set": 12104, "value": true}, {"set": 12101, "value": false},
                    {"set": 12103, "value": true}, "ok"])");
  ASSERT_TRUE(MenuImport(scene, doc));
  BaseObject* oak = Find(doc, {"house", "Oak"});
  ASSERT_NE(oak, nullptr);
  ASSERT_NE(oak->MakeTag(ID_VORPA_UPDATETAG), nullptr);
  BaseObject* brick = Find(doc, {"house", "Brick"});
  ASSERT_NE(brick, nullptr);
  hierarchy_test::Null(doc, brick, "My things");
  doc = Reopened(host, "nested.json");
  ASSERT_NE(doc, nullptr);
  const json edited = Normalised(doc);
  for (const std::string& path : ObjectPaths(edited))
    if (path.rfind("/house/Oak", 0) == 0) wanted.insert(path);
  wanted.insert("/house/Brick");
  wanted.insert("/house/Brick/My things");

  ScriptOptions(byStory);
  ASSERT_TRUE(MenuImport(scene, doc));
  const json updated = Normalised(doc);
  EXPECT_EQ(Difference(At(edited, {"house", "Oak"}), At(updated, {"house", "Oak"})), "");
  const std::set<std::string> seen = ObjectPaths(updated);
  std::vector<std::string> extra, missing;
  std::set_difference(seen.begin(), seen.end(), wanted.begin(), wanted.end(),
                      std::back_inserter(extra));
  std::set_difference(wanted.begin(), wanted.end(), seen.begin(), seen.end(),
                      std::back_inserter(missing));
  EXPECT_EQ(extra, std::vector<std::string>());
  EXPECT_EQ(missing, std::vector<std::string>());
  // One undo gives the removed objects and nulls back in their places.
  ASSERT_TRUE(vorpa::host::UndoLastStep(doc));
  EXPECT_EQ(Difference(edited, Normalised(doc)), "");
  KillDocument(doc);
}

// What the user protected with a no-update tag stays as it was after an update of the unchanged
// file: nothing of its name is built beside it, and when the scene centre moved (the file's box
// moved) it stays where it was in the world while the root takes the move.
TEST_F(UpdateIntegrity, ProtectedObjectsAndGroupsStayWhereTheUserLeftThem) {
  const struct {
    const char* what;
    std::vector<std::string> branch;
    bool moveCentre;
  } cases[] = {
      {"a polygon object", {"house", "Plaster", "Interior :: Plaster"}, false},
      {"an objects group", {"house", "Objects", "Chair"}, false},
      {"an instances group", {"house", "Instances", "Window 120x140"}, false},
      {"an objects group, the centre moved", {"house", "Objects", "Chair"}, true},
      {"an instances group, the centre moved", {"house", "Instances", "Window 120x140"}, true},
      {"a member, the centre moved", {"house", "Objects", "Chair", "Chair :: 2"}, true},
      {"a polygon object, the centre moved", {"house", "Plaster", "Interior :: Plaster"}, true},
      {"a material group, the centre moved", {"house", "Oak"}, true},
      {"the lights, the centre moved", {"house", "Lights"}, true},
      {"an instance, the centre moved",
       {"house", "Instances", "Window 120x140", "Window 120x140 :: 1"},
       true},
  };
  // The file's box moves, and with it the scene centre.
  const vtest::WVec fileMove = {100, 30, 50};
  const Vector move(100, 30, 50);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vtest::SceneDesc house = vtest::HouseScene();
    const std::string scene = host.Scene(house);
    BaseDocument* doc = NewActiveDocument();
    ASSERT_NE(doc, nullptr);
    ScriptOptions(R"([{"set": 12605, "value": true}, "ok"])");  // apply the offset
    ChooseWindowsAndChairs();
    ASSERT_TRUE(MenuImport(scene, doc));
    BaseObject* op = Find(doc, c.branch);
    ASSERT_NE(op, nullptr);
    ASSERT_NE(op->MakeTag(ID_VORPA_UPDATETAG), nullptr);
    doc = Reopened(host, "protected.json");
    ASSERT_NE(doc, nullptr);
    const json edited = Normalised(doc);

    if (c.moveCentre) {
      for (vtest::WVec* corner : {&house.boxMin, &house.boxMax})
        *corner = {corner->a + fileMove.a, corner->b + fileMove.b, corner->c + fileMove.c};
      ASSERT_EQ(host.Scene(house), scene);
    }
    ASSERT_TRUE(MenuImport(scene, doc));
    const json after = Normalised(doc);
    EXPECT_EQ(CountTagsBelow(doc->GetFirstObject(), kMarkerTag), 0);
    if (!c.moveCentre) {
      EXPECT_EQ(Difference(edited, after), "");
    } else {
      json kept = At(after, c.branch), was = At(edited, c.branch);
      ASSERT_TRUE(kept.is_object());
      ASSERT_TRUE(was.is_object());
      const Vector world = WorldPosition(after, c.branch);
      const Vector before = WorldPosition(edited, c.branch);
      EXPECT_LT((world - before).GetLength(), 1e-9);
      kept.erase("position");
      was.erase("position");
      EXPECT_EQ(Difference(was, kept), "");
      const Vector root = WorldPosition(after, {"house"}) - WorldPosition(edited, {"house"});
      EXPECT_LT((root - move).GetLength(), 1e-9);
      // An unprotected member of the same group stays in the world too.
      const std::vector<std::string> other = {"house", "Objects", "Chair", "Chair :: 1"};
      if (c.branch.size() == 4) {
        EXPECT_LT((WorldPosition(after, other) - WorldPosition(edited, other)).GetLength(), 1e-9);
      }
    }
    KillDocument(doc);
  }
}

// Instance choices changed in an update: what the earlier choices made and the new ones no longer
// fill goes (the windows' instances, the chairs' members), so the update gives the objects that
// one import with the new choices makes (new objects of an update may stand in another order).
TEST_F(UpdateIntegrity, ChangedInstanceChoicesLeaveNothingOfTheEarlierOnes) {
  const std::string scene = host.Scene(vtest::HouseScene());
  const auto choose = [](const std::string& actions) {
    std::string error;
    ASSERT_TRUE(vorpa::host::QueueDialogScripts(
        R"({"dialog": 20000, "actions": [)" + actions + R"("ok"]})", &error))
        << error;
  };
  // Chairs as instances, windows not grouped.
  const std::string chairs = R"({"click": 20002, "row": "Chair", "column": "cins"},)";
  BaseDocument* doc = NewActiveDocument();
  ASSERT_NE(doc, nullptr);
  choose(chairs);
  ASSERT_TRUE(MenuImport(scene, doc));
  const json wanted = Normalised(doc);
  KillDocument(doc);

  // Earlier: windows as instances (the master not protected), chairs as objects.
  doc = NewActiveDocument();
  ASSERT_NE(doc, nullptr);
  choose(R"({"click": 20002, "row": "Window 120x140", "column": "cins"},
            {"click": 20002, "row": "Chair", "column": "cobj"},)");
  ASSERT_TRUE(MenuImport(scene, doc));
  doc = Reopened(host, "earlier.json");
  ASSERT_NE(doc, nullptr);
  // The update starts with the earlier choices: the windows' instances and the chairs' objects
  // are taken back, and the chairs become instances.
  choose(R"({"click": 20002, "row": "Window 120x140", "column": "cins"},
            {"click": 20002, "row": "Chair", "column": "cobj"},)" +
         chairs);
  ASSERT_TRUE(MenuImport(scene, doc));
  const json updated = Normalised(doc);
  EXPECT_FALSE(At(updated, {"house", "Instances", "Window 120x140"}).is_object());
  EXPECT_FALSE(At(updated, {"house", "Objects"}).is_object());
  const std::set<std::string> seen = ObjectPaths(updated), expected = ObjectPaths(wanted);
  std::vector<std::string> extra, missing;
  std::set_difference(seen.begin(), seen.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  std::set_difference(expected.begin(), expected.end(), seen.begin(), seen.end(),
                      std::back_inserter(missing));
  EXPECT_EQ(extra, std::vector<std::string>());
  EXPECT_EQ(missing, std::vector<std::string>());
}

// The import's sort with "only imported" on leaves the objects it did not make this time in their
// order (the user's null stays behind the object it followed); with it off, they are sorted with
// the rest (the user's null comes first of all that take part).
TEST_F(UpdateIntegrity, TheSortOfAnUpdateHonoursOnlyImported) {
  const std::string scene = host.Scene(vtest::HouseScene());
  for (const bool onlyImported : {true, false}) {
    SCOPED_TRACE(onlyImported ? "only imported" : "everything");
    BaseDocument* doc = NewActiveDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(MenuImport(scene, doc));
    BaseObject* root = doc->GetFirstObject();
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->GetDownLast(), nullptr);
    const std::string before = root->GetDownLast()->GetName().GetUtf8();
    BaseObject* mine = BaseObject::Alloc(Onull);
    BaseObject* child = BaseObject::Alloc(Onull);  // a filled null stays through the cleaning
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(child, nullptr);
    mine->SetName(String("Aaa mine"));
    mine->InsertUnderLast(root);
    child->InsertUnderLast(mine);
    doc = Reopened(host, "mine.json");
    ASSERT_NE(doc, nullptr);
    ScriptOptions(std::string(R"([{"set": 12604, "value": )") + (onlyImported ? "true" : "false") +
                  R"(}, "ok"])");
    ASSERT_TRUE(MenuImport(scene, doc));
    mine = Find(doc, {"house", "Aaa mine"});
    ASSERT_NE(mine, nullptr);
    if (onlyImported) {
      ASSERT_NE(mine->GetPred(), nullptr);
      EXPECT_EQ(mine->GetPred()->GetName().GetUtf8(), before);
    } else {
      BaseObject* first = doc->GetFirstObject()->GetDown();
      while (first != nullptr && first->GetTag(ID_VORPA_SORTTAG) != nullptr)
        first = first->GetNext();
      EXPECT_EQ(first, mine);
    }
    KillDocument(doc);
  }
}

// An imported object the user renamed and put objects of their own below: an update (which here
// also removes empty polygon objects) builds the object of the file again beside it and leaves
// what the user put below it as it was.
TEST_F(UpdateIntegrity, TheUsersObjectsBelowARenamedObjectStay) {
  const std::string scene = host.Scene(vtest::HouseScene());
  BaseDocument* doc = NewActiveDocument();
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(MenuImport(scene, doc));
  BaseObject* renamed = Find(doc, {"house", "Plaster", "Interior :: Plaster"});
  ASSERT_NE(renamed, nullptr);
  renamed->SetName(String("My plaster"));
  BaseObject* group = hierarchy_test::Null(doc, renamed, "My group");
  // A quad of the user's (the update's final mesh pass leaves a proper quad as it is).
  PolygonObject* shelf = PolygonObject::Alloc(4, 1);
  ASSERT_NE(shelf, nullptr);
  shelf->SetName(String("My shelf"));
  const Vector corners[4] = {{0, 0, 0}, {50, 0, 0}, {50, 0, 30}, {0, 0, 30}};
  std::copy(corners, corners + 4, shelf->GetPointW());
  shelf->GetPolygonW()[0] = CPolygon(0, 1, 2, 3);
  shelf->InsertUnderLast(group);
  hierarchy_test::Null(doc, group, "My marker");
  hierarchy_test::Add(doc, renamed, Ocamera, "My camera");
  doc = Reopened(host, "renamed.json");
  ASSERT_NE(doc, nullptr);
  const json edited = Normalised(doc);
  const std::vector<std::string> mine = {"house", "Plaster", "My plaster"};

  ASSERT_TRUE(MenuImport(scene, doc));
  const json after = Normalised(doc);
  ASSERT_TRUE(At(after, mine).is_object());
  EXPECT_EQ(Difference(At(edited, mine)["children"], At(after, mine)["children"]), "");
  EXPECT_TRUE(At(after, {"house", "Plaster", "Interior :: Plaster"}).is_object());
}

// ---- the user's work through an update ----

// The instance dialog's answer: windows as instances (the master without its no-update tag), and
// more actions after it.
void ChooseInstances(const std::string& more = "") {
  std::string error;
  ASSERT_TRUE(vorpa::host::QueueDialogScripts(R"({"dialog": 20000, "actions": [
      {"click": 20002, "row": "Window 120x140", "column": "cins"},)" +
                                                  more + R"("ok"]})",
                                              &error))
      << error;
}

// A polygon object of the user's under parent: one quad as two triangles over six points, which
// the import's final mesh pass would merge and untriangulate.
BaseObject* UsersMesh(BaseObject* parent, const char* name) {
  PolygonObject* op = PolygonObject::Alloc(6, 2);
  if (op == nullptr) return nullptr;
  const Vector points[6] = {{0, 0, 0}, {100, 0, 0},   {100, 100, 0},
                            {0, 0, 0}, {100, 100, 0}, {0, 100, 0}};
  std::copy(points, points + 6, op->GetPointW());
  op->GetPolygonW()[0] = CPolygon(0, 1, 2, 2);
  op->GetPolygonW()[1] = CPolygon(3, 4, 5, 5);
  op->SetName(String(name));
  op->InsertUnderLast(parent);
  return op;
}

BaseObject* Protected(BaseObject* op) {
  EXPECT_NE(op, nullptr);
  if (op != nullptr) {
    EXPECT_NE(op->MakeTag(ID_VORPA_UPDATETAG), nullptr);
  }
  return op;
}

// The saved paths that name a target null.
std::set<std::string> TargetPaths(const json& doc) {
  const std::string suffix = " :: Target";
  std::set<std::string> targets;
  for (const std::string& path : ObjectPaths(doc))
    if (path.size() > suffix.size() &&
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
      targets.insert(path);
  return targets;
}

// The saved children named name of the object at the path, in child order.
std::vector<json> ChildrenNamed(const json& doc, const std::vector<std::string>& names,
                                const std::string& name) {
  std::vector<json> found;
  const json parent = At(doc, names);
  if (parent.is_object())
    for (const json& op : parent["children"])
      if (op["name"] == name) found.push_back(op);
  return found;
}

// The path with one more name at its end.
std::vector<std::string> Below(std::vector<std::string> names, const std::string& name) {
  names.push_back(name);
  return names;
}

// The lowest corner of a saved polygon object's points in the world, when no object above it
// turns or scales.
Vector WorldLow(const json& doc, const std::vector<std::string>& names) {
  return Extent(At(doc, names)).first + WorldPosition(doc, names);
}

// One row: the user's work on the imported house, saved and opened again; the update (with its
// options, instance choices and a changed file); and what must hold after it.
struct UserWork {
  const char* what;
  std::string firstOptions;  // options dialog actions of the first import; empty: the usual ones
  bool instances;            // the first import makes the windows instances
  std::function<void(BaseDocument*)> edit;
  std::string updateOptions;
  std::string updateChoice;  // instance dialog actions of the update; empty: as the document has it
  std::function<void(vtest::SceneDesc&)> change;
  std::function<void(BaseDocument*, const json& edited, const json& after)> check;
};

TEST_F(UpdateIntegrity, AnUpdateKeepsTheUsersWork) {
  const std::vector<std::string> masters = {"house", "Masters"};
  const std::vector<std::string> annex = {"house", "Annex"};
  const std::vector<std::string> plaster = {"house", "Plaster", "Interior :: Plaster"};
  const std::vector<std::string> camera = {"house", "Cameras", "ACCamera_0"};
  const std::vector<std::string> brick = {"house", "Brick", "Structure :: Brick"};
  const std::vector<std::string> window = {"house", "Masters", "Window 120x140"};
  const std::vector<std::string> mine = {"house", "My room"};
  // The file's box moves, and with it the scene centre.
  const auto moveCentre = [](vtest::SceneDesc& house) {
    for (vtest::WVec* corner : {&house.boxMin, &house.boxMax})
      *corner = {corner->a + 100, corner->b + 30, corner->c + 50};
  };
  // The saved branches at the paths are as they were.
  const auto unchanged = [](const std::vector<std::vector<std::string>>& paths) {
    return [=](BaseDocument*, const json& edited, const json& after) {
      for (const auto& path : paths) {
        SCOPED_TRACE(::testing::PrintToString(path));
        ASSERT_TRUE(At(edited, path).is_object());
        EXPECT_EQ(Difference(At(edited, path), At(after, path)), "");
      }
    };
  };
  // The window group made objects in the update: a kept instance still shows its master.
  const std::string windowsAsObjects =
      R"({"click": 20002, "row": "Window 120x140", "column": "cins"},
      {"click": 20002, "row": "Window 120x140", "column": "cobj"},)";
  // Removing empty polygon objects and sorting everything, not only what the import made.
  const std::string removeAndSortAll =
      R"([{"set": 12606, "value": true}, {"set": 12604, "value": false}, "ok"])";
  // A null of the user's below the root, protected, and the object below it that the update
  // removed or sorted.
  const auto protectedRoom = [](BaseDocument* doc) {
    BaseObject* room = Protected(hierarchy_test::Null(doc, doc->GetFirstObject(), "My room"));
    BaseObject* plan = hierarchy_test::Add(doc, room, Opolygon, "Zone plan");
    ASSERT_NE(hierarchy_test::Tag(plan, Ttexture), nullptr);
    hierarchy_test::Null(doc, hierarchy_test::Null(doc, room, "Alcove"), "Nook");
  };
  // An import's root below the root, marked with one of the root tags, with its objects, a light
  // and a camera, and an empty polygon object and an order that removing and sorting would change.
  const auto importBelow = [=](const char* what, Int32 tag) {
    return UserWork{
        what,
        "",
        false,
        [tag](BaseDocument* doc) {
          BaseObject* other = hierarchy_test::Null(doc, doc->GetFirstObject(), "Older");
          ASSERT_NE(other->MakeTag(tag), nullptr);
          hierarchy_test::Add(doc, other, Opolygon, "Walls", 3);
          hierarchy_test::Add(doc, other, Opolygon, "Emptied");
          hierarchy_test::Add(doc, other, Olight, "Lamp");
          hierarchy_test::Add(doc, hierarchy_test::Null(doc, other, "Group"), Ocamera, "Camera");
        },
        removeAndSortAll,
        "",
        nullptr,
        [](BaseDocument*, const json& edited, const json& after) {
          ASSERT_TRUE(At(edited, {"house", "Older"}).is_object());
          EXPECT_EQ(Difference(At(edited, {"house", "Older"}), At(after, {"house", "Older"})), "");
        }};
  };
  // The options that some rows' updates change, as a first import without options of its own
  // has them.
  const std::string usualOptions =
      R"([{"set": 12604, "value": true}, {"set": 12606, "value": false}, "ok"])";
  const UserWork rows[] = {
      importBelow("an import's root below the root is left whole", ID_VORPA_TAG),
      importBelow("an older importer's root below the root is left whole", FOREIGN_IMPORT_TAG_1),
      importBelow("another older importer's root below the root is left whole",
                  FOREIGN_IMPORT_TAG_2),
      {"the centre moves: what the update does not build again stays where it was in the world",
       R"([{"set": 12605, "value": true}, "ok"])", false,
       [=](BaseDocument* doc) {
         BaseObject* object = Find(doc, plaster);
         ASSERT_NE(object, nullptr);
         hierarchy_test::Null(doc, object, "My shelf");
         Protected(UsersMesh(object, "My mesh"));
         BaseObject* other = hierarchy_test::Null(doc, doc->GetFirstObject(), "Older");
         ASSERT_NE(other->MakeTag(FOREIGN_IMPORT_TAG_1), nullptr);
         hierarchy_test::Add(doc, other, Opolygon, "Walls", 3);
         hierarchy_test::Null(
             doc, Protected(hierarchy_test::Null(doc, doc->GetFirstObject(), "My null")), "Inside");
       },
       "", "", moveCentre,
       [=](BaseDocument*, const json& edited, const json& after) {
         const Vector root = WorldPosition(after, {"house"}) - WorldPosition(edited, {"house"});
         EXPECT_LT((root - Vector(100, 30, 50)).GetLength(), 1e-9);
         for (const auto& path : {Below(plaster, "My shelf"), Below(plaster, "My mesh"),
                                  std::vector<std::string>{"house", "Older"},
                                  std::vector<std::string>{"house", "My null"}}) {
           SCOPED_TRACE(::testing::PrintToString(path));
           json now = At(after, path), was = At(edited, path);
           ASSERT_TRUE(was.is_object());
           ASSERT_TRUE(now.is_object());
           EXPECT_LT((WorldPosition(after, path) - WorldPosition(edited, path)).GetLength(), 1e-9);
           now.erase("position");
           was.erase("position");
           EXPECT_EQ(Difference(was, now), "");
         }
       }},
      {"one instance protected and the windows made objects: the master it shows stays", "", true,
       [](BaseDocument* doc) {
         Protected(Find(doc, {"house", "Instances", "Window 120x140", "Window 120x140 :: 1"}));
       },
       "", windowsAsObjects, nullptr,
       [=](BaseDocument* doc, const json& edited, const json& after) {
         unchanged({window, {"house", "Instances", "Window 120x140", "Window 120x140 :: 1"}})(
             doc, edited, after);
         EXPECT_TRUE(At(after, {"house", "Objects", "Window 120x140"}).is_object());
       }},
      {"the instances protected and the windows made objects: the master they show stays", "", true,
       [](BaseDocument* doc) {
         Protected(Find(doc, {"house", "Instances"}));
       },
       "", windowsAsObjects, nullptr, unchanged({window, {"house", "Instances"}})},
      {"a protected camera and light: none of their names beside them, the target stays", "", false,
       [](BaseDocument* doc) {
         Protected(Find(doc, {"house", "Cameras", "ACCamera_0"}));
         Protected(Find(doc, {"house", "Lights", "Sun :: 1"}));
         for (const std::vector<std::string>& target :
              {std::vector<std::string>{"house", "Cameras", "ACCamera_0 :: Target"},
               std::vector<std::string>{"house", "Lights", "Sun :: 1 :: Target"}}) {
           BaseObject* op = Find(doc, target);
           ASSERT_NE(op, nullptr) << target.back();
           op->SetRelPos(Vector(10, 20, 30));
         }
       },
       "", "", nullptr,
       [](BaseDocument*, const json& edited, const json& after) {
         for (const auto& [group, name] :
              std::vector<std::pair<std::string, std::string>>{{"Cameras", "ACCamera_0"},
                                                               {"Cameras", "ACCamera_0 :: Target"},
                                                               {"Lights", "Sun :: 1"},
                                                               {"Lights", "Sun :: 1 :: Target"}}) {
           SCOPED_TRACE(name);
           const std::vector<json> was = ChildrenNamed(edited, {"house", group}, name);
           ASSERT_EQ(was.size(), 1u);
           const std::vector<json> now = ChildrenNamed(after, {"house", group}, name);
           ASSERT_EQ(now.size(), 1u);
           EXPECT_EQ(Difference(was[0], now[0]), "");
         }
       }},
      {"a protected camera, the centre moves: it and its target stay where they were in the world",
       R"([{"set": 12605, "value": true}, "ok"])", false,
       [](BaseDocument* doc) {
         Protected(Find(doc, {"house", "Cameras", "ACCamera_0"}));
       },
       "", "", moveCentre,
       [](BaseDocument*, const json& edited, const json& after) {
         for (const char* name : {"ACCamera_0", "ACCamera_0 :: Target"}) {
           const std::vector<std::string> path = {"house", "Cameras", name};
           ASSERT_EQ(ChildrenNamed(after, {"house", "Cameras"}, name).size(), 1u) << name;
           EXPECT_LT((WorldPosition(after, path) - WorldPosition(edited, path)).GetLength(), 1e-9)
               << name;
         }
       }},
      {"a protected null of the user's: removing empty polygon objects leaves what is in it", "",
       false, protectedRoom, R"([{"set": 12606, "value": true}, "ok"])", "", nullptr,
       unchanged({mine})},
      {"a protected null of the user's: sorting everything leaves its order", "", false,
       protectedRoom, R"([{"set": 12604, "value": false}, "ok"])", "", nullptr, unchanged({mine})},
      {"a null of the user's named like a group after it: the import's group is refilled", "",
       false,
       [](BaseDocument* doc) {
         BaseObject* group = Find(doc, {"house", "Brick"});
         ASSERT_NE(group, nullptr);
         BaseObject* same = BaseObject::Alloc(Onull);
         ASSERT_NE(same, nullptr);
         same->SetName(String("Brick"));
         same->InsertAfter(group);
         hierarchy_test::Null(doc, same, "My brick work");
       },
       "", "", nullptr,
       [](BaseDocument*, const json& edited, const json& after) {
         const std::vector<json> was = ChildrenNamed(edited, {"house"}, "Brick");
         const std::vector<json> now = ChildrenNamed(after, {"house"}, "Brick");
         ASSERT_EQ(was.size(), 2u);
         ASSERT_EQ(now.size(), 2u);
         for (size_t i = 0; i < 2; ++i) EXPECT_EQ(Difference(was[i], now[i]), "") << i;
       }},
      {"the instances protected: the emptied master is built again", "", true,
       [](BaseDocument* doc) {
         Protected(Find(doc, {"house", "Instances"}));
       },
       "", "", nullptr,
       [=](BaseDocument*, const json& edited, const json& after) {
         ASSERT_TRUE(At(edited, masters).is_object());
         EXPECT_EQ(Difference(At(edited, masters), At(after, masters)), "");
         EXPECT_EQ(
             Difference(At(edited, {"house", "Instances"}), At(after, {"house", "Instances"})), "");
       }},
      {"the user's own null that held the user's light stays", "", false,
       [](BaseDocument* doc) {
         BaseObject* mine = hierarchy_test::Null(doc, doc->GetFirstObject(), "My lamps");
         hierarchy_test::Add(doc, mine, Olight, "My lamp");
       },
       "", "", nullptr,
       [](BaseDocument*, const json&, const json& after) {
         EXPECT_TRUE(At(after, {"house", "My lamps"}).is_object());
         EXPECT_FALSE(At(after, {"house", "My lamps", "My lamp"}).is_object());
       }},
      {"a second import below the root is left whole", "", false,
       [](BaseDocument* doc) {
         BaseObject* other = hierarchy_test::Null(doc, doc->GetFirstObject(), "Annex");
         ASSERT_NE(other->MakeTag(ID_VORPA_TAG), nullptr);
         hierarchy_test::Add(doc, other, Opolygon, "Annex walls", 3);
         hierarchy_test::Add(doc, other, Olight, "Annex lamp");
         hierarchy_test::Add(doc, hierarchy_test::Null(doc, other, "Annex group"), Ocamera,
                             "Annex camera");
       },
       "", "", nullptr,
       [=](BaseDocument*, const json& edited, const json& after) {
         ASSERT_TRUE(At(edited, annex).is_object());
         EXPECT_EQ(Difference(At(edited, annex), At(after, annex)), "");
       }},
      {"the offset applied before and not now: everything stays in the world, the root's move too",
       R"([{"set": 12605, "value": true}, "ok"])", false,
       [](BaseDocument* doc) {
         BaseObject* root = doc->GetFirstObject();
         root->SetRelPos(root->GetRelPos() + Vector(10, 20, 30));
       },
       R"([{"set": 12605, "value": false}, "ok"])", "", nullptr,
       [=](BaseDocument*, const json& edited, const json& after) {
         EXPECT_LT((WorldLow(after, brick) - WorldLow(edited, brick)).GetLength(), 1e-6);
         EXPECT_LT((WorldPosition(after, camera) - WorldPosition(edited, camera)).GetLength(),
                   1e-6);
         EXPECT_LT((WorldPosition(after, {"house"}) - Vector(10, 20, 30)).GetLength(), 1e-6);
       }},
      {"a same-named copy behind the original: the original is refilled", "", false,
       [=](BaseDocument* doc) {
         BaseObject* original = Find(doc, plaster);
         ASSERT_NE(original, nullptr);
         BaseObject* copy = static_cast<BaseObject*>(original->GetClone());
         ASSERT_NE(copy, nullptr);
         copy->InsertAfter(original);
         copy->SetRelPos(Vector(0, 0, 500));
       },
       "", "", nullptr,
       [=](BaseDocument*, const json& edited, const json& after) {
         const json was = At(edited, plaster), now = At(after, plaster);
         ASSERT_TRUE(now.is_object());
         EXPECT_EQ(now["position"], was["position"]);
         EXPECT_EQ(now["points"], was["points"]);
       }},
      {"the masters protected and a new instance group chosen: the update completes", "", true,
       [](BaseDocument* doc) {
         Protected(Find(doc, {"house", "Masters"}));
       },
       "", R"({"click": 20002, "row": "Chair", "column": "cins"},)", nullptr,
       [=](BaseDocument*, const json& edited, const json& after) {
         EXPECT_EQ(BoxTexts(), std::vector<std::string>());
         EXPECT_TRUE(At(after, camera).is_object());
         EXPECT_EQ(Difference(At(edited, {"house", "Masters", "Window 120x140"}),
                              At(after, {"house", "Masters", "Window 120x140"})),
                   "");
         EXPECT_TRUE(At(after, {"house", "Masters", "Chair"}).is_object());
         const json instance = At(after, {"house", "Instances", "Chair", "Chair :: 0"});
         ASSERT_TRUE(instance.is_object());
         EXPECT_NE(instance.dump().find("/house/Masters/Chair"), std::string::npos);
       }},
      {"the user's protected mesh is not reworked", "", false,
       [](BaseDocument* doc) { Protected(UsersMesh(doc->GetFirstObject(), "My mesh")); }, "", "",
       nullptr,
       [](BaseDocument*, const json& edited, const json& after) {
         ASSERT_TRUE(At(edited, {"house", "My mesh"}).is_object());
         EXPECT_EQ(Difference(At(edited, {"house", "My mesh"}), At(after, {"house", "My mesh"})),
                   "");
       }},
      {"a light and a camera leave the file: their target nulls go with them", "", false,
       [](BaseDocument*) {}, "", "",
       [](vtest::SceneDesc& house) {
         house.lights.pop_back();  // the garden spot
         house.cameras.back().name = house.cameras.back().secondName = "Lounge";
       },
       [](BaseDocument*, const json& edited, const json& after) {
         // The renamed camera's target is new; the two that left are gone.
         const std::set<std::string> before = TargetPaths(edited), now = TargetPaths(after);
         ASSERT_EQ(before.size(), now.size() + 1) << ::testing::PrintToString(now);
         for (const std::string& path : now)
           EXPECT_TRUE(path.find("Garden spot") == std::string::npos &&
                       path.find("Living room") == std::string::npos)
               << path;
       }},
  };
  for (const UserWork& row : rows) {
    SCOPED_TRACE(row.what);
    vtest::SceneDesc house = vtest::HouseScene();
    const std::string scene = host.Scene(house);
    BaseDocument* doc = NewActiveDocument();
    ASSERT_NE(doc, nullptr);
    ScriptOptions(row.firstOptions.empty() ? usualOptions : row.firstOptions);
    if (row.instances) ChooseInstances();
    ASSERT_TRUE(MenuImport(scene, doc));
    row.edit(doc);
    doc = Reopened(host, "edited.json");
    ASSERT_NE(doc, nullptr);
    const json edited = Normalised(doc);

    if (row.change) {
      row.change(house);
      ASSERT_EQ(host.Scene(house), scene);
    }
    if (!row.updateOptions.empty()) ScriptOptions(row.updateOptions);
    if (!row.updateChoice.empty()) {
      std::string error;
      ASSERT_TRUE(vorpa::host::QueueDialogScripts(
          R"({"dialog": 20000, "actions": [)" + row.updateChoice + R"("ok"]})", &error))
          << error;
    }
    vorpa::host::ClearRecording();
    EXPECT_TRUE(MenuImport(scene, doc));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>());
    row.check(doc, edited, Normalised(doc));
    KillDocument(doc);
  }
}

}  // namespace
