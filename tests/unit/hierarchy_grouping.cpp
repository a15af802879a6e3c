// The grouped pass and the objects pass of the hierarchy: which polygon objects and group nulls the
// grouping options make, how they are named and where they hang, and the objects and instances of
// the instance groups.
#include <algorithm>

#include "VORPA_import_c4d_ObjectCleaner.h"
#include "VORPA_import_c4d_Tags.h"
#include "geometry_test_support.h"

namespace {

using geometry_test::AddTriangle;
using geometry_test::Element;
using geometry_test::ExpectNear;
using Lines = std::vector<std::string>;

// Elements w1 (Wall, Ground, L1), s1 (Slab, Upper, L2) and w2 (Wall, Upper, L1); polygons (Red, w1),
// (Green, w1), (Red, s1), (Green, w2).
vtest::SceneDesc GroupingScene() {
  vtest::SceneDesc s = geometry_test::BaseScene();
  s.elements = {Element("Wall", "w1", 0, 0, 0), Element("Slab", "s1", 1, 1, 1),
                Element("Wall", "w2", 0, 1, 0)};
  AddTriangle(s, 0, 0, 0);
  AddTriangle(s, 1, 0, 2);
  AddTriangle(s, 0, 1, 4);
  AddTriangle(s, 1, 2, 6);
  return s;
}

class HierarchyTest : public geometry_test::GeometryTest {
 protected:
  // Starts the update of what the passes made, as the Controller does: the marker tags go, the
  // delete step empties and frees the import's objects, and the components are made anew.
  void StartUpdate() {
    ObjectCleaner cleaner;
    cleaner.document = Doc();
    cleaner.StripNewNullTags(root);
    Settings().mode = kImportModeUpdate;
    cleaner.DeleteStaleObjects(root, true, false);
    attrib->ForgetNamedObjects();
    ReleaseComponents();
    MakeComponents();
    Prepare();
  }
};

// The grouping options a case turns on; the others are off, and so are the instances.
struct Grouping {
  Bool groupNested = false, groupByStory = false, groupByClass = false, groupByLayer = false,
       groupByElement = false, useMaterials = false;

  void ApplyTo(ImportSettings& s) const {
    s.groupNested = groupNested;
    s.groupByStory = groupByStory;
    s.groupByClass = groupByClass;
    s.groupByLayer = groupByLayer;
    s.groupByElement = groupByElement;
    s.useMaterials = useMaterials;
    s.importInstances = false;
  }
};

TEST_F(HierarchyTest, TheGroupingOptionsGiveTheirObjectTree) {
  const struct {
    const char* what;
    Grouping grouping;
    Lines tree;
  } cases[] = {
      {"flat without materials: one object with the host's name", {}, {"Polygon [4]"}},
      {"flat with materials: one object per material, the last made first",
       {.useMaterials = true},
       {"Green [2]", "Red [2]"}},
      {"by story", {.groupByStory = true}, {"Upper [2]", "Ground [2]"}},
      {"by story and class: full paths under the root, no nulls, none for an empty pair",
       {.groupByStory = true, .groupByClass = true},
       {"Upper.Slab [1]", "Upper.Wall [1]", "Ground.Wall [2]"}},
      {"by layer: no layer nulls, objects on their layer",
       {.groupByLayer = true},
       {"L2 [1] @L2", "L1 [3] @L1"}},
      {"by layer with materials",
       {.groupByLayer = true, .useMaterials = true},
       {"L2.Red [1] @L2", "L1.Green [2] @L1", "L1.Red [1] @L1"}},
      {"nested by layer (the defaults) without materials: one object per layer",
       {.groupNested = true, .groupByLayer = true},
       {"L2 [1] @L2", "L1 [3] @L1"}},
      {"nested by story and class: story nulls, the last level makes none",
       {.groupNested = true, .groupByStory = true, .groupByClass = true},
       {"Upper/", "  Upper.Slab [1]", "  Upper.Wall [1]", "Ground/", "  Ground.Wall [2]"}},
      {"nested by story, class and element: story and class nulls",
       {.groupNested = true, .groupByStory = true, .groupByClass = true, .groupByElement = true},
       {"Upper/", "  Slab/", "    Upper.Slab.s1 [1]", "  Wall/", "    Upper.Wall.w2 [1]", "Ground/",
        "  Slab/", "  Wall/", "    Ground.Wall.w1 [2]"}},
      {"nested by class and layer",
       {.groupNested = true, .groupByClass = true, .groupByLayer = true},
       {"Slab/", "  Slab.L2 [1] @L2", "Wall/", "  Wall.L1 [3] @L1"}},
      {"nested by layer and element: still no layer nulls",
       {.groupNested = true, .groupByLayer = true, .groupByElement = true},
       {"L2.s1 [1] @L2", "L1.w2 [1] @L1", "L1.w1 [2] @L1"}},
      {"nested with materials alone: material nulls, objects keep the host's name",
       {.groupNested = true, .useMaterials = true},
       {"Green/", "  Polygon [2]", "Red/", "  Polygon [2]"}},
      {"nested with materials by story",
       {.groupNested = true, .groupByStory = true, .useMaterials = true},
       {"Green/", "  Upper/", "    Upper.Green [1]", "  Ground/", "    Ground.Green [1]", "Red/",
        "  Upper/", "    Upper.Red [1]", "  Ground/", "    Ground.Red [1]"}},
      {"nested with materials by layer: no layer nulls",
       {.groupNested = true, .groupByLayer = true, .useMaterials = true},
       {"Green/", "  L1.Green [2] @L1", "Red/", "  L2.Red [1] @L2", "  L1.Red [1] @L1"}},
      {"nested with materials by element: element nulls",
       {.groupNested = true, .groupByElement = true, .useMaterials = true},
       {"Green/", "  w2/", "    w2.Green [1]", "  w1/", "    w1.Green [1]", "Red/", "  s1/",
        "    s1.Red [1]", "  w1/", "    w1.Red [1]"}},
      {"nested with materials by layer and element: element nulls on the layer",
       {.groupNested = true, .groupByLayer = true, .groupByElement = true, .useMaterials = true},
       {"Green/", "  w2/ @L1", "    L1.w2.Green [1] @L1", "  w1/ @L1", "    L1.w1.Green [1] @L1",
        "Red/", "  s1/ @L2", "    L2.s1.Red [1] @L2", "  w1/ @L1", "    L1.w1.Red [1] @L1"}},
  };
  for (const auto& c : cases) {
    const OwnCase own(*this);
    Make(GroupingScene());
    c.grouping.ApplyTo(Settings());
    Prepare();
    ASSERT_EQ(GroupedPass(), 0) << c.what;
    EXPECT_EQ(Tree(root), c.tree) << c.what;
    EXPECT_EQ(counters.polygons, 4) << c.what;
    EXPECT_EQ(counters.points, 12) << c.what;
  }
}

// Materials interleave across elements and the scene's polygon order differs from the element
// order: an object of a material takes its polygons element by element, each element's in scene
// order, whichever level builds it; only the flat grouping takes the scene's order.
TEST_F(HierarchyTest, AnObjectOfAMaterialKeepsItsPolygonsInElementOrder) {
  vtest::SceneDesc scene = geometry_test::BaseScene();
  scene.elements = {Element("Wall", "a", 0, 0, 0), Element("Wall", "b", 0, 0, 0),
                    Element("Slab", "c", 1, 1, 1)};
  const struct {
    int32_t shader, element;
    double x;
  } polygons[] = {{0, 1, 0}, {0, 0, 10}, {1, 0, 20}, {0, 2, 30}, {0, 1, 40}, {0, 0, 50}};
  for (const auto& p : polygons) AddTriangle(scene, p.shader, p.element, p.x);
  const struct {
    const char* what;
    Bool nested, story, layer, element;
    std::string object;
    std::vector<double> xs;  // the first corner of each polygon, in polygon order
  } cases[] = {
      {"nested by layer", true, false, true, false, "L1.Red", {10, 50, 0, 40}},
      {"nested by layer, the other layer", true, false, true, false, "L2.Red", {30}},
      {"nested by story", true, true, false, false, "Ground.Red", {10, 50, 0, 40}},
      {"nested by element", true, false, false, true, "a.Red", {10, 50}},
      {"nested by layer and element", true, false, true, true, "L1.b.Red", {0, 40}},
      {"nested by story and layer", true, true, true, false, "Ground.L1.Green", {20}},
      {"by layer", false, false, true, false, "L1.Red", {10, 50, 0, 40}},
      {"flat: the scene's order", false, false, false, false, "Red", {0, 10, 30, 40, 50}},
  };
  for (const auto& c : cases) {
    Make(scene);
    Settings().groupNested = c.nested;
    Settings().groupByStory = c.story;
    Settings().groupByLayer = c.layer;
    Settings().groupByElement = c.element;
    Settings().importInstances = false;
    Prepare();
    ASSERT_EQ(GroupedPass(), 0) << c.what;
    const PolygonObject* poly = ToPoly(Find(root, c.object));
    ASSERT_NE(poly, nullptr) << c.what;
    std::vector<double> xs;
    for (Int32 j = 0; j < poly->GetPolygonCount(); ++j)
      xs.push_back(poly->GetPointR()[poly->GetPolygonR()[j].a].x);
    EXPECT_EQ(xs, c.xs) << c.what;
    EXPECT_EQ(counters.polygons, 6) << c.what;
    TearDown();
  }
}

// Stories Ground, Upper, Roof; classes Wall, Slab, Door; layers L1, L2, L3. The elements' groups
// follow no order, two elements share their story, class and layer, the Roof element holds no
// polygon, and the polygons of both materials interleave across the elements.
vtest::SceneDesc MixedGroupsScene() {
  vtest::SceneDesc s = geometry_test::BaseScene();
  s.classes.push_back({3, "Door"});
  s.stories.push_back({2, "Roof", 6.0, 3.0});
  s.layers.push_back("L3");
  s.elements = {Element("Door", "d1", 2, 1, 1), Element("Wall", "w1", 0, 0, 0),
                Element("Slab", "s1", 1, 1, 2), Element("Wall", "w2", 0, 1, 1),
                Element("Wall", "w3", 0, 0, 0), Element("Slab", "s2", 1, 0, 2),
                Element("Door", "d2", 2, 2, 0)};
  const struct {
    int32_t shader, element;
  } polygons[] = {{0, 3}, {1, 1}, {0, 0}, {0, 4}, {1, 5}, {0, 1}, {1, 2}, {0, 3}, {1, 0}};
  double x = 0;
  for (const auto& p : polygons) AddTriangle(s, p.shader, p.element, x += 10);
  return s;
}

// The trees of every grouping mode over scattered groups: which groups get objects and nulls, in
// which order, with which names and polygons. With materials and nesting the tree is the same
// before and after the import's cleaning.
TEST_F(HierarchyTest, ScatteredGroupsGiveTheirObjectTreeInEveryGroupingMode) {
  const struct {
    const char* what;
    Grouping grouping;
    Lines tree;
  } cases[] = {
      {"by story and class",
       {.groupByStory = true, .groupByClass = true},
       {"Upper.Door [2]", "Upper.Slab [1]", "Upper.Wall [2]", "Ground.Slab [1]",
        "Ground.Wall [3]"}},
      {"by story, class and layer",
       {.groupByStory = true, .groupByClass = true, .groupByLayer = true},
       {"Upper.Door.L2 [2] @L2", "Upper.Slab.L3 [1] @L3", "Upper.Wall.L2 [2] @L2",
        "Ground.Slab.L3 [1] @L3", "Ground.Wall.L1 [3] @L1"}},
      {"by story, class and layer with materials",
       {.groupByStory = true, .groupByClass = true, .groupByLayer = true, .useMaterials = true},
       {"Upper.Door.L2.Green [1] @L2", "Upper.Door.L2.Red [1] @L2", "Upper.Slab.L3.Green [1] @L3",
        "Upper.Wall.L2.Red [2] @L2", "Ground.Slab.L3.Green [1] @L3", "Ground.Wall.L1.Green [1] @L1",
        "Ground.Wall.L1.Red [2] @L1"}},
      {"by story and layer",
       {.groupByStory = true, .groupByLayer = true},
       {"Upper.L3 [1] @L3", "Upper.L2 [4] @L2", "Ground.L3 [1] @L3", "Ground.L1 [3] @L1"}},
      {"by class and layer with materials",
       {.groupByClass = true, .groupByLayer = true, .useMaterials = true},
       {"Door.L2.Green [1] @L2", "Door.L2.Red [1] @L2", "Slab.L3.Green [2] @L3",
        "Wall.L2.Red [2] @L2", "Wall.L1.Green [1] @L1", "Wall.L1.Red [2] @L1"}},
      {"by story and element",
       {.groupByStory = true, .groupByElement = true},
       {"Upper.w2 [2]", "Upper.s1 [1]", "Upper.d1 [2]", "Ground.s2 [1]", "Ground.w3 [1]",
        "Ground.w1 [2]"}},
      {"by class, layer and element",
       {.groupByClass = true, .groupByLayer = true, .groupByElement = true},
       {"Door.L2.d1 [2] @L2", "Slab.L3.s2 [1] @L3", "Slab.L3.s1 [1] @L3", "Wall.L2.w2 [2] @L2",
        "Wall.L1.w3 [1] @L1", "Wall.L1.w1 [2] @L1"}},
      {"by story, class, layer and element with materials",
       {.groupByStory = true,
        .groupByClass = true,
        .groupByLayer = true,
        .groupByElement = true,
        .useMaterials = true},
       {"Upper.Door.L2.d1.Green [1] @L2", "Upper.Door.L2.d1.Red [1] @L2",
        "Upper.Slab.L3.s1.Green [1] @L3", "Upper.Wall.L2.w2.Red [2] @L2",
        "Ground.Slab.L3.s2.Green [1] @L3", "Ground.Wall.L1.w3.Red [1] @L1",
        "Ground.Wall.L1.w1.Green [1] @L1", "Ground.Wall.L1.w1.Red [1] @L1"}},
      {"by element alone",
       {.groupByElement = true},
       {"s2 [1]", "w3 [1]", "w2 [2]", "s1 [1]", "w1 [2]", "d1 [2]"}},
      {"nested by story, class and layer",
       {.groupNested = true, .groupByStory = true, .groupByClass = true, .groupByLayer = true},
       {"Upper/", "  Door/", "    Upper.Door.L2 [2] @L2", "  Slab/", "    Upper.Slab.L3 [1] @L3",
        "  Wall/", "    Upper.Wall.L2 [2] @L2", "Ground/", "  Door/", "  Slab/",
        "    Ground.Slab.L3 [1] @L3", "  Wall/", "    Ground.Wall.L1 [3] @L1"}},
      {"nested by story, class and element",
       {.groupNested = true, .groupByStory = true, .groupByClass = true, .groupByElement = true},
       {"Upper/", "  Door/", "    Upper.Door.d1 [2]", "  Slab/", "    Upper.Slab.s1 [1]", "  Wall/",
        "    Upper.Wall.w2 [2]", "Ground/", "  Door/", "  Slab/", "    Ground.Slab.s2 [1]",
        "  Wall/", "    Ground.Wall.w3 [1]", "    Ground.Wall.w1 [2]"}},
      {"nested by class, layer and element",
       {.groupNested = true, .groupByClass = true, .groupByLayer = true, .groupByElement = true},
       {"Door/", "  Door.L2.d1 [2] @L2", "Slab/", "  Slab.L3.s2 [1] @L3", "  Slab.L3.s1 [1] @L3",
        "Wall/", "  Wall.L2.w2 [2] @L2", "  Wall.L1.w3 [1] @L1", "  Wall.L1.w1 [2] @L1"}},
      {"nested with materials by story and class",
       {.groupNested = true, .groupByStory = true, .groupByClass = true, .useMaterials = true},
       {"Green/",
        "  Upper/",
        "    Door/",
        "      Upper.Door.Green [1]",
        "    Slab/",
        "      Upper.Slab.Green [1]",
        "  Ground/",
        "    Slab/",
        "      Ground.Slab.Green [1]",
        "    Wall/",
        "      Ground.Wall.Green [1]",
        "Red/",
        "  Upper/",
        "    Door/",
        "      Upper.Door.Red [1]",
        "    Wall/",
        "      Upper.Wall.Red [2]",
        "  Ground/",
        "    Wall/",
        "      Ground.Wall.Red [2]"}},
      {"nested with materials by story, class and layer",
       {.groupNested = true,
        .groupByStory = true,
        .groupByClass = true,
        .groupByLayer = true,
        .useMaterials = true},
       {"Green/",
        "  Upper/",
        "    Door/",
        "      Upper.Door.L2.Green [1] @L2",
        "    Slab/",
        "      Upper.Slab.L3.Green [1] @L3",
        "  Ground/",
        "    Slab/",
        "      Ground.Slab.L3.Green [1] @L3",
        "    Wall/",
        "      Ground.Wall.L1.Green [1] @L1",
        "Red/",
        "  Upper/",
        "    Door/",
        "      Upper.Door.L2.Red [1] @L2",
        "    Wall/",
        "      Upper.Wall.L2.Red [2] @L2",
        "  Ground/",
        "    Wall/",
        "      Ground.Wall.L1.Red [2] @L1"}},
      {"nested with materials by class and layer",
       {.groupNested = true, .groupByClass = true, .groupByLayer = true, .useMaterials = true},
       {"Green/", "  Door/", "    Door.L2.Green [1] @L2", "  Slab/", "    Slab.L3.Green [2] @L3",
        "  Wall/", "    Wall.L1.Green [1] @L1", "Red/", "  Door/", "    Door.L2.Red [1] @L2",
        "  Wall/", "    Wall.L2.Red [2] @L2", "    Wall.L1.Red [2] @L1"}},
      {"nested with materials by story, class, layer and element",
       {.groupNested = true,
        .groupByStory = true,
        .groupByClass = true,
        .groupByLayer = true,
        .groupByElement = true,
        .useMaterials = true},
       {"Green/",
        "  Upper/",
        "    Door/",
        "      d1/ @L2",
        "        Upper.Door.L2.d1.Green [1] @L2",
        "    Slab/",
        "      s1/ @L3",
        "        Upper.Slab.L3.s1.Green [1] @L3",
        "  Ground/",
        "    Slab/",
        "      s2/ @L3",
        "        Ground.Slab.L3.s2.Green [1] @L3",
        "    Wall/",
        "      w1/ @L1",
        "        Ground.Wall.L1.w1.Green [1] @L1",
        "Red/",
        "  Upper/",
        "    Door/",
        "      d1/ @L2",
        "        Upper.Door.L2.d1.Red [1] @L2",
        "    Wall/",
        "      w2/ @L2",
        "        Upper.Wall.L2.w2.Red [2] @L2",
        "  Ground/",
        "    Wall/",
        "      w3/ @L1",
        "        Ground.Wall.L1.w3.Red [1] @L1",
        "      w1/ @L1",
        "        Ground.Wall.L1.w1.Red [1] @L1"}},
      {"nested with materials by story and element",
       {.groupNested = true, .groupByStory = true, .groupByElement = true, .useMaterials = true},
       {"Green/",
        "  Upper/",
        "    s1/",
        "      Upper.s1.Green [1]",
        "    d1/",
        "      Upper.d1.Green [1]",
        "  Ground/",
        "    s2/",
        "      Ground.s2.Green [1]",
        "    w1/",
        "      Ground.w1.Green [1]",
        "Red/",
        "  Upper/",
        "    w2/",
        "      Upper.w2.Red [2]",
        "    d1/",
        "      Upper.d1.Red [1]",
        "  Ground/",
        "    w3/",
        "      Ground.w3.Red [1]",
        "    w1/",
        "      Ground.w1.Red [1]"}},
      {"nested with materials by class and element",
       {.groupNested = true, .groupByClass = true, .groupByElement = true, .useMaterials = true},
       {"Green/",
        "  Door/",
        "    d1/",
        "      Door.d1.Green [1]",
        "  Slab/",
        "    s2/",
        "      Slab.s2.Green [1]",
        "    s1/",
        "      Slab.s1.Green [1]",
        "  Wall/",
        "    w1/",
        "      Wall.w1.Green [1]",
        "Red/",
        "  Door/",
        "    d1/",
        "      Door.d1.Red [1]",
        "  Wall/",
        "    w3/",
        "      Wall.w3.Red [1]",
        "    w2/",
        "      Wall.w2.Red [2]",
        "    w1/",
        "      Wall.w1.Red [1]"}},
  };
  for (const auto& c : cases) {
    const OwnCase own(*this);
    Make(MixedGroupsScene());
    c.grouping.ApplyTo(Settings());
    Prepare();
    ASSERT_EQ(GroupedPass(), 0) << c.what;
    if (c.grouping.groupNested && c.grouping.useMaterials) {
      // A story or class gets a null only where it holds the material within the enclosing
      // group: the cleaning finds no empty null to take away.
      EXPECT_EQ(Tree(root), c.tree) << c.what << ", before the cleaning";
      ObjectCleaner cleaner;
      cleaner.document = Doc();
      cleaner.CleanEmptyObjects(root, true, false, false);
    }
    EXPECT_EQ(Tree(root), c.tree) << c.what;
    EXPECT_EQ(counters.polygons, 9) << c.what;
  }
}

// An update of an unchanged scene refills every polygon object of the first import and makes none:
// same-named siblings are taken in child order, each moving in front of the one filled before it,
// whatever the grouping.
TEST_F(HierarchyTest, AnUpdateRefillsTheObjectsOfScatteredGroups) {
  // The elements of MixedGroupsScene, the slabs with one instance name, the others with another.
  vtest::SceneDesc scene = MixedGroupsScene();
  for (vtest::WElement& e : scene.elements) e.instanceName = e.name.text == "Slab" ? "y" : "x";
  const struct {
    const char* what;
    Grouping grouping;
    Lines tree;                  // after the update
    std::vector<size_t> places;  // of the first import's polygon objects, in tree order
  } cases[] = {
      {"by element alone",
       {.groupByElement = true},
       {"y [1]", "y [1]", "x [1]", "x [2]", "x [2]", "x [2]"},
       {3, 0, 5, 4, 2, 1}},
      {"by element with materials",
       {.groupByElement = true, .useMaterials = true},
       {"y.Green [1]", "y.Green [1]", "x.Red [1]", "x.Red [2]", "x.Red [1]", "x.Red [1]",
        "x.Green [1]", "x.Green [1]"},
       {3, 0, 7, 5, 2, 1, 6, 4}},
      {"by story, class and layer",
       {.groupByStory = true, .groupByClass = true, .groupByLayer = true},
       {"Upper.Door.L2 [2] @L2", "Upper.Slab.L3 [1] @L3", "Upper.Wall.L2 [2] @L2",
        "Ground.Slab.L3 [1] @L3", "Ground.Wall.L1 [3] @L1"},
       {0, 1, 2, 3, 4}},
      {"by class, layer and element",
       {.groupByClass = true, .groupByLayer = true, .groupByElement = true},
       {"Door.L2.x [2] @L2", "Slab.L3.y [1] @L3", "Slab.L3.y [1] @L3", "Wall.L2.x [2] @L2",
        "Wall.L1.x [1] @L1", "Wall.L1.x [2] @L1"},
       {0, 2, 1, 3, 5, 4}},
      {"nested by class, layer and element",
       {.groupNested = true, .groupByClass = true, .groupByLayer = true, .groupByElement = true},
       {"Door/", "  Door.L2.x [2] @L2", "Slab/", "  Slab.L3.y [1] @L3", "  Slab.L3.y [1] @L3",
        "Wall/", "  Wall.L2.x [2] @L2", "  Wall.L1.x [1] @L1", "  Wall.L1.x [2] @L1"},
       {0, 2, 1, 3, 5, 4}},
      {"nested with materials by story and element: one object per element null",
       {.groupNested = true, .groupByStory = true, .groupByElement = true, .useMaterials = true},
       {"Green/",
        "  Upper/",
        "    y/",
        "      Upper.y.Green [1]",
        "    x/",
        "      Upper.x.Green [1]",
        "  Ground/",
        "    y/",
        "      Ground.y.Green [1]",
        "    x/",
        "      Ground.x.Green [1]",
        "Red/",
        "  Upper/",
        "    x/",
        "      Upper.x.Red [2]",
        "    x/",
        "      Upper.x.Red [1]",
        "  Ground/",
        "    x/",
        "      Ground.x.Red [1]",
        "    x/",
        "      Ground.x.Red [1]"},
       {0, 1, 2, 3, 5, 4, 7, 6}},
  };
  // The polygon objects below op in tree order.
  const auto objects = [](BaseObject* op) {
    std::vector<BaseObject*> found;
    const auto walk = [&found](const auto& self, BaseObject* parent) -> void {
      for (BaseObject* child = parent->GetDown(); child; child = child->GetNext()) {
        if (child->GetType() == Opolygon) found.push_back(child);
        self(self, child);
      }
    };
    walk(walk, op);
    return found;
  };
  for (const auto& c : cases) {
    const OwnCase own(*this);
    Make(scene);
    c.grouping.ApplyTo(Settings());
    Prepare();
    ASSERT_EQ(GroupedPass(), 0) << c.what;
    const std::vector<BaseObject*> made = objects(root);

    // The update: the delete step empties the objects, and the passes run again.
    StartUpdate();
    ASSERT_EQ(GroupedPass(), 0) << c.what;
    EXPECT_EQ(Tree(root), c.tree) << c.what;
    std::vector<size_t> places;
    for (BaseObject* op : objects(root))
      places.push_back(static_cast<size_t>(std::find(made.begin(), made.end(), op) - made.begin()));
    EXPECT_EQ(places, c.places) << c.what;
  }
}

// The material goes to the material null (mode 0) or to every polygon object (mode 1).
TEST_F(HierarchyTest, TheNestedModeDecidesWhichObjectCarriesTheMaterial) {
  for (Int32 mode : {0, 1}) {
    const OwnCase own(*this);
    Make(GroupingScene());
    Settings().groupByLayer = false;
    Settings().nestedMode = mode;
    Prepare();
    ASSERT_EQ(GroupedPass(), 0);
    BaseObject* red = Find(root, "Red");
    ASSERT_NE(red, nullptr);
    ASSERT_NE(red->GetDown(), nullptr);
    EXPECT_EQ(attrib_test::CountTags(red, Ttexture), mode == 0 ? 1 : 0) << mode;
    EXPECT_EQ(attrib_test::CountTags(red->GetDown(), Ttexture), mode == 1 ? 1 : 0) << mode;
  }
}

// Every polygon object of an import carries the marker and the phong tag, and its polygons stay
// within their group.
TEST_F(HierarchyTest, GroupedObjectsCarryTheMarkerAndPhongTags) {
  Make(GroupingScene());
  Prepare();
  ASSERT_EQ(GroupedPass(), 0);
  BaseObject* op = Find(root, "L1.Green");
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(attrib_test::CountTags(op, ID_VORPA_NEWNULLTAG), 1);
  EXPECT_EQ(attrib_test::CountTags(op, Tphong), 1);
  EXPECT_EQ(attrib_test::CountTags(op, Tuvw), 1);
}

// A story whose elements all belong to instance groups gets no object, and those elements' polygons
// are left to the objects pass.
TEST_F(HierarchyTest, PolygonsOfGroupedElementsAreLeftOutOfTheGroupedPass) {
  for (Bool nested : {false, true}) {
    const OwnCase own(*this);
    Make(GroupingScene());
    Settings().groupNested = nested;
    Settings().groupByStory = true;
    Settings().groupByLayer = false;
    Settings().useMaterials = false;
    Prepare();
    ChooseGroups({{"Wall", kInstanceGroupObjects}});
    ASSERT_EQ(GroupedPass(), 0);
    EXPECT_EQ(Tree(root), (Lines{"Upper [1]"})) << nested;
  }
  Make(GroupingScene());
  Settings().groupNested = false;
  Settings().groupByLayer = false;
  Settings().useMaterials = false;
  Prepare();
  ChooseGroups({{"Wall", kInstanceGroupObjects}});
  ASSERT_EQ(GroupedPass(), 0);
  EXPECT_EQ(Tree(root), (Lines{"Polygon [1]"})) << "flat";
}

// Three chairs placed at x = 10, 20, 30; the first is mirrored. Their polygons sit at the places.
vtest::SceneDesc ChairScene() {
  vtest::SceneDesc s = geometry_test::BaseScene();
  for (int i = 0; i < 3; ++i) {
    vtest::WElement e = Element("Chair", "chair", 0, 0, 1);
    e.position = {10.0 * (i + 1), 0, 0};
    e.mirror = i == 0;
    s.elements.push_back(e);
    AddTriangle(s, 0, i, 10.0 * (i + 1));
  }
  s.elements.push_back(Element("Wall", "w1", 0, 0, 0));
  AddTriangle(s, 1, 3, 0);
  return s;
}

TEST_F(HierarchyTest, ObjectGroupsBuildEveryMemberPlacedInMemberOrder) {
  Make(ChairScene());
  Settings().useMaterials = false;
  Prepare();
  ChooseGroups({{"Chair", kInstanceGroupObjects}});
  vorpa::host::ClearRecording();
  ASSERT_EQ(ObjectsPass(), 0);
  const std::string objects = GeLoadString(IDS_GROUP_OBJECTS).GetUtf8();
  // Members 2, 1, 0 are built in this order and each goes first, so they end 0, 1, 2; with the
  // layer grouping on they are on their element's layer.
  EXPECT_EQ(Tree(root), (Lines{objects + "/", "  Chair/", "    Chair.0 [1] @L2",
                               "    Chair.1 [1] @L2", "    Chair.2 [1] @L2"}));
  BaseObject* objectsNull = root->GetDown();
  EXPECT_EQ(attrib_test::CountTags(objectsNull, ID_VORPA_SORTTAG), 1);
  const Lines console = attrib_test::Console();
  ASSERT_GE(console.size(), 3u);
  EXPECT_EQ(console[1], "Object number: 1 | Instance number 0");
  EXPECT_EQ(attrib_test::CountLines("Create Object: Chair.2  Isbase: 0  Element index 2"), 1);
  // Each object stands at its element with its points in the element's frame; a member is never
  // mirrored.
  for (int n = 0; n < 3; ++n) {
    BaseObject* op = Find(root, "Chair." + std::to_string(n));
    ASSERT_NE(op, nullptr);
    ExpectNear(op->GetRelPos(), Vector(10.0 * (n + 1), 0, 0), "position");
    ExpectNear(op->GetRelScale(), Vector(1, 1, 1), "scale");
    const PolygonObject* poly = ToPoly(op);
    const CPolygon& corners = poly->GetPolygonR()[0];
    ExpectNear(poly->GetPointR()[corners.b], Vector(1, 0, 0), "local corner");
  }
}

TEST_F(HierarchyTest, WithMaterialsAMemberIsAPlacedNullWithOneObjectPerMaterial) {
  Make(ChairScene());
  Settings().groupByLayer = false;
  Settings().nestedMode = 0;
  Prepare();
  ChooseGroups({{"Chair", kInstanceGroupObjects}});
  ASSERT_EQ(ObjectsPass(), 0);
  BaseObject* member = Find(root, "Chair.1");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->GetType(), Onull);
  ExpectNear(member->GetRelPos(), Vector(20, 0, 0), "member null");
  EXPECT_EQ(Tree(member), (Lines{"Chair.1.Red [1]"}));
  BaseObject* object = member->GetDown();
  ExpectNear(object->GetRelPos(), Vector(), "object under the member");
  // The objects pass gives every object its material.
  EXPECT_EQ(attrib_test::CountTags(object, Ttexture), 1);
}

TEST_F(HierarchyTest, InstanceGroupsShowOneHiddenMasterThroughPlacedInstances) {
  Make(ChairScene());
  Settings().useMaterials = false;
  Settings().groupByLayer = false;
  Prepare();
  ChooseGroups({{"Chair", kInstanceGroupInstances}});
  ASSERT_EQ(ObjectsPass(), 0);
  const std::string instances = GeLoadString(IDS_GROUP_INSTANCES).GetUtf8();
  const std::string masters = GeLoadString(IDS_GROUP_MASTERS).GetUtf8();
  EXPECT_EQ(Tree(root), (Lines{masters + "/", "  Chair/", "    Chair [1]", instances + "/",
                               "  Chair/", "    Chair.0 =", "    Chair.1 =", "    Chair.2 ="}));
  BaseObject* mastersNull = root->GetDown();
  EXPECT_EQ(mastersNull->GetEditorMode(), static_cast<Int32>(MODE::OFF));
  EXPECT_EQ(mastersNull->GetRenderMode(), static_cast<Int32>(MODE::OFF));
  EXPECT_EQ(attrib_test::CountTags(mastersNull, ID_VORPA_SORTTAG), 1);
  BaseObject* master = mastersNull->GetDown();
  // The master holds member 0's polygons in member 0's frame, mirrored as member 0 is.
  const PolygonObject* poly = ToPoly(master->GetDown());
  ASSERT_NE(poly, nullptr);
  ExpectNear(poly->GetPointR()[poly->GetPolygonR()[0].b], Vector(-1, 0, 0), "master corner");
  ExpectNear(master->GetRelPos(), Vector(), "master");
  BaseObject* group = mastersNull->GetNext()->GetDown();
  Int32 n = 0;
  for (BaseObject* instance = group->GetDown(); instance; instance = instance->GetNext(), ++n) {
    EXPECT_EQ(instance->GetDataInstance()->GetLink(INSTANCEOBJECT_LINK, Doc()), master);
    EXPECT_EQ(attrib_test::CountTags(instance, ID_VORPA_NEWNULLTAG), 0);
    ExpectNear(instance->GetRelPos(), Vector(10.0 * (n + 1), 0, 0), "instance");
    // The mirrored member's instance turns the master back.
    ExpectNear(instance->GetRelScale(), Vector(n == 0 ? -1 : 1, 1, 1), "instance scale");
  }
  EXPECT_EQ(n, 3);
  EXPECT_EQ(attrib_test::CountLines("Create Instace: Chair.0"), 1);
}

// In an update, an instance group whose group null carries the no-update tag keeps its instances,
// while its master is rebuilt into the emptied object of the earlier import.
TEST_F(HierarchyTest, AnUpdateKeepsTheInstancesOfAGroupWithTheNoUpdateTag) {
  Make(ChairScene());
  Settings().useMaterials = false;
  Settings().groupByLayer = false;
  Settings().mode = kImportModeUpdate;
  Prepare();
  auto null = [&](const String& name, BaseObject* parent) {
    BaseObject* op = BaseObject::Alloc(Onull);
    op->SetName(name);
    Doc()->InsertObject(op, parent);
    return op;
  };
  BaseObject* instancesNull = null(GeLoadString(IDS_GROUP_INSTANCES), root);
  BaseObject* kept = null(String("Chair"), instancesNull);
  kept->MakeTag(ID_VORPA_UPDATETAG);
  BaseObject* oldInstance = BaseObject::Alloc(Oinstance);
  oldInstance->SetName(String("Chair.0"));
  Doc()->InsertObject(oldInstance, kept);
  BaseObject* mastersNull = null(GeLoadString(IDS_GROUP_MASTERS), root);
  BaseObject* masterNull = null(String("Chair"), mastersNull);
  PolygonObject* emptied = PolygonObject::Alloc(0, 0);
  emptied->SetName(String("Chair"));
  Doc()->InsertObject(emptied, masterNull);

  ChooseGroups({{"Chair", kInstanceGroupInstances}});
  ASSERT_EQ(ObjectsPass(), 0);
  EXPECT_EQ(Tree(kept), (Lines{"Chair.0 ="}));
  EXPECT_EQ(Tree(masterNull), (Lines{"Chair [1]"}));
  EXPECT_EQ(masterNull->GetDown(), emptied);
  EXPECT_EQ(attrib_test::CountTags(emptied, Tphong), 0);
}

// An update finds the instances the user protected again by their name under the group null, as
// the scan of its children does, whatever the user did to them (copied, renamed, moved) and
// whatever the delete step freed in front of them; the others are made again, each in front.
TEST_F(HierarchyTest, AnUpdateFindsProtectedInstancesAgainByName) {
  // Edits of the first import's instances: p protect the instance named name; c copy it in front
  // of itself, unprotected; C copy it behind itself, protected; r rename it to "to"; o move it
  // below the instances null, behind the group null.
  struct Edit {
    char action;
    const char* name;
    const char* to = "";
  };
  const struct {
    const char* what;
    std::vector<Edit> edits;
    Lines tree;                     // below the instances null after the update
    std::vector<const char*> kept;  // the names of the protected instances, in tree order
  } cases[] = {
      {"one protected",
       {{'p', "Chair.1"}},
       {"Chair/", "  Chair.0 =", "  Chair.2 =", "  Chair.1 ="},
       {"Chair.1"}},
      {"an unprotected copy in front, freed by the delete step",
       {{'p', "Chair.1"}, {'c', "Chair.1"}},
       {"Chair/", "  Chair.0 =", "  Chair.2 =", "  Chair.1 ="},
       {"Chair.1"}},
      {"two protected of one name",
       {{'p', "Chair.2"}, {'C', "Chair.2"}},
       {"Chair/", "  Chair.0 =", "  Chair.1 =", "  Chair.2 =", "  Chair.2 ="},
       {"Chair.2", "Chair.2"}},
      {"renamed to another member's name",
       {{'p', "Chair.0"}, {'r', "Chair.0", "Chair.2"}},
       {"Chair/", "  Chair.0 =", "  Chair.1 =", "  Chair.2 ="},
       {"Chair.2"}},
      {"moved out of the group",
       {{'p', "Chair.1"}, {'o', "Chair.1"}},
       {"Chair/", "  Chair.0 =", "  Chair.1 =", "  Chair.2 =", "Chair.1 ="},
       {"Chair.1"}},
  };
  const String instances = GeLoadString(IDS_GROUP_INSTANCES);
  // The protected objects below op in tree order.
  const auto protectedBelow = [](BaseObject* op) {
    std::vector<BaseObject*> found;
    const auto walk = [&found](const auto& self, BaseObject* parent) -> void {
      for (BaseObject* child = parent->GetDown(); child; child = child->GetNext()) {
        if (child->GetTag(ID_VORPA_UPDATETAG)) found.push_back(child);
        self(self, child);
      }
    };
    walk(walk, op);
    return found;
  };
  for (const auto& c : cases) {
    const OwnCase own(*this);
    Make(ChairScene());
    Settings().useMaterials = false;
    Settings().groupByLayer = false;
    Prepare();
    ChooseGroups({{"Chair", kInstanceGroupInstances}});
    ASSERT_EQ(ObjectsPass(), 0) << c.what;
    BaseObject* instancesNull = attrib->FindChildNull(instances, root);
    ASSERT_NE(instancesNull, nullptr) << c.what;
    BaseObject* group = instancesNull->GetDown();
    for (const Edit& edit : c.edits) {
      BaseObject* op = Find(group, edit.name);
      ASSERT_NE(op, nullptr) << c.what;
      switch (edit.action) {
        case 'p': op->MakeTag(ID_VORPA_UPDATETAG); break;
        case 'c':
        case 'C': {
          auto* copy = static_cast<BaseObject*>(op->GetClone(COPYFLAGS::NONE, nullptr));
          ASSERT_NE(copy, nullptr) << c.what;
          if (edit.action == 'c') {
            copy->KillTag(ID_VORPA_UPDATETAG);
            copy->InsertBefore(op);
          } else {
            copy->InsertAfter(op);
          }
          break;
        }
        case 'r': op->SetName(String(edit.to)); break;
        case 'o': op->InsertAfter(group); break;
      }
    }
    std::vector<BaseObject*> protectedBefore = protectedBelow(instancesNull);

    // The update: the delete step frees what is not protected, and the passes run again.
    StartUpdate();
    ChooseGroups({{"Chair", kInstanceGroupInstances}});
    ASSERT_EQ(ObjectsPass(), 0) << c.what;
    EXPECT_EQ(Tree(instancesNull), c.tree) << c.what;
    std::vector<BaseObject*> protectedAfter = protectedBelow(instancesNull);
    std::vector<std::string> keptNames;
    for (const BaseObject* op : protectedAfter) keptNames.push_back(op->GetName().GetUtf8());
    EXPECT_EQ(keptNames, std::vector<std::string>(c.kept.begin(), c.kept.end())) << c.what;
    std::sort(protectedBefore.begin(), protectedBefore.end());
    std::sort(protectedAfter.begin(), protectedAfter.end());
    EXPECT_EQ(protectedAfter, protectedBefore) << c.what;
  }
}

TEST_F(HierarchyTest, TheOffsetChangeMovesTheRoot) {
  Make(GroupingScene());
  Prepare();
  Run().offsetChanged = true;
  Run().previousOffset = Vector(1, 2, 3);
  Run().offset = Vector(4, 4, 4);
  root->SetRelPos(Vector(10, 10, 10));
  ASSERT_EQ(GroupedPass(), 0);
  ExpectNear(root->GetRelPos(), Vector(13, 12, 11), "root");
}

TEST_F(HierarchyTest, NamesJoinWithTheSeparatorAndNeverStartWithIt) {
  Make(GroupingScene());
  Prepare();
  EXPECT_EQ(hierarchy->JoinNames(String(), String("Wall")), String("Wall"));
  EXPECT_EQ(hierarchy->JoinNames(String("Ground"), String("Wall")), String("Ground.Wall"));
}

TEST_F(HierarchyTest, EmptyGroupNullNamesAndMissingNullsStopTheObjectsPass) {
  const struct {
    vorpa::host::Fault fault;
    Int64 key;
    Int32 status;
  } cases[] = {
      {vorpa::host::Fault::MissingString, IDS_GROUP_OBJECTS, kStatusEmptyResourceString},
      {vorpa::host::Fault::AllocObject, Onull, kStatusNullNotFound},
  };
  for (const auto& c : cases) {
    const OwnCase own(*this);
    Make(ChairScene());
    Settings().useMaterials = false;
    Prepare();
    ChooseGroups({{"Chair", kInstanceGroupObjects}});
    vorpa::host::InjectFault(c.fault, c.key);
    EXPECT_EQ(ObjectsPass(), c.status) << c.status;
  }
}

}  // namespace
