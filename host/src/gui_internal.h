// What the GUI part of the headless host shares between its sources: the host's own icons, and the
// tree view's drawing and the scripted user's actions on it.
#pragma once

#include <string>

#include "c4d.h"
#include "host_gui.h"

namespace vorpa::host::detail {

// The host's icon of one of its object types (a blank 16 x 16 placeholder that asks for the colour
// profile), filed under the id with the registered icons; false for other ids. The caller holds
// the runtime's lock.
bool HostIcon(Int32 id, IconData* data);
// The icon id whose bitmap bmp is (registered, plug-in or host icon), or 0.
Int32 IconIdOf(const BaseBitmap* bmp);

}  // namespace vorpa::host::detail

namespace vorpa::host {

// The tree view's side of the scripted user: each action answers false with *error when a user
// could not do it; the view is drawn again after each action.
struct TreeAccess {
  static bool ClickCell(TreeViewCustomGui& tree, const DialogAction& a, std::string* error);
  static bool ClickHeader(TreeViewCustomGui& tree, const DialogAction& a, std::string* error);
  static bool SelectRow(TreeViewCustomGui& tree, const DialogAction& a, std::string* error);
  static void Draw(TreeViewCustomGui& tree);
  static const GeUserArea& Area(const TreeViewCustomGui& tree) { return tree.m_area; }
  static GadgetState* State(const TreeViewCustomGui& tree) { return tree.State(); }

 private:
  // The shown rows with their places and sizes, as the functions answer them now.
  struct Layout;
  static Layout MakeLayout(TreeViewCustomGui& tree);
};

}  // namespace vorpa::host
