// The lookup tables of an import: polygon lists per element and material, material counts per
// story and class, the work list, and the instance names and groups.
#include <vector>

#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_LookupTables.h"
#include "attrib_test_support.h"

namespace {

using attrib_test::PlacedElement;
using attrib_test::UnplacedElement;
using vorpa::host::Fault;

// Elements: 0 "A" (class 1, story 0), 1 unplaced (class 0, story 1), 2 "B" (class 0, story 1),
// 3 "A" (class 0, story 0), 4 "A" (class 1, story 1), 5 "C" without polygons (class 1, story 0).
// Polygons as (shader, element): 0 (0,0), 1 (1,2), 2 (0,0), 3 (2,3), 4 (1,0), 5 (0,4), 6 (2,1).
// Lights on elements 3, 2, none, 5, 3 and 0.
vtest::SceneDesc TableScene() {
  vtest::SceneDesc s = attrib_test::TriangleScene(
      {{"Red", 0, 0, 1, 0, 0}, {"Green", 1, 0, 0, 1, 0}, {"Blue", 2, 0, 0, 0, 1}},
      {PlacedElement("A", 1, 0), UnplacedElement(0, 1), PlacedElement("B", 0, 1),
       PlacedElement("A", 0, 0), PlacedElement("A", 1, 1), PlacedElement("C", 1, 0)},
      {{0, 0}, {1, 2}, {0, 0}, {2, 3}, {1, 0}, {0, 4}, {2, 1}});
  for (int32_t element : {3, 2, -1, 5, 3, 0}) {
    vtest::WLight light;
    light.element = element;
    light.name = "Lamp";
    s.lights.push_back(light);
  }
  return s;
}

std::vector<Int32> List(const Int32* list, Int32 count) {
  return list ? std::vector<Int32>(list, list + count) : std::vector<Int32>();
}

class LookupTablesTest : public attrib_test::SceneTest {
 protected:
  void LoadTables(const vtest::SceneDesc& scene = TableScene()) {
    lookup.reset();
    Load(scene);
    lookup = std::make_unique<LookupTables>(context);
  }
  void TearDown() override { lookup.reset(); }

  std::unique_ptr<LookupTables> lookup;
};

TEST_F(LookupTablesTest, PolygonListsHoldEveryPolygonOfTheirElementOrMaterialAscending) {
  LoadTables();
  ASSERT_EQ(lookup->BuildObjectPolygonLists(), 0);
  ASSERT_EQ(lookup->BuildMaterialPolygonLists(), 0);
  const std::vector<std::vector<Int32>> byElement = {{0, 2, 4}, {6}, {1}, {3}, {5}, {}};
  for (Int32 e = 0; e < 6; ++e)
    EXPECT_EQ(List(lookup->elementPolygons[e], Scene().elements[e].polygonCount), byElement[e])
        << "element " << e;
  // An element without polygons has no list.
  EXPECT_EQ(lookup->elementPolygons[5], nullptr);
  const std::vector<std::vector<Int32>> byMaterial = {{0, 2, 5}, {1, 4}, {3, 6}};
  for (Int32 m = 0; m < 3; ++m)
    EXPECT_EQ(List(lookup->materialPolygons[m], Scene().shaders[m].polygonCount), byMaterial[m])
        << "material " << m;
}

TEST_F(LookupTablesTest, StoryAndClassRowsCountThePolygonsOfEachMaterial) {
  LoadTables();
  ASSERT_EQ(lookup->BuildStoryMaterialCounts(), 0);
  ASSERT_EQ(lookup->BuildClassMaterialCounts(), 0);
  // Rows and materials outside the tables count nothing.
  const Int32 stories[4][5] = {{0, 0, 0, 0, 0}, {0, 2, 1, 1, 0}, {0, 1, 1, 1, 0}, {0, 0, 0, 0, 0}};
  const Int32 classes[4][5] = {{0, 0, 0, 0, 0}, {0, 0, 1, 2, 0}, {0, 3, 1, 0, 0}, {0, 0, 0, 0, 0}};
  for (Int32 row = -1; row < 3; ++row)
    for (Int32 m = -1; m < 4; ++m) {
      EXPECT_EQ(lookup->storyMaterialCounts.Count(row, m), stories[row + 1][m + 1]) << row << m;
      EXPECT_EQ(lookup->classMaterialCounts.Count(row, m), classes[row + 1][m + 1]) << row << m;
    }
}

TEST_F(LookupTablesTest, TheWorkListHasTheCapacityAskedForAndNoneForZero) {
  LoadTables();
  ASSERT_EQ(lookup->ResetWorkList(5), 0);
  ASSERT_NE(lookup->workList, nullptr);
  EXPECT_EQ(lookup->workCapacity, 5);
  lookup->workList[4] = 7;
  lookup->workCount = 5;
  ASSERT_EQ(lookup->ResetWorkList(0), 0);
  EXPECT_EQ(lookup->workList, nullptr);
  EXPECT_EQ(lookup->workCount, 0);
  ASSERT_EQ(lookup->ResetWorkList(3), 0);
  lookup->FreeWorkList();
  EXPECT_EQ(lookup->workList, nullptr);
  EXPECT_EQ(lookup->workCount, 0);
}

TEST_F(LookupTablesTest, NamesAreRecordedInOrderOfFirstAppearanceWithTheirCounts) {
  LoadTables();
  ASSERT_EQ(lookup->CollectInstanceNames(), 0);
  ASSERT_EQ(lookup->nameCount, 3);
  const struct {
    const char* name;
    Int32 count;
    Int32 classIndex;
  } expected[] = {{"A", 3, 1}, {"B", 1, 0}, {"C", 1, 1}};
  for (Int32 n = 0; n < 3; ++n) {
    const InstanceNameRecord& r = lookup->nameRecords[n];
    EXPECT_EQ(r.name, String(expected[n].name)) << n;
    EXPECT_EQ(r.count, expected[n].count) << n;
    // The class of the first element with the name.
    EXPECT_EQ(r.classIndex, expected[n].classIndex) << n;
    EXPECT_FALSE(r.object || r.instance || r.update) << n;
  }
}

TEST_F(LookupTablesTest, ASceneWithoutPlacedElementsHasNoNames) {
  LoadTables(attrib_test::TriangleScene({{"Red", 0, 0, 1, 0, 0}},
                                        {UnplacedElement(0, 0), UnplacedElement(1, 1)}, {{0, 1}}));
  ASSERT_EQ(lookup->CollectInstanceNames(), 0);
  EXPECT_EQ(lookup->nameCount, 0);
}

// In an update the names start with what the earlier import made under the root: a null under
// the masters null means instances (with the update choice when it carries the UpdateTag), one
// under the objects null objects. The other modes start with nothing chosen.
TEST_F(LookupTablesTest, AnUpdatePresetsTheChoicesFromTheMastersAndObjectsNulls) {
  for (Int32 mode : {kImportModeNewDocument, kImportModeCurrentDocument, kImportModeUpdate}) {
    LoadTables();
    BaseDocument* doc = Doc();
    BaseObject* root = BaseObject::Alloc(Onull);
    doc->InsertObject(root, nullptr);
    auto null = [&](const char* name, BaseObject* parent) {
      BaseObject* op = BaseObject::Alloc(Onull);
      op->SetName(String(name));
      doc->InsertObject(op, parent);
      return op;
    };
    BaseObject* masters = null("Masters", root);
    BaseObject* objects = null("Objects", root);
    null("A", masters)->MakeTag(ID_VORPA_UPDATETAG);
    null("B", masters);
    null("C", objects);
    null("B", objects);
    Settings().mode = mode;
    Run().importRoot = root;

    ASSERT_EQ(lookup->CollectInstanceNames(), 0);
    ASSERT_EQ(lookup->nameCount, 3);
    const Bool update = mode == kImportModeUpdate;
    const InstanceNameRecord* r = lookup->nameRecords;
    EXPECT_EQ(r[0].instance, update) << mode;
    EXPECT_EQ(r[0].update, update) << mode;
    EXPECT_FALSE(r[0].object) << mode;
    EXPECT_EQ(r[1].instance, update) << mode;
    EXPECT_FALSE(r[1].update || r[1].object) << mode;
    EXPECT_EQ(r[2].object, update) << mode;
    EXPECT_FALSE(r[2].instance || r[2].update) << mode;
    BaseObject::Free(root);
  }
}

TEST_F(LookupTablesTest, ChosenNamesBecomeGroupsOfTheirElementsAndLights) {
  LoadTables();
  ASSERT_EQ(lookup->CollectInstanceNames(), 0);
  // A: both choices (instances win), with the update choice; C: objects; B: nothing.
  lookup->nameRecords[0].object = true;
  lookup->nameRecords[0].instance = true;
  lookup->nameRecords[0].update = true;
  lookup->nameRecords[2].object = true;
  lookup->nameRecords[2].update = true;
  lookup->namesChosen = 2;
  ASSERT_EQ(lookup->BuildInstanceGroups(), 0);

  EXPECT_EQ(lookup->instanceGroups, 1);
  EXPECT_EQ(lookup->objectGroups, 1);
  const InstanceGroupRecord& a = lookup->groupRecords[0];
  EXPECT_EQ(a.name, String("A"));
  EXPECT_EQ(a.kind, kInstanceGroupInstances);
  EXPECT_TRUE(a.update);
  EXPECT_EQ(List(a.members, a.filled), (std::vector<Int32>{0, 3, 4}));
  const InstanceGroupRecord& c = lookup->groupRecords[1];
  EXPECT_EQ(c.kind, kInstanceGroupObjects);
  EXPECT_FALSE(c.update);
  EXPECT_EQ(List(c.members, c.filled), std::vector<Int32>{5});
  // Polygons of every grouped element: 3 + 1 + 1 + 0.
  EXPECT_EQ(lookup->groupedPolygons, 5);

  const Int32 groups[] = {0, -1, -1, 0, 0, 1};
  for (Int32 e = 0; e < 6; ++e) EXPECT_EQ(Scene().elements[e].instanceGroup, groups[e]) << e;
  // Every light of a grouped element, however many it has, is in the element's group.
  const Int32 lightGroups[] = {0, -1, -1, 1, 0, 0};
  for (Int32 k = 0; k < 6; ++k) EXPECT_EQ(Scene().lights[k].instanceGroup, lightGroups[k]) << k;
}

// Unplaced elements have an empty name; a placed element whose name is empty too makes a group
// of its own, which they never join.
TEST_F(LookupTablesTest, UnplacedElementsNeverJoinTheGroupOfAPlacedElementWithAnEmptyName) {
  LoadTables(attrib_test::TriangleScene(
      {{"Red", 0, 0, 1, 0, 0}},
      {UnplacedElement(0, 0), PlacedElement("", 0, 0), UnplacedElement(0, 0)},
      {{0, 0}, {0, 1}, {0, 2}}));
  ASSERT_EQ(lookup->CollectInstanceNames(), 0);
  ASSERT_EQ(lookup->nameCount, 1);
  EXPECT_EQ(lookup->nameRecords[0].count, 1);
  for (const Bool instance : {false, true}) {
    lookup->nameRecords[0].object = !instance;
    lookup->nameRecords[0].instance = instance;
    lookup->namesChosen = 1;
    ASSERT_EQ(lookup->BuildInstanceGroups(), 0) << instance;
    const InstanceGroupRecord& group = lookup->groupRecords[0];
    EXPECT_EQ(List(group.members, group.filled), std::vector<Int32>{1});
    EXPECT_EQ(lookup->groupedPolygons, 1);
    for (Int32 e : {0, 2}) EXPECT_EQ(Scene().elements[e].instanceGroup, -1) << e;
  }
}

TEST_F(LookupTablesTest, ACountOfChosenNamesThatDoesNotMatchTheChoicesIsRefused) {
  LoadTables();
  ASSERT_EQ(lookup->CollectInstanceNames(), 0);
  lookup->nameRecords[0].object = true;
  lookup->nameRecords[1].instance = true;
  for (Int32 chosen : {1, 3}) {
    lookup->namesChosen = chosen;
    EXPECT_EQ(lookup->BuildInstanceGroups(), 10025) << chosen;
  }
}

// Every allocation that fails gives 10005, and what was built so far is freed with the tables.
TEST_F(LookupTablesTest, AnAllocationThatFailsGivesOutOfMemoryAndTheTablesStillFree) {
  const struct {
    const char* what;
    const char* key;
    int skip;
  } faults[] = {
      {"the list array", vorpa::host::TypeKey<Int32*>(), 0},
      {"the first list", vorpa::host::TypeKey<Int32>(), 0},
      {"a later list", vorpa::host::TypeKey<Int32>(), 3},
      {"the fill counters", vorpa::host::TypeKey<Int32>(), 5},
  };
  for (const auto& fault : faults) {
    LoadTables();
    vorpa::host::InjectFault(Fault::NewMemory, fault.key, fault.skip, 1);
    EXPECT_EQ(lookup->BuildObjectPolygonLists(), 10005) << fault.what;
    vorpa::host::ClearFaults();
    lookup->FreeTables();
    EXPECT_EQ(lookup->elementPolygons, nullptr) << fault.what;
    lookup->FreeTables();
  }

  LoadTables();
  vorpa::host::InjectFault(Fault::NewMemory, vorpa::host::TypeKey<Int32>(), 1, 1);
  EXPECT_EQ(lookup->BuildStoryMaterialCounts(), 10005);
  vorpa::host::ClearFaults();
  ASSERT_EQ(lookup->CollectInstanceNames(), 0);
  lookup->nameRecords[0].object = true;
  lookup->namesChosen = 1;
  vorpa::host::InjectFault(Fault::NewMemory, vorpa::host::TypeKey<Int32>(), 0, 1);
  EXPECT_EQ(lookup->BuildInstanceGroups(), 10005);
  vorpa::host::ClearFaults();
  lookup->FreeTables();
  EXPECT_EQ(lookup->storyMaterialCounts.starts, nullptr);
  EXPECT_EQ(lookup->groupRecords, nullptr);
  EXPECT_EQ(lookup->nameRecords, nullptr);
  EXPECT_EQ(lookup->nameCount, 0);
}

}  // namespace
