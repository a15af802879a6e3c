// The tree view gadget (custom GUI 1000475) and the callback class through which it asks its owner
// about the rows.
//
// Headless behaviour
// - The rows are what the functions give: GetFirst, then for every row GetDown (only when IsOpened
//   answers true) and GetNext, depth first. A row is found by its place in that order (0 = first
//   shown row) or by its name (GetName).
// - Refresh draws the whole view into the view's own drawing area (host_gui.h: TreeViewAreaOf):
//   the header line, then every row. A column's width is the larger of SetColumnWidth and what
//   GetColumnWidth answers for any row; a row's height is the largest of GetLineHeight and
//   GetCellHeight of its cells (font height + 4 when all answer 0); the header line is font
//   height + 4 high. Each row is filled with its background colour, COLOR_BGFOCUS (999) for a
//   selected row and COLOR_BG (1000) for the others, which DrawCell receives as an Int32 colour id.
//   Columns of kind LV_TREE show GetName (indented 12 pixels per level), LV_CHECKBOX columns show
//   "[x]" or "[ ]" from IsChecked, LV_USER columns are drawn by DrawCell. A header cell is drawn
//   by DrawHeaderCell; when that answers false the host fills it and writes the SetHeaderText text.
//   The sort arrow (GetHeaderColumnSortArrow) is drawn after it. Each drawing replaces the calls
//   recorded for the previous one, and what it showed is kept for the dialog's snapshots.
// - The scripted user (host_gui.h) clicks cells and headers and selects rows; the view draws itself
//   again after each action. A click on a cell calls MouseDown; when that answers false the host
//   does its own handling: the left button selects the row (Select, SELECTION_NEW) and toggles an
//   LV_CHECKBOX cell (SetCheck), the right button offers the context menu (the entries
//   ID_TREEVIEW_CONTEXT_REMOVE and ID_TREEVIEW_CONTEXT_RESET, changed by CreateContextMenu; a
//   chosen entry goes to ContextMenuCall). A click on a header calls HeaderClick. The host asks
//   IsChecked only for LV_CHECKBOX columns, never on its own for other columns.
// - Core messages posted from a callback (SpecialEventAdd) reach the open dialog after the scripted
//   action, that is after the callback has returned.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "c4d_gui.h"

// Column kinds of SetLayout.
constexpr Int32 LV_TREE = 1;      // the row names, drawn by the view, indented by level
constexpr Int32 LV_CHECKBOX = 2;  // a check box drawn and toggled by the view
constexpr Int32 LV_USER = 4;      // drawn by TreeViewFunctions::DrawCell

// Select modes.
constexpr Int32 SELECTION_NEW = 0;
constexpr Int32 SELECTION_ADD = 1;
constexpr Int32 SELECTION_SUB = 2;

// IsChecked answer bits.
constexpr Int32 LV_CHECKBOX_CHECKED = 1;
constexpr Int32 LV_CHECKBOX_ENABLED = 2;

// The context menu entries the view offers.
constexpr Int32 ID_TREEVIEW_CONTEXT_REMOVE = 900000;
constexpr Int32 ID_TREEVIEW_CONTEXT_RESET = 900001;

// Sort arrows of GetHeaderColumnSortArrow.
constexpr Int32 TREEVIEW_SORT_NONE = 0;
constexpr Int32 TREEVIEW_SORT_UP = 1;
constexpr Int32 TREEVIEW_SORT_DOWN = -1;

// Where a cell is drawn.
struct DrawInfo {
  GeUserArea* frame = nullptr;  // the view's drawing area
  Int32 xpos = 0;
  Int32 ypos = 0;
  Int32 width = 0;
  Int32 height = 0;
};

// The view's questions about its rows. root and userdata are what SetRoot was given; obj is a row.
class TreeViewFunctions {
 public:
  virtual ~TreeViewFunctions() = default;

  // The first row, a row's first child and its neighbours.
  virtual void* GetFirst(void* root, void* userdata) = 0;
  virtual void* GetDown(void* root, void* userdata, void* obj) = 0;
  virtual void* GetNext(void* root, void* userdata, void* obj) = 0;
  virtual void* GetPred(void* root, void* userdata, void* obj) {
    (void)root, (void)userdata, (void)obj;
    return nullptr;
  }
  // The width a column wants for a row (0: no wish).
  virtual Int32 GetColumnWidth(void* root, void* userdata, void* obj, Int32 col, GeUserArea* area) {
    (void)root, (void)userdata, (void)obj, (void)col, (void)area;
    return 0;
  }
  // The height a row wants (0: no wish).
  virtual Int32 GetLineHeight(void* root, void* userdata, void* obj, GeUserArea* area) {
    (void)root, (void)userdata, (void)obj, (void)area;
    return 0;
  }
  // The height a cell's content needs (0: no wish).
  virtual Int32 GetCellHeight(void* root, void* userdata, void* obj, Int32 col, GeUserArea* area) {
    (void)root, (void)userdata, (void)obj, (void)col, (void)area;
    return 0;
  }
  // Draws an LV_USER cell; bgColor is the row's background (an Int32 colour id).
  virtual void DrawCell(void* root, void* userdata, void* obj, Int32 col, DrawInfo* drawinfo,
                        const GeData& bgColor) {
    (void)root, (void)userdata, (void)obj, (void)col, (void)drawinfo, (void)bgColor;
  }
  // Draws a header cell; false lets the view draw it.
  virtual Bool DrawHeaderCell(void* root, void* userdata, Int32 col, DrawInfo* drawinfo) {
    (void)root, (void)userdata, (void)col, (void)drawinfo;
    return false;
  }
  virtual Bool IsSelected(void* root, void* userdata, void* obj) {
    (void)root, (void)userdata, (void)obj;
    return false;
  }
  // mode: SELECTION_NEW, SELECTION_ADD or SELECTION_SUB.
  virtual void Select(void* root, void* userdata, void* obj, Int32 mode) {
    (void)root, (void)userdata, (void)obj, (void)mode;
  }
  virtual Bool IsOpened(void* root, void* userdata, void* obj) {
    (void)root, (void)userdata, (void)obj;
    return true;
  }
  virtual void Open(void* root, void* userdata, void* obj, Bool onoff) {
    (void)root, (void)userdata, (void)obj, (void)onoff;
  }
  virtual String GetName(void* root, void* userdata, void* obj) = 0;
  virtual Int GetId(void* root, void* userdata, void* obj) = 0;
  // What dragging the row carries (0: the host's default).
  virtual Int32 GetDragType(void* root, void* userdata, void* obj) {
    (void)root, (void)userdata, (void)obj;
    return 0;
  }
  // Changes the context menu the view offers for a cell (entry id -> text).
  virtual void CreateContextMenu(void* root, void* userdata, void* obj, Int32 column,
                                 BaseContainer* menu) {
    (void)root, (void)userdata, (void)obj, (void)column, (void)menu;
  }
  // A context menu entry was chosen; false: not handled.
  virtual Bool ContextMenuCall(Int32 entry, void* root, void* userdata, void* obj, Int32 column) {
    (void)entry, (void)root, (void)userdata, (void)obj, (void)column;
    return false;
  }
  // The arrow of a column header: TREEVIEW_SORT_UP, TREEVIEW_SORT_DOWN or TREEVIEW_SORT_NONE.
  virtual Int32 GetHeaderColumnSortArrow(void* root, void* userdata, Int32 column) {
    (void)root, (void)userdata, (void)column;
    return TREEVIEW_SORT_NONE;
  }
  // A mouse button went down on a cell (msg: BFM_INPUT_CHANNEL, BFM_INPUT_DOUBLECLICK,
  // BFM_INPUT_X, BFM_INPUT_Y); false lets the view handle it.
  virtual Bool MouseDown(void* root, void* userdata, void* obj, Int32 col, const BaseContainer& msg,
                         Bool rightButton) {
    (void)root, (void)userdata, (void)obj, (void)col, (void)msg, (void)rightButton;
    return false;
  }
  // The check box state of an LV_CHECKBOX cell (LV_CHECKBOX_CHECKED, LV_CHECKBOX_ENABLED).
  virtual Int32 IsChecked(void* root, void* userdata, void* obj, Int32 column) {
    (void)root, (void)userdata, (void)obj, (void)column;
    return LV_CHECKBOX_ENABLED;
  }
  virtual void SetCheck(void* root, void* userdata, void* obj, Int32 column, Bool checked,
                        const BaseContainer& msg) {
    (void)root, (void)userdata, (void)obj, (void)column, (void)checked, (void)msg;
  }
  // A click on a column header (channel BFM_INPUT_MOUSELEFT or BFM_INPUT_MOUSERIGHT); false: not
  // handled.
  virtual Bool HeaderClick(void* root, void* userdata, Int32 column, Int32 channel,
                           Bool doubleClick, Int32 mouseX, Int32 mouseY, GeUserArea* area) {
    (void)root, (void)userdata, (void)column, (void)channel, (void)doubleClick, (void)mouseX,
        (void)mouseY, (void)area;
    return false;
  }
};

namespace vorpa::host {
struct TreeAccess;
}

class TreeViewCustomGui : public BaseCustomGui {
 public:
  TreeViewCustomGui();
  ~TreeViewCustomGui() override;

  // The columns: layout holds one entry per column, in order (column id -> LV_TREE, LV_CHECKBOX
  // or LV_USER). False when the count does not match the entries.
  Bool SetLayout(Int32 columns, const BaseContainer& layout);
  // The width of a column (the columns' order: SetLayout).
  Bool SetColumnWidth(Int32 col, Int32 width);
  // The text the view writes into a header cell that DrawHeaderCell leaves to it.
  Bool SetHeaderText(Int32 col, const String& text);
  // The rows' root, the functions that answer for them and the user data handed to them.
  void SetRoot(void* root, TreeViewFunctions* functions, void* userdata);
  // Draws the view again from what the functions answer.
  void Refresh();

 private:
  friend struct vorpa::host::TreeAccess;
  void* m_root = nullptr;
  TreeViewFunctions* m_functions = nullptr;
  void* m_userdata = nullptr;
  std::vector<std::pair<Int32, Int32>> m_columns;  // column id, kind
  std::map<Int32, Int32> m_widths;
  std::map<Int32, String> m_headers;
  GeUserArea m_area;  // where the view draws
};
