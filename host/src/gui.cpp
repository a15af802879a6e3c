// Dialogs, gadgets, user areas, the list view and custom GUIs of the headless host.
#include "c4d_gui.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "json_read.h"

#include "gui_internal.h"
#include "host_gui.h"
#include "host_runtime.h"
#include "runtime_internal.h"

using vorpa::host::DialogAction;
using vorpa::host::DialogRecord;
using vorpa::host::DialogScript;
using vorpa::host::DialogSnapshot;
using vorpa::host::DrawCall;
using vorpa::host::DrawKind;
using vorpa::host::GadgetKind;
using vorpa::host::GadgetState;

namespace {

// Used to turn degree input into radians.
constexpr Float kPi = 3.14159265358979323846;
// Text metrics are fixed because nothing is rendered. Example: a width of 5 characters × 7 = 35.
constexpr Int32 kFontHeight = 12;
constexpr Int32 kCharWidth = 7;

}  // namespace

// ------------------------------------------------------------------------------------------------
// The dialog's gadget store.

struct GeDialog::Store {
  // Cleared by ~GeDialog, so holders of the shared store can see that the dialog is gone.
  GeDialog* dialog = nullptr;
  // Set by a successful resource load; from then on, writes reach only declared gadgets.
  bool hasResource = false;
  String title;
  std::map<Int32, GadgetState> gadgets;
  std::map<Int32, GeUserArea*> areas;  // attached user areas (not owned)
  // The custom GUIs are owned here, one per gadget id.
  std::map<Int32, std::unique_ptr<BaseCustomGui>> guis;
  // Mistakes collected while the dialog lives; Open copies them into its record.
  std::vector<std::string> errors;

  GadgetState* Find(Int32 id) {
    auto it = gadgets.find(id);
    return it == gadgets.end() ? nullptr : &it->second;
  }
  const GadgetState* Find(Int32 id) const {
    auto it = gadgets.find(id);
    return it == gadgets.end() ? nullptr : &it->second;
  }
  // The gadget for a write: a dialog with a resource knows only its declared gadgets.
  GadgetState* Touch(Int32 id, GadgetKind kind, const char* what) {
    if (GadgetState* g = Find(id)) return g;
    if (hasResource) {
      errors.push_back(std::string(what) + " of unknown gadget " + std::to_string(id));
      return nullptr;
    }
    // Without a resource, the first write creates the gadget with the given kind. A gadget that
    // already exists keeps its kind.
    GadgetState& g = gadgets[id];
    g.id = id;
    g.kind = kind;
    return &g;
  }
  bool Enabled(Int32 id) const {
    // Walks the parent chain up to the root id 0. A missing or disabled ancestor disables the
    // gadget, and the depth cap ends a parent cycle. Example: gadget 5 under group 2 reports
    // disabled when 2 is.
    for (int depth = 0; id != 0 && depth < 64; ++depth) {
      const GadgetState* g = Find(id);
      if (!g) return false;
      if (!g->enabled) return false;
      id = g->parent;
    }
    return true;
  }
};

// The one place through which the free functions here reach the internals of dialogs and user
// areas.
struct GuiAccess {
  static GeDialog::Store* StoreOf(GeDialog* d) { return d->m_store.get(); }
  static void SetArea(GeUserArea& a, GeDialog* d) { a.m_dialog = d; }
  static void Resize(GeUserArea& a, Int32 w, Int32 h) {
    a.m_w = w;
    a.m_h = h;
  }
  static void Record(GeUserArea& a, DrawCall call) { a.m_draws.push_back(std::move(call)); }
  static void SetOpen(GeDialog& d, bool open) { d.m_open = open; }
  static bool Closed(const GeDialog& d) { return d.m_closed; }
  static void ResetClose(GeDialog& d) {
    d.m_closed = false;
    d.m_result = false;
  }
  static bool Result(const GeDialog& d) { return d.m_result; }
  static DialogSnapshot Snapshot(const GeDialog& d, const std::string& label) {
    return d.Snapshot(label);
  }
  static const GadgetState* Gadget(const GeDialog& d, Int32 id) { return d.GetGadget(id); }
  static Int32 ResourceId(const GeDialog& d) { return d.GetResourceId(); }
  static std::vector<std::string> Errors(const GeDialog& d) { return d.GetErrors(); }
  static Bool LoadFrom(GeDialog& d, const Filename& res, Int32 id) {
    return d.LoadDialogResourceFrom(res, id);
  }
  static const std::vector<DrawCall>& Draws(const GeUserArea& a) { return a.GetDrawCalls(); }
  static void ClearDraws(GeUserArea& a) { a.ClearDrawCalls(); }
};

namespace vorpa::host {
// Entry points for tests; each one forwards to GuiAccess.
DialogSnapshot SnapshotOf(const GeDialog& dialog, const std::string& label) {
  return GuiAccess::Snapshot(dialog, label);
}
const GadgetState* GadgetOf(const GeDialog& dialog, Int32 id) {
  return GuiAccess::Gadget(dialog, id);
}
Int32 ResourceIdOf(const GeDialog& dialog) {
  return GuiAccess::ResourceId(dialog);
}
std::vector<std::string> ErrorsOf(const GeDialog& dialog) {
  return GuiAccess::Errors(dialog);
}
Bool LoadDialogResourceFrom(GeDialog& dialog, const Filename& resFolder, Int32 id) {
  return GuiAccess::LoadFrom(dialog, resFolder, id);
}
const std::vector<DrawCall>& DrawCallsOf(const GeUserArea& area) {
  return GuiAccess::Draws(area);
}
void ClearDrawCalls(GeUserArea& area) {
  GuiAccess::ClearDraws(area);
}
}  // namespace vorpa::host

// ------------------------------------------------------------------------------------------------
// Session state of the GUI part.

namespace vorpa::host::gui {

// The recursive mutex guards the queued scripts, the records and the custom GUI makers.
struct GuiState {
  std::recursive_mutex mutex;
  std::deque<DialogScript> scripts;
  std::deque<DialogRecord> records;
  std::map<Int32, CustomGuiMaker> makers;
};

// Created on first use and shared by the whole process.
GuiState& G() {
  static GuiState state;
  return state;
}

}  // namespace vorpa::host::gui

using vorpa::host::gui::G;

namespace vorpa::host {

// Names match those KindFromName reads in resources.
const char* GadgetKindName(GadgetKind kind) {
  switch (kind) {
    case GadgetKind::Group: return "group";
    case GadgetKind::Static: return "static";
    case GadgetKind::Text: return "text";
    case GadgetKind::Filename: return "filename";
    case GadgetKind::Check: return "check";
    case GadgetKind::RadioGroup: return "radiogroup";
    case GadgetKind::Radio: return "radio";
    case GadgetKind::Int: return "int";
    case GadgetKind::Float: return "float";
    case GadgetKind::Popup: return "popup";
    case GadgetKind::PopupButton: return "popupbutton";
    case GadgetKind::Button: return "button";
    case GadgetKind::ListView: return "listview";
    case GadgetKind::UserArea: return "userarea";
    case GadgetKind::CustomGui: return "customgui";
    case GadgetKind::Unknown: break;
  }
  return "unknown";
}

// An unknown or empty name gives Unknown.
static GadgetKind KindFromName(const std::string& name) {
  static const std::pair<const char*, GadgetKind> kinds[] = {
      {"group", GadgetKind::Group},
      {"static", GadgetKind::Static},
      {"text", GadgetKind::Text},
      {"filename", GadgetKind::Filename},
      {"check", GadgetKind::Check},
      {"radiogroup", GadgetKind::RadioGroup},
      {"radio", GadgetKind::Radio},
      {"int", GadgetKind::Int},
      {"float", GadgetKind::Float},
      {"popup", GadgetKind::Popup},
      {"popupbutton", GadgetKind::PopupButton},
      {"button", GadgetKind::Button},
      {"listview", GadgetKind::ListView},
      {"userarea", GadgetKind::UserArea},
      {"customgui", GadgetKind::CustomGui}};
  for (const auto& k : kinds)
    if (name == k.first) return k.second;
  return GadgetKind::Unknown;
}

// Any other name gives FORMAT_FLOAT.
static Int32 FormatFromName(const std::string& name) {
  if (name == "fmet") return FORMAT_METER;
  if (name == "fdgr") return FORMAT_DEGREE;
  return FORMAT_FLOAT;
}

const GadgetState* DialogSnapshot::Find(Int32 id) const {
  auto it = gadgets.find(id);
  return it == gadgets.end() ? nullptr : &it->second;
}

// Same walk and depth cap as the store's Enabled, over the copied gadgets.
bool DialogSnapshot::Enabled(Int32 id) const {
  for (int depth = 0; id != 0 && depth < 64; ++depth) {
    const GadgetState* g = Find(id);
    if (!g || !g->enabled) return false;
    id = g->parent;
  }
  return true;
}

std::vector<std::pair<Int32, std::string>> DialogSnapshot::Children(Int32 id) const {
  std::vector<std::pair<Int32, std::string>> out;
  if (const GadgetState* g = Find(id))
    for (const auto& c : g->children) out.emplace_back(c.first, c.second.GetUtf8());
  return out;
}

// A second registration for the same id replaces the first maker.
void RegisterCustomGui(Int32 pluginId, CustomGuiMaker maker) {
  std::lock_guard lock(G().mutex);
  G().makers[pluginId] = std::move(maker);
}

// Scripts queue in order; a dialog's Open takes the first one that fits it.
void QueueDialogScript(DialogScript script) {
  std::lock_guard lock(G().mutex);
  G().scripts.push_back(std::move(script));
}

size_t PendingDialogScripts() {
  std::lock_guard lock(G().mutex);
  return G().scripts.size();
}

// Returned without taking the mutex.
const std::deque<DialogRecord>& DialogRecords() {
  return G().records;
}

// Registered custom GUI makers survive a reset.
void ResetDialogs() {
  std::lock_guard lock(G().mutex);
  G().scripts.clear();
  G().records.clear();
}

// ---- script parsing ----

// A tree view column named by its id or by its four letters ("cobj").
static bool ParseColumn(const nlohmann::json& v, Int32* column) {
  // An integer is taken as it is. Four characters are packed big-endian, the first one in the top
  // byte: "abcd" gives 0x61626364.
  if (v.is_number_integer()) {
    *column = v.get<Int32>();
    return true;
  }
  if (!v.is_string() || v.get<std::string>().size() != 4) return false;
  UInt32 id = 0;
  for (unsigned char c : v.get<std::string>()) id = (id << 8) | c;
  *column = static_cast<Int32>(id);
  return true;
}

// The first key of an object that is not among the known ones, "" when there is none: a misspelt
// key ("valeu") is a mistake of the script, never ignored.
static std::string UnknownKey(const nlohmann::json& object,
                              std::initializer_list<const char*> known) {
  // nlohmann::json keeps object keys sorted by default, so "first" means alphabetically first.
  for (const auto& [key, value] : object.items()) {
    bool found = false;
    for (const char* k : known) found = found || key == k;
    if (!found) return key;
  }
  return std::string();
}

// A click on a tree view cell or header, or a row selection.
static bool ParseTreeAction(const nlohmann::json& a, DialogAction* out, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  // When several are present, "click" wins over "header", and "header" over "select".
  const char* key = a.contains("click") ? "click" : a.contains("header") ? "header" : "select";
  out->kind = a.contains("click")    ? DialogAction::Kind::ClickCell
              : a.contains("header") ? DialogAction::Kind::ClickHeader
                                     : DialogAction::Kind::SelectRow;
  if (!a[key].is_number_integer()) return fail(std::string("\"") + key + "\" needs a gadget id");
  out->id = a[key].get<Int32>();
  const std::string unknown =
      out->kind == DialogAction::Kind::ClickCell
          ? UnknownKey(a, {"click", "row", "column", "button", "double", "menu"})
      : out->kind == DialogAction::Kind::ClickHeader
          ? UnknownKey(a, {"header", "column", "button", "double"})
          : UnknownKey(a, {"select", "row", "mode"});
  if (!unknown.empty())
    return fail(std::string("\"") + key + "\" takes no key \"" + unknown + "\"");
  // A header click names no row; a row selection names no column.
  if (out->kind != DialogAction::Kind::ClickHeader) {
    if (!a.contains("row")) return fail(std::string("\"") + key + "\" needs a \"row\"");
    const nlohmann::json& row = a["row"];
    // A row is either a number or a non-empty name.
    if (row.is_number_integer())
      out->row = row.get<Int32>();
    else if (row.is_string() && !row.get<std::string>().empty())
      out->rowName = row.get<std::string>();
    else
      return fail("\"row\" must be a row number or a row name");
  }
  if (out->kind != DialogAction::Kind::SelectRow &&
      (!a.contains("column") || !ParseColumn(a["column"], &out->column)))
    return fail(std::string("\"") + key + "\" needs a \"column\": an id or four letters");
  // Without "button", the action keeps its default channel.
  if (a.contains("button")) {
    const nlohmann::json& b = a["button"];
    if (b == "left")
      out->channel = BFM_INPUT_MOUSELEFT;
    else if (b == "right")
      out->channel = BFM_INPUT_MOUSERIGHT;
    else
      return fail("\"button\" must be \"left\" or \"right\"");
  }
  if (a.contains("double")) {
    if (!a["double"].is_boolean()) return fail("\"double\" must be true or false");
    out->doubleClick = a["double"].get<bool>();
  }
  if (a.contains("menu")) {
    // Zero is refused as a menu entry id.
    if (!a["menu"].is_number_integer() || a["menu"].get<Int64>() == 0)
      return fail("\"menu\" must be a context menu entry id");
    out->menu = a["menu"].get<Int32>();
  }
  if (a.contains("mode")) {
    // A mode is given either by name or by the number of the matching SELECTION_ constant.
    static const std::pair<const char*, Int32> modes[] = {
        {"new", SELECTION_NEW}, {"add", SELECTION_ADD}, {"remove", SELECTION_SUB}};
    const nlohmann::json& m = a["mode"];
    bool known = false;
    for (const auto& [name, mode] : modes)
      if ((m.is_string() && m == name) || (m.is_number_integer() && m.get<Int64>() == mode)) {
        out->mode = mode;
        known = true;
      }
    if (!known) return fail("\"mode\" must be \"new\", \"add\" or \"remove\" (0, 1, 2)");
  }
  return true;
}

static bool ParseActionKind(const nlohmann::json& a, DialogAction* out, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  auto idOf = [&](const nlohmann::json& v, Int32* id) {
    if (!v.is_number_integer()) return false;
    *id = v.get<Int32>();
    return true;
  };
  // The string form knows only "ok", "cancel" and "close".
  if (a.is_string()) {
    const std::string s = a.get<std::string>();
    if (s == "ok")
      out->kind = DialogAction::Kind::Ok;
    else if (s == "cancel")
      out->kind = DialogAction::Kind::Cancel;
    else if (s == "close")
      out->kind = DialogAction::Kind::Close;
    else
      return fail("unknown dialog action \"" + s + "\"");
    return true;
  }
  if (!a.is_object()) return fail("a dialog action must be a string or an object");
  // Object forms are tried in a fixed order: set, tree actions, select, press, size, snapshot,
  // then the ok, cancel and close keys. An object holding two of them is read as the first, and
  // ParseAction then refuses the other key.
  if (a.contains("set")) {
    out->kind = DialogAction::Kind::Set;
    if (!idOf(a["set"], &out->id)) return fail("\"set\" needs a gadget id");
    if (!a.contains("value")) return fail("\"set\" needs a \"value\"");
    const nlohmann::json& v = a["value"];
    // true and false become Int32 1 and 0, which is the form ActionMismatch expects for checks and
    // radios.
    if (v.is_boolean())
      out->value = GeData(Int32(v.get<bool>() ? 1 : 0));
    else if (v.is_number_integer())
      out->value = GeData(v.get<Int32>());
    else if (v.is_number())
      out->value = GeData(v.get<double>());
    else if (v.is_string())
      out->value = GeData(String(v.get<std::string>()));
    else
      return fail("\"value\" must be a bool, a number or a string");
    return true;
  }
  // "select" with a "row" is a tree-view row; "select" alone is a list-view selection, handled
  // below.
  if (a.contains("click") || a.contains("header") || (a.contains("select") && a.contains("row")))
    return ParseTreeAction(a, out, error);
  if (a.contains("select")) {
    out->kind = DialogAction::Kind::Select;
    if (!idOf(a["select"], &out->id)) return fail("\"select\" needs a gadget id");
    if (a.contains("items")) {
      if (!a["items"].is_array()) return fail("\"items\" must be a list of item ids");
      for (const auto& i : a["items"]) {
        if (i.is_number_integer())
          out->items.push_back(i.get<Int32>());
        else if (i.is_string())
          out->itemNames.push_back(i.get<std::string>());
        else
          return fail("\"items\" must be a list of item ids or item names");
      }
    }
    return true;
  }
  if (a.contains("press")) {
    out->kind = DialogAction::Kind::Press;
    if (!idOf(a["press"], &out->id)) return fail("\"press\" needs a gadget id");
    return true;
  }
  if (a.contains("size")) {
    out->kind = DialogAction::Kind::Size;
    if (!idOf(a["size"], &out->id)) return fail("\"size\" needs a gadget id");
    if (!a.contains("width") || !a.contains("height") || !idOf(a["width"], &out->width) ||
        !idOf(a["height"], &out->height))
      return fail("\"size\" needs \"width\" and \"height\"");
    return true;
  }
  if (a.contains("snapshot")) {
    out->kind = DialogAction::Kind::Snapshot;
    // A snapshot value that is not a string leaves the label empty.
    if (a["snapshot"].is_string()) out->label = a["snapshot"].get<std::string>();
    return true;
  }
  // Only the key matters here; its value is not read.
  if (a.contains("ok"))
    out->kind = DialogAction::Kind::Ok;
  else if (a.contains("cancel"))
    out->kind = DialogAction::Kind::Cancel;
  else if (a.contains("close"))
    out->kind = DialogAction::Kind::Close;
  else
    return fail("unknown dialog action " + a.dump());
  return true;
}

// An action, with no key beyond those of its kind.
static bool ParseAction(const nlohmann::json& a, DialogAction* out, std::string* error) {
  if (!ParseActionKind(a, out, error)) return false;
  // A string action carries no keys to check.
  if (!a.is_object()) return true;
  std::string unknown;
  switch (out->kind) {
    case DialogAction::Kind::Set: unknown = UnknownKey(a, {"set", "value"}); break;
    case DialogAction::Kind::Select: unknown = UnknownKey(a, {"select", "items"}); break;
    case DialogAction::Kind::Press: unknown = UnknownKey(a, {"press"}); break;
    case DialogAction::Kind::Size: unknown = UnknownKey(a, {"size", "width", "height"}); break;
    case DialogAction::Kind::Snapshot: unknown = UnknownKey(a, {"snapshot"}); break;
    case DialogAction::Kind::Ok: unknown = UnknownKey(a, {"ok"}); break;
    case DialogAction::Kind::Cancel: unknown = UnknownKey(a, {"cancel"}); break;
    case DialogAction::Kind::Close: unknown = UnknownKey(a, {"close"}); break;
    default: break;  // the tree view actions check their keys themselves
  }
  if (unknown.empty()) return true;
  if (error) *error = "the action takes no key \"" + unknown + "\"";
  return false;
}

// A dialog script at its place in the script file ("dialogs[0]"); a mistake is said with the place.
static bool ParseScript(const nlohmann::json& j, const std::string& place, DialogScript* out,
                        std::string* error) {
  auto fail = [&](const std::string& where, const std::string& text) {
    if (error) *error = where + ": " + text;
    return false;
  };
  // Every mistake is reported with its place, for example "dialogs[0].actions[2]: ...".
  if (!j.is_object()) return fail(place, "a dialog script must be an object");
  if (const std::string unknown = UnknownKey(j, {"dialog", "about", "actions"}); !unknown.empty())
    return fail(place, "a dialog script takes no key \"" + unknown + "\"");
  out->place = place;
  // Without "dialog", the script keeps its default id, and Open treats an id of 0 as a match for
  // any dialog.
  if (j.contains("dialog")) {
    if (!j["dialog"].is_number_integer())
      return fail(place, "\"dialog\" must be a dialog resource id");
    out->dialog = j["dialog"].get<Int32>();
  }
  if (j.contains("actions")) {
    if (!j["actions"].is_array()) return fail(place, "\"actions\" must be a list");
    for (const auto& a : j["actions"]) {
      DialogAction action;
      action.place = place + ".actions[" + std::to_string(out->actions.size()) + "]";
      std::string why;
      if (!ParseAction(a, &action, &why)) return fail(action.place, why);
      out->actions.push_back(std::move(action));
    }
  }
  return true;
}

bool QueueDialogScripts(const std::string& json, std::string* error) {
  nlohmann::json j;
  std::string why;
  // ParseJsonLimited enforces the parser's limits, such as nesting depth.
  if (!vorpa::host::detail::ParseJsonLimited(json, &j, &why)) {
    if (error) *error = "the dialog scripts are not valid JSON: " + why;
    return false;
  }
  std::vector<DialogScript> scripts;
  // Either a list of scripts or a single script. Every script is parsed before any is queued, so
  // one bad script queues none.
  if (j.is_array()) {
    for (const auto& s : j) {
      DialogScript script;
      if (!ParseScript(s, "dialogs[" + std::to_string(scripts.size()) + "]", &script, error))
        return false;
      scripts.push_back(std::move(script));
    }
  } else {
    DialogScript script;
    if (!ParseScript(j, "dialogs", &script, error)) return false;
    scripts.push_back(std::move(script));
  }
  for (auto& s : scripts) QueueDialogScript(std::move(s));
  return true;
}

// ---- user area layout ----

void LayoutUserArea(GeUserArea& area, Int32 w, Int32 h) {
  // A negative size asks for the area's minimum, or 32 when GetMinSize fails. Example: w = -1, h =
  // 50 with a minimum of 80×20 gives 80×50.
  if (w < 0 || h < 0) {
    Int32 mw = 0, mh = 0;
    if (!area.GetMinSize(mw, mh)) mw = mh = 32;
    if (w < 0) w = mw;
    if (h < 0) h = mh;
  }
  GuiAccess::Resize(area, w, h);
  // Sized comes before the first draw, so DrawMsg sees the new size.
  area.Sized(w, h);
  area.DrawMsg(0, 0, w - 1, h - 1, BaseContainer());
}

}  // namespace vorpa::host

// ------------------------------------------------------------------------------------------------
// BaseSelect

BaseSelect* BaseSelect::Alloc() {
  return new (std::nothrow) BaseSelect();
}

void BaseSelect::Free(BaseSelect*& bs) {
  delete bs;
  bs = nullptr;
}

// Counts runs of consecutive numbers. Example: {1,2,3,7,9,10} holds the runs 1–3, 7 and 9–10, so 3
// segments.
Int32 BaseSelect::GetSegments() const {
  Int32 segments = 0;
  bool first = true;
  Int32 last = 0;
  for (Int32 v : m_sel) {
    if (first || v != last + 1) ++segments;
    first = false;
    last = v;
  }
  return segments;
}

Bool BaseSelect::Select(Int32 num) {
  m_sel.insert(num);
  return true;
}

Bool BaseSelect::SelectAll(Int32 min, Int32 max) {
  // The counter is 64-bit, so max = Int32 max still ends the loop; min > max selects nothing.
  for (Int64 i = min; i <= max; ++i) m_sel.insert(static_cast<Int32>(i));
  return true;
}

Bool BaseSelect::Deselect(Int32 num) {
  m_sel.erase(num);
  return true;
}

Bool BaseSelect::DeselectAll() {
  m_sel.clear();
  return true;
}

Bool BaseSelect::Toggle(Int32 num) {
  // erase returns the count removed; zero means the number was not selected, so it gets inserted.
  if (!m_sel.erase(num)) m_sel.insert(num);
  return true;
}

// Segments count from 0, and numbers at or above maxElements stop the walk. With {1,2,3,7,9,10},
// segment 2 is 9..10, and with maxElements 10 it is 9..9; segment 3 gives false.
Bool BaseSelect::GetRange(Int32 seg, Int32 maxElements, Int32* a, Int32* b) const {
  if (seg < 0) return false;
  Int32 current = -1;
  bool first = true;
  Int32 start = 0, last = 0;
  for (Int32 v : m_sel) {
    if (v >= maxElements) break;
    if (first || v != last + 1) {
      // Reaching the start of the segment after the wanted one ends the walk, so start and last
      // still describe the wanted segment.
      if (current == seg) break;
      ++current;
      start = v;
    }
    first = false;
    last = v;
  }
  if (first || current != seg) return false;
  if (a) *a = start;
  if (b) *b = last;
  return true;
}

Bool BaseSelect::CopyTo(BaseSelect* dest) const {
  if (!dest) return false;
  // The destination's selection is replaced, not merged.
  dest->m_sel = m_sel;
  return true;
}

// ------------------------------------------------------------------------------------------------
// GeUserArea

GeUserArea::GeUserArea() = default;

GeUserArea::~GeUserArea() {
  // Removes this area from its dialog's map, so the dialog never calls a destroyed area.
  if (m_dialog) {
    if (GeDialog::Store* s = GuiAccess::StoreOf(m_dialog)) {
      for (auto it = s->areas.begin(); it != s->areas.end();) {
        if (it->second == this)
          it = s->areas.erase(it);
        else
          ++it;
      }
    }
  }
}

void GeUserArea::ClearDrawCalls() {
  m_draws.clear();
}

void GeUserArea::OffScreenOn() {
  // Nothing is drawn; each call is recorded, and a snapshot copies the record.
  m_draws.push_back({DrawKind::OffScreenOn, {}, {}, {}, {}, 0, 0});
}

void GeUserArea::DrawSetPen(Int32 colorId) {
  m_draws.push_back({DrawKind::SetPen, {colorId}, {}, {}, {}, 0, 0});
}

void GeUserArea::DrawSetPen(const Vector& color) {
  m_draws.push_back({DrawKind::SetPenColor, {}, color, {}, {}, 0, 0});
}

void GeUserArea::DrawRectangle(Int32 x1, Int32 y1, Int32 x2, Int32 y2) {
  m_draws.push_back({DrawKind::Rectangle, {x1, y1, x2, y2}, {}, {}, {}, 0, 0});
}

void GeUserArea::DrawBitmap(BaseBitmap* bmp, Int32 wx, Int32 wy, Int32 ww, Int32 wh, Int32 x,
                            Int32 y, Int32 w, Int32 h, Int32 mode) {
  // A null bitmap records only the coordinates; a bitmap adds its source, size and icon id.
  DrawCall c{DrawKind::Bitmap, {wx, wy, ww, wh, x, y, w, h, mode}, {}, {}, {}, 0, 0};
  if (bmp) {
    c.bitmap = bmp->GetSource().GetUtf8();
    c.bitmapW = bmp->GetBw();
    c.bitmapH = bmp->GetBh();
    c.icon = vorpa::host::detail::IconIdOf(bmp);
  }
  m_draws.push_back(std::move(c));
}

void GeUserArea::DrawSetFont(Int32 fontId) {
  m_draws.push_back({DrawKind::SetFont, {fontId}, {}, {}, {}, 0, 0});
}

void GeUserArea::DrawSetTextCol(Int32 fg, Int32 bg) {
  m_draws.push_back({DrawKind::SetTextColor, {fg, bg}, {}, {}, {}, 0, 0});
}

void GeUserArea::DrawText(const String& text, Int32 x, Int32 y, Int32 flags) {
  m_draws.push_back({DrawKind::Text, {x, y, flags}, {}, text.GetUtf8(), {}, 0, 0});
}

void GeUserArea::DrawLine(Int32 x1, Int32 y1, Int32 x2, Int32 y2) {
  m_draws.push_back({DrawKind::Line, {x1, y1, x2, y2}, {}, {}, {}, 0, 0});
}

Int32 GeUserArea::DrawGetFontHeight() const {
  return kFontHeight;
}

Int32 GeUserArea::DrawGetTextWidth(const String& text) const {
  return static_cast<Int32>(text.GetLength()) * kCharWidth;
}

void GeUserArea::Redraw(Bool threaded) {
  (void)threaded;
  // Draws at once over the area's last laid-out size; threaded is ignored.
  DrawMsg(0, 0, m_w - 1, m_h - 1, BaseContainer());
}

// ------------------------------------------------------------------------------------------------
// Custom GUIs

BaseCustomGui::~BaseCustomGui() = default;

GadgetState* BaseCustomGui::State() const {
  // Null once the dialog is destroyed (its destructor clears m_dialog) or when the gadget is gone.
  if (!m_dialog) return nullptr;
  GeDialog::Store* s = GuiAccess::StoreOf(m_dialog);
  return s ? s->Find(m_gadgetId) : nullptr;
}

void HyperLinkCustomGui::SetLinkString(const String* link, const String* text) {
  GadgetState* g = State();
  if (!g) return;
  // A null pointer leaves that part unchanged.
  if (link) g->link = *link;
  if (text) g->linkText = *text;
}

String HyperLinkCustomGui::GetLink() const {
  const GadgetState* g = State();
  return g ? g->link : String();
}

String HyperLinkCustomGui::GetText() const {
  const GadgetState* g = State();
  return g ? g->linkText : String();
}

// ------------------------------------------------------------------------------------------------
// GeDialog

GeDialog::GeDialog() : m_store(std::make_shared<Store>()) {
  m_store->dialog = this;
}

GeDialog::~GeDialog() {
  // Detaches user areas and custom GUIs, so they no longer reach back into the dialog being
  // destroyed.
  for (auto& [id, area] : m_store->areas) GuiAccess::SetArea(*area, nullptr);
  m_store->areas.clear();
  for (auto& [id, gui] : m_store->guis) gui->m_dialog = nullptr;
  m_store->dialog = nullptr;
}

namespace {

// A whole number of a resource within Int32.
bool ResourceInt(const nlohmann::json& v, Int32* out) {
  constexpr Int64 kLow = std::numeric_limits<Int32>::min();
  constexpr Int64 kHigh = std::numeric_limits<Int32>::max();
  if (!v.is_number_integer()) return false;
  // Unsigned values are checked on their own because they may exceed Int64. Example: 4294967295 is
  // refused and -5 accepted.
  if (v.is_number_unsigned() ? v.get<UInt64>() > static_cast<UInt64>(kHigh)
                             : (v.get<Int64>() < kLow || v.get<Int64>() > kHigh))
    return false;
  *out = static_cast<Int32>(v.get<Int64>());
  return true;
}

// Reads a list of gadgets (and the gadgets in them) of a dialog resource, which is outside input:
// false and *error for the first thing that is not as a resource must be.
bool AddGadgets(GeDialog::Store& store, const nlohmann::json& list, Int32 parent, int depth,
                std::string* error) {
  auto fail = [&](const std::string& text) {
    *error = text;
    return false;
  };
  if (!list.is_array()) return fail("\"gadgets\" is not a list");
  // An empty list is allowed at any depth; only real gadgets count against the nesting limit.
  if (!list.empty() && depth >= vorpa::host::kMaxFileNesting)
    return fail("the gadgets nest deeper than " + std::to_string(vorpa::host::kMaxFileNesting) +
                " levels");
  for (const auto& g : list) {
    GadgetState s;
    if (!g.is_object() || !g.contains("id") || !ResourceInt(g["id"], &s.id))
      return fail("a gadget without an id");
    const std::string which = "gadget " + std::to_string(s.id);
    // Nested gadgets take the enclosing gadget's id as parent; top-level ones take 0.
    s.parent = parent;
    auto text = [&](const char* key, std::string* out) {
      if (!g.contains(key)) return true;
      if (!g[key].is_string()) return false;
      *out = g[key].get<std::string>();
      return true;
    };
    auto number = [&](const char* key, Float* out) {
      if (!g.contains(key)) return true;
      if (!g[key].is_number()) return false;
      *out = g[key].get<Float>();
      return true;
    };
    auto whole = [&](const char* key, Int32* out) {
      return !g.contains(key) || ResourceInt(g[key], out);
    };
    std::string kind, label, format;
    if (!text("kind", &kind) || !text("label", &label) || !text("format", &format))
      return fail(which + ": \"kind\", \"label\" and \"format\" must be texts");
    if (!number("min", &s.min) || !number("max", &s.max) || !number("step", &s.step))
      return fail(which + ": \"min\", \"max\" and \"step\" must be numbers");
    if (!whole("gui", &s.gui) || !whole("width", &s.width) || !whole("height", &s.height))
      return fail(which + ": \"gui\", \"width\" and \"height\" must be whole numbers");
    s.kind = vorpa::host::KindFromName(kind);
    s.label = label;
    // "format" changes the format only when present; an unrecognised name gives FORMAT_FLOAT.
    if (g.contains("format")) s.format = vorpa::host::FormatFromName(format);
    if (g.contains("children")) {
      if (!g["children"].is_array()) return fail(which + ": \"children\" is not a list");
      for (const auto& c : g["children"]) {
        Int32 child = 0;
        if (!c.is_array() || c.size() != 2 || !ResourceInt(c[0], &child) || !c[1].is_string())
          return fail(which + ": a child is not a pair of an id and a text");
        s.children.emplace_back(child, String(c[1].get<std::string>()));
      }
    }
    // Starting values by kind: checks and radios off, Int and popup kinds at the first child's id
    // (or 0), Float 0.0, texts empty.
    switch (s.kind) {
      case GadgetKind::Check:
      case GadgetKind::Radio: s.value = GeData(Int32(0)); break;
      case GadgetKind::Int:
      case GadgetKind::Popup:
      case GadgetKind::PopupButton:
        s.value = GeData(s.children.empty() ? Int32(0) : s.children.front().first);
        break;
      case GadgetKind::Float: s.value = GeData(0.0); break;
      case GadgetKind::Static:
      case GadgetKind::Text: s.value = GeData(String()); break;
      case GadgetKind::Filename: s.value = GeData(Filename()); break;
      default: break;
    }
    const Int32 id = s.id;
    // Ids must be unique across the whole tree, nested levels included.
    if (store.gadgets.count(id)) return fail(which + " is declared twice");
    store.gadgets[id] = std::move(s);
    // Recurses into nested gadgets only after this gadget is stored, so they are inserted after
    // their parent.
    if (g.contains("gadgets") && !AddGadgets(store, g["gadgets"], id, depth + 1, error))
      return false;
  }
  return true;
}

// A dialog resource as parsed, with the text it was parsed from.
struct ParsedResource {
  std::string text;
  nlohmann::json json;
  // True only after a complete parse; a failed parse leaves it false, so the next load parses
  // again.
  bool valid = false;
};

// The dialog resources parsed in this session, by path; the session's end forgets them.
// Never destroyed: the session's end, which empties it, may run from an exit handler after the
// function-local statics are gone.
std::map<std::string, ParsedResource>& ParsedResources() {
  static auto* const resources = new std::map<std::string, ParsedResource>;
  // The session hook is registered once, on the first call.
  static const bool hooked = [] {
    vorpa::host::detail::AddSessionHook([] { resources->clear(); });
    return true;
  }();
  (void)hooked;
  return *resources;
}

// The parses that a new parse of their resource replaced, kept until the session's end like the
// parses themselves.
std::vector<nlohmann::json>& ReplacedResources() {
  static auto* const replaced = new std::vector<nlohmann::json>;
  static const bool hooked = [] {
    vorpa::host::detail::AddSessionHook([] { replaced->clear(); });
    return true;
  }();
  (void)hooked;
  return *replaced;
}

}  // namespace

Bool GeDialog::LoadDialogResourceFrom(const Filename& resFolder, Int32 id) {
  // The fault is keyed by the resource id as text.
  if (vorpa::host::detail::FaultFires(vorpa::host::Fault::MissingDialog, std::to_string(id)))
    return false;
  // The resource is read from <resFolder>/dialogs/<id>.json.
  const std::string path =
      (resFolder + "dialogs" + (std::to_string(id) + ".json").c_str()).GetUtf8();
  std::ifstream in(path, std::ios::binary);
  // A missing file fails quietly, with no note or error, unlike a damaged one.
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  // A damaged resource is said once, naming the file, and nothing of it is used: the dialog's
  // CreateLayout answers false and the dialog does not open.
  auto damaged = [&](const std::string& what) {
    const std::string message = "dialog resource " + path + " is damaged: " + what;
    vorpa::host::RecordNote(message);
    m_store->errors.push_back(message);
    return false;
  };
  // A resource is parsed once per session and its text: a dialog opened again reuses the parse, so
  // that no parsed document is freed while a dialog opens (freeing one allocates, and an allocation
  // refused there could not be answered).
  // A parse that an earlier refusal interrupted, or one of an older text, is replaced; the parse
  // it replaces is kept until the session's end rather than freed here.
  ParsedResource& parsed = ParsedResources()[path];
  if (!parsed.valid || parsed.text != text.str()) {
    nlohmann::json document;
    std::string why;
    parsed.valid = false;
    if (!vorpa::host::detail::ParseJsonLimited(text.str(), &document, &why))
      return damaged(why == vorpa::host::detail::JsonTooDeepText() ? why : "not JSON");
    parsed.text = text.str();
    // The slot is created first, then two swaps move the new parse into place and the old one into
    // the slot, so no document is destroyed here.
    ReplacedResources().emplace_back();
    parsed.json.swap(document);
    ReplacedResources().back().swap(document);
    parsed.valid = true;
  }
  const nlohmann::json& j = parsed.json;
  if (!j.is_object() || !j.contains("gadgets")) return damaged("no \"gadgets\" list");
  if (j.contains("title") && !j["title"].is_string()) return damaged("the title is not a text");
  // Gadgets are built in a separate store, so a damaged resource leaves the dialog's present
  // gadgets untouched.
  Store fresh;
  std::string error;
  if (!AddGadgets(fresh, j["gadgets"], 0, 0, &error)) return damaged(error);
  // Keep what is attached already; replace the gadgets.
  m_store->gadgets = std::move(fresh.gadgets);
  m_store->hasResource = true;
  if (j.contains("title")) m_store->title = String(j["title"].get<std::string>());
  // m_resource is what Open matches against a script's dialog id.
  m_resource = id;
  return true;
}

Bool GeDialog::SetTitle(const String& title) {
  m_store->title = title;
  return true;
}

String GeDialog::GetTitle() const {
  return m_store->title;
}

Bool GeDialog::Enable(Int32 id, Bool enabled) {
  // Without a resource this creates a gadget of kind Unknown.
  GadgetState* g = m_store->Touch(id, GadgetKind::Unknown, "Enable");
  if (!g) return false;
  g->enabled = enabled;
  return true;
}

Bool GeDialog::IsEnabled(Int32 id) const {
  return m_store->Enabled(id);
}

Bool GeDialog::SetBool(Int32 id, Bool value) {
  GadgetState* g = m_store->Touch(id, GadgetKind::Check, "SetBool");
  if (!g) return false;
  g->value = GeData(Int32(value ? 1 : 0));
  return true;
}

Bool GeDialog::GetBool(Int32 id, Bool& value) const {
  const GadgetState* g = m_store->Find(id);
  if (!g) return false;
  // Works on any kind, through GeData's conversion to bool.
  value = g->value.GetBool();
  return true;
}

Bool GeDialog::SetInt32(Int32 id, Int32 value, Int32 min, Int32 max, Int32 step) {
  GadgetState* g = m_store->Touch(id, GadgetKind::Int, "SetInt32");
  if (!g) return false;
  // On a radio group, the radio child whose id equals value is switched on and the others off; the
  // group stores no value. Example: group 10 with radios 11 and 12, SetInt32(10, 12) sets 11 = 0
  // and 12 = 1.
  if (g->kind == GadgetKind::RadioGroup) {
    for (auto& [rid, r] : m_store->gadgets)
      if (r.parent == id && r.kind == GadgetKind::Radio)
        r.value = GeData(Int32(rid == value ? 1 : 0));
    return true;
  }
  g->value = GeData(value);
  // The range and step are kept only for Int gadgets.
  if (g->kind == GadgetKind::Int) {
    g->min = min;
    g->max = max;
    g->step = step;
  }
  return true;
}

Bool GeDialog::GetInt32(Int32 id, Int32& value) const {
  const GadgetState* g = m_store->Find(id);
  if (!g) return false;
  // A radio group reports the id of a radio child that is on (the highest such id if several are),
  // or 0 when none is.
  if (g->kind == GadgetKind::RadioGroup) {
    value = 0;
    for (const auto& [rid, r] : m_store->gadgets)
      if (r.parent == id && r.kind == GadgetKind::Radio && r.value.GetBool()) value = rid;
    return true;
  }
  value = g->value.GetInt32();
  return true;
}

Bool GeDialog::SetFloat(Int32 id, Float value, Float min, Float max, Float step, Int32 format) {
  GadgetState* g = m_store->Touch(id, GadgetKind::Float, "SetFloat");
  if (!g) return false;
  // The value, range and format are stored whatever the gadget's kind.
  g->value = GeData(value);
  g->min = min;
  g->max = max;
  g->step = step;
  g->format = format;
  return true;
}

Bool GeDialog::GetFloat(Int32 id, Float& value) const {
  const GadgetState* g = m_store->Find(id);
  if (!g) return false;
  value = g->value.GetFloat();
  return true;
}

Bool GeDialog::SetString(Int32 id, const String& value) {
  // An undeclared gadget first set by text is created as Static.
  GadgetState* g = m_store->Touch(id, GadgetKind::Static, "SetString");
  if (!g) return false;
  g->value = GeData(value);
  return true;
}

Bool GeDialog::GetString(Int32 id, String& value) const {
  const GadgetState* g = m_store->Find(id);
  if (!g) return false;
  value = g->value.GetString();
  return true;
}

Bool GeDialog::SetFilename(Int32 id, const Filename& value) {
  GadgetState* g = m_store->Touch(id, GadgetKind::Filename, "SetFilename");
  if (!g) return false;
  g->value = GeData(value);
  return true;
}

Bool GeDialog::GetFilename(Int32 id, Filename& value) const {
  const GadgetState* g = m_store->Find(id);
  if (!g) return false;
  value = g->value.GetFilename();
  return true;
}

Bool GeDialog::AddChild(Int32 id, Int32 subId, const String& text) {
  GadgetState* g = m_store->Touch(id, GadgetKind::Popup, "AddChild");
  if (!g) return false;
  // Appends; a repeated subId is not merged.
  g->children.emplace_back(subId, text);
  return true;
}

Bool GeDialog::FreeChildren(Int32 id) {
  GadgetState* g = m_store->Touch(id, GadgetKind::Popup, "FreeChildren");
  if (!g) return false;
  g->children.clear();
  return true;
}

Bool GeDialog::AttachUserArea(GeUserArea& area, Int32 id, USERAREAFLAGS flags) {
  GadgetState* g = m_store->Touch(id, GadgetKind::UserArea, "AttachUserArea");
  if (!g) return false;
  // An existing gadget of another kind is refused and noted.
  if (g->kind != GadgetKind::UserArea) {
    m_store->errors.push_back("AttachUserArea on gadget " + std::to_string(id) + " of kind " +
                              vorpa::host::GadgetKindName(g->kind));
    return false;
  }
  if (GeDialog* old = area.GetDialog(); old && old != this) {
    // Moving an area between dialogs: detach it from the old one first.
    if (Store* s = GuiAccess::StoreOf(old))
      for (auto it = s->areas.begin(); it != s->areas.end();)
        it = it->second == &area ? s->areas.erase(it) : std::next(it);
  }
  m_store->areas[id] = &area;
  GuiAccess::SetArea(area, this);
  g->attached = true;
  g->areaFlags = flags;
  return true;
}

BaseCustomGui* GeDialog::FindCustomGui(Int32 id, Int32 pluginId) {
  GadgetState* g = m_store->Find(id);
  if (!g) {
    // A dialog with a resource gets custom GUIs only for declared gadgets.
    if (m_store->hasResource) return nullptr;
    g = m_store->Touch(id, GadgetKind::CustomGui, "FindCustomGui");
    g->gui = pluginId;
  }
  // The gadget must be a custom GUI of the same plugin id.
  if (g->kind != GadgetKind::CustomGui || g->gui != pluginId) return nullptr;
  auto it = m_store->guis.find(id);
  // One instance per gadget: later calls return the stored one.
  if (it != m_store->guis.end()) return it->second.get();
  BaseCustomGui* gui = nullptr;
  if (pluginId == CUSTOMGUI_LINKBOX) {
    gui = new HyperLinkCustomGui();
  } else if (pluginId == CUSTOMGUI_TREEVIEW) {
    gui = new TreeViewCustomGui();
  } else {
    // The maker is copied under the lock and called after it is released.
    vorpa::host::CustomGuiMaker maker;
    {
      std::lock_guard lock(G().mutex);
      auto m = G().makers.find(pluginId);
      if (m != G().makers.end()) maker = m->second;
    }
    if (maker) gui = maker();
  }
  if (!gui) return nullptr;
  gui->m_dialog = this;
  gui->m_pluginId = pluginId;
  gui->m_gadgetId = id;
  // The store owns the GUI from here on, and the destructor clears its dialog pointer.
  m_store->guis[id].reset(gui);
  return gui;
}

Bool GeDialog::Close(Bool result) {
  // Only sets flags; Open's script loop notices them and stops.
  m_closed = true;
  m_result = result;
  return true;
}

DialogSnapshot GeDialog::Snapshot(const std::string& label) const {
  DialogSnapshot snap;
  snap.label = label;
  snap.gadgets = m_store->gadgets;
  for (const auto& [id, area] : m_store->areas) {
    auto it = snap.gadgets.find(id);
    // Each attached user area's recorded draw calls go into its gadget's copy.
    if (it != snap.gadgets.end()) it->second.draws = GuiAccess::Draws(*area);
  }
  return snap;
}

const GadgetState* GeDialog::GetGadget(Int32 id) const {
  return m_store->Find(id);
}

std::vector<std::string> GeDialog::GetErrors() const {
  return m_store->errors;
}

// ------------------------------------------------------------------------------------------------
// The modal run with the scripted user.

namespace {

BaseContainer ActionMessage(Int32 id, const GeData* value) {
  BaseContainer msg(id);
  // The value is copied into the message under BFM_ACTION_VALUE.
  if (value) msg.SetData(BFM_ACTION_VALUE, *value);
  return msg;
}

// Why a scripted action does not fit the gadget it names: a gadget that takes no such action, or a
// value of a type the gadget does not take; "" when it fits. What only the open dialog knows (its
// popup entries, rows, whether the gadget is enabled) is checked when the action runs.
std::string ActionMismatch(const GadgetState& g, const DialogAction& a) {
  const std::string gid = std::to_string(a.id);
  const Int32 type = a.value.GetType();
  switch (a.kind) {
    // Press and Size take any gadget kind; only Set goes on to the type checks below.
    case DialogAction::Kind::Set: break;
    case DialogAction::Kind::Select:
      return g.kind == GadgetKind::ListView ? "" : "gadget " + gid + " is not a list view";
    case DialogAction::Kind::ClickCell:
    case DialogAction::Kind::ClickHeader:
    case DialogAction::Kind::SelectRow:
      return g.kind == GadgetKind::CustomGui && g.gui == CUSTOMGUI_TREEVIEW
                 ? ""
                 : "gadget " + gid + " is not a tree view";
    default: return "";
  }
  switch (g.kind) {
    case GadgetKind::Check:
    case GadgetKind::Radio:
      // A JSON true or false was stored as Int32 1 or 0, so a value such as 2 is refused.
      return type == DA_LONG && (a.value.GetInt32() == 0 || a.value.GetInt32() == 1)
                 ? ""
                 : "gadget " + gid + " takes true or false";
    case GadgetKind::RadioGroup:
      return type == DA_LONG ? "" : "radio group " + gid + " takes the id of one of its buttons";
    case GadgetKind::Popup:
    case GadgetKind::PopupButton:
      return type == DA_LONG || type == DA_STRING ? ""
                                                  : "popup " + gid + " takes an entry's id or text";
    case GadgetKind::Int:
    case GadgetKind::Float:
      return type == DA_LONG || type == DA_REAL ? "" : "gadget " + gid + " takes a number";
    case GadgetKind::Text:
    case GadgetKind::Filename: return type == DA_STRING ? "" : "gadget " + gid + " takes a text";
    default:
      return "gadget " + gid + " of kind " + vorpa::host::GadgetKindName(g.kind) +
             " takes no input";
  }
}

// One scripted step on an open dialog: what it refuses goes to the dialog's errors, the commands it
// sends are recorded.
struct Step {
  GeDialog& dlg;
  GeDialog::Store& store;
  DialogRecord& rec;
  const DialogAction& a;
  std::string gid;  // the action's gadget id as text

  void Refuse(const std::string& text) const {
    // A refusal is kept twice: in the dialog's errors and, with its place, in the record's
    // mistakes.
    store.errors.push_back("scripted user: " + text);
    rec.mistakes.push_back(a.place.empty() ? text : a.place + ": " + text);
  }
  void Send(Int32 id, const BaseContainer& msg) const {
    // Recorded before Command runs, so the record's order matches the order commands were sent.
    rec.commands.push_back(id);
    dlg.Command(id, msg);
  }
  // Stores the value a user entered into the gadget and sends its command.
  void Enter(GadgetState& g, const GeData& value) const {
    g.value = value;
    Send(a.id, ActionMessage(a.id, &g.value));
  }
};

// Steps on the dialog as a whole (OK, Cancel, the close box, a snapshot, a test's call). False when
// the step is one on a gadget.
bool RunDialogStep(const Step& s) {
  switch (s.a.kind) {
    case DialogAction::Kind::Ok: s.Send(IDC_OK, BaseContainer(IDC_OK)); return true;
    case DialogAction::Kind::Cancel: s.Send(IDC_CANCEL, BaseContainer(IDC_CANCEL)); return true;
    case DialogAction::Kind::Close:
      // AskClose answering true keeps the dialog open; otherwise it closes with result false.
      if (!s.dlg.AskClose()) s.dlg.Close(false);
      return true;
    case DialogAction::Kind::Snapshot:
      s.rec.snapshots.push_back(GuiAccess::Snapshot(s.dlg, s.a.label));
      return true;
    case DialogAction::Kind::Call:
      if (s.a.call) s.a.call(s.dlg);
      return true;
    default: return false;
  }
}

// The gadget a step acts on, when a user could reach it. A press of OK or Cancel without a gadget
// of its own is sent as the host's button; an unknown or disabled gadget is refused.
GadgetState* ReachableGadget(const Step& s) {
  GadgetState* g = s.store.Find(s.a.id);
  if (!g && s.a.kind == DialogAction::Kind::Press && (s.a.id == IDC_OK || s.a.id == IDC_CANCEL)) {
    // Answers with null, so RunAction stops after the button is sent.
    s.Send(s.a.id, BaseContainer(s.a.id));
    return nullptr;
  }
  if (!g) {
    s.Refuse("no gadget " + s.gid);
    return nullptr;
  }
  if (!s.store.Enabled(s.a.id)) {
    s.Refuse("gadget " + s.gid + " is disabled");
    return nullptr;
  }
  return g;
}

void ResizeArea(const Step& s) {
  auto it = s.store.areas.find(s.a.id);
  if (it == s.store.areas.end()) {
    s.Refuse("no user area attached to gadget " + s.gid);
    return;
  }
  // Laying out also redraws the area at its new size.
  vorpa::host::LayoutUserArea(*it->second, s.a.width, s.a.height);
}

// A list view selection: items by id, then items by the text of their 'name' column.
void SelectItems(const Step& s, GadgetState& g) {
  // Every id is checked first, and an unknown one refuses the whole step, leaving the selection as
  // it was.
  for (Int32 item : s.a.items) {
    bool known = false;
    for (const auto& [iid, data] : g.items) known = known || iid == item;
    if (!known) {
      s.Refuse("list view " + s.gid + " has no item " + std::to_string(item));
      return;
    }
  }
  std::set<Int32> chosen(s.a.items.begin(), s.a.items.end());
  // Items named by their text: the first item of that name that is not chosen yet.
  for (const std::string& name : s.a.itemNames) {
    bool found = false;
    for (const auto& [iid, data] : g.items)
      if (!chosen.count(iid) && data.GetString(LV_COLUMN_NAME).GetUtf8() == name) {
        chosen.insert(iid);
        found = true;
        break;
      }
    if (!found) {
      s.Refuse("list view " + s.gid + " has no item named \"" + name + "\"");
      return;
    }
  }
  // The new selection replaces the old one; it is not added to it.
  g.selection = std::move(chosen);
  BaseContainer msg(s.a.id);
  msg.SetInt32(BFM_ACTION_VALUE, LV_SIMPLE_SELECTIONCHANGED);
  s.Send(s.a.id, msg);
}

// A radio button switched on, named by itself or by its group and the button's id.
void ChooseRadio(const Step& s, const GadgetState& g) {
  // Example: setting group 10 to 12 gives group 10 and radio 12; setting radio 12 to true takes
  // its parent as the group.
  const Int32 groupId = g.kind == GadgetKind::RadioGroup ? s.a.id : g.parent;
  const Int32 radio = g.kind == GadgetKind::RadioGroup ? s.a.value.GetInt32() : s.a.id;
  if (g.kind == GadgetKind::Radio && !s.a.value.GetBool()) {
    s.Refuse("radio button " + s.gid + " can only be switched on");
    return;
  }
  const GadgetState* r = s.store.Find(radio);
  if (!r || r->kind != GadgetKind::Radio || r->parent != groupId || !s.store.Enabled(radio)) {
    s.Refuse("radio button " + std::to_string(radio) + " cannot be chosen");
    return;
  }
  // Only radios of a real group (id not 0) are switched; a top-level radio is switched on by
  // itself below.
  for (auto& [rid, other] : s.store.gadgets)
    if (other.kind == GadgetKind::Radio && other.parent == groupId && groupId != 0)
      other.value = GeData(Int32(rid == radio ? 1 : 0));
  if (groupId == 0) s.store.Find(radio)->value = GeData(Int32(1));
  const GeData v(radio);
  // The command goes to the group, or to the radio itself when it has none.
  s.Send(groupId != 0 ? groupId : radio, ActionMessage(groupId != 0 ? groupId : radio, &v));
}

// A popup entry picked by its child id or by its text.
void ChoosePopupEntry(const Step& s, GadgetState& g) {
  Int32 v = s.a.value.GetInt32();
  // A popup without entries accepts any number but no text.
  bool known = g.children.empty() && s.a.value.GetType() != DA_STRING;
  if (s.a.value.GetType() == DA_STRING) {
    const String text = s.a.value.GetString();
    for (const auto& c : g.children)
      if (!known && c.first != -1 && c.second == text) {
        v = c.first;
        known = true;
      }
    if (!known) {
      s.Refuse("popup " + s.gid + " has no entry \"" + text.GetUtf8() + "\"");
      return;
    }
  }
  for (const auto& c : g.children) known = known || (c.first == v && c.first != -1);
  if (!known) {
    s.Refuse("popup " + s.gid + " has no entry " + std::to_string(v));
    return;
  }
  s.Enter(g, GeData(v));
}

// What a user types or clicks into a gadget: numbers are clamped to its range, degree gadgets take
// degrees.
void EnterValue(const Step& s, GadgetState& g) {
  switch (g.kind) {
    case GadgetKind::Check: s.Enter(g, GeData(Int32(s.a.value.GetBool() ? 1 : 0))); return;
    case GadgetKind::Radio:
    case GadgetKind::RadioGroup: ChooseRadio(s, g); return;
    case GadgetKind::Popup:
    case GadgetKind::PopupButton: ChoosePopupEntry(s, g); return;
    case GadgetKind::Int: {
      // The number is clamped, then rounded to the nearest integer. Example: 7.6 in 0..10 becomes
      // 8.
      const Float v = std::clamp(s.a.value.GetFloat(), g.min, g.max);
      s.Enter(g, GeData(static_cast<Int32>(std::llround(v))));
      return;
    }
    case GadgetKind::Float: {
      Float v = s.a.value.GetFloat();
      // Clamping happens only when the range is ordered; degree gadgets store radians, so 90
      // becomes π/2.
      if (g.min <= g.max) v = std::clamp(v, g.min, g.max);
      if (g.format == FORMAT_DEGREE) v = v * kPi / 180.0;
      s.Enter(g, GeData(v));
      return;
    }
    case GadgetKind::Text: s.Enter(g, GeData(s.a.value.GetString())); return;
    case GadgetKind::Filename: s.Enter(g, GeData(Filename(s.a.value.GetString()))); return;
    default: return;  // refused before: the gadget takes no input
  }
}

// A click or selection in a tree view.
void ActOnTree(const Step& s, const GadgetState& g) {
  auto it = s.store.guis.find(s.a.id);
  // Needs the tree-view GUI already created with FindCustomGui; a declared gadget alone is not
  // enough.
  auto* tree =
      g.kind == GadgetKind::CustomGui && g.gui == CUSTOMGUI_TREEVIEW && it != s.store.guis.end()
          ? dynamic_cast<TreeViewCustomGui*>(it->second.get())
          : nullptr;
  if (tree == nullptr) {
    s.Refuse("gadget " + s.gid + " is not a tree view in use");
    return;
  }
  std::string error;
  bool ok = false;
  switch (s.a.kind) {
    case DialogAction::Kind::ClickCell:
      ok = vorpa::host::TreeAccess::ClickCell(*tree, s.a, &error);
      break;
    case DialogAction::Kind::ClickHeader:
      ok = vorpa::host::TreeAccess::ClickHeader(*tree, s.a, &error);
      break;
    default: ok = vorpa::host::TreeAccess::SelectRow(*tree, s.a, &error); break;
  }
  if (!ok) s.Refuse("tree view " + s.gid + ": " + error);
}

void RunAction(GeDialog& dlg, GeDialog::Store& store, const DialogAction& a, DialogRecord& rec) {
  // Order: steps on the whole dialog, then reachability, then fit to the gadget, then the gadget
  // step itself.
  const Step s{dlg, store, rec, a, std::to_string(a.id)};
  if (RunDialogStep(s)) return;
  GadgetState* g = ReachableGadget(s);
  if (g == nullptr) return;
  if (const std::string mismatch = ActionMismatch(*g, a); !mismatch.empty()) {
    s.Refuse(mismatch);
    return;
  }
  switch (a.kind) {
    case DialogAction::Kind::Press: s.Send(a.id, ActionMessage(a.id, nullptr)); return;
    case DialogAction::Kind::Size: ResizeArea(s); return;
    case DialogAction::Kind::Select: SelectItems(s, *g); return;
    case DialogAction::Kind::Set: EnterValue(s, *g); return;
    case DialogAction::Kind::ClickCell:
    case DialogAction::Kind::ClickHeader:
    case DialogAction::Kind::SelectRow: ActOnTree(s, *g); return;
    default: return;
  }
}

}  // namespace

Bool GeModalDialog::Open(Int32 xpos, Int32 ypos, Int32 defaultw, Int32 defaulth, Bool resizeable) {
  (void)xpos, (void)ypos, (void)defaultw, (void)defaulth, (void)resizeable;
  auto& G = vorpa::host::gui::G();
  // Clears the close flag and result left by an earlier run of this dialog.
  GuiAccess::ResetClose(*this);
  size_t index;
  {
    std::lock_guard lock(G.mutex);
    // A record is added for every open, even one that fails. Later steps reach it by index through
    // rec().
    G.records.emplace_back();
    index = G.records.size() - 1;
  }
  auto rec = [&]() -> DialogRecord& { return G.records[index]; };

  // InitValues runs only when CreateLayout succeeds.
  const bool created = CreateLayout() && InitValues();
  rec().resource = m_resource;
  rec().title = m_store->title.GetUtf8();
  if (!created) {
    rec().opened = false;
    rec().result = false;
    rec().errors = m_store->errors;
    DestroyWindow();
    return false;
  }
  rec().opened = true;
  GuiAccess::SetOpen(*this, true);

  // Layout: every attached user area gets its size and is drawn.
  {
    // Areas are copied out first, so layout callbacks that attach or detach areas do not disturb
    // the map being walked.
    std::vector<std::pair<GeUserArea*, std::pair<Int32, Int32>>> areas;
    for (auto& [id, area] : m_store->areas) {
      const GadgetState* g = m_store->Find(id);
      // A declared width or height of 0 or less falls back to the area's minimum.
      const Int32 w = g && g->width > 0 ? g->width : -1;
      const Int32 h = g && g->height > 0 ? g->height : -1;
      areas.push_back({area, {w, h}});
    }
    for (auto& [area, size] : areas) vorpa::host::LayoutUserArea(*area, size.first, size.second);
  }

  // Core messages reach the dialog and its user areas while it is open.
  std::weak_ptr<Store> weak = m_store;
  const int listener =
      vorpa::host::AddCoreMessageListener([weak](Int32 id, const BaseContainer& bc) {
        // After the dialog's destruction, the weak pointer or the cleared dialog pointer makes the
        // listener do nothing.
        std::shared_ptr<Store> s = weak.lock();
        if (!s || !s->dialog) return;
        s->dialog->CoreMessage(id, bc);
        std::vector<GeUserArea*> areas;
        for (auto& [gid, area] : s->areas) {
          const GadgetState* g = s->Find(gid);
          // Only areas attached with COREMESSAGE receive core messages; they are collected first,
          // so handlers may change the map.
          if (g && !!(g->areaFlags & USERAREAFLAGS::COREMESSAGE)) areas.push_back(area);
        }
        for (GeUserArea* a : areas) a->CoreMessage(id, bc);
      });

  // The scripted user.
  DialogScript script;
  bool scripted = false;
  {
    std::lock_guard lock(G.mutex);
    for (auto it = G.scripts.begin(); it != G.scripts.end(); ++it) {
      // Takes the first queued script for any dialog (0) or for this resource, and leaves the rest
      // queued. Example: queue [5, 0] opening resource 7 takes the second.
      if (it->dialog == 0 || it->dialog == m_resource) {
        script = std::move(*it);
        G.scripts.erase(it);
        scripted = true;
        break;
      }
    }
  }
  rec().scripted = scripted;
  // Holds the store for the whole run, so the reference passed to RunAction stays valid.
  std::shared_ptr<Store> keep = m_store;
  for (const DialogAction& a : script.actions) {
    if (GuiAccess::Closed(*this)) break;
    RunAction(*this, *keep, a, rec());
    // Pumps after each action, so messages posted by a command are handled before the next action.
    vorpa::host::PumpModal();
  }
  // A dialog the script did not close is answered with OK.
  if (!GuiAccess::Closed(*this)) {
    rec().commands.push_back(IDC_OK);
    Command(IDC_OK, BaseContainer(IDC_OK));
    vorpa::host::PumpModal();
  }
  // A dialog that stays open after OK is closed with result false, and this is noted.
  if (!GuiAccess::Closed(*this)) {
    m_store->errors.push_back("the dialog did not close on OK; closed by the window's close box");
    Close(false);
  }
  vorpa::host::RemoveCoreMessageListener(listener);
  GuiAccess::SetOpen(*this, false);
  // The final snapshot, labelled "closed", is taken after the listener is removed and before the
  // window is destroyed.
  rec().snapshots.push_back(GuiAccess::Snapshot(*this, "closed"));
  rec().errors = m_store->errors;
  rec().result = GuiAccess::Result(*this);
  DestroyWindow();
  return GuiAccess::Result(*this);
}

// ------------------------------------------------------------------------------------------------
// The queued scripts checked against the dialog resources.

namespace vorpa::host {

// Checks the queued scripts before any dialog opens. For each script naming a dialog, it uses the
// first folder holding that resource and checks only what the resource alone decides.
bool CheckDialogScripts(const std::vector<std::string>& resFolders, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  std::lock_guard lock(gui::G().mutex);
  for (const DialogScript& script : gui::G().scripts) {
    // A script for any dialog cannot be checked against a single resource.
    if (script.dialog == 0) continue;
    // The gadgets of the first resource of that id, as the dialog would load them.
    GeDialog::Store gadgets;
    bool found = false;
    for (const std::string& res : resFolders) {
      const std::string path = res + "/dialogs/" + std::to_string(script.dialog) + ".json";
      std::ifstream in(path, std::ios::binary);
      if (!in) continue;
      found = true;
      std::stringstream text;
      text << in.rdbuf();
      nlohmann::json j;
      std::string why;
      // A damaged resource is said when the dialog loads it.
      if (!detail::ParseJsonLimited(text.str(), &j, &why) || !j.is_object() ||
          !j.contains("gadgets") || !AddGadgets(gadgets, j["gadgets"], 0, 0, &why))
        gadgets.gadgets.clear();
      break;
    }
    const std::string where = script.place.empty() ? "a dialog script" : script.place;
    // A script naming a resource that no folder has fails the whole check.
    if (!found) return fail(where + ": no module has a dialog " + std::to_string(script.dialog));
    // A damaged resource is left for the load to report, so its script is not checked here.
    if (gadgets.gadgets.empty()) continue;
    for (const DialogAction& a : script.actions) {
      const std::string at = a.place.empty() ? where : a.place;
      switch (a.kind) {
        case DialogAction::Kind::Set:
        case DialogAction::Kind::Select:
        case DialogAction::Kind::Press:
        case DialogAction::Kind::Size:
        case DialogAction::Kind::ClickCell:
        case DialogAction::Kind::ClickHeader:
        case DialogAction::Kind::SelectRow: break;
        // Steps on the whole dialog name no gadget.
        default: continue;
      }
      const GadgetState* g = gadgets.Find(a.id);
      if (g == nullptr && a.kind == DialogAction::Kind::Press &&
          (a.id == IDC_OK || a.id == IDC_CANCEL))
        continue;
      if (g == nullptr)
        return fail(at + ": dialog " + std::to_string(script.dialog) + " has no gadget " +
                    std::to_string(a.id));
      // Same fit rules as the running dialog; entries, rows and enabled state are checked only
      // when the action runs.
      if (const std::string mismatch = ActionMismatch(*g, a); !mismatch.empty())
        return fail(at + ": " + mismatch);
    }
  }
  return true;
}

}  // namespace vorpa::host

// ------------------------------------------------------------------------------------------------
// SimpleListView

GadgetState* SimpleListView::State() const {
  // Null once the dialog is destroyed, or when the gadget is not a list view.
  std::shared_ptr<GeDialog::Store> s = m_store.lock();
  if (!s) return nullptr;
  GadgetState* g = s->Find(m_id);
  return g && g->kind == GadgetKind::ListView ? g : nullptr;
}

Bool SimpleListView::AttachListView(GeDialog* dialog, Int32 id) {
  if (!dialog) return false;
  GeDialog::Store* s = GuiAccess::StoreOf(dialog);
  // Without a resource this creates the list-view gadget; an existing gadget of another kind is
  // refused.
  GadgetState* g = s->Touch(id, GadgetKind::ListView, "AttachListView");
  if (!g || g->kind != GadgetKind::ListView) return false;
  m_store = dialog->m_store;
  m_id = id;
  return true;
}

Bool SimpleListView::SetLayout(Int32 columns, const BaseContainer& data) {
  GadgetState* g = State();
  if (!g) return false;
  g->columns = columns;
  g->layout = data;
  return true;
}

Bool SimpleListView::SetItem(Int32 id, const BaseContainer& data) {
  GadgetState* g = State();
  if (!g) return false;
  // Replaces the item with that id, or appends it, keeping first-insertion order for GetItemLine.
  for (auto& [iid, d] : g->items)
    if (iid == id) {
      d = data;
      return true;
    }
  g->items.emplace_back(id, data);
  return true;
}

Bool SimpleListView::GetItem(Int32 id, BaseContainer* data) const {
  const GadgetState* g = State();
  if (!g) return false;
  for (const auto& [iid, d] : g->items)
    if (iid == id) {
      if (data) *data = d;
      return true;
    }
  return false;
}

Int32 SimpleListView::GetItemCount() const {
  const GadgetState* g = State();
  return g ? static_cast<Int32>(g->items.size()) : 0;
}

Bool SimpleListView::GetItemLine(Int32 num, Int32* id, BaseContainer* data) const {
  const GadgetState* g = State();
  if (!g || num < 0 || num >= static_cast<Int32>(g->items.size())) return false;
  const auto& item = g->items[static_cast<size_t>(num)];
  if (id) *id = item.first;
  if (data) *data = item.second;
  return true;
}

Bool SimpleListView::RemoveItem(Int32 id) {
  GadgetState* g = State();
  if (!g) return false;
  for (auto it = g->items.begin(); it != g->items.end(); ++it)
    if (it->first == id) {
      g->items.erase(it);
      // The removed item also leaves the selection.
      g->selection.erase(id);
      return true;
    }
  return false;
}

Int32 SimpleListView::GetSelection(BaseSelect* selection) const {
  const GadgetState* g = State();
  // The caller's selection is cleared even when the list view is gone.
  if (selection) selection->DeselectAll();
  if (!g) return 0;
  if (selection)
    for (Int32 i : g->selection) selection->Select(i);
  return static_cast<Int32>(g->selection.size());
}

Bool SimpleListView::SetSelection(BaseSelect* selection) {
  GadgetState* g = State();
  if (!g) return false;
  g->selection.clear();
  // A null selection leaves the list with nothing selected.
  if (selection) g->selection = selection->GetElements();
  return true;
}

void SimpleListView::DataChanged() {
  // Only counted, so tests can see how often the data was marked changed.
  if (GadgetState* g = State()) ++g->dataChanged;
}

// ------------------------------------------------------------------------------------------------
// Registration with the runtime: the "dialogs" area of script files, and the per-session reset.

namespace {

struct GuiRegistration {
  // Built at program start; it registers the per-session reset and the "dialogs" area of script
  // files.
  GuiRegistration() {
    vorpa::host::detail::AddSessionHook([] { vorpa::host::ResetDialogs(); });
    vorpa::host::RegisterScriptArea("dialogs", [](const std::string& json, std::string* error) {
      return vorpa::host::QueueDialogScripts(json, error);
    });
  }
};
const GuiRegistration g_guiRegistration;

}  // namespace
