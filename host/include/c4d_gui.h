// Dialogs and gadgets: modal dialogs with dialog resources, user areas, the list view with its
// selection, and custom GUIs (the link gadget).
//
// Headless behaviour
// - Dialog resources are JSON files "<module folder>/res/dialogs/<id>.json":
//     {"dialog": 11000, "title": "...", "gadgets": [ {"id": 11001, "kind": "userarea"}, ... ]}
//   Gadget kinds: "group" (holds "gadgets"), "static", "text", "filename", "check", "radiogroup"
//   (holds "radio" gadgets), "radio", "int" ("min", "max", "step"), "float" ("min", "max", "step",
//   "format": "frea" | "fmet" | "fdgr"), "popup" and "popupbutton" ("children": [[id, "text"], ...]),
//   "button", "listview", "userarea" ("width", "height": the size the host gives it; default its
//   minimum size), "customgui" ("gui": plug-in id, e.g. 1009180 the link gadget). Every gadget may
//   carry a "label". A dialog with a loaded resource only knows the gadgets it declares: writes to
//   other ids answer false and are recorded as errors of the dialog. A dialog without a resource
//   creates gadgets on first use.
// - A gadget is enabled when its own flag and the flags of every group around it are on.
// - Values are kept as given (SetFloat does not clamp); a scripted user's input is clamped to the
//   gadget's range. Degree gadgets ('fdgr') hold radians; their range and step are in degrees, and
//   a scripted user types degrees.
// - GeModalDialog::Open runs CreateLayout (false: the dialog does not open), InitValues (false: it
//   does not open), gives every attached user area its size (Sized, then DrawMsg over the whole
//   area), then plays the scripted user (its script format is in host_gui.h): each
//   scripted change sets the gadget and calls Command for it; core messages queued meanwhile are
//   delivered to CoreMessage after each step. Without a script the dialog is confirmed with OK
//   (Command(IDC_OK)); a script that ends without closing the dialog is confirmed the same way. A
//   dialog still open after that is closed as by its window's close box (result false).
//   Open answers true only when the dialog closed itself with Close(true).
// - User areas record their drawing calls. Fixed font metrics: every font is 12 pixels high and
//   every character 7 pixels wide.
// - The tree view (custom GUI 1000475) is declared in c4d_treeview.h.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "c4d_container.h"
#include "c4d_file.h"
#include "c4d_plugin.h"
#include "c4d_string.h"
#include "c4d_types.h"

class GeDialog;
class BaseBitmap;

// Dialog command ids of the host's own OK and Cancel.
constexpr Int32 IDC_OK = 1;
constexpr Int32 IDC_CANCEL = 2;

// Command message: the action value ('meva') and the list view's "selection changed" value.
constexpr Int32 BFM_ACTION_VALUE = 1835365985;
constexpr Int32 LV_SIMPLE_SELECTIONCHANGED = 100;

// Number formats of float gadgets.
constexpr Int32 FORMAT_FLOAT = 1718773089;  // 'frea' plain number
constexpr Int32 FORMAT_METER = 1718445428;  // 'fmet' distance
constexpr Int32 FORMAT_DEGREE =
    1717856114;  // 'fdgr' angle: value in radians, range and step in degrees

// List view layout: column key 'name' and the text column kind 'txt'.
constexpr Int32 LV_COLUMN_NAME = 1851878757;
constexpr Int32 LV_COLUMN_TEXT = 7633012;

// Host colour ids used by user areas.
constexpr Int32 COLOR_BGFOCUS = 999;
constexpr Int32 COLOR_BG = 1000;
constexpr Int32 COLOR_TEXT = 1003;
constexpr Int32 COLOR_EDGELT = 1006;
constexpr Int32 COLOR_EDGEDK = 1007;
constexpr Int32 COLOR_TEXTFOCUS = 1157;

// Bitmap drawing modes (combined as flags).
constexpr Int32 BMP_NORMALSCALED = 0x001;
constexpr Int32 BMP_ALLOWALPHA = 0x100;
constexpr Int32 BMP_DIMIMAGE = 0x004;  // drawn dimmed (how it looks is the host's)
constexpr Int32 BMP_APPLY_COLORPROFILE = 0x200;

// Mouse input: the channel (BFM_INPUT_CHANNEL) of the left and right buttons, and the keys of a
// double click and of the position.
constexpr Int32 BFM_INPUT_MOUSELEFT = 1;
constexpr Int32 BFM_INPUT_MOUSERIGHT = 2;
constexpr Int32 BFM_INPUT_DOUBLECLICK = 1768186732;  // 'idcl'
constexpr Int32 BFM_INPUT_X = 1768978552;            // 'ipxx'
constexpr Int32 BFM_INPUT_Y = 1768978809;            // 'ipyy'

// Fonts.
constexpr Int32 FONT_DEFAULT = 1;

// ------------------------------------------------------------------------------------------------
// Selection of numbers (list view items).

class BaseSelect {
 public:
  static BaseSelect* Alloc();
  static void Free(BaseSelect*& bs);

  // Number of selected elements.
  Int32 GetCount() const { return static_cast<Int32>(m_sel.size()); }
  // Number of runs of consecutive selected elements.
  Int32 GetSegments() const;
  Bool Select(Int32 num);
  Bool SelectAll(Int32 min, Int32 max);
  Bool Deselect(Int32 num);
  Bool DeselectAll();
  Bool Toggle(Int32 num);
  Bool IsSelected(Int32 num) const { return m_sel.count(num) != 0; }
  // The seg-th run [a, b] (0-based); false past the last run.
  Bool GetRange(Int32 seg, Int32 maxElements, Int32* a, Int32* b) const;
  Bool CopyTo(BaseSelect* dest) const;
  const std::set<Int32>& GetElements() const { return m_sel; }

  BaseSelect(const BaseSelect&) = delete;
  BaseSelect& operator=(const BaseSelect&) = delete;

 private:
  BaseSelect() = default;
  ~BaseSelect() = default;
  std::set<Int32> m_sel;
};

// ------------------------------------------------------------------------------------------------
// What the host records for dialogs and user areas (declared in host_gui.h).

namespace vorpa::host {
struct DrawCall;
struct GadgetState;
struct DialogSnapshot;
}  // namespace vorpa::host

// ------------------------------------------------------------------------------------------------
// User areas.

class GeUserArea {
 public:
  GeUserArea();
  virtual ~GeUserArea();

  virtual Bool Init() { return true; }
  virtual Bool InitValues() { return true; }
  // The smallest size the area wants.
  virtual Bool GetMinSize(Int32& w, Int32& h) {
    (void)w, (void)h;
    return false;
  }
  // The host tells the area its size.
  virtual void Sized(Int32 w, Int32 h) { (void)w, (void)h; }
  virtual Bool CoreMessage(Int32 id, const BaseContainer& msg) {
    (void)id, (void)msg;
    return true;
  }
  // Draw the region x1, y1, x2, y2 (inclusive pixel coordinates).
  virtual void DrawMsg(Int32 x1, Int32 y1, Int32 x2, Int32 y2, const BaseContainer& msg) {
    (void)x1, (void)y1, (void)x2, (void)y2, (void)msg;
  }
  virtual Bool InputEvent(const BaseContainer& msg) {
    (void)msg;
    return false;
  }
  virtual void Timer(const BaseContainer& msg) { (void)msg; }
  virtual Int32 Message(const BaseContainer& msg, BaseContainer& result) {
    (void)msg, (void)result;
    return 0;
  }

  // Drawing (recorded).
  void OffScreenOn();
  void DrawSetPen(Int32 colorId);
  void DrawSetPen(const Vector& color);
  void DrawRectangle(Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  // Draws the source rectangle x, y, w, h of the bitmap into wx, wy, ww, wh.
  void DrawBitmap(BaseBitmap* bmp, Int32 wx, Int32 wy, Int32 ww, Int32 wh, Int32 x, Int32 y,
                  Int32 w, Int32 h, Int32 mode);
  void DrawSetFont(Int32 fontId);
  void DrawSetTextCol(Int32 fg, Int32 bg);
  void DrawText(const String& text, Int32 x, Int32 y, Int32 flags = 0);
  void DrawLine(Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  Int32 DrawGetFontHeight() const;
  Int32 DrawGetTextWidth(const String& text) const;

  // The size the host gave the area (0 x 0 before the first Sized).
  Int32 GetWidth() const { return m_w; }
  Int32 GetHeight() const { return m_h; }
  // Asks the host to draw the whole area again (headless: at once).
  void Redraw(Bool threaded = false);
  // The dialog the area is attached to, or null.
  GeDialog* GetDialog() const { return m_dialog; }

  GeUserArea(const GeUserArea&) = delete;
  GeUserArea& operator=(const GeUserArea&) = delete;

 private:
  // The recorded drawing calls; the host and its tests read them through host_gui.h.
  const std::vector<vorpa::host::DrawCall>& GetDrawCalls() const { return m_draws; }
  void ClearDrawCalls();

  friend class GeDialog;
  friend struct GuiAccess;
  GeDialog* m_dialog = nullptr;
  Int32 m_w = 0;
  Int32 m_h = 0;
  std::vector<vorpa::host::DrawCall> m_draws;
};

// ------------------------------------------------------------------------------------------------
// Custom GUIs.

class BaseCustomGui {
 public:
  virtual ~BaseCustomGui();
  Int32 GetPluginId() const { return m_pluginId; }
  Int32 GetGadgetId() const { return m_gadgetId; }
  GeDialog* GetDialog() const { return m_dialog; }

 protected:
  BaseCustomGui() = default;
  // The gadget's recorded state (null once the dialog is gone).
  vorpa::host::GadgetState* State() const;

 private:
  friend class GeDialog;
  GeDialog* m_dialog = nullptr;
  Int32 m_pluginId = 0;
  Int32 m_gadgetId = 0;
};

// The link gadget (custom GUI 1009180): a text that opens a web address.
class HyperLinkCustomGui : public BaseCustomGui {
 public:
  // Sets the address and the shown text (either may be null: left as it is).
  void SetLinkString(const String* link, const String* text);
  String GetLink() const;
  String GetText() const;
};

// ------------------------------------------------------------------------------------------------
// Dialogs.

class GeDialog {
 public:
  GeDialog();
  virtual ~GeDialog();

  virtual Bool CreateLayout() { return true; }
  virtual Bool InitValues() { return true; }
  virtual Bool CoreMessage(Int32 id, const BaseContainer& msg) {
    (void)id, (void)msg;
    return true;
  }
  virtual Bool Command(Int32 id, const BaseContainer& msg) {
    (void)id, (void)msg;
    return true;
  }
  // True keeps the dialog open when the window's close box is used.
  virtual Bool AskClose() { return false; }
  virtual void Timer(const BaseContainer& msg) { (void)msg; }
  virtual void DestroyWindow() {}
  virtual Int32 Message(const BaseContainer& msg, BaseContainer& result) {
    (void)msg, (void)result;
    return 0;
  }

  // Loads dialog resource id from the calling module's folder "res/dialogs". False when it is
  // missing or malformed (or a MissingDialog fault fires for the id).
  Bool LoadDialogResource(Int32 id, GeResource* lr = nullptr, Int32 flags = 0) {
    (void)flags;
    return LoadDialogResourceFrom(
        lr && lr->IsLoaded() ? lr->GetResourceFolder() : GeGetPluginPath() + "res", id);
  }
  Bool SetTitle(const String& title);
  String GetTitle() const;

  // Gadgets. Each answers false for an unknown gadget (see the header comment).
  Bool Enable(Int32 id, Bool enabled);
  // The gadget's own flag and those of the groups around it.
  Bool IsEnabled(Int32 id) const;
  Bool SetBool(Int32 id, Bool value);
  Bool GetBool(Int32 id, Bool& value) const;
  Bool SetInt32(Int32 id, Int32 value, Int32 min = -2147483647 - 1, Int32 max = 2147483647,
                Int32 step = 1);
  Bool GetInt32(Int32 id, Int32& value) const;
  Bool SetFloat(Int32 id, Float value, Float min = -1.0e20, Float max = 1.0e20, Float step = 1.0,
                Int32 format = FORMAT_FLOAT);
  Bool GetFloat(Int32 id, Float& value) const;
  Bool SetString(Int32 id, const String& value);
  Bool GetString(Int32 id, String& value) const;
  Bool SetFilename(Int32 id, const Filename& value);
  Bool GetFilename(Int32 id, Filename& value) const;
  // Popups: add a child (id -1 is an empty line) or remove them all.
  Bool AddChild(Int32 id, Int32 subId, const String& text);
  Bool FreeChildren(Int32 id);
  Bool AttachUserArea(GeUserArea& area, Int32 id, USERAREAFLAGS flags = USERAREAFLAGS::NONE);
  // The custom GUI of the gadget when it is of that plug-in id, else null.
  BaseCustomGui* FindCustomGui(Int32 id, Int32 pluginId);

  // Closes the dialog with a result (modal dialogs: what Open answers).
  Bool Close(Bool result = false);
  Bool IsOpen() const { return m_open; }

  GeDialog(const GeDialog&) = delete;
  GeDialog& operator=(const GeDialog&) = delete;

  // The host's gadget store (opaque).
  struct Store;

 private:
  // What the host and its tests read through host_gui.h: the dialog resource from a given "res"
  // folder, the gadgets as they stand, and the writes to unknown gadgets and refused scripted
  // actions so far.
  Bool LoadDialogResourceFrom(const Filename& resFolder, Int32 id);
  vorpa::host::DialogSnapshot Snapshot(const std::string& label = {}) const;
  const vorpa::host::GadgetState* GetGadget(Int32 id) const;
  Int32 GetResourceId() const { return m_resource; }
  std::vector<std::string> GetErrors() const;

 protected:
  friend struct GuiAccess;
  friend class BaseCustomGui;
  friend class SimpleListView;
  std::shared_ptr<Store> m_store;
  Int32 m_resource = 0;
  Bool m_open = false;
  Bool m_closed = false;
  Bool m_result = false;
};

class GeModalDialog : public GeDialog {
 public:
  GeModalDialog() = default;
  ~GeModalDialog() override = default;
  // Opens the dialog modally and plays the scripted user; true only when it closed with true.
  Bool Open(Int32 xpos = -1, Int32 ypos = -1, Int32 defaultw = 0, Int32 defaulth = 0,
            Bool resizeable = false);
  Bool GetResult() const { return m_result; }
};

// ------------------------------------------------------------------------------------------------
// List view (its items and selection live in the dialog's gadget; the object is a handle).

class SimpleListView {
 public:
  SimpleListView() = default;
  ~SimpleListView() = default;
  Bool AttachListView(GeDialog* dialog, Int32 id);
  // The columns: data holds one entry per column (column key -> column kind, e.g. 'name' -> 'txt').
  Bool SetLayout(Int32 columns, const BaseContainer& data);
  // Adds an item, or replaces the data of the item with that id.
  Bool SetItem(Int32 id, const BaseContainer& data);
  Bool GetItem(Int32 id, BaseContainer* data) const;
  Int32 GetItemCount() const;
  // The num-th item in the list's order.
  Bool GetItemLine(Int32 num, Int32* id, BaseContainer* data) const;
  Bool RemoveItem(Int32 id);
  // Fills selection with the selected item ids; answers their number.
  Int32 GetSelection(BaseSelect* selection) const;
  Bool SetSelection(BaseSelect* selection);
  void DataChanged();

  SimpleListView(const SimpleListView&) = delete;
  SimpleListView& operator=(const SimpleListView&) = delete;

 private:
  vorpa::host::GadgetState* State() const;
  std::weak_ptr<GeDialog::Store> m_store;
  Int32 m_id = 0;
};
