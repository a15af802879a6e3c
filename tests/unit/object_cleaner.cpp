// The object cleaner's walks (empty nulls and polygon objects, what an update replaces, the marker
// tags) and the Cleaner command as the user runs it on the selected objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_test_support.h"
#include "ObjectTrees.h"

#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_ObjectCleaner.h"

namespace {

using hierarchy_test::Add;
using hierarchy_test::Null;
using hierarchy_test::Shape;
using hierarchy_test::Tag;
using hierarchy_test::UndoSteps;

Int32 PointCount(BaseObject* op) {
  return ToPoly(op)->GetPointCount() + ToPoly(op)->GetPolygonCount();
}

class ObjectCleanerTest : public ::testing::Test {
 protected:
  vorpa::host::Session session;
  BaseDocument* doc = GetActiveDocument();
  ObjectCleaner cleaner;
  void SetUp() override { cleaner.document = doc; }
};

TEST_F(ObjectCleanerTest, EmptyNullsGoInOneRunAndWhatKeepsAChildStays) {
  BaseObject* root = Null(doc, nullptr, "Root");
  BaseObject* group = Null(doc, root, "Group");
  Null(doc, Null(doc, group, "Sub"), "Leaf");
  BaseObject* hollow = Add(doc, root, Opolygon, "Hollow");
  Add(doc, Null(doc, hollow, "Holder"), Olight, "Lamp");
  Add(doc, root, Opolygon, "Walls", 6);
  Add(doc, root, Opolygon, "Empty");
  Add(doc, root, Ocamera, "Cam");

  cleaner.CleanEmptyObjects(root, false, true, false);
  // Group, Sub and Leaf go (children first); the empty polygon object under which a light stays
  // keeps its child and stays too, uncounted.
  EXPECT_EQ(Shape(root), "Root(Hollow(Holder(Lamp)),Walls,Cam)");
  EXPECT_EQ(cleaner.removedNulls, 3);
  EXPECT_EQ(cleaner.removedPolygonObjects, 1);
  EXPECT_EQ(cleaner.keptPolygonObjects, 1);
  EXPECT_TRUE(vorpa::host::Recorded().undo.empty());
}

TEST_F(ObjectCleanerTest, TheImportsCleaningRemovesOnlyMarkedNullsAndCountsPolygonObjects) {
  BaseObject* root = Null(doc, nullptr, "Root");
  Null(doc, root, "Mine");
  Tag(Null(doc, root, "Made"), ID_VORPA_NEWNULLTAG);
  BaseObject* keeper = Null(doc, root, "Keeper");
  Tag(keeper, ID_VORPA_NEWNULLTAG);
  Null(doc, keeper, "MineInside");
  BaseObject* marked = Null(doc, root, "Marked");
  Tag(marked, ID_VORPA_NEWNULLTAG);
  Tag(Null(doc, marked, "Inner"), ID_VORPA_NEWNULLTAG);
  Tag(Add(doc, root, Opolygon, "Empty"), ID_VORPA_NEWNULLTAG);
  Tag(Add(doc, root, Opolygon, "Walls", 3), ID_VORPA_NEWNULLTAG);

  cleaner.CleanEmptyObjects(root, true, false, false);
  // The user's own empty nulls stay, and so does a marked null that keeps one of them; polygon
  // objects are only counted, empty or not.
  EXPECT_EQ(Shape(root), "Root(Mine,Keeper(MineInside),Empty,Walls)");
  EXPECT_EQ(cleaner.removedNulls, 3);
  EXPECT_EQ(cleaner.removedPolygonObjects, 0);
  EXPECT_EQ(cleaner.keptPolygonObjects, 2);
}

TEST_F(ObjectCleanerTest, AnUpdateKeepsNullsEmptiesPolygonObjectsAndSparesNoUpdateBranches) {
  BaseObject* root = Null(doc, nullptr, "Root");
  // The walk's root is handled even when it carries a no-update tag itself.
  Tag(root, ID_VORPA_UPDATETAG);
  BaseObject* group = Null(doc, root, "Group");
  BaseObject* walls = Add(doc, group, Opolygon, "Walls", 6);
  Add(doc, group, Olight, "Lamp");
  Add(doc, group, Oinstance, "Copy");
  Add(doc, root, Ocamera, "Cam");
  BaseObject* kept = Null(doc, root, "Kept");
  Tag(kept, ID_VORPA_UPDATETAG);
  BaseObject* keptWalls = Add(doc, kept, Opolygon, "KeptWalls", 3);
  Add(doc, kept, Ocamera, "KeptCam");
  BaseObject* keptMesh = Add(doc, root, Opolygon, "KeptMesh", 3);
  Tag(keptMesh, ID_VORPA_UPDATETAG);
  Add(doc, keptMesh, Olight, "KeptLamp");

  vorpa::host::ClearRecording();
  cleaner.DeleteStaleObjects(root, true, true);
  EXPECT_EQ(Shape(root), "Root(Group(Walls),Kept(KeptWalls,KeptCam),KeptMesh(KeptLamp))");
  EXPECT_EQ(PointCount(walls), 0);
  EXPECT_EQ(PointCount(keptWalls), 4);
  EXPECT_EQ(PointCount(keptMesh), 4);
  EXPECT_EQ(cleaner.deletedObjects, 3);
  EXPECT_EQ(cleaner.emptiedPolygonObjects, 1);
  // Every deletion, and the geometry that the emptied polygon object loses, is in the undo step.
  EXPECT_EQ(UndoSteps(), "change:Walls delete:Lamp delete:Copy delete:Cam");
  std::vector<std::string> messages;
  for (const auto& m : vorpa::host::Recorded().messages)
    messages.push_back(m.name + ":" + std::to_string(m.id));
  EXPECT_EQ(messages, std::vector<std::string>{"Walls:7"});
}

// A stale camera or light is deleted whatever its target link names; only a null of the document
// named as its target is noted, and a link to something else (a material of the target's name)
// leaves that alone.
TEST_F(ObjectCleanerTest, ATargetLinkToWhatIsNoObjectIsLeftAlone) {
  cleaner.names.separator = " :: ";
  cleaner.names.target = "Target";
  BaseObject* root = Null(doc, nullptr, "Root");
  BaseMaterial* material = BaseMaterial::Alloc(Mmaterial);
  ASSERT_NE(material, nullptr);
  material->SetName(String("Cam :: Target"));
  doc->InsertMaterial(material);
  Add(doc, root, Ocamera, "Cam")
      ->MakeTag(Ttargetexpression)
      ->GetDataInstance()
      ->SetLink(TARGETEXPRESSIONTAG_LINK, material);
  cleaner.DeleteStaleObjects(root, true, false);
  EXPECT_EQ(Shape(root), "Root");
  EXPECT_EQ(cleaner.deletedObjects, 1);
  EXPECT_EQ(doc->GetFirstMaterial(), material);
}

TEST_F(ObjectCleanerTest, AnEmptyPolygonObjectGoesOnlyWhenNothingIsBelowIt) {
  BaseObject* root = Null(doc, nullptr, "Root");
  // The user's objects below an imported object the user renamed: nothing below a polygon object
  // is looked at, and the emptied object that holds them stays.
  BaseObject* renamed = Add(doc, root, Opolygon, "Renamed");
  Add(doc, Null(doc, renamed, "Inside"), Opolygon, "Hollow");
  BaseObject* group = Null(doc, root, "Group");
  Add(doc, group, Opolygon, "Nested");
  Add(doc, group, Opolygon, "Walls", 3);
  Tag(Add(doc, group, Opolygon, "Protected"), ID_VORPA_UPDATETAG);
  BaseObject* linked = Add(doc, root, Opolygon, "Linked");
  Add(doc, root, Oinstance, "Copy")->GetDataInstance()->SetLink(INSTANCEOBJECT_LINK, linked);
  Null(doc, root, "Bare");

  cleaner.NoteReferencedObjects();
  cleaner.RemoveEmptyPolygonObjects(root, false);
  EXPECT_EQ(Shape(root), "Root(Renamed(Inside(Hollow)),Group(Walls,Protected),Linked,Copy,Bare)");
  EXPECT_EQ(cleaner.removedPolygonObjects, 1);
  EXPECT_TRUE(vorpa::host::Recorded().undo.empty());
}

TEST_F(ObjectCleanerTest, AnUpdateTakesAwayTheNullsItLeftEmptyAndLeavesTheUsersObjectsBelowMeshes) {
  vorpa::host::ClearRecording();
  cleaner.names.objects = "Objects";
  cleaner.names.separator = " :: ";
  BaseObject* root = Null(doc, nullptr, "Root");
  Tag(root, ID_VORPA_TAG);
  BaseObject* objects = Null(doc, root, "Objects");
  // A choice the update no longer makes; the user's own nulls, which held nothing of an import.
  Add(doc, Null(doc, Null(doc, objects, "Chair"), "Chair :: 3"), Oinstance, "Copy");
  Null(doc, Null(doc, root, "Mine"), "Mine inside");
  Null(doc, root, "Mine too");
  BaseObject* filled = Null(doc, root, "Filled");
  Add(doc, filled, Olight, "Lamp");
  Tag(Null(doc, root, "Protected"), ID_VORPA_UPDATETAG);
  BaseObject* target = Null(doc, root, "Target");
  BaseObject* mesh = Add(doc, root, Opolygon, "Renamed", 3);
  Add(doc, mesh, Olight, "Element light");
  BaseObject* userMesh = Add(doc, mesh, Opolygon, "User mesh", 3);
  Null(doc, Null(doc, mesh, "User group"), "User null");
  cleaner.DeleteStaleObjects(root, true, true);
  EXPECT_EQ(PointCount(mesh), 0);
  EXPECT_EQ(PointCount(userMesh), 4);

  // What the update builds: a polygon object in one null, a camera aiming at a target null it
  // made, and a null it made and left empty.
  Add(doc, filled, Opolygon, "Walls", 3);
  Tag(target, ID_VORPA_NEWNULLTAG);
  Tag(Null(doc, root, "Made"), ID_VORPA_NEWNULLTAG);
  BaseObject* camera = Add(doc, root, Ocamera, "Camera");
  camera->MakeTag(Ttargetexpression)->GetDataInstance()->SetLink(TARGETEXPRESSIONTAG_LINK, target);
  cleaner.NoteReferencedObjects();
  cleaner.CleanEmptyObjects(root, true, false, false);
  EXPECT_EQ(Shape(root),
            "Root(Mine(Mine inside),Mine too,Filled(Walls),Protected,Target,"
            "Renamed(User mesh,User group(User null)),Camera)");
  EXPECT_EQ(cleaner.removedNulls, 4);
  // The nulls that were there before the update go with the update's undo step; the one it made
  // does not need to.
  EXPECT_EQ(UndoSteps(),
            "delete:Copy delete:Lamp delete:Element light change:Renamed delete:Chair :: 3 "
            "delete:Chair delete:Objects");
}

TEST_F(ObjectCleanerTest, StrippingRemovesEveryMarkerTagAndNothingElse) {
  BaseObject* root = Null(doc, nullptr, "Root");
  Tag(root, ID_VORPA_NEWNULLTAG);
  BaseObject* group = Null(doc, root, "Group");
  Tag(group, ID_VORPA_NEWNULLTAG);
  Tag(group, ID_VORPA_SORTTAG);
  BaseObject* walls = Add(doc, group, Opolygon, "Walls", 3);
  Tag(walls, ID_VORPA_NEWNULLTAG);

  cleaner.StripNewNullTags(root);
  for (BaseObject* op : {root, group, walls}) EXPECT_EQ(op->GetTag(ID_VORPA_NEWNULLTAG), nullptr);
  EXPECT_NE(group->GetTag(ID_VORPA_SORTTAG), nullptr);
  EXPECT_EQ(Shape(root), "Root(Group(Walls))");
}

// The command as the host runs it from the menu.
class CleanerCommandTest : public ::testing::Test {
 protected:
  dialog_test::StartedModule module;
  BaseDocument* doc = GetActiveDocument();
  Int32 State() { return vorpa::host::CommandState(ID_VORPA_CLEANER, doc); }
  bool Run() {
    vorpa::host::ClearRecording();
    return vorpa::host::ExecuteCommand(ID_VORPA_CLEANER, doc);
  }
};

TEST_F(CleanerCommandTest, WithNothingSelectedTheCommandIsDisabledAndDoesNothing) {
  BaseObject* root = Null(doc, nullptr, "Root");
  Null(doc, root, "Empty");
  EXPECT_EQ(State(), CMD_DISABLED);
  EXPECT_TRUE(Run());
  EXPECT_EQ(Shape(root), "Root(Empty)");
  EXPECT_TRUE(vorpa::host::Recorded().undo.empty());
  EXPECT_TRUE(vorpa::host::ConsoleTexts().empty());
  EXPECT_TRUE(vorpa::host::Recorded().mousePointer.empty());
}

TEST_F(CleanerCommandTest, TheSelectedObjectsAreCleanedInOneUndoStepAndOnlyNullsAreCounted) {
  BaseObject* box = Null(doc, nullptr, "Box");
  Null(doc, box, "Inner");
  Add(doc, box, Opolygon, "Hollow");
  BaseObject* house = Null(doc, nullptr, "House");
  Add(doc, house, Opolygon, "Walls", 3);
  Null(doc, house, "Spare");
  BaseObject* untouched = Null(doc, nullptr, "Untouched");
  Null(doc, untouched, "Empty");
  doc->SetActiveObject(box, SELECTION::NEW);
  doc->SetActiveObject(house, SELECTION::ADD);
  EXPECT_EQ(State(), CMD_ENABLED);

  EXPECT_TRUE(Run());
  EXPECT_EQ(hierarchy_test::TopLevel(doc), "House(Walls),Untouched(Empty)");
  EXPECT_EQ(UndoSteps(), "start delete:Inner delete:Hollow delete:Box delete:Spare end");
  const std::string rule(37, '=');
  // Three nulls and one polygon object went; the count is of the nulls.
  EXPECT_EQ(vorpa::host::ConsoleTexts(),
            (std::vector<std::string>{rule, "Removed empty Null Objects:   3", rule}));
  EXPECT_EQ(vorpa::host::Recorded().mousePointer, (std::vector<Int32>{MOUSE_BUSY, MOUSE_NORMAL}));
  EXPECT_EQ(vorpa::host::Recorded().stopAllThreads, 1);
  ASSERT_FALSE(vorpa::host::Recorded().messages.empty());
  EXPECT_EQ(vorpa::host::Recorded().messages.back().id, MSG_UPDATE);
}

TEST_F(CleanerCommandTest, ObjectsThatSomethingLinksToStayAndAreNotCounted) {
  BaseObject* house = Null(doc, nullptr, "House");
  BaseObject* target = Null(doc, house, "Spot target");
  BaseObject* light = Add(doc, house, Olight, "Spot");
  light->MakeTag(Ttargetexpression)->GetDataInstance()->SetLink(TARGETEXPRESSIONTAG_LINK, target);
  BaseObject* master = Null(doc, house, "Master");
  Add(doc, house, Oinstance, "Copy")->GetDataInstance()->SetLink(INSTANCEOBJECT_LINK, master);
  BaseObject* itself = Null(doc, house, "Itself");
  itself->GetDataInstance()->SetLink(INSTANCEOBJECT_LINK, itself);
  Null(doc, house, "Spare");
  doc->SetActiveObject(house, SELECTION::NEW);

  EXPECT_TRUE(Run());
  EXPECT_EQ(Shape(house), "House(Spot target,Spot,Master,Copy)");
  EXPECT_EQ(vorpa::host::ConsoleTexts().at(1), "Removed empty Null Objects:   2");
}

TEST_F(CleanerCommandTest, NothingToRemoveStillReportsAndClosesTheUndoStep) {
  BaseObject* house = Null(doc, nullptr, "House");
  Add(doc, house, Opolygon, "Walls", 3);
  doc->SetActiveObject(house, SELECTION::NEW);
  EXPECT_TRUE(Run());
  EXPECT_EQ(Shape(house), "House(Walls)");
  EXPECT_EQ(UndoSteps(), "start end");
  EXPECT_EQ(vorpa::host::ConsoleTexts().at(1), "Removed empty Null Objects:   0");
  EXPECT_EQ(vorpa::host::Recorded().eventAdds, 0);
}

}  // namespace
