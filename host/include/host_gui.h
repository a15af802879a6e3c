// The host's own side of dialogs: what it records and keeps per dialog and user area, the scripted
// user that plays modal dialogs, and the hooks other host parts use. The host program and the tests
// include it; modules see dialogs only through c4d_gui.h.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "c4d_gui.h"
#include "c4d_treeview.h"

// ------------------------------------------------------------------------------------------------
// What the host records and keeps per dialog and user area (also what the tests read).

namespace vorpa::host {

enum class DrawKind {
  OffScreenOn,
  SetPen,
  SetPenColor,
  Rectangle,
  Bitmap,
  SetFont,
  SetTextColor,
  Text,
  Line
};

struct DrawCall {
  DrawKind kind = DrawKind::OffScreenOn;
  // SetPen: colour id; Rectangle and Line: x1, y1, x2, y2; Bitmap: wx, wy, ww, wh (destination),
  // x, y, w, h (source), mode; SetFont: font id; SetTextColor: fg, bg; Text: x, y, flags.
  std::vector<Int32> args;
  Vector color;        // SetPenColor
  std::string text;    // Text
  std::string bitmap;  // Bitmap: the image file the bitmap came from
  Int32 bitmapW = 0;   // Bitmap: the bitmap's size
  Int32 bitmapH = 0;
  Int32 icon = 0;  // Bitmap: the icon id when the bitmap is one of the host's icons (GetIcon)
};

// What a cell's drawing calls showed, as a person would read it: the texts written, and
// "icon ID" (or the image file) for each bitmap, with " dimmed" when drawn dimmed; joined by
// spaces.
std::string DescribeDrawing(const std::vector<DrawCall>& calls, size_t from = 0,
                            size_t to = static_cast<size_t>(-1));

// A tree view as it was last drawn (c4d_treeview.h).
struct TreeRowSeen {
  std::string name;  // GetName
  int depth = 0;     // how deep the row is nested; rows of the first level are at depth 0
  bool selected = false;
  std::vector<std::string> cells;  // per column: what the cell showed (DescribeDrawing)
};

struct TreeSeen {
  int drawings = 0;                  // times the view was drawn
  std::vector<Int32> columns;        // column ids, in order
  std::vector<std::string> headers;  // what each header cell showed
  std::vector<Int32> sortArrows;     // per column: TREEVIEW_SORT_UP, _DOWN or _NONE
  std::vector<TreeRowSeen> rows;     // the rows shown, in order
  // The context menu last offered (entry id and text), and the entry last chosen (0: none).
  std::vector<std::pair<Int32, std::string>> menu;
  Int32 menuChosen = 0;
};
// A column id as its four letters when it is one ('cobj'), else as a number.
std::string ColumnName(Int32 column);
// The rows of a tree view as a table of text lines: the headers, then one line per row (selected
// rows marked with "*"), columns aligned.
std::vector<std::string> TreeTable(const TreeSeen& tree);

enum class GadgetKind {
  Unknown,
  Group,
  Static,
  Text,
  Filename,
  Check,
  RadioGroup,
  Radio,
  Int,
  Float,
  Popup,
  PopupButton,
  Button,
  ListView,
  UserArea,
  CustomGui
};
const char* GadgetKindName(GadgetKind kind);

struct GadgetState {
  Int32 id = 0;
  GadgetKind kind = GadgetKind::Unknown;
  std::string label;
  Int32 parent = 0;     // the group around it (0: none)
  Bool enabled = true;  // the gadget's own flag
  GeData value;  // Bool (as Int32), Int32 (popups: the selected child id), Float, String, Filename
  Float min = -1.0e20, max = 1.0e20, step = 1.0;
  Int32 format = FORMAT_FLOAT;
  std::vector<std::pair<Int32, String>> children;  // popups
  // List view.
  Int32 columns = 0;
  BaseContainer layout;
  std::vector<std::pair<Int32, BaseContainer>> items;  // item id and data, in insertion order
  std::set<Int32> selection;                           // selected item ids
  Int32 dataChanged = 0;
  // Custom GUIs.
  Int32 gui = 0;
  String link, linkText;  // link gadget
  BaseContainer custom;   // state of other custom GUIs
  // User areas.
  Bool attached = false;
  USERAREAFLAGS areaFlags = USERAREAFLAGS::NONE;
  Int32 width = 0, height = 0;  // from the resource (0: the area's minimum size)
  std::vector<DrawCall> draws;  // in a snapshot: the area's drawing calls so far
  // Tree view (custom GUI 1000475).
  TreeSeen tree;
};

struct DialogSnapshot {
  std::string label;
  std::map<Int32, GadgetState> gadgets;
  const GadgetState* Find(Int32 id) const;
  // Own flag and every group around it.
  bool Enabled(Int32 id) const;
  // Popup children as (id, text) pairs; empty when not a popup.
  std::vector<std::pair<Int32, std::string>> Children(Int32 id) const;
};

struct DialogRecord {
  Int32 resource = 0;  // dialog resource id (0: none loaded)
  std::string title;
  bool opened = false;  // CreateLayout and InitValues answered true
  bool result = false;  // what Open answered
  bool scripted = false;
  std::vector<Int32> commands;            // ids sent to Command, in order
  std::vector<std::string> errors;        // undeclared gadget writes, refused scripted actions ...
  std::vector<std::string> mistakes;      // the refused scripted actions, each after its place in
                                          // the script ("dialogs[0].actions[2]: ...")
  std::vector<DialogSnapshot> snapshots;  // "snapshot" actions, then the state at closing
};

// ------------------------------------------------------------------------------------------------
// Hooks of the layout and of other host parts.

// Gives a user area a size as the host's layout does: Sized(w, h), then DrawMsg over the whole area
// (0, 0, w - 1, h - 1). A negative size uses the area's minimum size (32 x 32 when it has none).
void LayoutUserArea(GeUserArea& area, Int32 w = -1, Int32 h = -1);

// Makes the custom GUI object of a plug-in id for a dialog gadget (the host owns it). The link
// gadget 1009180 is built in; other custom GUIs register a maker.
using CustomGuiMaker = std::function<BaseCustomGui*()>;
void RegisterCustomGui(Int32 pluginId, CustomGuiMaker maker);

// The drawing area of a tree view (its recorded calls: DrawCallsOf).
const GeUserArea& TreeViewAreaOf(const TreeViewCustomGui& tree);
// What the tree view showed when it was last drawn.
const TreeSeen& TreeViewSeenOf(const TreeViewCustomGui& tree);
}  // namespace vorpa::host

// ------------------------------------------------------------------------------------------------
// The scripted user and the dialog records.
//
// Script format (JSON), as tests write it and as vorpa-host reads it under "dialogs" of its
// --script file: a list of dialog scripts; each opened dialog takes the first queued script whose
// "dialog" is its resource id (a script without "dialog" fits any dialog):
//   {"dialogs": [
//     {"dialog": 11000, "about": "what the script does (a note, not read)", "actions": [
//        {"set": 12407, "value": true},       check box, radio button, popup (child id, or the
//                                             entry's text as a string), int, float (degree
//                                             gadgets: degrees), text, file name; then Command(id)
//                                             (radio buttons: Command(group id))
//        {"select": 11307, "items": [0]},     list view selection by item id, or by the item's
//                                             'name' column text ("items": ["house"]); then
//                                             Command(id) with BFM_ACTION_VALUE 100 ("items": []
//                                             clears it)
//        {"press": 11406},                    Command(id) (a button)
//        {"size": 11001, "width": 50, "height": 50},  user area resized and drawn again
//        {"click": 20002, "row": 0, "column": "cobj"},  tree view: a click on a cell; "row" is
//                                             the row's place among the shown rows (0 = first)
//                                             or its name; "column" the column id, as a number
//                                             or its four letters; "button": "left" (default)
//                                             or "right"; "double": true for a double click;
//                                             "menu": an entry id of the context menu a right
//                                             click offers, chosen
//        {"header": 20002, "column": "cnt0"},  tree view: a click on a column header ("button",
//                                             "double" as above)
//        {"select": 20002, "row": "Wall", "mode": "add"},  tree view: selects a row; "mode":
//                                             "new" (default), "add" or "remove" (or 0, 1, 2)
//        {"snapshot": "label"},               records the gadgets
//        "ok" | "cancel" | "close"            Command(IDC_OK) / Command(IDC_CANCEL) / close box
//     ]}
//   ]}
// A key that an action, a dialog script or the script file does not take is refused while the script
// is read, naming its place. Actions on a disabled or unknown gadget, and values a user could not
// enter (a popup child that does not exist, a text for a check box), are refused: recorded as an
// error and a mistake (with the action's place) of the dialog, and skipped.

namespace vorpa::host {

struct DialogAction {
  enum class Kind {
    Set,
    Select,
    Press,
    Size,
    Snapshot,
    Ok,
    Cancel,
    Close,
    Call,
    ClickCell,
    ClickHeader,
    SelectRow
  };
  Kind kind = Kind::Press;
  Int32 id = 0;
  GeData value;                         // Set
  std::vector<Int32> items;             // Select: item ids
  std::vector<std::string> itemNames;   // Select: items by the text of their 'name' column
  Int32 width = 0, height = 0;          // Size
  std::string label;                    // Snapshot
  std::function<void(GeDialog&)> call;  // Call (tests only): runs with the open dialog
  // Tree views: the row by place (rowName empty) or by name, the column, the mouse channel
  // (BFM_INPUT_MOUSELEFT / BFM_INPUT_MOUSERIGHT), a double click, the context menu entry to choose
  // (0: none) and the select mode.
  Int32 row = 0;
  std::string rowName;
  Int32 column = 0;
  Int32 channel = BFM_INPUT_MOUSELEFT;
  bool doubleClick = false;
  Int32 menu = 0;
  Int32 mode = SELECTION_NEW;
  std::string place;  // where the script file holds it ("dialogs[0].actions[2]"), for its mistakes
};

struct DialogScript {
  Int32 dialog = 0;  // resource id it is for (0: any)
  std::vector<DialogAction> actions;
  std::string place = {};  // where the script file holds it ("dialogs[0]")
};

// What the host records of a dialog or user area, read by the host program and the tests.
DialogSnapshot SnapshotOf(const GeDialog& dialog, const std::string& label = {});
const GadgetState* GadgetOf(const GeDialog& dialog, Int32 id);
Int32 ResourceIdOf(const GeDialog& dialog);
// Writes to unknown gadgets and refused scripted actions so far.
std::vector<std::string> ErrorsOf(const GeDialog& dialog);
// Loads the dialog resource id from a given "res" folder.
Bool LoadDialogResourceFrom(GeDialog& dialog, const Filename& resFolder, Int32 id);
const std::vector<DrawCall>& DrawCallsOf(const GeUserArea& area);
void ClearDrawCalls(GeUserArea& area);

void QueueDialogScript(DialogScript script);
// Parses the "dialogs" value (a JSON list of scripts, or one script object) and queues the scripts.
bool QueueDialogScripts(const std::string& json, std::string* error = nullptr);
// Checks the queued scripts against the dialog resources of the given "res" folders before any
// dialog opens: each script's dialog is one of theirs, and each action names a gadget of it that
// takes such an action and value. False and *error (with the place in the script) for the first
// mistake. Scripts for any dialog (no "dialog") are checked when they run.
bool CheckDialogScripts(const std::vector<std::string>& resFolders, std::string* error);
size_t PendingDialogScripts();
// Every dialog opened in this session, in order of opening (references stay valid while dialogs
// open, also nested ones).
const std::deque<DialogRecord>& DialogRecords();
// Drops queued scripts and records.
void ResetDialogs();

}  // namespace vorpa::host
