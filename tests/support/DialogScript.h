// The scripted user's actions, as tests write them for a dialog script of the host: set a gadget,
// press a button, pick list items, click tree view cells and headers and select their rows, record
// the gadgets, run a call on the open dialog, resize a user area, and close the dialog.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "c4d.h"
#include "host_gui.h"
#include "host_runtime.h"

namespace dialog_script {

using vorpa::host::DialogAction;

// Sets a gadget to a value (check box, radio button, popup child, number, text, file name).
inline DialogAction Set(Int32 id, GeData value) {
  DialogAction a;
  a.kind = DialogAction::Kind::Set;
  a.id = id;
  a.value = std::move(value);
  return a;
}

// Ticks or clears a check box, or picks a radio button.
inline DialogAction SetOn(Int32 id, bool on) {
  return Set(id, GeData(Int32(on ? 1 : 0)));
}

inline DialogAction Press(Int32 id) {
  DialogAction a;
  a.kind = DialogAction::Kind::Press;
  a.id = id;
  return a;
}

// Selects these item ids of a list view (none: clears its selection).
inline DialogAction Select(Int32 id, std::vector<Int32> items) {
  DialogAction a;
  a.kind = DialogAction::Kind::Select;
  a.id = id;
  a.items = std::move(items);
  return a;
}

// Records the gadgets under a label.
inline DialogAction Snap(const std::string& label) {
  DialogAction a;
  a.kind = DialogAction::Kind::Snapshot;
  a.label = label;
  return a;
}

// Runs f with the open dialog.
inline DialogAction Call(std::function<void(GeDialog&)> f) {
  DialogAction a;
  a.kind = DialogAction::Kind::Call;
  a.call = std::move(f);
  return a;
}

// Resizes a user area, which is then drawn again.
inline DialogAction Resize(Int32 id, Int32 width, Int32 height) {
  DialogAction a;
  a.kind = DialogAction::Kind::Size;
  a.id = id;
  a.width = width;
  a.height = height;
  return a;
}

// A click on a tree view cell: the row by its place among the shown rows, the column by its id.
inline DialogAction ClickCell(Int32 id, Int32 row, Int32 column,
                              Int32 channel = BFM_INPUT_MOUSELEFT, bool doubleClick = false) {
  DialogAction a;
  a.kind = DialogAction::Kind::ClickCell;
  a.id = id;
  a.row = row;
  a.column = column;
  a.channel = channel;
  a.doubleClick = doubleClick;
  return a;
}

// A click on the cell of the row with that name.
inline DialogAction ClickCell(Int32 id, const std::string& rowName, Int32 column,
                              Int32 channel = BFM_INPUT_MOUSELEFT) {
  DialogAction a = ClickCell(id, 0, column, channel);
  a.rowName = rowName;
  return a;
}

// A click on a tree view column header.
inline DialogAction ClickHeader(Int32 id, Int32 column, Int32 channel = BFM_INPUT_MOUSELEFT,
                                bool doubleClick = false) {
  DialogAction a;
  a.kind = DialogAction::Kind::ClickHeader;
  a.id = id;
  a.column = column;
  a.channel = channel;
  a.doubleClick = doubleClick;
  return a;
}

// Selects the tree view row with that name (SELECTION_NEW, SELECTION_ADD or SELECTION_SUB).
inline DialogAction SelectRow(Int32 id, const std::string& rowName, Int32 mode = SELECTION_NEW) {
  DialogAction a;
  a.kind = DialogAction::Kind::SelectRow;
  a.id = id;
  a.rowName = rowName;
  a.mode = mode;
  return a;
}

inline DialogAction Ok() {
  DialogAction a;
  a.kind = DialogAction::Kind::Ok;
  return a;
}

inline DialogAction Cancel() {
  DialogAction a;
  a.kind = DialogAction::Kind::Cancel;
  return a;
}

// The window's close box.
inline DialogAction Close() {
  DialogAction a;
  a.kind = DialogAction::Kind::Close;
  return a;
}

}  // namespace dialog_script
