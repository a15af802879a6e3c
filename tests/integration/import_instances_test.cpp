// The instance dialog's choice through a whole import of the sample building: the windows become
// instances of one hidden master that keeps its no-update marker, the chairs separate placed
// objects, and neither is left in the objects built by layer and material.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "VORPA_import_c4d_Ids.h"
#include "import_support.h"

namespace {

using namespace import_test;

constexpr Float kPi = 3.14159265358979323846;

// The first child of op named name, or null.
BaseObject* Child(BaseObject* op, const std::string& name) {
  for (BaseObject* child = op->GetDown(); child != nullptr; child = child->GetNext())
    if (child->GetName().GetUtf8() == name) return child;
  return nullptr;
}

std::vector<std::string> ChildNames(BaseObject* op) {
  std::vector<std::string> names;
  for (BaseObject* child = op->GetDown(); child != nullptr; child = child->GetNext())
    names.push_back(child->GetName().GetUtf8());
  return names;
}

// Polygons of the polygon objects below op (its children and everything under them).
Int32 PolygonsBelow(BaseObject* op) {
  Int32 n = 0;
  for (BaseObject* child = op->GetDown(); child != nullptr; child = child->GetNext()) {
    if (child->GetType() == Opolygon) n += static_cast<PolygonObject*>(child)->GetPolygonCount();
    n += PolygonsBelow(child);
  }
  return n;
}

struct Box {
  Vector min{1e300, 1e300, 1e300};
  Vector max{-1e300, -1e300, -1e300};
};

// The box of the points of the polygon objects below op, each point scaled and moved as an
// unrotated object at position with scale puts it.
void GrowBox(BaseObject* op, const Vector& position, const Vector& scale, Box& box) {
  for (BaseObject* child = op->GetDown(); child != nullptr; child = child->GetNext()) {
    if (child->GetType() == Opolygon) {
      const auto* poly = static_cast<PolygonObject*>(child);
      const Vector* points = poly->GetPointR();
      for (Int32 k = 0; points != nullptr && k < poly->GetPointCount(); ++k) {
        const Vector p(position.x + scale.x * points[k].x, position.y + scale.y * points[k].y,
                       position.z + scale.z * points[k].z);
        box.min =
            Vector(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
        box.max =
            Vector(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
      }
    }
    GrowBox(child, position, scale, box);
  }
}

void ExpectNear(const Vector& seen, const Vector& wanted, const std::string& what) {
  EXPECT_NEAR(seen.x, wanted.x, 1e-9) << what;
  EXPECT_NEAR(seen.y, wanted.y, 1e-9) << what;
  EXPECT_NEAR(seen.z, wanted.z, 1e-9) << what;
}

class ImportInstancesTest : public ::testing::Test {
 protected:
  ImportHost host;
};

TEST_F(ImportInstancesTest, WindowsBecomeInstancesOfAHiddenMasterAndChairsPlacedObjects) {
  std::string error;
  ASSERT_TRUE(vorpa::host::QueueDialogScripts(R"({"dialog": 20000, "actions": [
      {"click": 20002, "row": "Window 120x140", "column": "cins"},
      {"click": 20002, "row": "Window 120x140", "column": "cupd"},
      {"click": 20002, "row": "Chair", "column": "cobj"},
      "ok"]})",
                                              &error))
      << error;
  ASSERT_TRUE(MenuImport(host.Scene(vtest::HouseScene())));
  EXPECT_TRUE(BoxTexts().empty());
  BaseObject* root = GetActiveDocument()->GetFirstObject();
  ASSERT_NE(root, nullptr);
  BaseObject* objects = Child(root, host.Text(13002));
  BaseObject* instances = Child(root, host.Text(13003));
  BaseObject* masters = Child(root, host.Text(13004));
  ASSERT_NE(objects, nullptr);
  ASSERT_NE(instances, nullptr);
  ASSERT_NE(masters, nullptr);

  // The chairs: one null of their name, one member per chair in the file's order, each placed at
  // its chair (the element's position with its second and third components exchanged, the angle
  // in radians, the size as the scale) and holding the chair's one oak object in the member's own
  // frame.
  ASSERT_EQ(ChildNames(objects), std::vector<std::string>{"Chair"});
  BaseObject* chairs = objects->GetDown();
  ASSERT_EQ(ChildNames(chairs),
            (std::vector<std::string>{"Chair :: 0", "Chair :: 1", "Chair :: 2", "Chair :: 3"}));
  int n = 0;
  for (BaseObject* member = chairs->GetDown(); member != nullptr; member = member->GetNext(), ++n) {
    const std::string what = member->GetName().GetUtf8();
    EXPECT_EQ(member->GetType(), Onull) << what;
    const double x = 250 + (n % 2) * 120, y = 300 + (n / 2) * 150;
    ExpectNear(member->GetRelPos(), Vector(x, 0, y), what);
    ExpectNear(member->GetRelRot(), Vector(n * kPi / 2, 0, 0), what);
    ExpectNear(member->GetRelScale(), Vector(45, 90, 45), what);
    EXPECT_EQ(ChildNames(member), std::vector<std::string>{what + " :: Oak"});
    EXPECT_EQ(PolygonsBelow(member), 12) << what;
  }
  // The unturned chair's objects, placed as its member places them, are the file's points of the
  // chair again: seat and back, 40 to 90 high.
  Box chair;
  GrowBox(chairs->GetDown(), chairs->GetDown()->GetRelPos(), chairs->GetDown()->GetRelScale(),
          chair);
  ExpectNear(chair.min, Vector(250, 300, 40), "Chair :: 0 min");
  ExpectNear(chair.max, Vector(295, 345, 90), "Chair :: 0 max");

  // The master: hidden, not placed, carrying the no-update marker that the update choice asks
  // for, with the first window's frame and pane.
  EXPECT_EQ(masters->GetEditorMode(), static_cast<Int32>(MODE::OFF));
  EXPECT_EQ(masters->GetRenderMode(), static_cast<Int32>(MODE::OFF));
  ASSERT_EQ(ChildNames(masters), std::vector<std::string>{"Window 120x140"});
  BaseObject* master = masters->GetDown();
  EXPECT_EQ(master->GetType(), Onull);
  EXPECT_EQ(CountTags(master, ID_VORPA_UPDATETAG), 1);
  ExpectNear(master->GetRelPos(), Vector(0, 0, 0), "master");
  EXPECT_EQ(PolygonsBelow(master), 7);

  // The instances: one group null holding an instance per window in the file's order, each
  // linking the master, placed at its window and put on the windows' layer. The master's points,
  // placed as a ground-floor instance places them, are that window's frame and pane (these
  // windows differ only along the first axis, which element positions and points share).
  ASSERT_EQ(ChildNames(instances), std::vector<std::string>{"Window 120x140"});
  BaseObject* windows = instances->GetDown();
  EXPECT_EQ(windows->GetType(), Onull);
  ASSERT_EQ(ChildNames(windows),
            (std::vector<std::string>{"Window 120x140 :: 0", "Window 120x140 :: 1",
                                      "Window 120x140 :: 2", "Window 120x140 :: 3"}));
  n = 0;
  for (BaseObject* instance = windows->GetDown(); instance != nullptr;
       instance = instance->GetNext(), ++n) {
    const std::string what = instance->GetName().GetUtf8();
    EXPECT_EQ(instance->GetType(), Oinstance) << what;
    EXPECT_EQ(instance->GetDataInstance()->GetLink(INSTANCEOBJECT_LINK), master) << what;
    EXPECT_EQ(instance->GetDown(), nullptr) << what;
    const double x = 200 + (n % 2) * 500, z = (n / 2) * 300 + 90;
    ExpectNear(instance->GetRelPos(), Vector(x, z, 0), what);
    ExpectNear(instance->GetRelRot(), Vector(0, 0, 0), what);
    ExpectNear(instance->GetRelScale(), Vector(120, 140, 25), what);
    ASSERT_NE(instance->GetLayerObject(), nullptr) << what;
    EXPECT_EQ(instance->GetLayerObject()->GetName().GetUtf8(), "Openings") << what;
    if (n >= 2) continue;
    Box window;
    GrowBox(master, instance->GetRelPos(), instance->GetRelScale(), window);
    ExpectNear(window.min, Vector(x, -2, z), what + " min");
    ExpectNear(window.max, Vector(x + 120, 27, z + 140), what + " max");
  }

  // The objects by layer and material keep only what was not chosen: no glass at all, the doors'
  // frames among the openings and the table among the interior.
  EXPECT_EQ(Child(root, "Glass"), nullptr);
  BaseObject* oak = Child(root, "Oak");
  ASSERT_NE(oak, nullptr);
  ASSERT_EQ(ChildNames(oak), (std::vector<std::string>{"Interior :: Oak", "Openings :: Oak"}));
  EXPECT_EQ(static_cast<PolygonObject*>(Child(oak, "Openings :: Oak"))->GetPolygonCount(), 12);
  EXPECT_EQ(static_cast<PolygonObject*>(Child(oak, "Interior :: Oak"))->GetPolygonCount(), 6);
  EXPECT_EQ(CountLines("Object number: 1 | Instance number 1"), 1);
}

// A placed element without polygons: the elements of the name carry nothing to build.
vtest::WElement Bare(const char* name, double x) {
  vtest::WElement e;
  e.hasTransform = true;
  e.name = e.instanceName = name;
  e.position = {x, 100, 0};
  e.size1 = e.size2 = {1, 1, 1};
  return e;
}

// Instances of a name whose elements carry no polygons still link their master, and a placed
// element whose name is empty makes a group of its own that the unplaced sofa (its name is empty
// too) does not join: the import succeeds.
TEST_F(ImportInstancesTest, InstancesKeepTheirMasterAndAnEmptyNameIsAGroupOfItsOwn) {
  vtest::SceneDesc house = vtest::HouseScene();
  house.elements.push_back(Bare("Marker", 100));
  house.elements.push_back(Bare("Marker", 200));
  house.elements.push_back(Bare("", 300));
  // The dialog's rows come in the order the names first appear; the empty name's row is the last.
  std::vector<std::string> names;
  for (const vtest::WElement& e : house.elements)
    if (e.hasTransform && std::find(names.begin(), names.end(), e.name.text) == names.end())
      names.push_back(e.name.text);
  ASSERT_EQ(names.back(), "");
  std::string error;
  ASSERT_TRUE(vorpa::host::QueueDialogScripts(
      R"({"dialog": 20000, "actions": [{"click": 20002, "row": "Marker", "column": "cins"},
          {"click": 20002, "row": )" +
          std::to_string(names.size() - 1) + R"(, "column": "cobj"}, "ok"]})",
      &error))
      << error;
  ASSERT_TRUE(MenuImport(host.Scene(house)));
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(CountLines("Object number: 1 | Instance number 1"), 1);
  BaseObject* root = GetActiveDocument()->GetFirstObject();
  ASSERT_NE(root, nullptr);
  BaseObject* masters = Child(root, host.Text(13004));
  BaseObject* instances = Child(root, host.Text(13003));
  ASSERT_NE(masters, nullptr);
  ASSERT_NE(instances, nullptr);
  BaseObject* master = Child(masters, "Marker");
  ASSERT_NE(master, nullptr);
  BaseObject* group = Child(instances, "Marker");
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(ChildNames(group), (std::vector<std::string>{"Marker :: 0", "Marker :: 1"}));
  for (BaseObject* instance = group->GetDown(); instance != nullptr; instance = instance->GetNext())
    EXPECT_EQ(instance->GetDataInstance()->GetLink(INSTANCEOBJECT_LINK), master)
        << instance->GetName().GetUtf8();
}

}  // namespace
