// One group of scene polygons becomes one polygon object: its points, polygons and UVW corners,
// the texture rotation of its material, the element's frame, the rules of an update, and the
// statuses of what fails.
#include <cmath>
#include <map>

#include "VORPA_import_c4d_Attrib.h"
#include "VORPA_import_c4d_Placement.h"
#include "geometry_test_support.h"

namespace {

using geometry_test::AddPolygon;
using geometry_test::Element;
using geometry_test::ExpectNear;
using vorpa::host::Fault;

constexpr double kPi = 3.14159265358979323846;

// Element "box"; polygon 0 a Red triangle, polygon 1 a Green quad, each corner a point of its own.
vtest::SceneDesc BoxScene() {
  vtest::SceneDesc s = geometry_test::BaseScene();
  s.elements = {Element("Box", "box", 0, 0, 0)};
  AddPolygon(s, 0, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0}, {1, 0}, {0, 1}});
  AddPolygon(s, 1, 0, {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}},
             {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  return s;
}

class PolygonBuilderTest : public geometry_test::GeometryTest {
 protected:
  // The scene with the materials off, so that every polygon of the work list is taken.
  void MakeWithoutMaterials(const vtest::SceneDesc& scene = BoxScene()) {
    Make(scene);
    Settings().useMaterials = false;
    Prepare();
  }

  static UVWStruct Uvw(BaseObject* op, Int32 polygon) {
    auto* tag = static_cast<UVWTag*>(op->GetTag(Tuvw));
    UVWStruct s;
    if (tag) UVWTag::GetSlow(tag->GetDataAddressR(), polygon, s);
    return s;
  }

  // BuildFrom, checking that the build gives back every NewMem block it allocated, whichever way
  // it ends.
  Int32 BuildFreeingAll(const std::vector<Int32>& polygons, const char* name) {
    FillWorkList(polygons);
    const Int64 held = vorpa::host::LiveMemBlocks();
    const Int32 status =
        Builder().BuildPolygonObject(String(name), String(), root, Scene().vertexReferences,
                                     Scene().polygonsWritten, -1, -1, false);
    EXPECT_EQ(vorpa::host::LiveMemBlocks(), held) << name << " ended with status " << status;
    return status;
  }

  static Int32 Children(BaseObject* op) {
    Int32 n = 0;
    for (BaseObject* child = op->GetDown(); child; child = child->GetNext()) ++n;
    return n;
  }
};

TEST_F(PolygonBuilderTest, ATriangleRepeatsItsThirdCornerAndHasNoFourthUvwCorner) {
  MakeWithoutMaterials();
  vorpa::host::ClearRecording();
  ASSERT_EQ(BuildFrom({0, 1}, "Box", root), 0);
  PolygonObject* op = ToPoly(root->GetDown());
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->GetName(), String("Box"));
  ASSERT_EQ(op->GetPolygonCount(), 2);
  const Vector* points = op->GetPointR();
  const CPolygon& triangle = op->GetPolygonR()[0];
  const CPolygon& quad = op->GetPolygonR()[1];
  EXPECT_EQ(triangle.c, triangle.d);
  ExpectNear(points[triangle.a], Vector(0, 0, 0), "triangle a");
  ExpectNear(points[triangle.b], Vector(1, 0, 0), "triangle b");
  ExpectNear(points[triangle.c], Vector(0, 1, 0), "triangle c");
  ExpectNear(points[quad.c], Vector(3, 1, 0), "quad c");
  ExpectNear(points[quad.d], Vector(2, 1, 0), "quad d");
  // The scene's v runs the other way; a triangle's fourth UVW corner is zero.
  const UVWStruct t = Uvw(op, 0), q = Uvw(op, 1);
  ExpectNear(t.b, Vector(1, 0, 0), "uvw b");
  ExpectNear(t.c, Vector(0, -1, 0), "uvw c");
  ExpectNear(t.d, Vector(), "uvw d of a triangle");
  ExpectNear(q.d, Vector(0, -1, 0), "uvw d of a quad");
  // The marker, the phong tag and the UVW tag; the totals of the import.
  EXPECT_EQ(attrib_test::CountTags(op, ID_VORPA_NEWNULLTAG), 1);
  EXPECT_EQ(attrib_test::CountTags(op, Tphong), 1);
  EXPECT_EQ(attrib_test::CountTags(op, Tuvw), 1);
  EXPECT_EQ(counters.points, 7);
  EXPECT_EQ(counters.polygons, 2);
  EXPECT_EQ(attrib_test::CountLines("Polygon datas:  7 | 2"), 1);
  EXPECT_EQ(attrib_test::CountLines("Polygon Name:   Box"), 1);
}

TEST_F(PolygonBuilderTest, AnEmptyNameKeepsTheHostsNameAndNothingGatheredMakesNothing) {
  Make(BoxScene());
  Prepare();
  vorpa::host::ClearRecording();
  // Material 1 has no polygon among polygon 0.
  ASSERT_EQ(BuildFrom({0}, "Box", root, 1), 0);
  EXPECT_EQ(root->GetDown(), nullptr);
  EXPECT_TRUE(attrib_test::Console().empty());
  ASSERT_EQ(BuildFrom({0, 1}, "", root, 1), 0);
  ASSERT_NE(root->GetDown(), nullptr);
  EXPECT_EQ(root->GetDown()->GetName(), String("Polygon"));
  EXPECT_EQ(ToPoly(root->GetDown())->GetPolygonCount(), 1);
  EXPECT_EQ(attrib_test::CountLines("Material name:  Green"), 1);
}

// Polygon 0 (Red) and polygon 1 (Green): the scene has one Shader Internal record and one Shader
// C4D list, so Green lies outside both tables and is never turned.
TEST_F(PolygonBuilderTest, TheTextureAngleOfTheMaterialModeTurnsTheUvwCorners) {
  vtest::SceneDesc scene = geometry_test::BaseScene();
  scene.elements = {Element("Box", "box", 0, 0, 0)};
  AddPolygon(scene, 0, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 0}, {0, 0}, {0, 0}});
  AddPolygon(scene, 1, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 0}, {0, 0}, {0, 0}});
  scene.shaderInternals.resize(1);
  scene.shaderC4d.resize(1);
  const struct {
    const char* what;
    UInt32 mode;
    Bool texture, fromLibrary, sizesComplete;
    Vector turned;
  } cases[] = {
      {"plain materials", kMaterialModePlain, true, true, true, Vector(1, 0, 0)},
      {"internal with a texture", kMaterialModeInternal, true, false, false, Vector(0, 1, 0)},
      {"internal without a texture", kMaterialModeInternal, false, true, true, Vector(1, 0, 0)},
      {"engine, sizes complete", kMaterialModeEngine, true, true, true, Vector(-1, 0, 0)},
      {"engine, sizes incomplete", kMaterialModeEngine, true, true, false, Vector(1, 0, 0)},
      {"engine material not from the library", kMaterialModeEngine, true, false, true,
       Vector(0, 1, 0)},
  };
  for (const auto& c : cases) {
    const OwnCase own(*this);
    MakeWithoutMaterials(scene);
    ASSERT_NE(Scene().engineInfo, nullptr);
    Scene().shaderInternals[0].hasTexture = c.texture;
    Scene().shaderInternals[0].angle = kPi / 2;
    Scene().engineInfo[0].fromLibraryFile = c.fromLibrary;
    Scene().engineInfo[0].sizesComplete = c.sizesComplete;
    Scene().engineInfo[0].textureAngle = kPi;
    attrib->materialMode = c.mode;
    ASSERT_EQ(BuildFrom({0, 1}, "Box", root), 0) << c.what;
    ExpectNear(Uvw(root->GetDown(), 0).a, c.turned, c.what);
    ExpectNear(Uvw(root->GetDown(), 1).a, Vector(1, 0, 0), c.what);
    ExpectNear(Uvw(root->GetDown(), 0).d, Vector(), c.what);
  }
}

// An update refills the emptied object of the earlier import in place: its UVW tag is replaced (or
// only removed without UVW), and it gets no phong tag, marker or material.
TEST_F(PolygonBuilderTest, AnUpdateRefillsTheEmptiedObjectInPlace) {
  for (Bool uvw : {true, false}) {
    const OwnCase own(*this);
    Make(BoxScene());
    Settings().mode = kImportModeUpdate;
    Settings().nestedMode = 1;
    Prepare();
    Run().makeUvwTags = uvw;
    Run().gatherAllPolygons = true;
    PolygonObject* emptied = PolygonObject::Alloc(0, 0);
    emptied->SetName(String("Box"));
    emptied->InsertTag(UVWTag::Alloc(5));
    Doc()->InsertObject(emptied, root);
    ASSERT_EQ(BuildFrom({0, 1}, "Box", root, 0), 0) << uvw;
    EXPECT_EQ(Children(root), 1) << uvw;
    EXPECT_EQ(emptied->GetPolygonCount(), 2) << uvw;
    EXPECT_EQ(attrib_test::CountTags(emptied, Tuvw), uvw ? 1 : 0) << uvw;
    if (uvw) {
      EXPECT_EQ(static_cast<UVWTag*>(emptied->GetTag(Tuvw))->GetDataCount(), 2);
    }
    EXPECT_EQ(attrib_test::CountTags(emptied, Tphong), 0) << uvw;
    EXPECT_EQ(attrib_test::CountTags(emptied, Ttexture), 0) << uvw;
    EXPECT_EQ(attrib_test::CountTags(emptied, ID_VORPA_NEWNULLTAG), 0) << uvw;
  }
}

// In an update the objects refilled under one parent are those the scan of its children in child
// order gives, whatever happens between the lookups: same-named siblings in turn, one holding
// geometry of its own, a protected one, objects freed, renamed or moved away, and objects renamed
// or moved in once the import forgets what it found.
TEST_F(PolygonBuilderTest, AnUpdateRefillsSameNamedObjectsInTheOrderTheScanGives) {
  // b: build "Box"; f, r, o: free the object, rename it to "Other", move it below the other null;
  // n, m: rename it to "Box", move it in front of root's children; F: the import forgets.
  struct Step {
    char action;
    const char* label;
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::string> tree;  // root's children: label [polygons]
  } cases[] = {
      {"same-named siblings in turn, then a new one",
       {{'b', ""}, {'b', ""}, {'b', ""}, {'b', ""}, {'b', ""}},
       {"new1 [2]", "e3 [2]", "e2 [2]", "e1 [2]", "g [1]", "p [0]", "x [0]"}},
      {"freed between lookups",
       {{'b', ""}, {'f', "e2"}, {'b', ""}, {'b', ""}, {'b', ""}},
       {"new1 [2]", "e3 [2]", "e1 [2]", "g [1]", "p [0]", "x [0]"}},
      {"the next one freed, and the filled one in front",
       {{'b', ""}, {'b', ""}, {'f', "e1"}, {'b', ""}, {'f', "e2"}, {'b', ""}, {'b', ""}},
       {"new1 [2]", "g [1]", "p [0]", "e3 [2]", "x [0]"}},
      {"renamed and moved away between lookups",
       {{'b', ""}, {'r', "e2"}, {'b', ""}, {'o', "e3"}, {'b', ""}, {'b', ""}},
       {"new2 [2]", "new1 [2]", "e1 [2]", "g [1]", "e2 [0]", "p [0]", "x [0]"}},
      {"renamed and moved in, then forgotten",
       {{'b', ""}, {'n', "x"}, {'m', "e3"}, {'F', ""}, {'b', ""}, {'b', ""}, {'b', ""}, {'b', ""}},
       {"x [2]", "e2 [2]", "e3 [2]", "e1 [2]", "g [1]", "p [0]"}},
  };
  for (const auto& c : cases) {
    const OwnCase own(*this);
    MakeWithoutMaterials();
    Settings().mode = kImportModeUpdate;
    BaseObject* other = BaseObject::Alloc(Onull);
    Doc()->InsertObject(other, nullptr);
    std::map<const BaseObject*, std::string> labels;
    // e1, g (geometry of its own), e2, p (protected), e3, x ("Other"); all but g are empty.
    for (const char* label : {"e1", "g", "e2", "p", "e3", "x"}) {
      PolygonObject* op = PolygonObject::Alloc(label[0] == 'g' ? 3 : 0, label[0] == 'g' ? 1 : 0);
      op->SetName(String(label[0] == 'x' ? "Other" : "Box"));
      if (label[0] == 'p') op->MakeTag(ID_VORPA_UPDATETAG);
      Doc()->InsertObject(op, root, root->GetDownLast());
      labels[op] = label;
    }
    auto labelled = [&](const char* label) {
      for (const auto& [op, name] : labels)
        if (name == label) return const_cast<BaseObject*>(op);
      return static_cast<BaseObject*>(nullptr);
    };
    Int32 made = 0;
    for (const Step& step : c.steps) {
      BaseObject* op = labelled(step.label);
      switch (step.action) {
        case 'b':
          ASSERT_EQ(BuildFrom({0, 1}, "Box", root), 0) << c.what;
          for (BaseObject* child = root->GetDown(); child; child = child->GetNext())
            if (labels.count(child) == 0) labels[child] = "new" + std::to_string(++made);
          break;
        case 'f':
          op->Remove();
          labels.erase(op);
          BaseObject::Free(op);
          break;
        case 'r': op->SetName(String("Other")); break;
        case 'n': op->SetName(String("Box")); break;
        case 'o': Doc()->InsertObject(op, other, nullptr); break;
        case 'm': Doc()->InsertObject(op, root, nullptr); break;
        case 'F': attrib->ForgetNamedObjects(); break;
      }
    }
    std::vector<std::string> tree;
    for (BaseObject* child = root->GetDown(); child; child = child->GetNext())
      tree.push_back(labels[child] + " [" + std::to_string(ToPoly(child)->GetPolygonCount()) + "]");
    EXPECT_EQ(tree, c.tree) << c.what;
  }
}

TEST_F(PolygonBuilderTest, AnUpdateLeavesWhatANoUpdateTagKeeps) {
  // Where a case puts the no-update tag and the marker; the others carry none.
  struct Tags {
    Bool emptiedWithTag = false;  // an emptied object of the name carries the tag
    Bool parentTag = false, parentMarker = false, grandparentTag = false, rootTag = false;
  };
  const struct {
    const char* what;
    Int32 mode;
    Tags tags;
    Bool built;
  } cases[] = {
      {"the emptied object carries the tag", kImportModeUpdate, {.emptiedWithTag = true}, false},
      {"the parent carries the tag", kImportModeUpdate, {.parentTag = true}, false},
      {"the parent carries the tag and was made by this import",
       kImportModeUpdate,
       {.parentTag = true, .parentMarker = true},
       true},
      {"an ancestor carries the tag", kImportModeUpdate, {.grandparentTag = true}, false},
      {"only the importer's root carries it", kImportModeUpdate, {.rootTag = true}, true},
      {"no update", kImportModeCurrentDocument, {.parentTag = true, .grandparentTag = true}, true},
  };
  for (const auto& c : cases) {
    const OwnCase own(*this);
    MakeWithoutMaterials();
    Settings().mode = c.mode;
    BaseObject* grandparent = BaseObject::Alloc(Onull);
    BaseObject* parent = BaseObject::Alloc(Onull);
    Doc()->InsertObject(grandparent, root);
    Doc()->InsertObject(parent, grandparent);
    if (c.tags.parentTag) parent->MakeTag(ID_VORPA_UPDATETAG);
    if (c.tags.parentMarker) parent->MakeTag(ID_VORPA_NEWNULLTAG);
    if (c.tags.grandparentTag) grandparent->MakeTag(ID_VORPA_UPDATETAG);
    if (c.tags.rootTag) root->MakeTag(ID_VORPA_UPDATETAG);
    PolygonObject* emptied = nullptr;
    if (c.tags.emptiedWithTag) {
      emptied = PolygonObject::Alloc(0, 0);
      emptied->SetName(String("Box"));
      emptied->MakeTag(ID_VORPA_UPDATETAG);
      Doc()->InsertObject(emptied, parent);
    }
    ASSERT_EQ(BuildFrom({0, 1}, "Box", parent), 0) << c.what;
    Int32 filled = 0;
    for (BaseObject* op = parent->GetDown(); op; op = op->GetNext())
      filled += ToPoly(op) && ToPoly(op)->GetPolygonCount() == 2;
    EXPECT_EQ(filled, c.built ? 1 : 0) << c.what;
    EXPECT_EQ(Children(parent), (c.built ? 1 : 0) + (emptied ? 1 : 0)) << c.what;
  }
}

// An element with lights but no polygons here still gets its lights, on a null named like the
// object would have been, placed at the element unless it is the master.
TEST_F(PolygonBuilderTest, AnElementWithOnlyLightsGetsAPlacedNull) {
  vtest::SceneDesc scene = BoxScene();
  vtest::WElement lamp = Element("Lamp", "lamp", 0, 0, 0);
  lamp.position = {4, 6, 5};
  scene.elements.push_back(lamp);
  scene.elements.push_back(Element("Plain", "plain", 0, 0, 0));
  vtest::WLight light;
  light.element = 1;
  light.name = "Bulb";
  scene.lights.push_back(light);
  MakeWithoutMaterials(scene);
  ASSERT_TRUE(Scene().elements[1].lightsFlag);
  Run().objectsPass = true;
  ASSERT_EQ(BuildFrom({}, "Lamp.0", root, -1, 1, false), 0);
  ASSERT_EQ(BuildFrom({}, "Lamp", root, -1, 1, true), 0);
  ASSERT_EQ(BuildFrom({}, "Plain.0", root, -1, 2, false), 0);
  EXPECT_EQ(Tree(root), (std::vector<std::string>{
                            "Lamp/", "  Lamp.Light.0/ @L1", "  Lamp.Light.0.Target/ @L1", "Lamp.0/",
                            "  Lamp.0.Light.0/ @L1", "  Lamp.0.Light.0.Target/ @L1"}));
  ExpectNear(Find(root, "Lamp.0")->GetRelPos(), Vector(4, 5, 6), "member");
  ExpectNear(Find(root, "Lamp")->GetRelPos(), Vector(), "master");
}

// Points leave the scene for the element's frame: the offset from its position turned back by its
// angle and scaled by second over first size (components 1, 3, 2 as x, y, z); the object then
// stands at the element with the inverse scale. A master keeps the frame and takes the mirror.
TEST_F(PolygonBuilderTest, ObjectsOfTheObjectsPassStandInTheirElementsFrame) {
  vtest::SceneDesc scene = geometry_test::BaseScene();
  vtest::WElement e = Element("Box", "box", 0, 0, 0);
  e.position = {5, 7, 6};  // x 5, y 6, z 7 in the host's axes
  e.angle = 90;
  e.size1 = {2, 4, 8};
  e.mirror = true;
  scene.elements = {e};
  AddPolygon(scene, 0, 0, {{6, 6, 7}, {5, 8, 7}, {5, 6, 9}});
  for (Bool master : {false, true}) {
    const OwnCase own(*this);
    MakeWithoutMaterials(scene);
    Run().objectsPass = true;
    ASSERT_EQ(BuildFrom({0}, "Box", root, -1, 0, master), 0);
    PolygonObject* op = ToPoly(root->GetDown());
    ASSERT_NE(op, nullptr);
    const CPolygon& p = op->GetPolygonR()[0];
    const Vector* points = op->GetPointR();
    ExpectNear(points[p.a], Vector(0, 0, -0.25), "a");
    ExpectNear(points[p.b], Vector(0, 0.25, 0), "b");
    ExpectNear(points[p.c], Vector(master ? -1 : 1, 0, 0), "c");
    if (master) {
      ExpectNear(op->GetRelPos(), Vector(), "master position");
      ExpectNear(op->GetRelScale(), Vector(1, 1, 1), "master scale");
    } else {
      ExpectNear(op->GetRelPos(), Vector(5, 6, 7), "position");
      ExpectNear(op->GetRelRot(), Vector(kPi / 2, 0, 0), "rotation");
      ExpectNear(op->GetRelScale(), Vector(2, 8, 4), "scale");
    }
  }
}

TEST_F(PolygonBuilderTest, AnElementOfSizeZeroGivesFinitePoints) {
  vtest::SceneDesc scene = geometry_test::BaseScene();
  vtest::WElement e = Element("Box", "box", 0, 0, 0);
  e.size1 = {0, 0, 0};
  scene.elements = {e};
  AddPolygon(scene, 0, 0, {{6, 6, 7}, {5, 8, 7}, {5, 6, 9}});
  MakeWithoutMaterials(scene);
  Run().objectsPass = true;
  ASSERT_EQ(BuildFrom({0}, "Box", root, -1, 0, false), 0);
  PolygonObject* op = ToPoly(root->GetDown());
  ASSERT_NE(op, nullptr);
  for (Int32 k = 0; k < op->GetPointCount(); ++k) {
    const Vector& v = op->GetPointR()[k];
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << k;
  }
  const Vector scale = op->GetRelScale();
  EXPECT_TRUE(std::isfinite(scale.x) && std::isfinite(scale.y) && std::isfinite(scale.z));
}

TEST_F(PolygonBuilderTest, TheAppliedOffsetCentresTheGroupedPointsAndPlacesAroundTheCentre) {
  vtest::SceneDesc scene = BoxScene();
  scene.boxMin = {0, 0, 0};
  scene.boxMax = {2, 4, 6};
  MakeWithoutMaterials(scene);
  const Vector centre = Scene().sceneCentre;
  ASSERT_NE(centre, Vector());
  Settings().applyOffset = true;
  ASSERT_EQ(BuildFrom({0}, "Box", root), 0);
  PolygonObject* op = ToPoly(root->GetDown());
  ExpectNear(op->GetPointR()[op->GetPolygonR()[0].b], Vector(1, 0, 0) - centre, "centred");
  BaseObject* null = BaseObject::Alloc(Onull);
  Doc()->InsertObject(null, root);
  PlaceAtElement(&Scene(), &Settings(), null, 0, false);
  ExpectNear(null->GetRelPos(), Scene().elements[0].position - centre, "placed");
}

TEST_F(PolygonBuilderTest, FailuresGiveTheirStatusAndLeaveNoHalfMadeObject) {
  const struct {
    Fault fault;
    std::string key;
    Int32 status;
    Bool objectStays;  // inserted before the failing step
  } cases[] = {
      {Fault::AllocObject, "5100", kStatusPolygonObjectFailed, false},
      {Fault::AllocTag, std::to_string(ID_VORPA_NEWNULLTAG), kStatusMarkerTagFailed, false},
      {Fault::AllocTag, std::to_string(Tuvw), kStatusUvwTagFailed, false},
      {Fault::ModelingCommand, "217", kStatusNormalsCommandFailed, false},
      {Fault::ModelingCommand, "227", kStatusForcedOptimizeFailed, false},
      {Fault::ModelingCommand, "255", kStatusPhongFailed, true},
      {Fault::AllocTag, std::to_string(Tphong), kStatusPhongFailed, true},
      {Fault::NewMemory, vorpa::host::TypeKey<PolygonEntry>(), kStatusOutOfMemory, false},
  };
  for (const auto& c : cases) {
    const OwnCase own(*this);
    MakeWithoutMaterials();
    Settings().normalsCommand = true;
    Settings().phong = true;
    Settings().phongCommand = true;
    vorpa::host::ClearRecording();
    vorpa::host::InjectFault(c.fault, c.key);
    EXPECT_EQ(BuildFreeingAll({0, 1}, "Box"), c.status) << c.key;
    EXPECT_EQ(Children(root), c.objectStays ? 1 : 0) << c.key;
    if (c.status == kStatusOutOfMemory) {
      EXPECT_EQ(vorpa::host::Recorded().outOfMemory.size(), 1u);
    }
  }
}

// Every object gathers into arrays of its own, given back when its build ends, built or
// cancelled (and failed, above): an object after a larger cancelled one holds its own polygons,
// points and UVW corners and nothing of the earlier gathering.
TEST_F(PolygonBuilderTest, EachObjectGathersIntoArraysOfItsOwn) {
  MakeWithoutMaterials();
  ASSERT_EQ(BuildFreeingAll({1, 0}, "Big"), 0);
  // Esc at the first check of the gathering and at the check after it.
  for (const Int32 polls : {0, 1}) {
    vorpa::host::QueueKey(KEY_ESC, polls);
    vorpa::host::QueueMessageBoxAnswer(GEMB_R::V_YES);
    ASSERT_EQ(BuildFreeingAll({1, 0}, "Cancelled"), kStatusCancelled) << polls;
  }

  ASSERT_EQ(BuildFreeingAll({0}, "Small"), 0);
  PolygonObject* small = ToPoly(Find(root, "Small"));
  ASSERT_NE(small, nullptr);
  ASSERT_EQ(small->GetPolygonCount(), 1);
  ASSERT_EQ(small->GetPointCount(), 3);
  const CPolygon& triangle = small->GetPolygonR()[0];
  EXPECT_EQ(triangle.c, triangle.d);
  const Vector* points = small->GetPointR();
  ExpectNear(points[triangle.a], Vector(0, 0, 0), "a");
  ExpectNear(points[triangle.b], Vector(1, 0, 0), "b");
  ExpectNear(points[triangle.c], Vector(0, 1, 0), "c");
  const UVWStruct uvw = Uvw(small, 0);
  ExpectNear(uvw.b, Vector(1, 0, 0), "uvw b");
  ExpectNear(uvw.c, Vector(0, -1, 0), "uvw c");
  ExpectNear(uvw.d, Vector(), "uvw d of the triangle");
  EXPECT_EQ(ToPoly(Find(root, "Big"))->GetPolygonCount(), 2);
}

// Progress and the Esc check run at work-list positions 0, 200, 400 and once after the list.
TEST_F(PolygonBuilderTest, GatheringShowsProgressEvery200PolygonsAndCanBeCancelled) {
  vtest::SceneDesc scene = geometry_test::BaseScene();
  scene.elements = {Element("Box", "box", 0, 0, 0)};
  std::vector<Int32> all;
  for (int i = 0; i < 450; ++i) {
    AddPolygon(scene, 0, 0, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    all.push_back(i);
  }
  MakeWithoutMaterials(scene);
  vorpa::host::ClearRecording();
  ASSERT_EQ(BuildFrom(all, "Box", root), 0);
  std::vector<Int32> bars;
  for (const auto& call : vorpa::host::Recorded().status)
    if (call.kind == vorpa::host::StatusKind::Bar) bars.push_back(call.value);
  EXPECT_EQ(bars, (std::vector<Int32>{0, 44, 89, 100}));

  vorpa::host::QueueKey(KEY_ESC, 3);
  vorpa::host::QueueMessageBoxAnswer(GEMB_R::V_YES);
  EXPECT_EQ(BuildFrom(all, "Other", root), kStatusCancelled);
  EXPECT_EQ(Find(root, "Other"), nullptr);
}

}  // namespace
