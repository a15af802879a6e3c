// The instance dialog driven by a scripted user: the rows it offers, the clicks in the choice
// columns and their spread to selected rows, sorting by a header, the bulk popups, the drawing of the
// cells, OK and Cancel; and the import step that opens it and builds the instance groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <ostream>
#include <string>
#include <vector>

#include "DialogScript.h"
#include "attrib_test_support.h"

#include "VORPA_import_c4d_Controller.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_InstanceDialog.h"
#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_LookupTables.h"
#include "VORPA_import_c4d_OptionsDialog.h"
#include "VORPA_import_c4d_Status.h"
#include "VORPA_import_c4d_Tables.h"

namespace {

using attrib_test::PlacedElement;
using vorpa::host::DialogAction;
using vorpa::host::DialogRecords;
using vorpa::host::DialogScript;
using vorpa::host::Fault;
using namespace dialog_script;

constexpr Int32 kTree = IDC_INSTANCE_TREE;

// One row as the dialog holds it.
struct Row {
  std::string name;
  Int32 object, instance, update;
  bool selected = false;
  bool operator==(const Row& o) const {
    return name == o.name && object == o.object && instance == o.instance && update == o.update &&
           selected == o.selected;
  }
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << r.name << " (" << r.object << ", " << r.instance << ", " << r.update << ")"
      << (r.selected ? " selected" : "");
}

Int32 ValueOf(GeListNode* item, Int32 id) {
  GeData d;
  item->GetParameter(DescID(id), d);
  return d.GetInt32();
}

std::vector<Row> RowsOf(const InstanceDialog& dialog) {
  std::vector<Row> rows;
  for (GeListNode* item = dialog.GetRootItem()->GetDown(); item; item = item->GetNext()) {
    GeData name;
    item->GetParameter(DescID(INSTANCEITEM_NAME), name);
    rows.push_back({name.GetString().GetUtf8(), ValueOf(item, INSTANCEITEM_OBJECT),
                    ValueOf(item, INSTANCEITEM_INSTANCE), ValueOf(item, INSTANCEITEM_UPDATE),
                    item->GetBit(kInstanceRowSelected)});
  }
  return rows;
}

std::vector<std::string> Names(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& r : rows) out.push_back(r.name);
  return out;
}

// Placed elements in this order: Wall, a10, B, a9, Wall, B, Wall, and one unplaced element; Wall
// is of class 6. Name records: Wall (3), a10 (1), B (2), a9 (1).
vtest::SceneDesc NameScene() {
  vtest::SceneDesc s = attrib_test::TriangleScene(
      {{"Red", 0, 0, 1, 0, 0}},
      {PlacedElement("Wall", 6, 0), PlacedElement("a10", 1, 0), PlacedElement("B", 1, 0),
       PlacedElement("a9", 0, 1), PlacedElement("Wall", 0, 1), PlacedElement("B", 0, 0),
       PlacedElement("Wall", 1, 1), attrib_test::UnplacedElement(0, 0)},
      {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}});
  s.classes = {{1, "Wall"}, {2, "Slab"}, {3, "Beam"}, {4, "Door"},
               {5, "Roof"}, {6, "Zone"}, {7, "Group"}};
  // A whole import reads one UVW record per polygon.
  for (size_t i = 0; i < s.polygons.size(); ++i) s.uvws.push_back({{{0, 0}, {1, 0}, {0, 1}}, {}});
  return s;
}

class InstanceDialogTest : public attrib_test::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Load(NameScene());
    lookup = std::make_unique<LookupTables>(context);
    ASSERT_EQ(lookup->CollectInstanceNames(), 0);
    ASSERT_EQ(lookup->nameCount, 4);
  }
  void TearDown() override { lookup.reset(); }

  // Opens the dialog with the actions; answers what Open answered.
  bool Run(std::vector<DialogAction> actions) {
    vorpa::host::QueueDialogScript(DialogScript{DLG_INSTANCES, std::move(actions)});
    vorpa::host::ScopedModuleCall call(0);
    InstanceDialog* dialog = NewObjClear<InstanceDialog>(lookup.get());
    EXPECT_NE(dialog, nullptr);
    const bool result = dialog->Open();
    DeleteObj(dialog);
    return result;
  }
  // An action that records the rows as they stand.
  DialogAction Keep(std::vector<Row>* rows) {
    return Call([rows](GeDialog& d) { *rows = RowsOf(static_cast<InstanceDialog&>(d)); });
  }
  // The choices of the name records as (object, instance, update).
  std::vector<std::vector<bool>> Records() const {
    std::vector<std::vector<bool>> out;
    for (Int32 i = 0; i < lookup->nameCount; ++i) {
      const InstanceNameRecord& r = lookup->nameRecords[i];
      out.push_back({r.object, r.instance, r.update});
    }
    return out;
  }
  const vorpa::host::TreeSeen& Seen() const {
    return DialogRecords().back().snapshots.back().Find(kTree)->tree;
  }

  std::unique_ptr<LookupTables> lookup;
};

const std::vector<std::vector<bool>> kNothingChosen(4, {false, false, false});

TEST_F(InstanceDialogTest, RowsStartUnchosenInRecordOrderAndOkWithoutAChoiceChoosesNothing) {
  std::vector<Row> rows;
  EXPECT_TRUE(Run({Keep(&rows), Ok()}));
  EXPECT_EQ(rows, (std::vector<Row>{
                      {"Wall", 1, 1, 0}, {"a10", 1, 1, 0}, {"B", 1, 1, 0}, {"a9", 1, 1, 0}}));
  EXPECT_EQ(lookup->namesChosen, 0);
  EXPECT_EQ(Records(), kNothingChosen);
  EXPECT_TRUE(DialogRecords().back().errors.empty());
  // The mouse pointer is normal while the dialog waits and busy once it is gone.
  const auto& pointer = vorpa::host::Recorded().mousePointer;
  ASSERT_GE(pointer.size(), 2u);
  EXPECT_EQ(pointer[pointer.size() - 2], MOUSE_NORMAL);
  EXPECT_EQ(pointer.back(), MOUSE_BUSY);
}

TEST_F(InstanceDialogTest, RowsStartWithThePresetChoicesOfAnUpdate) {
  lookup->nameRecords[1].object = true;
  lookup->nameRecords[2].instance = true;
  lookup->nameRecords[2].update = true;
  lookup->nameRecords[3].instance = true;
  std::vector<Row> rows;
  EXPECT_TRUE(Run({Keep(&rows), Ok()}));
  EXPECT_EQ(rows, (std::vector<Row>{
                      {"Wall", 1, 1, 0}, {"a10", 3, 1, 0}, {"B", 1, 3, 3}, {"a9", 1, 3, 1}}));
  EXPECT_EQ(
      Records(),
      (std::vector<std::vector<bool>>{
          {false, false, false}, {true, false, false}, {false, true, true}, {false, true, false}}));
  EXPECT_EQ(lookup->namesChosen, 3);
}

TEST_F(InstanceDialogTest, ClicksInTheChoiceColumnsFollowTheirRules) {
  const struct {
    Int32 column;
    Row after;
  } steps[] = {
      {INSTANCECOLUMN_OBJECT, {"B", 3, 1, 0}},
      {INSTANCECOLUMN_OBJECT, {"B", 1, 1, 0}},    // not grouped at all
      {INSTANCECOLUMN_UPDATE, {"B", 1, 1, 0}},    // no update choice without an instance
      {INSTANCECOLUMN_INSTANCE, {"B", 1, 3, 1}},  // the update choice is offered
      {INSTANCECOLUMN_UPDATE, {"B", 1, 3, 3}},
      {INSTANCECOLUMN_INSTANCE, {"B", 1, 1, 0}},
      {INSTANCECOLUMN_INSTANCE, {"B", 1, 3, 1}},  // the update choice was not remembered
      {INSTANCECOLUMN_UPDATE, {"B", 1, 3, 3}},
      {INSTANCECOLUMN_NAME, {"B", 1, 3, 3, true}},  // not a choice: the view selects the row
  };
  std::vector<DialogAction> actions;
  std::vector<std::vector<Row>> seen(std::size(steps));
  for (size_t i = 0; i < std::size(steps); ++i) {
    actions.push_back(ClickCell(kTree, "B", steps[i].column));
    actions.push_back(Keep(&seen[i]));
  }
  actions.push_back(Ok());
  EXPECT_TRUE(Run(actions));
  for (size_t i = 0; i < std::size(steps); ++i) {
    EXPECT_EQ(seen[i][2], steps[i].after) << "after click " << i + 1;
    for (size_t other : {0u, 1u, 3u}) EXPECT_EQ(seen[i][other].object, 1) << i;
  }
  EXPECT_EQ(Records(), (std::vector<std::vector<bool>>{{false, false, false},
                                                       {false, false, false},
                                                       {false, true, true},
                                                       {false, false, false}}));
  EXPECT_EQ(lookup->namesChosen, 1);
  EXPECT_TRUE(DialogRecords().back().errors.empty());
}

TEST_F(InstanceDialogTest, AClickChangesEverySelectedRowAlikeAndClearsTheSelection) {
  std::vector<Row> selected, after, instances;
  EXPECT_TRUE(Run({SelectRow(kTree, "a10"), SelectRow(kTree, "B", SELECTION_ADD), Keep(&selected),
                   ClickCell(kTree, "Wall", INSTANCECOLUMN_OBJECT), Keep(&after),
                   // Instances with the update choice spread the same way.
                   SelectRow(kTree, "a9"), SelectRow(kTree, "B", SELECTION_ADD),
                   ClickCell(kTree, "a10", INSTANCECOLUMN_INSTANCE), Keep(&instances), Ok()}));
  EXPECT_EQ(selected,
            (std::vector<Row>{
                {"Wall", 1, 1, 0}, {"a10", 1, 1, 0, true}, {"B", 1, 1, 0, true}, {"a9", 1, 1, 0}}));
  EXPECT_EQ(after, (std::vector<Row>{
                       {"Wall", 3, 1, 0}, {"a10", 3, 1, 0}, {"B", 3, 1, 0}, {"a9", 1, 1, 0}}));
  EXPECT_EQ(instances, (std::vector<Row>{
                           {"Wall", 3, 1, 0}, {"a10", 1, 3, 1}, {"B", 1, 3, 1}, {"a9", 1, 3, 1}}));
  EXPECT_EQ(lookup->namesChosen, 4);
}

// An update click spreads only to the selected rows that are instances.
TEST_F(InstanceDialogTest, AnUpdateClickSpreadsOnlyToSelectedInstanceRows) {
  std::vector<Row> rows;
  EXPECT_TRUE(Run({ClickCell(kTree, "B", INSTANCECOLUMN_INSTANCE),
                   ClickCell(kTree, "a9", INSTANCECOLUMN_INSTANCE),
                   ClickCell(kTree, "a10", INSTANCECOLUMN_OBJECT), SelectRow(kTree, "Wall"),
                   SelectRow(kTree, "a10", SELECTION_ADD), SelectRow(kTree, "a9", SELECTION_ADD),
                   ClickCell(kTree, "B", INSTANCECOLUMN_UPDATE), Keep(&rows), Ok()}));
  EXPECT_EQ(rows, (std::vector<Row>{
                      {"Wall", 1, 1, 0}, {"a10", 3, 1, 0}, {"B", 1, 3, 3}, {"a9", 1, 3, 3}}));
  EXPECT_EQ(
      Records(),
      (std::vector<std::vector<bool>>{
          {false, false, false}, {true, false, false}, {false, true, true}, {false, true, true}}));
}

// Sorting swaps the rows' contents; the selection goes with its row, and a later click spreads to
// the row that was selected, wherever it now stands.
TEST_F(InstanceDialogTest, TheSelectionFollowsItsRowThroughASort) {
  std::vector<Row> sorted, clicked;
  EXPECT_TRUE(Run({SelectRow(kTree, "Wall"), SelectRow(kTree, "B", SELECTION_ADD),
                   ClickHeader(kTree, INSTANCECOLUMN_COUNT), Keep(&sorted),
                   ClickCell(kTree, "a10", INSTANCECOLUMN_OBJECT), Keep(&clicked), Ok()}));
  EXPECT_EQ(sorted,
            (std::vector<Row>{
                {"a9", 1, 1, 0}, {"a10", 1, 1, 0}, {"B", 1, 1, 0, true}, {"Wall", 1, 1, 0, true}}));
  EXPECT_EQ(clicked, (std::vector<Row>{
                         {"a9", 1, 1, 0}, {"a10", 3, 1, 0}, {"B", 3, 1, 0}, {"Wall", 3, 1, 0}}));
}

TEST_F(InstanceDialogTest, HeadersSortByTheirColumnAndASecondHeaderKeepsTheDirection) {
  std::vector<Row> byCount, byCountDown, byNameDown, byNameUp, rightClick;
  EXPECT_TRUE(
      Run({ClickHeader(kTree, INSTANCECOLUMN_COUNT), Keep(&byCount),
           ClickHeader(kTree, INSTANCECOLUMN_COUNT), Keep(&byCountDown),
           ClickHeader(kTree, INSTANCECOLUMN_NAME), Keep(&byNameDown),
           ClickHeader(kTree, INSTANCECOLUMN_NAME), Keep(&byNameUp),
           // Neither the right button nor a double click sorts.
           ClickHeader(kTree, INSTANCECOLUMN_COUNT, BFM_INPUT_MOUSERIGHT),
           ClickHeader(kTree, INSTANCECOLUMN_COUNT, BFM_INPUT_MOUSELEFT, true), Keep(&rightClick),
           // Choices land on the records of the rows after sorting.
           ClickCell(kTree, "a9", INSTANCECOLUMN_OBJECT),
           ClickCell(kTree, "Wall", INSTANCECOLUMN_INSTANCE), Ok()}));
  // Equal counts keep their names ascending, digits compared as numbers, in both directions.
  EXPECT_EQ(Names(byCount), (std::vector<std::string>{"a9", "a10", "B", "Wall"}));
  EXPECT_EQ(Names(byCountDown), (std::vector<std::string>{"Wall", "B", "a9", "a10"}));
  // Descending names use the plain comparison, so it is not the reverse of ascending.
  EXPECT_EQ(Names(byNameDown), (std::vector<std::string>{"a9", "a10", "Wall", "B"}));
  EXPECT_EQ(Names(byNameUp), (std::vector<std::string>{"B", "Wall", "a9", "a10"}));
  EXPECT_EQ(Names(rightClick), Names(byNameUp));
  EXPECT_EQ(Records(), (std::vector<std::vector<bool>>{{false, true, false},
                                                       {false, false, false},
                                                       {false, false, false},
                                                       {true, false, false}}));
  // The view shows the rows as sorted and the arrow on the name column.
  const auto& seen = Seen();
  ASSERT_EQ(seen.rows.size(), 4u);
  EXPECT_EQ(seen.rows[0].name, "B");
  EXPECT_EQ(seen.sortArrows, (std::vector<Int32>{0, 0, 0, TREEVIEW_SORT_UP, 0, 0}));
}

TEST_F(InstanceDialogTest, SortingByAChoiceColumnOrdersByItsState) {
  std::vector<Row> rows;
  EXPECT_TRUE(Run({ClickCell(kTree, "a9", INSTANCECOLUMN_INSTANCE),
                   ClickCell(kTree, "B", INSTANCECOLUMN_INSTANCE),
                   ClickHeader(kTree, INSTANCECOLUMN_INSTANCE), Keep(&rows), Ok()}));
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"Wall", "a10", "B", "a9"}));
  // Descending puts the instances first, names still ascending among equals.
  std::vector<Row> down;
  EXPECT_TRUE(Run({ClickCell(kTree, "B", INSTANCECOLUMN_INSTANCE),
                   ClickCell(kTree, "Wall", INSTANCECOLUMN_INSTANCE),
                   ClickHeader(kTree, INSTANCECOLUMN_INSTANCE),
                   ClickHeader(kTree, INSTANCECOLUMN_INSTANCE), Keep(&down), Ok()}));
  EXPECT_EQ(Names(down), (std::vector<std::string>{"Wall", "a9", "B", "a10"}));
}

// Everything a row carries, as the sort must leave it: the record index tells rows with the same
// name apart, and the tree node's name must go with the row's name.
struct FullRow {
  Int32 record, object, instance, update, classIndex, count;
  std::string name, nodeName;
  bool selected;
  bool operator==(const FullRow& o) const {
    return record == o.record && object == o.object && instance == o.instance &&
           update == o.update && classIndex == o.classIndex && count == o.count && name == o.name &&
           nodeName == o.nodeName && selected == o.selected;
  }
};

void PrintTo(const FullRow& r, std::ostream* os) {
  *os << "#" << r.record << " " << r.name << " [" << r.nodeName << "] (" << r.object << ", "
      << r.instance << ", " << r.update << ", class " << r.classIndex << ", count " << r.count
      << ")" << (r.selected ? " selected" : "");
}

std::vector<FullRow> FullRowsOf(InstanceDialog& dialog) {
  std::vector<FullRow> rows;
  InstanceTreeNode* node = dialog.GetRootNode()->down;
  for (GeListNode* item = dialog.GetRootItem()->GetDown(); item; item = item->GetNext()) {
    GeData name;
    item->GetParameter(DescID(INSTANCEITEM_NAME), name);
    rows.push_back({ValueOf(item, INSTANCEITEM_RECORD), ValueOf(item, INSTANCEITEM_OBJECT),
                    ValueOf(item, INSTANCEITEM_INSTANCE), ValueOf(item, INSTANCEITEM_UPDATE),
                    ValueOf(item, INSTANCEITEM_CLASS), ValueOf(item, INSTANCEITEM_COUNT),
                    name.GetString().GetUtf8(), node ? node->name.GetUtf8() : "(no node)",
                    item->GetBit(kInstanceRowSelected)});
    if (node) node = node->next;
  }
  return rows;
}

// The defined order: a bubble sort with an early stop that exchanges neighbours a, b when b must
// come first.
void ReferenceSort(std::vector<FullRow>& rows, Int32 column, Int32 direction) {
  auto byNumbers = [](const std::string& b, const std::string& a) {
    return String(b).Compare(String(a), STRINGCOMPARISON::UNICODE_NUMBERS) == COMPARERESULT::LESS;
  };
  auto value = [column](const FullRow& r) {
    switch (column) {
      case INSTANCECOLUMN_OBJECT: return r.object;
      case INSTANCECOLUMN_INSTANCE: return r.instance;
      case INSTANCECOLUMN_UPDATE: return r.update;
      case INSTANCECOLUMN_TYPE: return r.classIndex;
      default: return r.count;
    }
  };
  auto swapNeeded = [&](const FullRow& a, const FullRow& b) {
    if (column == INSTANCECOLUMN_NAME) {
      if (direction == kSortAscending) return byNumbers(b.name, a.name);
      return String(a.name).Compare(String(b.name)) < 0;
    }
    if (value(a) != value(b))
      return direction == kSortAscending ? value(b) < value(a) : value(a) < value(b);
    return byNumbers(b.name, a.name);
  };
  for (size_t last = rows.size() - 1; last > 0; --last) {
    bool swapped = false;
    for (size_t i = 0; i < last; ++i) {
      if (swapNeeded(rows[i], rows[i + 1])) {
        // Contents move, tree positions stay: the tree node's name goes with the contents.
        std::swap(rows[i], rows[i + 1]);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

// Shuffled rows with ties in every column: equal states, classes and counts, the same name twice,
// names equal but for leading zeros, and names whose two comparisons disagree. Every sort starts
// from the order the previous one left, in both directions of every column.
TEST_F(InstanceDialogTest, SortsGiveTheOrderOfTheDefinedBubbleSortInEveryColumnAndDirection) {
  const std::vector<std::string> names = {"a1",   "a01",    "a10", "a9", "B",    "b",  "Wall",
                                          "Wall", "Wall 2", "x",   "",   "a001", "10", "9z"};
  std::vector<InstanceNameRecord> records;
  for (Int32 i = 0; i < 42; ++i) {
    const bool instance = i % 3 == 1, object = i % 3 == 2, update = instance && i % 4 == 1;
    records.push_back({String(names[static_cast<size_t>(i) % names.size()]), i % 7 == 0 ? 6 : i % 2,
                       1 + i % 4, object, instance, update});
  }
  std::mt19937 random(38);
  std::shuffle(records.begin(), records.end(), random);
  FreeRecordTable(lookup->nameRecords, lookup->nameCapacity);
  lookup->nameRecords = NewRecordTable<InstanceNameRecord>(static_cast<Int64>(records.size()));
  ASSERT_NE(lookup->nameRecords, nullptr);
  lookup->nameCapacity = lookup->nameCount = static_cast<Int32>(records.size());
  std::copy(records.begin(), records.end(), lookup->nameRecords);

  // Header clicks: a new column keeps the direction, the same column again turns it.
  const std::vector<Int32> columns = {INSTANCECOLUMN_COUNT,    INSTANCECOLUMN_NAME,
                                      INSTANCECOLUMN_OBJECT,   INSTANCECOLUMN_TYPE,
                                      INSTANCECOLUMN_INSTANCE, INSTANCECOLUMN_UPDATE};
  std::vector<std::pair<Int32, Int32>> sorts;
  for (Int32 column : columns) sorts.push_back({column, kSortAscending});
  sorts.push_back({columns.back(), kSortDescending});
  for (Int32 column : columns) sorts.push_back({column, kSortDescending});

  std::vector<FullRow> expected;
  std::vector<DialogAction> actions = {Call([&expected](GeDialog& d) {
    auto& dialog = static_cast<InstanceDialog&>(d);
    // Every third row selected: the selection goes with its contents.
    Int32 k = 0;
    for (GeListNode* item = dialog.GetRootItem()->GetDown(); item; item = item->GetNext())
      if (k++ % 3 == 0) item->SetBit(kInstanceRowSelected);
    expected = FullRowsOf(dialog);
  })};
  for (const auto& [column, direction] : sorts) {
    actions.push_back(ClickHeader(kTree, column));
    actions.push_back(Call([&expected, column, direction](GeDialog& d) {
      SCOPED_TRACE(testing::Message() << "column " << column << ", direction " << direction);
      ReferenceSort(expected, column, direction);
      EXPECT_EQ(FullRowsOf(static_cast<InstanceDialog&>(d)), expected);
    }));
  }
  actions.push_back(Cancel());
  EXPECT_FALSE(Run(std::move(actions)));
}

TEST_F(InstanceDialogTest, ThePopupsChooseAllNoneOrTheInverseInTheirColumn) {
  std::vector<Row> all, inverted, none;
  EXPECT_TRUE(
      Run({ClickCell(kTree, "B", INSTANCECOLUMN_INSTANCE),
           Set(IDC_INSTANCE_OBJECT_POPUP, GeData(kInstanceChooseAll)), Keep(&all),
           ClickCell(kTree, "a9", INSTANCECOLUMN_OBJECT),
           Set(IDC_INSTANCE_INSTANCE_POPUP, GeData(kInstanceChooseInvert)), Keep(&inverted),
           Set(IDC_INSTANCE_INSTANCE_POPUP, GeData(kInstanceChooseNone)), Keep(&none), Ok()}));
  // Update states are left as they were.
  EXPECT_EQ(all, (std::vector<Row>{
                     {"Wall", 3, 1, 0}, {"a10", 3, 1, 0}, {"B", 3, 1, 1}, {"a9", 3, 1, 0}}));
  EXPECT_EQ(inverted, (std::vector<Row>{
                          {"Wall", 1, 3, 0}, {"a10", 1, 3, 0}, {"B", 1, 3, 1}, {"a9", 1, 3, 0}}));
  EXPECT_EQ(none, (std::vector<Row>{
                      {"Wall", 1, 1, 0}, {"a10", 1, 1, 0}, {"B", 1, 1, 1}, {"a9", 1, 1, 0}}));
  EXPECT_EQ(lookup->namesChosen, 0);
}

TEST_F(InstanceDialogTest, CancelAndTheCloseBoxLeaveTheRecordsAsCollected) {
  for (const DialogAction& close : {Cancel(), Close()}) {
    EXPECT_FALSE(Run({ClickCell(kTree, "Wall", INSTANCECOLUMN_INSTANCE),
                      ClickCell(kTree, "B", INSTANCECOLUMN_OBJECT), close}));
    EXPECT_EQ(Records(), kNothingChosen);
    EXPECT_EQ(lookup->namesChosen, 0);
  }
  // The dialog's own Cancel button works as the host's.
  EXPECT_FALSE(Run({ClickCell(kTree, "Wall", INSTANCECOLUMN_OBJECT), Press(IDC_BUTTON_CANCEL)}));
  EXPECT_EQ(Records(), kNothingChosen);
}

TEST_F(InstanceDialogTest, CellsShowTheChoicesAsIconsCentredInTheirBoxes) {
  std::vector<vorpa::host::DrawCall> calls;
  EXPECT_TRUE(Run(
      {ClickCell(kTree, "B", INSTANCECOLUMN_INSTANCE), ClickCell(kTree, "B", INSTANCECOLUMN_UPDATE),
       ClickCell(kTree, "Wall", INSTANCECOLUMN_OBJECT), SelectRow(kTree, "a9"),
       Call([&calls](GeDialog& d) {
         auto* tree = static_cast<TreeViewCustomGui*>(d.FindCustomGui(kTree, CUSTOMGUI_TREEVIEW));
         calls = vorpa::host::DrawCallsOf(vorpa::host::TreeViewAreaOf(*tree));
       }),
       Ok()}));
  const auto& seen = Seen();
  EXPECT_EQ(seen.headers, (std::vector<std::string>{"O", "I", "U", " Name", "T", "Count"}));
  ASSERT_EQ(seen.rows.size(), 4u);
  const std::vector<std::vector<std::string>> cells = {
      {"icon 5140", "icon 5126 dimmed", "icon 1028680 dimmed", "Wall", "icon 1033710", "3"},
      {"icon 5140 dimmed", "icon 5126 dimmed", "icon 1028680 dimmed", "a10", "icon 1033711", "1"},
      {"icon 5140 dimmed", "icon 5126", "icon 1028680", "B", "icon 1033711", "2"},
      {"icon 5140 dimmed", "icon 5126 dimmed", "icon 1028680 dimmed", "a9", "icon 1033711", "1"},
  };
  for (size_t r = 0; r < cells.size(); ++r) EXPECT_EQ(seen.rows[r].cells, cells[r]) << r;
  EXPECT_TRUE(seen.rows[3].selected);

  // Rows are as high as "8888" is wide plus 4 (32) below the 16 pixels of the header, so a 20 x 32
  // cell centres its 16 x 16 icon 2 and 8 pixels in; host icons ask for the colour profile, and a
  // dimmed icon adds 3 to the mode.
  std::vector<std::vector<Int32>> wall;
  for (const auto& c : calls)
    if (c.kind == vorpa::host::DrawKind::Bitmap && c.args[1] == 16 + 8) wall.push_back(c.args);
  ASSERT_EQ(wall.size(), 4u);
  const std::vector<std::vector<Int32>> placed = {{2, 24, 16, 16, 0x301},
                                                  {22, 24, 16, 16, 0x304},
                                                  {42, 24, 16, 16, 0x104},
                                                  {232, 24, 16, 16, 0x101}};
  for (size_t i = 0; i < placed.size(); ++i)
    EXPECT_EQ((std::vector<Int32>{wall[i][0], wall[i][1], wall[i][2], wall[i][3], wall[i][8]}),
              placed[i])
        << i;
  // The count: selected rows in the focus text colour, all on the focus background.
  std::vector<std::vector<Int32>> countColours;
  for (size_t i = 1; i < calls.size(); ++i)
    if (calls[i].kind == vorpa::host::DrawKind::Text && calls[i].args[0] == 250)
      countColours.push_back(calls[i - 1].args);
  EXPECT_EQ(countColours,
            (std::vector<std::vector<Int32>>{{1003, 999}, {1003, 999}, {1003, 999}, {1157, 999}}));
}

TEST_F(InstanceDialogTest, TheCheckStateQuestionSwitchesTheRowAndTheViewNeverAsksIt) {
  std::vector<Row> rows;
  EXPECT_TRUE(Run({Call([](GeDialog& d) {
                     auto& dialog = static_cast<InstanceDialog&>(d);
                     InstanceTreeNode* root = dialog.GetRootNode();
                     InstanceTreeFunctions* f = SharedInstanceTreeFunctions();
                     // An unchosen row becomes an instance, an instance an object.
                     EXPECT_EQ(f->IsChecked(root, &dialog, root->down, INSTANCECOLUMN_NAME), 1);
                     EXPECT_EQ(f->IsChecked(root, &dialog, root->down->next, 0), 1);
                     EXPECT_EQ(f->IsChecked(root, &dialog, root->down->next, 0), 1);
                   }),
                   ClickHeader(kTree, INSTANCECOLUMN_NAME), Keep(&rows), Ok()}));
  EXPECT_EQ(rows, (std::vector<Row>{
                      {"B", 1, 1, 0}, {"Wall", 1, 3, 3}, {"a9", 1, 1, 0}, {"a10", 3, 1, 0}}));
}

TEST_F(InstanceDialogTest, TheContextMenuOffersNothingAndRightClicksChangeNothing) {
  std::vector<Row> rows;
  EXPECT_TRUE(
      Run({ClickCell(kTree, "B", INSTANCECOLUMN_OBJECT, BFM_INPUT_MOUSERIGHT), Keep(&rows), Ok()}));
  EXPECT_TRUE(Seen().menu.empty());
  EXPECT_EQ(rows[2], (Row{"B", 1, 1, 0}));
}

TEST_F(InstanceDialogTest, WithoutItsResourceOrItemsTheDialogDoesNotOpen) {
  const struct {
    Fault fault;
    std::string key;
  } cases[] = {{Fault::MissingDialog, "20000"}, {Fault::AllocNode, "1028632"}};
  for (const auto& c : cases) {
    vorpa::host::ClearFaults();
    vorpa::host::InjectFault(c.fault, c.key);
    EXPECT_FALSE(Run({Ok()})) << c.key;
    EXPECT_FALSE(DialogRecords().back().opened) << c.key;
    EXPECT_EQ(Records(), kNothingChosen) << c.key;
  }
  vorpa::host::ClearFaults();
  vorpa::host::ResetDialogs();
}

// ---- the import step ----

struct Group {
  std::string name;
  Int32 kind;
  bool update;
  std::vector<Int32> members;
  bool operator==(const Group& o) const {
    return name == o.name && kind == o.kind && update == o.update && members == o.members;
  }
};

void PrintTo(const Group& g, std::ostream* os) {
  *os << g.name << " kind " << g.kind << (g.update ? " update" : "") << " members "
      << ::testing::PrintToString(g.members);
}

class InstanceImportTest : public attrib_test::SceneTest {
 protected:
  // Imports the name scene with the instance dialog played by the actions (none: no script).
  Int32 Import(const std::optional<std::vector<DialogAction>>& actions) {
    const std::filesystem::path file = Folder() / "names.VORPA";
    EXPECT_TRUE(vtest::WriteSceneFile(NameScene(), file.string()));
    if (actions) vorpa::host::QueueDialogScript(DialogScript{DLG_INSTANCES, *actions});
    controller = std::make_unique<Controller>();
    vorpa::host::ScopedModuleCall call(0);
    return controller->RunImport(GetActiveDocument(), true, Filename(file.string()));
  }
  std::vector<Group> Groups() const {
    std::vector<Group> out;
    const LookupTables* m = controller->lookup;
    for (Int32 g = 0; g < m->groupCount; ++g) {
      const InstanceGroupRecord& r = m->groupRecords[g];
      out.push_back({r.name.GetUtf8(), r.kind, r.update != 0,
                     std::vector<Int32>(r.members, r.members + r.filled)});
    }
    return out;
  }
  std::vector<Int32> ElementGroups() const {
    std::vector<Int32> out;
    for (Int32 e = 0; e < controller->loader->sectionCounts[SECTION_ELEMENT]; ++e)
      out.push_back(controller->loader->elements[e].instanceGroup);
    return out;
  }
  void TearDown() override { controller.reset(); }

  std::unique_ptr<Controller> controller;
};

TEST_F(InstanceImportTest, TheChosenNamesBecomeGroupsOfTheirElements) {
  ASSERT_EQ(Import(std::vector<DialogAction>{ClickCell(kTree, "Wall", INSTANCECOLUMN_INSTANCE),
                                             ClickCell(kTree, "Wall", INSTANCECOLUMN_UPDATE),
                                             ClickCell(kTree, "B", INSTANCECOLUMN_OBJECT), Ok()}),
            0);
  EXPECT_TRUE(controller->run->buildInstances);
  EXPECT_EQ(controller->lookup->namesChosen, 2);
  EXPECT_EQ(Groups(), (std::vector<Group>{{"Wall", kInstanceGroupInstances, true, {0, 4, 6}},
                                          {"B", kInstanceGroupObjects, false, {2, 5}}}));
  EXPECT_EQ(controller->lookup->instanceGroups, 1);
  EXPECT_EQ(controller->lookup->objectGroups, 1);
  EXPECT_EQ(ElementGroups(), (std::vector<Int32>{0, -1, 1, -1, 0, 1, 0, -1}));
}

TEST_F(InstanceImportTest, NoChoiceCancelOrNoDialogSwitchesInstancesOff) {
  const struct {
    const char* what;
    std::optional<std::vector<DialogAction>> actions;
  } cases[] = {
      {"OK without a choice", std::nullopt},
      {"Cancel", std::vector<DialogAction>{ClickCell(kTree, "B", INSTANCECOLUMN_OBJECT), Cancel()}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Import(c.actions), 0) << c.what;
    EXPECT_FALSE(controller->run->buildInstances) << c.what;
    EXPECT_TRUE(controller->settings->importInstances) << c.what << ": the user's choice stays";
    EXPECT_EQ(controller->lookup->groupCount, 0) << c.what;
    EXPECT_EQ(ElementGroups(), std::vector<Int32>(8, -1)) << c.what;
  }
  // A dialog that cannot be made ends the import.
  vorpa::host::InjectFault(Fault::NewObject, vorpa::host::TypeKey<InstanceDialog>());
  EXPECT_EQ(Import(std::nullopt), kStatusInstanceDialogFailed);
  // A dialog whose items cannot be made does not open: instances are off, the import goes on.
  vorpa::host::ClearFaults();
  vorpa::host::InjectFault(Fault::AllocNode, "1028632");
  EXPECT_EQ(Import(std::nullopt), 0);
  EXPECT_FALSE(controller->run->buildInstances);
  vorpa::host::ClearFaults();
}

}  // namespace
