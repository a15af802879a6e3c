// The mesh optimiser: the final pass over the import root (children first, two console lines per
// polygon object, progress every ten objects), the phong step and the statuses of failed commands.
#include <algorithm>

#include "geometry_test_support.h"

namespace {

using vorpa::host::Fault;
using Lines = std::vector<std::string>;

// Forty dashes, the separator printed before each polygon object's name in the final pass log.
const std::string kObjectLine(40, '-');

// Before each test, the fixture builds a base scene with one element and one triangle, and points
// the run's document at the test's document, so objects the tests insert there are what the
// optimizer sees.
class MeshOptimizerTest : public geometry_test::GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    vtest::SceneDesc scene = geometry_test::BaseScene();
    scene.elements = {geometry_test::Element("Box", "box", 0, 0, 0)};
    geometry_test::AddTriangle(scene, 0, 0, 0);
    Make(scene);
    Run().document = Doc();
  }

  // Reached through the builder, so state such as processed carries over between calls within one
  // test.
  MeshOptimizer& Optimizer() { return *Builder().optimizer; }

  // A polygon object under parent: one triangle, or nothing.
  PolygonObject* Polygon(const char* name, BaseObject* parent, Bool empty = false) {
    // An empty object has no points and no polygons, which is why its log lines read "0 / 0".
    PolygonObject* op = PolygonObject::Alloc(empty ? 0 : 3, empty ? 0 : 1);
    if (!empty) {
      op->GetPointW()[1] = Vector(1, 0, 0);
      op->GetPointW()[2] = Vector(0, 1, 0);
      op->GetPolygonW()[0] = CPolygon(0, 1, 2);
    }
    op->SetName(String(name));
    // Inserting after the parent's last child keeps siblings in creation order, which the
    // visiting-order test depends on.
    Doc()->InsertObject(op, parent, parent->GetDownLast());
    return op;
  }

  // Counts the recorded host notes equal to the text; each run of a modeling command such as 222
  // leaves one such note.
  static int Notes(const std::string& note) {
    const auto& notes = vorpa::host::Recorded().notes;
    return static_cast<int>(std::count(notes.begin(), notes.end(), note));
  }
};

// Children before their parent, siblings in order; an empty object gets its lines too.
TEST_F(MeshOptimizerTest, TheFinalPassVisitsChildrenFirstAndLogsEveryPolygonObject) {
  // With both commands off, the pass should only write log lines and record no command notes.
  Settings().untriangulate = false;
  Settings().optimize = false;
  PolygonObject* outer = Polygon("Outer", root, true);
  Polygon("Inner", outer, true);
  BaseObject* group = BaseObject::Alloc(Onull);
  group->SetName(String("Group"));
  // Group goes after Outer under root. Children come first, so the expected order is Inner, Outer,
  // Last. Group is a null, not a polygon object, so it gets no lines.
  Doc()->InsertObject(group, root, outer);
  Polygon("Last", group, true);
  vorpa::host::ClearRecording();
  ASSERT_EQ(hierarchy->OptimizeHierarchy(root, 3), 0);
  // The three-line banner always comes before the per-object lines.
  Lines expected = {"=====================================", "Optimizing",
                    "====================================="};
  for (const char* name : {"Inner", "Outer", "Last"}) {
    expected.push_back(kObjectLine);
    expected.push_back(name);
    expected.push_back("Original:  Point / Polygon Number:   0 / 0");
    expected.push_back("Optimized: Point / Polygon Number:   0 / 0");
  }
  EXPECT_EQ(attrib_test::Console(), expected);
  EXPECT_EQ(Notes("ModelingCommand 222") + Notes("ModelingCommand 227"), 0);
}

TEST_F(MeshOptimizerTest, ARootWithoutPolygonObjectsLogsOnlyTheBanner) {
  BaseObject* null = BaseObject::Alloc(Onull);
  Doc()->InsertObject(null, root);
  vorpa::host::ClearRecording();
  ASSERT_EQ(hierarchy->OptimizeHierarchy(root, 0), 0);
  // Only the banner is logged, because the null under root is not a polygon object.
  EXPECT_EQ(attrib_test::Console().size(), 3u);
  EXPECT_EQ(Notes("ModelingCommand 227"), 0);
}

TEST_F(MeshOptimizerTest, TheSettingsChooseTheCommandsOfTheFinalPass) {
  const struct {
    Bool untriangulate, optimize;
    int notes222, notes227;
  } cases[] = {{true, true, 2, 2}, {true, false, 2, 0}, {false, true, 0, 2}};
  for (const auto& c : cases) {
    const OwnCase own(*this);
    Make(vtest::SceneDesc(geometry_test::BaseScene()));
    Run().document = Doc();
    Settings().untriangulate = c.untriangulate;
    Settings().optimize = c.optimize;
    Polygon("A", root);
    Polygon("B", root);
    vorpa::host::ClearRecording();
    ASSERT_EQ(hierarchy->OptimizeHierarchy(root, 2), 0);
    EXPECT_EQ(Notes("ModelingCommand 222"), c.notes222);
    EXPECT_EQ(Notes("ModelingCommand 227"), c.notes227);
  }
}

TEST_F(MeshOptimizerTest, FailedCommandsGiveTheirStatus) {
  Settings().untriangulate = true;
  Settings().optimize = true;
  Settings().normalsCommand = true;
  Settings().phongCommand = true;
  PolygonObject* op = Polygon("A", root);
  for (const char* command : {"222", "227"}) {
    // Each injected fault fails one run of that command. MeshPostProcess maps a failure of either
    // command to the same status.
    vorpa::host::InjectFault(Fault::ModelingCommand, command);
    EXPECT_EQ(Optimizer().MeshPostProcess(op), kStatusOptimizeCommandFailed) << command;
  }
  vorpa::host::InjectFault(Fault::ModelingCommand, "227");
  // OptimizeObject reports the failed 227 as false rather than as a status.
  EXPECT_FALSE(Optimizer().OptimizeObject(op, true));
  vorpa::host::InjectFault(Fault::ModelingCommand, "217");
  EXPECT_EQ(Optimizer().RunModelingCommand217(op), kStatusNormalsCommandFailed);
  vorpa::host::InjectFault(Fault::ModelingCommand, "255");
  EXPECT_FALSE(Optimizer().AddPhong(op));
  // The same commands succeed once the faults are spent.
  EXPECT_EQ(Optimizer().MeshPostProcess(op), 0);
  EXPECT_EQ(Optimizer().RunModelingCommand217(op), 0);
  EXPECT_TRUE(Optimizer().AddPhong(op));
}

TEST_F(MeshOptimizerTest, WithoutThePhongCommandOnlyTheTagIsSet) {
  for (Bool command : {false, true}) {
    Settings().phongCommand = command;
    // The angle goes into the phong tag whether or not the command runs; only with phongCommand on
    // is command 255 noted.
    Settings().phongAngle = 0.5;
    PolygonObject* op = Polygon(command ? "With" : "Without", root);
    vorpa::host::ClearRecording();
    ASSERT_TRUE(Optimizer().AddPhong(op));
    BaseTag* tag = op->GetTag(Tphong);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetDataInstance()->GetFloat(PHONGTAG_PHONG_ANGLE), 0.5);
    EXPECT_EQ(Notes("ModelingCommand 255"), command ? 1 : 0);
  }
  // With normalsCommand off, RunModelingCommand217 returns 0 without running command 217.
  Settings().normalsCommand = false;
  vorpa::host::ClearRecording();
  EXPECT_EQ(Optimizer().RunModelingCommand217(root->GetDown()), 0);
  EXPECT_EQ(Notes("ModelingCommand 217"), 0);
}

// Progress at objects 0 and 10 of 12; the Esc check there can cancel.
TEST_F(MeshOptimizerTest, ProgressAndTheEscCheckRunEveryTenObjects) {
  Settings().untriangulate = false;
  Settings().optimize = false;
  // Twelve empty objects with both commands off, so only progress and the Esc check matter.
  for (int i = 0; i < 12; ++i) Polygon("P", root, true);
  vorpa::host::ClearRecording();
  ASSERT_EQ(Optimizer().RunMeshPostProcess(root, 12), 0);
  Lines bars;
  for (const auto& call : vorpa::host::Recorded().status)
    if (call.kind == vorpa::host::StatusKind::Bar) bars.push_back(std::to_string(call.value));
  // The bar shows processed * 100 / 12. At object 0 that is 0; at object 10 it is 1000 / 12 =
  // 83.33, truncated to 83.
  EXPECT_EQ(bars, (Lines{"0", "83"}));

  // The earlier run left processed at its end, so it is reset before the second run.
  Optimizer().processed = 0;
  vorpa::host::QueueKey(KEY_ESC, 1);
  vorpa::host::QueueMessageBoxAnswer(GEMB_R::V_YES);
  // The Esc is answered yes at a check, so the run stops there; processed shows it stopped at the
  // check at object 10 of 12.
  EXPECT_EQ(Optimizer().RunMeshPostProcess(root, 12), kStatusCancelled);
  EXPECT_EQ(Optimizer().processed, 10);
}

}  // namespace
