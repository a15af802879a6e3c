// The cameras of an import: their group and set nulls, names, lens, placement, targets, the view
// camera, the update marker, cancelling and the statuses of what cannot be made.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "VORPA_import_c4d_Camera.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Status.h"
#include "VORPA_import_c4d_Tags.h"
#include "attrib_test_support.h"

namespace {

using attrib_test::Console;
using attrib_test::CountTags;
using vorpa::host::Fault;

vtest::WCamera Camera(const char* name, double fieldOfView, int32_t set = -1, int32_t value = 0) {
  vtest::WCamera c;
  c.name = name;
  c.value = value;
  c.angle1 = fieldOfView;
  c.angle2 = 30.0;
  c.cameraSet = set;
  c.position = {1.0, 2.0, 3.0};
  c.target = {4.0, 5.0, 6.0};
  return c;
}

// A 2.50 scene with a box (so that it has a centre) and the given cameras and camera sets.
vtest::SceneDesc CameraScene(std::vector<vtest::WCamera> cameras,
                             std::vector<vtest::WStr> sets = {}) {
  vtest::SceneDesc s = attrib_test::TriangleScene({{"Red", 0, 0, 1, 0, 0}},
                                                  {attrib_test::PlacedElement("A", 0, 0)}, {});
  s.boxMin = {0, 0, 0};
  s.boxMax = {2, 4, 6};
  s.cameraSets = std::move(sets);
  s.cameras = std::move(cameras);
  return s;
}

class CameraBuilderTest : public attrib_test::SceneTest {
 protected:
  // Reads the scene and makes the import root, the separator and the builder as an import has
  // them when the cameras are built.
  void LoadCameras(const vtest::SceneDesc& scene) {
    Load(scene);
    Settings().mode = kImportModeCurrentDocument;
    Run().separator = String("::");
    root = BaseObject::Alloc(Onull);
    root->SetName(String("house"));
    Doc()->InsertObject(root, nullptr);
    Run().importRoot = root;
    builder = std::make_unique<CameraBuilder>(context);
  }

  BaseObject* CamerasNull() { return attrib->FindChildNull(String("Cameras"), root); }

  // The direct children of parent, in order.
  static std::vector<BaseObject*> Children(BaseObject* parent) {
    std::vector<BaseObject*> out;
    for (BaseObject* op = parent ? parent->GetDown() : nullptr; op; op = op->GetNext())
      out.push_back(op);
    return out;
  }

  static std::string NameOf(BaseObject* op) { return op->GetName().GetUtf8(); }

  // The direct children's names of parent, in order.
  static std::vector<std::string> Names(BaseObject* parent) {
    std::vector<std::string> out;
    for (BaseObject* op : Children(parent)) out.push_back(NameOf(op));
    return out;
  }

  static Float Focal(BaseObject* camera) {
    return camera->GetDataInstance()->GetFloat(CAMERA_FOCUS, -1.0);
  }

  BaseObject* root = nullptr;
  std::unique_ptr<CameraBuilder> builder;
};

// Each camera gets its lens from the field of view, is placed and turned, and looks at a target null
// of its own beside it; the cameras keep the record order under the marked cameras null.
TEST_F(CameraBuilderTest, CamerasAreBuiltInRecordOrderWithLensPlacementAndTarget) {
  LoadCameras(CameraScene({Camera("Wide", 90.0), Camera("Normal", 60.0), Camera("Long", 45.0)}));
  ASSERT_EQ(builder->ImportCameras(), 0);

  BaseObject* cameras = CamerasNull();
  ASSERT_NE(cameras, nullptr);
  EXPECT_EQ(root->GetDown(), cameras);
  EXPECT_EQ(CountTags(cameras, ID_VORPA_NEWNULLTAG), 1);
  ASSERT_NE(cameras->GetTag(ID_VORPA_SORTTAG), nullptr);
  EXPECT_TRUE(cameras->GetTag(ID_VORPA_SORTTAG)->GetDataInstance()->GetBool(SORTTAG_KEEP_CHILDREN));

  // Each camera is inserted first, its target null before it: the pairs come out in record order.
  EXPECT_EQ(Names(cameras), (std::vector<std::string>{"Wide", "Wide::Target", "Normal",
                                                      "Normal::Target", "Long", "Long::Target"}));
  const struct {
    const char* name;
    Float focal;
  } lenses[] = {{"Wide", 18.0}, {"Normal", 31.1769}, {"Long", 43.4558}};
  const std::vector<BaseObject*> children = Children(cameras);
  for (size_t i = 0; i < 3; ++i) {
    BaseObject* camera = children[2 * i];
    BaseObject* target = children[2 * i + 1];
    SCOPED_TRACE(lenses[i].name);
    ASSERT_EQ(camera->GetType(), Ocamera);
    const BaseContainer* data = camera->GetDataInstance();
    EXPECT_NEAR(Focal(camera), lenses[i].focal, 5e-5);
    EXPECT_EQ(data->GetFloat(CAMERAOBJECT_APERTURE), 36.0);
    EXPECT_EQ(data->GetData(CAMERA_PROJECTION).GetType(), DA_LONG);
    EXPECT_EQ(data->GetInt32(CAMERA_PROJECTION, -1), 0);
    EXPECT_EQ(camera->GetRelPos(), Vector(1.0, 2.0, 3.0));
    EXPECT_NEAR(camera->GetRelRot().z, -30.0 * 0.017453292519943295, 1e-12);
    EXPECT_EQ(camera->GetRelRot().x, 0.0);
    EXPECT_EQ(camera->GetRelRot().y, 0.0);

    EXPECT_EQ(target->GetType(), Onull);
    EXPECT_EQ(target->GetRelPos(), Vector(4.0, 5.0, 6.0));
    ASSERT_EQ(CountTags(camera, Ttargetexpression), 1);
    EXPECT_EQ(camera->GetTag(Ttargetexpression)
                  ->GetDataInstance()
                  ->GetLink(TARGETEXPRESSIONTAG_LINK, Doc()),
              target);
  }
  EXPECT_EQ(vorpa::host::Recorded().status.back().kind, vorpa::host::StatusKind::Clear);
}

TEST_F(CameraBuilderTest, WithTheOffsetAppliedCameraAndTargetAreRelativeToTheSceneCentre) {
  LoadCameras(CameraScene({Camera("Cam", 60.0)}));
  Settings().applyOffset = true;
  const Vector centre = Scene().sceneCentre;
  ASSERT_NE(centre, Vector());
  ASSERT_EQ(builder->ImportCameras(), 0);
  const std::vector<BaseObject*> children = Children(CamerasNull());
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0]->GetRelPos(), Vector(1.0, 2.0, 3.0) - centre);
  EXPECT_EQ(children[1]->GetRelPos(), Vector(4.0, 5.0, 6.0) - centre);
}

// From 2.20 on a camera value other than 0 joins the name; before 2.20 a file has neither values
// nor sets, and every camera hangs directly under the cameras null.
TEST_F(CameraBuilderTest, CameraValuesJoinTheNameAndSetsGroupTheCamerasFrom220On) {
  LoadCameras(CameraScene(
      {Camera("Plan", 60.0, 0, 3), Camera("Front", 60.0, 0, 0), Camera("Free", 60.0, -1, -7)},
      {"Set A"}));
  ASSERT_EQ(builder->ImportCameras(), 0);
  BaseObject* cameras = CamerasNull();
  EXPECT_EQ(Names(cameras), (std::vector<std::string>{"Set A", "Free::-7", "Free::-7::Target"}));
  BaseObject* set = cameras->GetDown();
  EXPECT_EQ(CountTags(set, ID_VORPA_NEWNULLTAG), 1);
  EXPECT_EQ(Names(set),
            (std::vector<std::string>{"Plan::3", "Plan::3::Target", "Front", "Front::Target"}));

  // The same cameras in a 2.13 file name their points and carry no value.
  vtest::SceneDesc old = CameraScene({});
  old.version = vtest::kVersion213;
  old.versionText = "2.13";
  old.points = {{1, 2, 3}, {4, 5, 6}, {0, 1, 0}};
  for (const char* name : {"Plan", "Front"}) {
    vtest::WCamera c = Camera(name, 60.0);
    c.positionPoint = 0;
    c.targetPoint = 1;
    old.cameras.push_back(c);
  }
  LoadCameras(old);
  ASSERT_EQ(Scene().cameras[0].value, -1);
  ASSERT_EQ(builder->ImportCameras(), 0);
  EXPECT_EQ(Names(CamerasNull()),
            (std::vector<std::string>{"Plan", "Plan::Target", "Front", "Front::Target"}));
  EXPECT_EQ(CamerasNull()->GetDown()->GetRelPos(), Vector(1.0, 2.0, 3.0));
}

// "ACCamera_0" (by its name in the scene, whatever its value adds) becomes the active view's camera
// only when the view check answers false and the view's camera mode is 0.
TEST_F(CameraBuilderTest, TheViewCameraIsTakenOnlyByAnUncheckedViewInCameraMode0) {
  const struct {
    const char* what;
    Bool checked;
    Int32 mode;
    Bool taken;
  } cases[] = {
      {"free view", false, 0, true},
      {"checked view", true, 0, false},
      {"camera mode 1", false, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadCameras(CameraScene({Camera("ACCamera_0", 60.0, -1, 2), Camera("Other", 60.0)}));
    Doc()->ForceCreateBaseDraw();
    BaseDraw* view = Doc()->GetActiveBaseDraw();
    ASSERT_NE(view, nullptr);
    view->SetSceneCamera(nullptr);
    view->SetViewChecked(c.checked);
    view->SetParameter(DescID(BASEDRAW_DATA_CAMERA_MODE), GeData(c.mode));
    ASSERT_EQ(builder->ImportCameras(), 0);
    BaseObject* camera = CamerasNull()->GetDown();
    ASSERT_EQ(NameOf(camera), "ACCamera_0::2");
    EXPECT_EQ(view->GetSceneCamera(Doc()), c.taken ? camera : nullptr);
  }
}

TEST_F(CameraBuilderTest, EscAfterTheFirstCameraLeavesTheLastRecordAndCancels) {
  LoadCameras(CameraScene({Camera("First", 60.0), Camera("Second", 60.0), Camera("Last", 60.0)}));
  vorpa::host::QueueKey(KEY_ESC);
  vorpa::host::QueueMessageBoxAnswer(GEMB_R::V_YES);
  EXPECT_EQ(builder->ImportCameras(), kStatusCancelled);
  EXPECT_EQ(Names(CamerasNull()), (std::vector<std::string>{"Last", "Last::Target"}));
  EXPECT_EQ(vorpa::host::UnscriptedPrompts(), 0u);
}

// Without the option, or without cameras, nothing is made, not even the group.
TEST_F(CameraBuilderTest, NoCamerasOptionOrNoCamerasMakesNothing) {
  LoadCameras(CameraScene({Camera("Cam", 60.0)}));
  Settings().importCameras = false;
  EXPECT_EQ(builder->ImportCameras(), 0);
  EXPECT_EQ(root->GetDown(), nullptr);

  LoadCameras(CameraScene({}));
  EXPECT_EQ(builder->ImportCameras(), 0);
  EXPECT_EQ(root->GetDown(), nullptr);
}

// In an update the group and set nulls are found again; one that carries the UpdateTag keeps its
// cameras untouched, without an error.
TEST_F(CameraBuilderTest, AnUpdateReusesTheNullsAndAnUpdateTagKeepsTheirCameras) {
  LoadCameras(CameraScene({Camera("Plan", 60.0, 0), Camera("Free", 60.0)}, {"Set A"}));
  Settings().mode = kImportModeUpdate;
  BaseObject* cameras = attrib->ReuseOrCreateNull(String("Cameras"), root);
  BaseObject* set = attrib->ReuseOrCreateNull(String("Set A"), cameras);
  set->MakeTag(ID_VORPA_UPDATETAG);
  ASSERT_EQ(builder->ImportCameras(), 0);
  EXPECT_EQ(Children(root).size(), 1u);
  EXPECT_EQ(Names(cameras), (std::vector<std::string>{"Free", "Free::Target", "Set A"}));
  EXPECT_EQ(set->GetDown(), nullptr);

  cameras->MakeTag(ID_VORPA_UPDATETAG);
  BaseObject::Free(set);
  ASSERT_EQ(builder->ImportCameras(), 0);
  EXPECT_EQ(Names(cameras), (std::vector<std::string>{"Free", "Free::Target"}));
}

// An update into nulls the user made: a set's cameras go into the first null of its name, and a
// target null found again moves in front of its siblings with its camera.
TEST_F(CameraBuilderTest, AnUpdateUsesTheFirstOfSameNamedSetsAndTargetsTheUserMade) {
  LoadCameras(CameraScene({Camera("Plan", 60.0, 0), Camera("Side", 60.0, 1), Camera("Free", 60.0)},
                          {"Set A", "Set B"}));
  Settings().mode = kImportModeUpdate;
  BaseObject* cameras = attrib->ReuseOrCreateNull(String("Cameras"), root);
  auto userNull = [&](const char* name, BaseObject* parent) {
    BaseObject* op = BaseObject::Alloc(Onull);
    op->SetName(String(name));
    Doc()->InsertObject(op, parent, parent->GetDownLast());
    return op;
  };
  BaseObject* firstA = userNull("Set A", cameras);
  BaseObject* secondA = userNull("Set A", cameras);
  BaseObject* target = userNull("Free::Target", cameras);
  BaseObject* setB = userNull("Set B", cameras);
  userNull("Side::Target", setB);
  userNull("Side::Target", setB);
  ASSERT_EQ(builder->ImportCameras(), 0);
  // The sets found again go where new ones would go, in front of the cameras made after them.
  EXPECT_EQ(Names(cameras),
            (std::vector<std::string>{"Set A", "Set B", "Free", "Free::Target", "Set A"}));
  EXPECT_EQ(Children(cameras)[3], target);
  EXPECT_EQ(Children(cameras)[0], firstA);
  EXPECT_EQ(Names(firstA), (std::vector<std::string>{"Plan", "Plan::Target"}));
  EXPECT_EQ(secondA->GetDown(), nullptr);
  EXPECT_EQ(Names(setB), (std::vector<std::string>{"Side", "Side::Target", "Side::Target"}));
  EXPECT_EQ(Children(root).size(), 1u);
}

// A field of view of 0 or 180 degrees has no finite focal length: the camera is still built, keeps
// the host's default lens, and the console says which camera.
TEST_F(CameraBuilderTest, AFieldOfViewWithoutAFocalLengthKeepsTheDefaultLensWithAWarning) {
  LoadCameras(CameraScene(
      {Camera("Flat", 0.0), Camera("Half", 180.0), Camera("Back", -60.0), Camera("Good", 90.0)}));
  vorpa::host::ClearRecording();
  ASSERT_EQ(builder->ImportCameras(), 0);
  const std::vector<BaseObject*> children = Children(CamerasNull());
  ASSERT_EQ(children.size(), 8u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(children[2 * i]->GetDataInstance()->GetData(CAMERA_FOCUS).GetType(), DA_NIL)
        << NameOf(children[2 * i]);
    EXPECT_EQ(children[2 * i]->GetDataInstance()->GetFloat(CAMERAOBJECT_APERTURE), 36.0);
    EXPECT_EQ(CountTags(children[2 * i], Ttargetexpression), 1);
  }
  EXPECT_NEAR(Focal(children[6]), 18.0, 1e-9);
  // Built from the last record: the warnings come in reverse record order.
  EXPECT_EQ(Console(),
            (std::vector<std::string>{
                "Warning: camera \"Back\" has no usable field of view; its focal length is left "
                "at the default",
                "Warning: camera \"Half\" has no usable field of view; its focal length is left "
                "at the default",
                "Warning: camera \"Flat\" has no usable field of view; its focal length is left "
                "at the default"}));
}

TEST(CameraLens, OnlyAFieldOfViewStrictlyBetween0And180DegreesHasAFocalLength) {
  const Float nan = std::numeric_limits<Float>::quiet_NaN();
  const Float inf = std::numeric_limits<Float>::infinity();
  const Float pi = 3.141592653589793;
  const struct {
    Float fieldOfView;
    Bool valid;
    Float focal;
  } cases[] = {
      {pi / 2, true, 18.0},    {pi / 3, true, 31.1769}, {pi / 4, true, 43.4558},
      {1e-300, true, 3.6e301}, {0.0, false, 0.0},       {pi, false, 0.0},
      {-pi / 3, false, 0.0},   {2 * pi, false, 0.0},    {nan, false, 0.0},
      {inf, false, 0.0},       {1e-310, false, 0.0},
  };
  for (const auto& c : cases) {
    Float focal = -1.0;
    EXPECT_EQ(FocalLengthForFieldOfView(c.fieldOfView, focal), c.valid) << c.fieldOfView;
    if (c.valid)
      EXPECT_NEAR(focal, c.focal, c.focal * 2e-6) << c.fieldOfView;
    else
      EXPECT_EQ(focal, -1.0) << c.fieldOfView;
  }
}

// What cannot be made ends the step with its status; what was inserted stays.
TEST_F(CameraBuilderTest, WhatCannotBeMadeEndsTheStepWithItsStatus) {
  const struct {
    const char* what;
    Fault fault;
    Int32 type;
    int skip;
    Int32 status;
    std::vector<std::string> left;  // the cameras null's children
  } cases[] = {
      {"cameras null", Fault::AllocObject, Onull, 0, kStatusCamerasGroupFailed, {}},
      {"set null", Fault::AllocObject, Onull, 1, kStatusNullNotFound, {}},
      {"camera", Fault::AllocObject, Ocamera, 0, kStatusCameraFailed, {"Set A"}},
      {"target null", Fault::AllocObject, Onull, 2, kStatusTargetNullFailed, {"Set A"}},
      {"target tag", Fault::AllocTag, Ttargetexpression, 0, kStatusTargetTagFailed, {"Set A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadCameras(CameraScene({Camera("Plan", 60.0, 0)}, {"Set A"}));
    vorpa::host::ClearFaults();
    vorpa::host::InjectFault(c.fault, Int64(c.type), c.skip);
    EXPECT_EQ(builder->ImportCameras(), c.status);
    vorpa::host::ClearFaults();
    if (c.fault == Fault::AllocObject && c.type == Onull && c.skip == 0) {
      EXPECT_EQ(CamerasNull(), nullptr);
      continue;
    }
    EXPECT_EQ(Names(CamerasNull()), c.left);
  }
  // The camera whose tag could not be made stays in its set, beside its target.
  BaseObject* set = CamerasNull()->GetDown();
  EXPECT_EQ(Names(set), (std::vector<std::string>{"Plan", "Plan::Target"}));
}

TEST_F(CameraBuilderTest, AnEmptyGroupNameIsAStatus) {
  LoadCameras(CameraScene({Camera("Cam", 60.0)}));
  vorpa::host::InjectFault(Fault::MissingString, Int64(IDS_GROUP_CAMERAS));
  EXPECT_EQ(builder->ImportCameras(), kStatusEmptyResourceString);
  EXPECT_EQ(root->GetDown(), nullptr);
}

}  // namespace
