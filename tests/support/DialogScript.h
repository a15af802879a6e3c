// The scripted user's actions, as tests write them for a dialog script of the host: set a gadget,
// press a button, pick list items, record the gadgets, run a call on the open dialog, resize a user
// area, and close the dialog.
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
