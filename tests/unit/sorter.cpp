// The sorter: the name order, sorting children (with the marker and no-sort tags), whole
// hierarchies and selected siblings, and the Sorter command as the user runs it from the menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_test_support.h"
#include "ObjectTrees.h"

#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Sorter.h"
#include "VORPA_import_c4d_Status.h"
#include "VORPA_import_c4d_Tags.h"

namespace {

using hierarchy_test::Add;
using hierarchy_test::Null;
using hierarchy_test::Shape;
using hierarchy_test::Tag;
using hierarchy_test::TopLevel;
using hierarchy_test::UndoSteps;

// Children of parent with these names, in this order.
void Children(BaseDocument* doc, BaseObject* parent, std::initializer_list<const char*> names) {
  // Each Null is appended after the parent's existing children, so the children end in the order
  // of names, as the expected shapes show.
  for (const char* name : names) Null(doc, parent, name);
}

// keepChildren true leaves the tagged object's children in their order; false lets them be sorted,
// while the tagged object itself stays out of its parent's sort in both cases.
BaseTag* NoSortTag(BaseObject* op, Bool keepChildren) {
  BaseTag* tag = Tag(op, ID_VORPA_SORTTAG);
  tag->GetDataInstance()->SetBool(SORTTAG_KEEP_CHILDREN, keepChildren);
  return tag;
}

// CompareNames is a strict "comes before": equal names give false, uppercase letters precede
// lowercase, a prefix precedes its longer name, and bytes compare unsigned so a multi-byte UTF-8
// name sorts after "z".
TEST(SorterNames, NamesCompareByUnsignedCodePointsAndShorterFirst) {
  const struct {
    const char* a;
    const char* b;
    Bool before;
  } cases[] = {
      {"A", "a", true},
      {"a", "A", false},
      {"a", "ab", true},
      {"ab", "b", true},
      {"", "a", true},
      {"a", "", false},
      {"", "", false},
      {"same", "same", false},
      {"z", "\xC3\xA9", true},
      {"\xC3\xA9", "\xF0\x9F\x8F\xA0", true},  // U+00E9 before U+1F3E0
      {"Wall 10", "Wall 9", true},             // no number order
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareNames(String(c.a), String(c.b)), c.before) << c.a << " / " << c.b;
}

// Every test gets a fresh SortState from InitSortState; TearDown frees it even when an assertion
// ends the test early.
class SorterTest : public ::testing::Test {
 protected:
  vorpa::host::Session session;
  // Initialised after session, so the active document comes from the running session.
  BaseDocument* doc = GetActiveDocument();
  SortState state;
  void SetUp() override { InitSortState(state, doc, false); }
  void TearDown() override { FreeSortState(state); }
};

// Sorting is stable: children with equal names keep their relative order and the same objects are
// moved, not recreated.
TEST_F(SorterTest, ChildrenEndInNameOrderAndEqualNamesKeepTheirOrder) {
  BaseObject* parent = Null(doc, nullptr, "Parent");
  Children(doc, parent, {"b", "a", "A", "ab"});
  EXPECT_EQ(SortChildrenByName(state, parent), kStatusOk);
  EXPECT_EQ(Shape(parent), "Parent(A,a,ab,b)");

  BaseObject* twins = Null(doc, nullptr, "Twins");
  BaseObject* first = Null(doc, twins, "x");
  Null(doc, twins, "a");
  BaseObject* second = Null(doc, twins, "x");
  BaseObject* third = Null(doc, twins, "x");
  EXPECT_EQ(SortChildrenByName(state, twins), kStatusOk);
  EXPECT_EQ(Shape(twins), "Twins(a,x,x,x)");
  // The three x objects stay adjacent in their old order, now after "a".
  EXPECT_EQ(first->GetPred()->GetName(), String("a"));
  EXPECT_EQ(first->GetNext(), second);
  EXPECT_EQ(second->GetNext(), third);
}

// With onlyMarked only children carrying the new-null tag are sorted; the unmarked Z and B go to
// the front in their old order, even though B sorts before Z.
TEST_F(SorterTest, OnlyMarkedMovesTheUnmarkedToTheFrontInTheirOldOrder) {
  BaseObject* parent = Null(doc, nullptr, "Parent");
  for (const char* name : {"c", "Z", "a", "B", "b"}) {
    BaseObject* op = Null(doc, parent, name);
    // Tags the lowercase names c, a and b.
    if (name[0] >= 'a') Tag(op, ID_VORPA_NEWNULLTAG);
  }
  state.onlyMarked = true;
  EXPECT_EQ(SortChildrenByName(state, parent), kStatusOk);
  EXPECT_EQ(Shape(parent), "Parent(Z,B,a,b,c)");
}

// Both passes build and free their own hierarchy; the tagged "c" ends at the front like an
// unsorted object, and its children are sorted only when keepChildren is false.
TEST_F(SorterTest, TheNoSortTagKeepsItsObjectOutAndItsChildrenAsTheyAreWhenOn) {
  for (Bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keeps its children" : "lets its children be sorted");
    BaseObject* parent = Null(doc, nullptr, "Parent");
    Children(doc, parent, {"d"});
    BaseObject* tagged = Null(doc, parent, "c");
    NoSortTag(tagged, keep);
    Children(doc, tagged, {"y", "x"});
    Children(doc, parent, {"b", "a"});
    EXPECT_EQ(SortHierarchy(state, parent), kStatusOk);
    EXPECT_EQ(Shape(parent), keep ? "Parent(c(y,x),a,b,d)" : "Parent(c(x,y),a,b,d)");
    BaseObject::Free(parent);
  }
}

// With a single child taking part there is nothing to order: the tagged child is not moved to the
// front and no event is added.
TEST_F(SorterTest, ASingleChildThatTakesPartKeepsItsPlace) {
  BaseObject* parent = Null(doc, nullptr, "Parent");
  Children(doc, parent, {"a"});
  NoSortTag(Null(doc, parent, "Kept"), false);
  EXPECT_EQ(SortChildrenByName(state, parent), kStatusOk);
  EXPECT_EQ(Shape(parent), "Parent(a,Kept)");
  EXPECT_EQ(vorpa::host::Recorded().eventAdds, 0);
}

// SortHierarchy sorts the root's children and recursively every level below; "Story 1" comes
// before "Story 2" by name.
TEST_F(SorterTest, AHierarchyIsSortedAtEveryLevel) {
  BaseObject* root = Null(doc, nullptr, "Root");
  BaseObject* story2 = Null(doc, root, "Story 2");
  Children(doc, story2, {"Walls", "Doors"});
  BaseObject* story1 = Null(doc, root, "Story 1");
  Children(doc, Null(doc, story1, "Slabs"), {"s2", "s1"});
  Children(doc, story1, {"Columns"});
  EXPECT_EQ(SortHierarchy(state, root), kStatusOk);
  EXPECT_EQ(Shape(root), "Root(Story 1(Columns,Slabs(s1,s2)),Story 2(Doors,Walls))");
  // Only the root's subtree: the document's top level is not touched.
  Null(doc, nullptr, "A");
  EXPECT_EQ(SortHierarchy(state, root), kStatusOk);
  // "A" would sort before "Root", so a still-first root shows the top level was left alone.
  EXPECT_EQ(doc->GetFirstObject(), root);
}

// The import's sort leaves a branch that an update keeps (a no-update tag, an import's root of
// this importer or an older one) in its order; the branch itself takes part at its parent's level.
TEST_F(SorterTest, TheImportsSortLeavesKeptBranchesInTheirOrder) {
  // Registers the two foreign ids as tags of an older importer, so that objects carrying them
  // count as kept branches.
  for (const Int32 older : {FOREIGN_IMPORT_TAG_1, FOREIGN_IMPORT_TAG_2})
    vorpa::host::RegisterForeignTag(older, "older importer");
  for (const Int32 tag :
       {ID_VORPA_UPDATETAG, ID_VORPA_TAG, FOREIGN_IMPORT_TAG_1, FOREIGN_IMPORT_TAG_2}) {
    SCOPED_TRACE(tag);
    BaseObject* root = Null(doc, nullptr, "Root");
    BaseObject* kept = Null(doc, root, "B");
    ASSERT_NE(Tag(kept, tag), nullptr);
    Children(doc, Null(doc, kept, "y"), {"2", "1"});
    Children(doc, kept, {"x"});
    Children(doc, Null(doc, root, "A"), {"d", "c"});
    state.leaveKept = true;
    EXPECT_EQ(SortHierarchy(state, root), kStatusOk);
    // B's own children (y before x, and y's 2 before 1) keep their order, yet B is ordered with A
    // at the root's level.
    EXPECT_EQ(Shape(root), "Root(A(c,d),B(y(2,1),x))");
    // The Sorter command's sort orders them.
    state.leaveKept = false;
    EXPECT_EQ(SortHierarchy(state, root), kStatusOk);
    EXPECT_EQ(Shape(root), "Root(A(c,d),B(x,y(1,2)))");
    // The root is taken out of the document before it is freed, ready for the next tag's pass.
    root->Remove();
    BaseObject::Free(root);
  }
}

// When the SortEntry allocation fails the sort reports out of memory, moves nothing and leaves the
// entry count at 0.
TEST_F(SorterTest, WithoutMemoryForTheEntriesNothingMoves) {
  BaseObject* parent = Null(doc, nullptr, "Parent");
  Children(doc, parent, {"b", "a"});
  vorpa::host::InjectFault(vorpa::host::Fault::NewMemory, vorpa::host::TypeKey<SortEntry>());
  EXPECT_EQ(SortChildrenByName(state, parent), kStatusOutOfMemory);
  EXPECT_EQ(Shape(parent), "Parent(b,a)");
  EXPECT_EQ(state.count, 0);
}

// All selected children move behind the unselected x in name order, with one undo record for the
// parent.
TEST_F(SorterTest, SelectedSiblingsMoveToTheEndOfTheirParentInNameOrder) {
  BaseObject* parent = Null(doc, nullptr, "Parent");
  Children(doc, parent, {"d", "c", "x", "b", "a"});
  AtomArray selection;
  for (BaseObject* op = parent->GetDown(); op != nullptr; op = op->GetNext())
    if (op->GetName() != String("x")) selection.Append(op);
  EXPECT_EQ(SortSelectedSiblings(state, selection, true), kStatusOk);
  EXPECT_EQ(Shape(parent), "Parent(x,a,b,c,d)");
  EXPECT_EQ(UndoSteps(), "change:Parent");

  // Top-level objects move to the end of the top level.
  BaseObject* b = Null(doc, nullptr, "b");
  BaseObject* a = Null(doc, nullptr, "a");
  Null(doc, nullptr, "z");
  AtomArray top;
  top.Append(b);
  top.Append(a);
  EXPECT_EQ(SortSelectedSiblings(state, top, true), kStatusOk);
  // Selected top-level objects b and a go behind the unselected z, in name order.
  EXPECT_EQ(TopLevel(doc), "Parent(x,a,b,c,d),z,a,b");
  EXPECT_EQ(UndoSteps(), "change:Parent");
}

// A selected object with a no-sort tag takes no part: it keeps its place, and its parent does not
// count when the others must share theirs.
TEST_F(SorterTest, ASelectedObjectWithTheNoSortTagStaysOutOfTheSelectedSort) {
  BaseObject* parent = Null(doc, nullptr, "Parent");
  Children(doc, parent, {"d", "c", "x", "b", "a"});
  BaseObject* other = Null(doc, nullptr, "Other");
  BaseObject* elsewhere = Null(doc, other, "0");
  NoSortTag(elsewhere, false);
  AtomArray selection;
  for (BaseObject* op = parent->GetDown(); op != nullptr; op = op->GetNext()) {
    if (op->GetName() == String("c")) NoSortTag(op, false);
    selection.Append(op);
  }
  selection.Append(elsewhere);
  EXPECT_EQ(SortSelectedSiblings(state, selection, false), kStatusOk);
  EXPECT_EQ(TopLevel(doc), "Parent(c,a,b,d,x),Other(0)");
}

// One selected child of Two makes the selection not siblings: the status says so, nothing moves
// and no undo is recorded.
TEST_F(SorterTest, SelectedObjectsWithDifferentParentsStayWhereTheyAre) {
  BaseObject* one = Null(doc, nullptr, "One");
  Children(doc, one, {"b", "a"});
  BaseObject* two = Null(doc, nullptr, "Two");
  Children(doc, two, {"d", "c"});
  AtomArray selection;
  selection.Append(one->GetDown());
  selection.Append(one->GetDownLast());
  selection.Append(two->GetDown());
  EXPECT_EQ(SortSelectedSiblings(state, selection, true), kStatusSelectionNotSiblings);
  EXPECT_EQ(TopLevel(doc), "One(b,a),Two(d,c)");
  EXPECT_TRUE(vorpa::host::Recorded().undo.empty());
}

// The command as the host runs it from the menu.
class SorterCommandTest : public ::testing::Test {
 protected:
  // Starts the plugin module so its command can be run and its state queried.
  dialog_test::StartedModule module;
  BaseDocument* doc = GetActiveDocument();
  Int32 State() { return vorpa::host::CommandState(ID_VORPA_SORTER, doc); }
  // Clears the recording first, so boxes, undo steps and events come from this run only; returns
  // what the host's command execution returned.
  bool Run() {
    vorpa::host::ClearRecording();
    return vorpa::host::ExecuteCommand(ID_VORPA_SORTER, doc);
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& box : vorpa::host::Recorded().boxes) texts.push_back(box.text);
    return texts;
  }
};

// With no selection the command is disabled; executing it anyway still returns true and changes,
// records and signals nothing.
TEST_F(SorterCommandTest, WithNothingSelectedTheCommandIsDisabledAndDoesNothing) {
  Children(doc, Null(doc, nullptr, "Parent"), {"b", "a"});
  EXPECT_EQ(State(), CMD_DISABLED);
  EXPECT_TRUE(Run());
  EXPECT_EQ(TopLevel(doc), "Parent(b,a)");
  EXPECT_TRUE(vorpa::host::Recorded().undo.empty());
  EXPECT_TRUE(vorpa::host::Recorded().specialEvents.empty());
}

// Selected a and b are sorted as whole subtrees first, then as siblings moved behind the
// unselected c in name order.
TEST_F(SorterCommandTest, TheSelectedSubtreesAndThenTheSelectedObjectsAreSorted) {
  BaseObject* b = Null(doc, nullptr, "b");
  Children(doc, Null(doc, b, "y"), {"2", "1"});
  Children(doc, b, {"x"});
  Null(doc, nullptr, "c");
  BaseObject* a = Null(doc, nullptr, "a");
  Children(doc, a, {"q", "p"});
  doc->SetActiveObject(b, SELECTION::NEW);
  doc->SetActiveObject(a, SELECTION::ADD);
  EXPECT_EQ(State(), CMD_ENABLED);

  EXPECT_TRUE(Run());
  EXPECT_EQ(TopLevel(doc), "c,a(p,q),b(x,y(1,2))");
  // Each object it reorders is recorded: the selected ones, the parents whose children move, and
  // the top-level objects before they move.
  EXPECT_EQ(UndoSteps(),
            "start change:b change:y change:b change:a change:a change:b change:a end");
  // Exactly one special event with both parameters 0 is sent after sorting.
  ASSERT_EQ(vorpa::host::Recorded().specialEvents.size(), 1u);
  const vorpa::host::HostEvent event = vorpa::host::Recorded().specialEvents[0];
  EXPECT_EQ(event.id, 1701080438);
  EXPECT_EQ(event.p1, 0u);
  EXPECT_EQ(event.p2, 0u);
  // The pointer is set busy for the work and back to normal afterwards.
  EXPECT_EQ(vorpa::host::Recorded().mousePointer, (std::vector<Int32>{MOUSE_BUSY, MOUSE_NORMAL}));
  EXPECT_TRUE(Boxes().empty());
  // One undo gives back every order.
  ASSERT_TRUE(vorpa::host::UndoLastStep(doc));
  EXPECT_EQ(TopLevel(doc), "b(y(2,1),x),c,a(q,p)");
}

// Each selected subtree is still sorted, then the sibling sort fails and a single exclamation box
// shows the text loaded for kStatusSelectionNotSiblings.
TEST_F(SorterCommandTest, SelectedObjectsWithDifferentParentsGiveAWarningAfterTheirSubtrees) {
  BaseObject* one = Null(doc, nullptr, "One");
  BaseObject* left = Null(doc, one, "Left");
  Children(doc, left, {"b", "a"});
  BaseObject* two = Null(doc, nullptr, "Two");
  BaseObject* right = Null(doc, two, "Right");
  Children(doc, right, {"d", "c"});
  doc->SetActiveObject(left, SELECTION::NEW);
  doc->SetActiveObject(right, SELECTION::ADD);

  EXPECT_TRUE(Run());
  EXPECT_EQ(TopLevel(doc), "One(Left(a,b)),Two(Right(c,d))");
  const auto& boxes = vorpa::host::Recorded().boxes;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GeLoadString(kStatusSelectionNotSiblings).GetUtf8());
  EXPECT_FALSE(boxes[0].text.empty());
  EXPECT_EQ(boxes[0].flags & GEMB::ICONEXCLAMATION, GEMB::ICONEXCLAMATION);
  EXPECT_EQ(UndoSteps(), "start change:Left change:Left change:Right change:Right end");
}

// The injected failure hits only the first subtree sorted, One; Two is still sorted, the command
// still returns true and the failure is shown in one box with the stop icon.
TEST_F(SorterCommandTest, AFailedSortingIsShownAsAnErrorAndTheCommandGoesOn) {
  BaseObject* one = Null(doc, nullptr, "One");
  Children(doc, one, {"b", "a"});
  BaseObject* two = Null(doc, nullptr, "Two");
  Children(doc, two, {"d", "c"});
  doc->SetActiveObject(one, SELECTION::NEW);
  doc->SetActiveObject(two, SELECTION::ADD);
  vorpa::host::InjectFault(vorpa::host::Fault::NewMemory, vorpa::host::TypeKey<SortEntry>());

  EXPECT_TRUE(Run());
  EXPECT_EQ(TopLevel(doc), "One(b,a),Two(c,d)");
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], GeLoadString(kStatusOutOfMemory).GetUtf8());
  EXPECT_EQ(vorpa::host::Recorded().boxes[0].flags & GEMB::ICONSTOP, GEMB::ICONSTOP);
  EXPECT_EQ(UndoSteps(), "start change:One change:Two change:Two end");
}

}  // namespace
