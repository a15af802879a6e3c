// The host's tree view gadget driven by the scripted user: the rows it walks and draws, clicks on
// cells and headers with the host's own handling, the context menu, row selection, the check box
// question, core messages after the callback, the script format and the printed table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DialogScript.h"
#include "c4d.h"
#include "host_gui.h"
#include "host_runtime.h"

namespace {

using vorpa::host::DialogRecords;
using vorpa::host::DialogScript;
using vorpa::host::DrawKind;
using namespace dialog_script;

// Id of the tree view gadget. The JSON scripts below refer to it by the literal 5.
constexpr Int32 kTreeGadget = 5;
constexpr Int32 kColName = 1851878757;   // 'name'
constexpr Int32 kColCheck = 1667786091;  // 'chek'
constexpr Int32 kColUser = 1970496882;   // 'user'
// Event that MouseDown posts when handleMouse is set. The dialog logs it as CoreMessage 604.
constexpr Int32 kPosted = 604;

// Node of the test tree. opened defaults to true, so children show unless a test closes their
// parent.
struct Item {
  std::string name;
  bool opened = true;
  bool selected = false;
  bool checked = false;
  std::vector<Item*> children;
  Item* parent = nullptr;
};

// A tree of items and functions that record what the view asks.
class Functions : public TreeViewFunctions {
 public:
  // Hidden root handed to SetRoot; only its children become top-level rows.
  Item root;
  std::vector<std::string> log;
  // How often IsChecked was asked, keyed by column id.
  std::map<Int32, int> checkQuestions;  // per column
  bool handleMouse = false;
  bool removeMenuEntry = false;

  // The new child is owned by m_owned, so the raw pointers in children and parent stay valid as
  // long as this Functions object lives.
  Item* Add(Item* parent, const std::string& name) {
    auto* item = new Item();
    item->name = name;
    item->parent = parent;
    parent->children.push_back(item);
    m_owned.emplace_back(item);
    return item;
  }
  static Item* I(void* obj) { return static_cast<Item*>(obj); }
  // Returns the neighbour step places away among the parent's children. It returns null past
  // either end, or for an item without a parent such as the root. GetNext uses step 1.
  static Item* Sibling(Item* item, int step) {
    if (!item->parent) return nullptr;
    auto& list = item->parent->children;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == item) {
        const long j = static_cast<long>(i) + step;
        return j >= 0 && j < static_cast<long>(list.size()) ? list[static_cast<size_t>(j)]
                                                            : nullptr;
      }
    return nullptr;
  }

  void* GetFirst(void* root, void*) override {
    Item* r = I(root);
    return r->children.empty() ? nullptr : r->children.front();
  }
  void* GetDown(void*, void*, void* obj) override {
    return I(obj)->children.empty() ? nullptr : I(obj)->children.front();
  }
  void* GetNext(void*, void*, void* obj) override { return Sibling(I(obj), 1); }
  String GetName(void*, void*, void* obj) override { return String(I(obj)->name); }
  // The item's address serves as its id, which stays stable for the item's lifetime.
  Int GetId(void*, void*, void* obj) override { return reinterpret_cast<Int>(obj); }
  Bool IsOpened(void*, void*, void* obj) override { return I(obj)->opened; }
  Bool IsSelected(void*, void*, void* obj) override { return I(obj)->selected; }
  // SELECTION_NEW clears the whole tree before selecting, SELECTION_SUB deselects the item, and
  // any other mode selects it. The log shows the mode as a number: new is 0, add is 1 and remove
  // is 2 in the tests below.
  void Select(void*, void*, void* obj, Int32 mode) override {
    log.push_back("Select " + I(obj)->name + " " + std::to_string(mode));
    if (mode == SELECTION_NEW) ClearSelection(&root);
    I(obj)->selected = mode != SELECTION_SUB;
  }
  // Sets the pen to the background the view passes in and draws <name>. The tests find this text
  // in the draw calls and in the user column of the printed table.
  void DrawCell(void*, void*, void* obj, Int32 col, DrawInfo* info, const GeData& bg) override {
    info->frame->DrawSetPen(bg.GetInt32());
    info->frame->DrawText(String("<" + I(obj)->name + ">"), info->xpos, info->ypos);
    (void)col;
  }
  Int32 IsChecked(void*, void*, void* obj, Int32 column) override {
    ++checkQuestions[column];
    // Every item answers with an enabled box, checked according to its flag.
    return LV_CHECKBOX_ENABLED | (I(obj)->checked ? LV_CHECKBOX_CHECKED : 0);
  }
  void SetCheck(void*, void*, void* obj, Int32, Bool checked, const BaseContainer&) override {
    log.push_back("SetCheck " + I(obj)->name + " " + std::to_string(checked));
    I(obj)->checked = checked;
  }
  // Logs the row, column name, input channel, double-click flag and right button. When handleMouse
  // is set, it posts kPosted and returns true; in the tests the host then does no selecting,
  // toggling or menu of its own.
  Bool MouseDown(void*, void*, void* obj, Int32 col, const BaseContainer& msg,
                 Bool right) override {
    log.push_back("MouseDown " + I(obj)->name + " " + vorpa::host::ColumnName(col) + " channel " +
                  std::to_string(msg.GetInt32(BFM_INPUT_CHANNEL)) + " double " +
                  std::to_string(msg.GetBool(BFM_INPUT_DOUBLECLICK)) + " right " +
                  std::to_string(right));
    if (handleMouse) SpecialEventAdd(kPosted);
    log.push_back("MouseDown returns");
    return handleMouse;
  }
  // With removeMenuEntry set, the Remove entry is dropped, so a script that picks it is refused.
  void CreateContextMenu(void*, void*, void* obj, Int32, BaseContainer* menu) override {
    log.push_back("CreateContextMenu " + I(obj)->name);
    if (removeMenuEntry) menu->RemoveData(ID_TREEVIEW_CONTEXT_REMOVE);
  }
  Bool ContextMenuCall(Int32 entry, void*, void*, void* obj, Int32) override {
    log.push_back("ContextMenuCall " + std::to_string(entry) + " " + I(obj)->name);
    return true;
  }
  // Only the last clicked header shows the down arrow. Before any click, m_sorted is 0, which
  // matches none of the column ids.
  Int32 GetHeaderColumnSortArrow(void*, void*, Int32 column) override {
    return column == m_sorted ? TREEVIEW_SORT_DOWN : TREEVIEW_SORT_NONE;
  }
  // Logs the column, channel and double flag, notes whether the host passed a user area, and makes
  // this column the sorted one.
  Bool HeaderClick(void*, void*, Int32 column, Int32 channel, Bool dbl, Int32, Int32,
                   GeUserArea* area) override {
    log.push_back("HeaderClick " + vorpa::host::ColumnName(column) + " channel " +
                  std::to_string(channel) + " double " + std::to_string(dbl) +
                  (area ? " with area" : ""));
    m_sorted = column;
    return true;
  }

 private:
  static void ClearSelection(Item* item) {
    item->selected = false;
    for (Item* c : item->children) ClearSelection(c);
  }
  std::vector<std::unique_ptr<Item>> m_owned;
  Int32 m_sorted = 0;
};

class TreeDialog : public GeModalDialog {
 public:
  explicit TreeDialog(Functions& f) : m_f(f) {}
  // The build fails if the host offers no tree view at gadget 5. The layout names three columns:
  // SetLayout with a count of 2 is refused and 3 is accepted. The user column gets no header text,
  // so the third header stays empty.
  Bool CreateLayout() override {
    tree = static_cast<TreeViewCustomGui*>(FindCustomGui(kTreeGadget, CUSTOMGUI_TREEVIEW));
    if (!tree) return false;
    BaseContainer layout;
    layout.SetInt32(kColName, LV_TREE);
    layout.SetInt32(kColCheck, LV_CHECKBOX);
    layout.SetInt32(kColUser, LV_USER);
    EXPECT_FALSE(tree->SetLayout(2, layout));
    EXPECT_TRUE(tree->SetLayout(3, layout));
    tree->SetColumnWidth(kColName, 100);
    tree->SetColumnWidth(kColCheck, 30);
    tree->SetColumnWidth(kColUser, 40);
    tree->SetHeaderText(kColName, String("Name"));
    tree->SetHeaderText(kColCheck, String("On"));
    return true;
  }
  Bool InitValues() override {
    // Hands over the root, the functions and the dialog as user data; the view walks the rows
    // through the functions.
    tree->SetRoot(&m_f.root, &m_f, this);
    tree->Refresh();
    return true;
  }
  Bool Command(Int32 id, const BaseContainer&) override {
    if (id == IDC_OK) Close(true);
    return true;
  }
  // Core messages go into the same log as the callbacks, so their order relative to MouseDown can
  // be checked.
  Bool CoreMessage(Int32 id, const BaseContainer&) override {
    m_f.log.push_back("CoreMessage " + std::to_string(id));
    return true;
  }
  TreeViewCustomGui* tree = nullptr;

 private:
  Functions& m_f;
};

class GuiTreeView : public ::testing::Test {
 protected:
  vorpa::host::Session session;
  Functions f;
  Item* house = nullptr;
  Item* door = nullptr;
  Item* roof = nullptr;
  // The tree is House (open) with Door and Window (checked), then Roof, closed, with Tile. The
  // visible rows are House, Door, Window and Roof, and Tile stays hidden.
  void SetUp() override {
    house = f.Add(&f.root, "House");
    door = f.Add(house, "Door");
    f.Add(house, "Window")->checked = true;
    roof = f.Add(&f.root, "Roof");
    f.Add(roof, "Tile")->opened = true;
    roof->opened = false;
  }
  // The script is queued under id 0 and a fresh TreeDialog, which has no resource, takes it. Open
  // answers true when the script ends in OK.
  bool Run(std::vector<vorpa::host::DialogAction> actions) {
    vorpa::host::QueueDialogScript(DialogScript{0, std::move(actions)});
    TreeDialog dlg(f);
    return dlg.Open();
  }
  // Tree state from the last snapshot of the latest dialog record, the one taken at closing.
  const vorpa::host::TreeSeen& Seen() const {
    return DialogRecords().back().snapshots.back().Find(kTreeGadget)->tree;
  }
};

TEST_F(GuiTreeView, TheViewShowsTheOpenedRowsAsItsFunctionsAnswerThem) {
  EXPECT_TRUE(Run({Ok()}));
  const auto& seen = Seen();
  EXPECT_EQ(seen.headers, (std::vector<std::string>{"Name", "On", ""}));
  // Tile stays hidden under the closed Roof, which leaves four rows.
  ASSERT_EQ(seen.rows.size(), 4u);
  const std::vector<std::vector<std::string>> cells = {{"House", "[ ]", "<House>"},
                                                       {"Door", "[ ]", "<Door>"},
                                                       {"Window", "[x]", "<Window>"},
                                                       {"Roof", "[ ]", "<Roof>"}};
  for (size_t r = 0; r < cells.size(); ++r) EXPECT_EQ(seen.rows[r].cells, cells[r]) << r;
  // Door is a child of House, one level down.
  EXPECT_EQ(seen.rows[1].depth, 1);
  // The check box question is asked for the check box column only.
  EXPECT_EQ(f.checkQuestions, (std::map<Int32, int>{{kColCheck, 4}}));
  // Each column is padded to its widest cell plus two spaces; for example, Name is padded to
  // Window's six letters plus two. Trailing blanks are dropped, so the header line ends at On.
  EXPECT_EQ(
      vorpa::host::TreeTable(seen),
      (std::vector<std::string>{"  Name    On", "  House   [ ]  <House>", "  Door    [ ]  <Door>",
                                "  Window  [x]  <Window>", "  Roof    [ ]  <Roof>"}));
}

// Left click on Door's name, left double click on row 2 (Window, by index) in the check column,
// and right click on Roof's user column. MouseDown returns false each time, so the host selects,
// toggles the box and opens the context menu itself.
TEST_F(GuiTreeView, ClicksGoToMouseDownAndTheViewSelectsTogglesOrOffersItsMenu) {
  std::vector<vorpa::host::DrawCall> calls;
  EXPECT_TRUE(Run(
      {ClickCell(kTreeGadget, "Door", kColName),
       ClickCell(kTreeGadget, 2, kColCheck, BFM_INPUT_MOUSELEFT, true),
       ClickCell(kTreeGadget, "Roof", kColUser, BFM_INPUT_MOUSERIGHT), Call([&calls](GeDialog& d) {
         calls = vorpa::host::DrawCallsOf(vorpa::host::TreeViewAreaOf(
             *static_cast<TreeViewCustomGui*>(d.FindCustomGui(kTreeGadget, CUSTOMGUI_TREEVIEW))));
       }),
       Ok()}));
  EXPECT_EQ(f.log, (std::vector<std::string>{
                       "MouseDown Door name channel 1 double 0 right 0", "MouseDown returns",
                       "Select Door 0", "MouseDown Window chek channel 1 double 1 right 0",
                       "MouseDown returns", "Select Window 0", "SetCheck Window 0",
                       "MouseDown Roof user channel 2 double 0 right 1", "MouseDown returns",
                       "CreateContextMenu Roof"}));
  const auto& seen = Seen();
  // The host's own menu offers Remove and Reset.
  EXPECT_EQ(seen.menu,
            (std::vector<std::pair<Int32, std::string>>{{ID_TREEVIEW_CONTEXT_REMOVE, "Remove"},
                                                        {ID_TREEVIEW_CONTEXT_RESET, "Reset"}}));
  // The view was drawn again after each click: the window is selected and unchecked.
  EXPECT_TRUE(seen.rows[2].selected);
  EXPECT_FALSE(seen.rows[1].selected);
  EXPECT_EQ(seen.rows[2].cells[1], "[ ]");
  // Selected rows get the focus background, which DrawCell receives.
  std::map<std::string, Int32> pens;
  // Pairs each <name> text with the pen set just before it, which is the background DrawCell
  // received for that row.
  for (size_t i = 1; i < calls.size(); ++i)
    if (calls[i].kind == DrawKind::Text && calls[i].text.front() == '<' &&
        calls[i - 1].kind == DrawKind::SetPen)
      pens[calls[i].text] = calls[i - 1].args[0];
  EXPECT_EQ(pens, (std::map<std::string, Int32>{{"<House>", COLOR_BG},
                                                {"<Door>", COLOR_BG},
                                                {"<Window>", COLOR_BGFOCUS},
                                                {"<Roof>", COLOR_BG}}));
}

TEST_F(GuiTreeView, AChosenMenuEntryGoesToTheFunctionsAndEntriesTheyRemovedCannotBeChosen) {
  // Remove is dropped in CreateContextMenu. Picking Reset on Door reaches ContextMenuCall, while
  // picking Remove on House is refused: the last logged call is the menu's creation, menuChosen
  // stays 0 and one error is recorded.
  f.removeMenuEntry = true;
  auto right = [](const std::string& row, Int32 entry) {
    auto a = ClickCell(kTreeGadget, row, kColName, BFM_INPUT_MOUSERIGHT);
    a.menu = entry;
    return a;
  };
  EXPECT_TRUE(Run({right("Door", ID_TREEVIEW_CONTEXT_RESET),
                   right("House", ID_TREEVIEW_CONTEXT_REMOVE), Ok()}));
  EXPECT_EQ(f.log.back(), "CreateContextMenu House");
  EXPECT_NE(std::find(f.log.begin(), f.log.end(), "ContextMenuCall 900001 Door"), f.log.end());
  EXPECT_EQ(Seen().menuChosen, 0);
  ASSERT_EQ(DialogRecords().back().errors.size(), 1u);
  EXPECT_EQ(DialogRecords().back().errors[0],
            "scripted user: tree view 5: the context menu has no entry 900000");
}

TEST_F(GuiTreeView, ACoreMessagePostedByACallbackArrivesAfterItReturnedAlsoInANestedLoop) {
  // MouseDown handles the click and posts 604 while the dialog runs inside the delivery of event
  // 4242. The log shows that the dialog received 604 after MouseDown had returned.
  f.handleMouse = true;
  // The dialog opens while the host delivers another core message.
  const int listener = vorpa::host::AddCoreMessageListener([this](Int32 id, const BaseContainer&) {
    if (id != 4242) return;
    EXPECT_TRUE(Run({ClickCell(kTreeGadget, "House", kColUser), Ok()}));
  });
  // Pump delivers 4242, and the listener then opens the dialog from inside that delivery.
  SpecialEventAdd(4242);
  vorpa::host::Pump();
  vorpa::host::RemoveCoreMessageListener(listener);
  EXPECT_EQ(f.log, (std::vector<std::string>{"MouseDown House user channel 1 double 0 right 0",
                                             "MouseDown returns", "CoreMessage 604"}));
}

TEST_F(GuiTreeView, HeaderClicksAndRowSelectionsReachTheFunctions) {
  // A right double click on the check header is made with the host's user area. Then Door is
  // selected as new, Roof is added and Door is removed, which leaves only Roof selected.
  EXPECT_TRUE(Run({ClickHeader(kTreeGadget, kColCheck, BFM_INPUT_MOUSERIGHT, true),
                   SelectRow(kTreeGadget, "Door"), SelectRow(kTreeGadget, "Roof", SELECTION_ADD),
                   SelectRow(kTreeGadget, "Door", SELECTION_SUB), Ok()}));
  EXPECT_EQ(f.log, (std::vector<std::string>{"HeaderClick chek channel 2 double 1 with area",
                                             "Select Door 0", "Select Roof 1", "Select Door 2"}));
  const auto& seen = Seen();
  // Only the clicked check column shows the down arrow.
  EXPECT_EQ(seen.sortArrows, (std::vector<Int32>{0, TREEVIEW_SORT_DOWN, 0}));
  EXPECT_FALSE(seen.rows[1].selected);
  EXPECT_TRUE(seen.rows[3].selected);
}

TEST_F(GuiTreeView, ScriptsNameRowsAndColumnsAndWhatAUserCannotDoIsRefused) {
  // Rows can be named by text or index, columns by id or four letters, and the button and double
  // flag can be given. The last four actions are refused while the dialog runs and are recorded as
  // errors, and the final ok still closes the dialog.
  ASSERT_TRUE(vorpa::host::QueueDialogScripts(R"([{"actions": [
      {"click": 5, "row": "Door", "column": "chek"},
      {"click": 5, "row": 1, "column": 1970496882, "button": "right", "double": false},
      {"header": 5, "column": "name"},
      {"select": 5, "row": "Roof", "mode": "add"},
      {"click": 5, "row": "Tile", "column": "name"},
      {"click": 5, "row": 9, "column": "name"},
      {"click": 5, "row": 0, "column": "none"},
      {"select": 7, "row": 0},
      "ok"]}])"));
  TreeDialog dlg(f);
  EXPECT_TRUE(dlg.Open());
  EXPECT_EQ(f.log[0], "MouseDown Door chek channel 1 double 0 right 0");
  // Entries 1 to 3 are the return, the selection and the check toggle of the first click. The
  // second click, row 1 by index, therefore lands on Door at entry 4.
  EXPECT_EQ(f.log[4], "MouseDown Door user channel 2 double 0 right 1");
  // Tile exists but is hidden under the closed Roof, so it is no row. Row 9 lies beyond the four
  // rows, and gadget 7 does not exist.
  EXPECT_EQ(DialogRecords().back().errors,
            (std::vector<std::string>{
                "scripted user: tree view 5: the tree view shows no row named \"Tile\"",
                "scripted user: tree view 5: the tree view shows 4 rows, not row 9",
                "scripted user: tree view 5: the tree view has no column none",
                "scripted user: no gadget 7"}));
  // Mistakes in a script's form are refused while queueing, before any dialog opens.
  const struct {
    const char* json;
    const char* error;
  } bad[] = {
      {R"({"actions": [{"click": 5, "column": "name"}]})", "\"click\" needs a \"row\""},
      {R"({"actions": [{"header": 5, "column": "toolong"}]})",
       "\"header\" needs a \"column\": an id or four letters"},
      {R"({"actions": [{"select": 5, "row": 0, "mode": "all"}]})",
       "\"mode\" must be \"new\", \"add\" or \"remove\" (0, 1, 2)"},
      {R"({"actions": [{"click": 5, "row": 0, "column": "name", "button": "middle"}]})",
       "\"button\" must be \"left\" or \"right\""},
  };
  // Each mistake is said with its place in the script.
  for (const auto& b : bad) {
    std::string error;
    EXPECT_FALSE(vorpa::host::QueueDialogScripts(b.json, &error)) << b.json;
    EXPECT_EQ(error, std::string("dialogs.actions[0]: ") + b.error);
  }
}

// GetIcon gives a 16-pixel placeholder for Onull, flagged to apply the colour profile, and fails
// for an unknown id. Drawing it with alpha and dimming is described by the icon's id and the word
// dimmed.
TEST_F(GuiTreeView, TheHostsObjectIconsArePlaceholdersThatAskForTheColourProfile) {
  IconData icon;
  ASSERT_TRUE(GetIcon(Onull, &icon));
  EXPECT_EQ(icon.w, 16);
  EXPECT_EQ(icon.drawFlags, ICONDATAFLAGS::APPLYCOLORPROFILE);
  EXPECT_FALSE(GetIcon(123456, &icon));
  GeUserArea area;
  area.DrawBitmap(icon.bmp, 0, 0, 16, 16, 0, 0, 16, 16, BMP_ALLOWALPHA | BMP_DIMIMAGE);
  EXPECT_EQ(vorpa::host::DescribeDrawing(vorpa::host::DrawCallsOf(area)), "icon 5140 dimmed");
}

}  // namespace
