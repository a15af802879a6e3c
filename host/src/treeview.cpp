// The tree view gadget of the headless host: its rows as its functions answer them, its drawing, and
// the scripted user's clicks; and the host's own icons.
#include "c4d_treeview.h"

#include <algorithm>

#include "gui_internal.h"
#include "host_gui.h"
#include "runtime_internal.h"

namespace {

using vorpa::host::DialogAction;
using vorpa::host::DrawCall;
using vorpa::host::DrawKind;
using vorpa::host::TreeSeen;

// Rows and levels a tree view walks at most, whatever its functions answer.
constexpr size_t kMaxRows = 100000;
constexpr int kMaxDepth = 256;
// Indentation of a tree column per level, and the left margin of texts the view writes.
constexpr Int32 kIndent = 12;
constexpr Int32 kTextMargin = 2;
constexpr Int32 kHeaderTextMargin = 4;
// The placeholder size of the host's own icons.
constexpr Int32 kHostIconSize = 16;

// One row the walk found: the object its functions handed out, its level (0 for the first list)
// and the name GetName gave, kept as UTF-8 so FindRow can match row names and Draw can write it.
struct Row {
  void* obj = nullptr;
  int depth = 0;
  std::string name;
};

}  // namespace

// Where everything stands in the view's own coordinates. MakeLayout rebuilds it for each draw and
// click. widths and xs follow the order of m_columns, heights and ys follow the order of rows, and
// ys start below the header.
struct vorpa::host::TreeAccess::Layout {
  std::vector<Row> rows;
  std::vector<Int32> widths;  // per column
  std::vector<Int32> xs;      // left edge per column
  std::vector<Int32> heights;
  std::vector<Int32> ys;  // top edge per row
  Int32 headerHeight = 0;
  Int32 totalWidth = 0;
};

// ------------------------------------------------------------------------------------------------
// The host's icons.

namespace vorpa::host::detail {

// Answers only the five object types the host draws itself. A bitmap is made on the first ask for
// an id and then kept in the shared state, so later calls hand out the same IconData. The owner -1
// marks an icon that belongs to no plug-in. If Alloc or Init fails, nothing is stored and the call
// returns false.
bool HostIcon(Int32 id, IconData* data) {
  if (id != Onull && id != Oinstance && id != Opolygon && id != Olight && id != Ocamera)
    return false;
  State& s = S();
  auto it = s.icons.find(id);
  if (it == s.icons.end()) {
    BaseBitmap* bmp = BaseBitmap::Alloc();
    if (bmp == nullptr) return false;
    if (bmp->Init(kHostIconSize, kHostIconSize) != IMAGERESULT::OK) {
      BaseBitmap::Free(bmp);
      return false;
    }
    IconData d;
    d.bmp = bmp;
    d.w = kHostIconSize;
    d.h = kHostIconSize;
    d.drawFlags = ICONDATAFLAGS::APPLYCOLORPROFILE;
    it = s.icons.emplace(id, d).first;
    s.iconOwners[id] = -1;
  }
  // data may be null when the caller only asks whether the id has a host icon.
  if (data) *data = it->second;
  return true;
}

// Maps a bitmap back to its id, searching the host's icons first and then the plug-ins' icons.
// Returns 0 for null or for a bitmap that neither holds.
Int32 IconIdOf(const BaseBitmap* bmp) {
  if (bmp == nullptr) return 0;
  State& s = S();
  std::lock_guard lock(s.mutex);
  for (const auto& [id, icon] : s.icons)
    if (icon.bmp == bmp) return id;
  for (const auto& p : s.plugins)
    if (p.icon == bmp) return p.record.id;
  return 0;
}

}  // namespace vorpa::host::detail

// ------------------------------------------------------------------------------------------------
// What drawing showed.

namespace vorpa::host {

// Joins what the draw calls from from up to to put on screen into one line of words. Texts appear
// as written; a bitmap appears as its icon id, else its name, else the word bitmap. Pens,
// rectangles and other calls add nothing, and a to past the end stops at the last call.
std::string DescribeDrawing(const std::vector<DrawCall>& calls, size_t from, size_t to) {
  std::string out;
  auto add = [&](const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += ' ';
    out += part;
  };
  for (size_t i = from; i < std::min(to, calls.size()); ++i) {
    const DrawCall& c = calls[i];
    if (c.kind == DrawKind::Text) {
      add(c.text);
    } else if (c.kind == DrawKind::Bitmap) {
      std::string what = c.icon != 0         ? "icon " + std::to_string(c.icon)
                         : !c.bitmap.empty() ? c.bitmap
                                             : std::string("bitmap");
      // A call recorded with nine or more arguments counts as dimmed when its ninth carries
      // BMP_DIMIMAGE; shorter calls never do.
      if (c.args.size() > 8 && (c.args[8] & BMP_DIMIMAGE) != 0) what += " dimmed";
      add(what);
    }
  }
  return out;
}

// Reads a column id as four characters, high byte first, when all four are printable ASCII other
// than space; e.g. 0x41424344 gives ABCD. Any other byte, as in a small id like 3, falls back to
// the decimal number.
std::string ColumnName(Int32 column) {
  std::string letters;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((static_cast<UInt32>(column) >> shift) & 0xff);
    if (c < 0x21 || c > 0x7e) return std::to_string(column);
    letters += c;
  }
  return letters;
}

// Renders a seen tree as text: a header line, then one line per row. Each column is padded to its
// widest cell plus two spaces, selected rows start with "* ", and trailing spaces are cut. Missing
// headers, arrows or cells count as empty, so short rows still line up.
std::vector<std::string> TreeTable(const TreeSeen& tree) {
  const size_t columns = tree.columns.size();
  std::vector<std::vector<std::string>> cells;
  std::vector<std::string> head;
  for (size_t c = 0; c < columns; ++c) {
    std::string h = c < tree.headers.size() ? tree.headers[c] : std::string();
    const Int32 arrow = c < tree.sortArrows.size() ? tree.sortArrows[c] : 0;
    // Only TREEVIEW_SORT_NONE shows no arrow; any value other than up reads as down.
    if (arrow != TREEVIEW_SORT_NONE) h += arrow == TREEVIEW_SORT_UP ? " (up)" : " (down)";
    head.push_back(h);
  }
  cells.push_back(head);
  for (const auto& r : tree.rows) {
    std::vector<std::string> line;
    for (size_t c = 0; c < columns; ++c) line.push_back(c < r.cells.size() ? r.cells[c] : "");
    cells.push_back(line);
  }
  std::vector<size_t> widths(columns, 0);
  for (const auto& line : cells)
    for (size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], line[c].size());
  std::vector<std::string> out;
  for (size_t l = 0; l < cells.size(); ++l) {
    // cells starts with the header, so entry l holds row l - 1 and the header is never marked.
    const bool selected = l > 0 && tree.rows[l - 1].selected;
    std::string text = selected ? "* " : "  ";
    for (size_t c = 0; c < columns; ++c) {
      text += cells[l][c];
      // The last column gets no padding. Otherwise the gap is the column's width minus the cell's
      // length plus two: e.g. width 5 and a 3-character cell give 4 spaces.
      if (c + 1 < columns) text += std::string(widths[c] - cells[l][c].size() + 2, ' ');
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out.push_back(text);
  }
  return out;
}

// ------------------------------------------------------------------------------------------------
// Rows and layout.

namespace {

// Depth-first walk in display order: each object is followed by its opened children, one level
// deeper, before its next sibling. Adding stops once kMaxRows rows exist, and descent stops at
// kMaxDepth levels, so even endless answers from the functions end. A closed object's children are
// never asked for.
void Walk(TreeViewFunctions& f, void* root, void* ud, void* obj, int depth,
          std::vector<Row>& rows) {
  for (; obj != nullptr && rows.size() < kMaxRows; obj = f.GetNext(root, ud, obj)) {
    rows.push_back({obj, depth, f.GetName(root, ud, obj).GetUtf8()});
    if (depth + 1 < kMaxDepth && f.IsOpened(root, ud, obj))
      Walk(f, root, ud, f.GetDown(root, ud, obj), depth + 1, rows);
  }
}

}  // namespace

// Each column's width is the larger of its SetColumnWidth value (0 when unset) and every row's
// GetColumnWidth; columns sit side by side from x 0. Rows stack below a header of font height + 4.
// The row loop uses f unchecked, because rows exist only when f was there to walk.
TreeAccess::Layout TreeAccess::MakeLayout(TreeViewCustomGui& t) {
  Layout l;
  GeUserArea& area = t.m_area;
  const Int32 font = area.DrawGetFontHeight();
  l.headerHeight = font + 4;
  TreeViewFunctions* f = t.m_functions;
  if (f) Walk(*f, t.m_root, t.m_userdata, f->GetFirst(t.m_root, t.m_userdata), 0, l.rows);
  Int32 x = 0;
  for (const auto& [col, kind] : t.m_columns) {
    auto w = t.m_widths.find(col);
    Int32 width = w == t.m_widths.end() ? 0 : w->second;
    if (f)
      for (const Row& r : l.rows)
        width = std::max(width, f->GetColumnWidth(t.m_root, t.m_userdata, r.obj, col, &area));
    l.xs.push_back(x);
    l.widths.push_back(width);
    x += width;
  }
  l.totalWidth = x;
  Int32 y = l.headerHeight;
  for (const Row& r : l.rows) {
    Int32 h = f->GetLineHeight(t.m_root, t.m_userdata, r.obj, &area);
    for (const auto& column : t.m_columns)
      h = std::max(h, f->GetCellHeight(t.m_root, t.m_userdata, r.obj, column.first, &area));
    // A row whose line and cell heights are all non-positive falls back to the header's height;
    // e.g. with font height 10 it gets 14.
    if (h <= 0) h = font + 4;
    l.ys.push_back(y);
    l.heights.push_back(h);
    y += h;
  }
  return l;
}

namespace {

// The row an action names: its place among the shown rows, or its name.
bool FindRow(const std::vector<Row>& rows, const DialogAction& a, size_t* index,
             std::string* error) {
  // A row name wins over the index. The first row with that name is taken, so later rows sharing
  // the name can only be reached by index.
  if (!a.rowName.empty()) {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].name == a.rowName) {
        *index = i;
        return true;
      }
    *error = "the tree view shows no row named \"" + a.rowName + "\"";
    return false;
  }
  if (a.row < 0 || static_cast<size_t>(a.row) >= rows.size()) {
    *error = "the tree view shows " + std::to_string(rows.size()) + " rows, not row " +
             std::to_string(a.row);
    return false;
  }
  *index = static_cast<size_t>(a.row);
  return true;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Drawing and the scripted user.

namespace {
// Looks a column up by id in layout order; the error names the id as ColumnName renders it.
bool FindColumn(const std::vector<std::pair<Int32, Int32>>& columns, Int32 column, size_t* index,
                std::string* error) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (columns[i].first == column) {
      *index = i;
      return true;
    }
  *error = "the tree view has no column " + ColumnName(column);
  return false;
}
}  // namespace

// Redraws the whole view into the area's recorded calls and rebuilds what the script sees. For
// each column that is its header text and sort arrow; for each row its name, depth, selection and
// one text per cell, taken from that cell's calls. The draw count, offered menu and chosen entry
// carry over from the previous state; without a gadget state nothing is kept.
void TreeAccess::Draw(TreeViewCustomGui& t) {
  GeUserArea& a = t.m_area;
  ClearDrawCalls(a);
  const Layout l = MakeLayout(t);
  TreeViewFunctions* f = t.m_functions;
  TreeSeen seen;
  GadgetState* state = State(t);
  if (state) {
    seen.drawings = state->tree.drawings;
    seen.menu = state->tree.menu;
    seen.menuChosen = state->tree.menuChosen;
  }
  ++seen.drawings;
  const auto& calls = DrawCallsOf(a);
  a.OffScreenOn();
  for (size_t c = 0; c < t.m_columns.size(); ++c) {
    const Int32 col = t.m_columns[c].first;
    // When there are no functions or DrawHeaderCell returns false, the view fills the header cell
    // itself and writes its header text.
    DrawInfo info{&a, l.xs[c], 0, l.widths[c], l.headerHeight};
    const size_t from = calls.size();
    if (!f || !f->DrawHeaderCell(t.m_root, t.m_userdata, col, &info)) {
      a.DrawSetPen(COLOR_BG);
      a.DrawRectangle(info.xpos, 0, info.xpos + info.width - 1, l.headerHeight - 1);
      a.DrawSetTextCol(COLOR_TEXT, COLOR_BG);
      auto h = t.m_headers.find(col);
      if (h != t.m_headers.end()) a.DrawText(h->second, info.xpos + kHeaderTextMargin, 0);
    }
    seen.columns.push_back(col);
    // Only calls made since from count, so the header text excludes the sort mark drawn after it.
    seen.headers.push_back(DescribeDrawing(calls, from));
    const Int32 arrow = f ? f->GetHeaderColumnSortArrow(t.m_root, t.m_userdata, col) : 0;
    // Only the sign of the answer matters: positive is up, negative is down, 0 is none.
    seen.sortArrows.push_back(arrow > 0   ? TREEVIEW_SORT_UP
                              : arrow < 0 ? TREEVIEW_SORT_DOWN
                                          : TREEVIEW_SORT_NONE);
    if (arrow != 0) a.DrawText(arrow > 0 ? "^" : "v", info.xpos + info.width - 10, 0);
  }
  for (size_t r = 0; r < l.rows.size(); ++r) {
    const Row& row = l.rows[r];
    vorpa::host::TreeRowSeen rs;
    rs.name = row.name;
    rs.depth = row.depth;
    rs.selected = f->IsSelected(t.m_root, t.m_userdata, row.obj);
    // Each row is filled across the full layout width, in the focus colour when selected, before
    // its cells draw over it.
    const Int32 bg = rs.selected ? COLOR_BGFOCUS : COLOR_BG;
    const Int32 y = l.ys[r], h = l.heights[r];
    a.DrawSetPen(bg);
    a.DrawRectangle(0, y, l.totalWidth - 1, y + h - 1);
    for (size_t c = 0; c < t.m_columns.size(); ++c) {
      const auto [col, kind] = t.m_columns[c];
      const size_t from = calls.size();
      const Int32 x = l.xs[c];
      // The view draws tree and checkbox columns itself. The tree column indents the name by
      // kIndent per level, e.g. depth 2 starts at x + 26. Any other kind is left to DrawCell.
      if (kind == LV_TREE) {
        a.DrawSetTextCol(rs.selected ? COLOR_TEXTFOCUS : COLOR_TEXT, bg);
        a.DrawText(String(row.name), x + kIndent * row.depth + kTextMargin, y);
      } else if (kind == LV_CHECKBOX) {
        const Int32 st = f->IsChecked(t.m_root, t.m_userdata, row.obj, col);
        a.DrawSetTextCol(rs.selected ? COLOR_TEXTFOCUS : COLOR_TEXT, bg);
        a.DrawText((st & LV_CHECKBOX_CHECKED) ? "[x]" : "[ ]", x + kTextMargin, y);
      } else {
        DrawInfo info{&a, x, y, l.widths[c], h};
        f->DrawCell(t.m_root, t.m_userdata, row.obj, col, &info, GeData(bg));
      }
      rs.cells.push_back(DescribeDrawing(calls, from));
    }
    seen.rows.push_back(std::move(rs));
  }
  if (state) state->tree = std::move(seen);
}

// Plays a click at the centre of the named cell. MouseDown goes first, and when it handles the
// click nothing else follows. Otherwise a left click selects the row alone and flips an enabled
// checkbox, while a right click builds the context menu, records it and calls the chosen entry.
// Once the row, column and button pass, the view always redraws, even when an error is reported.
bool TreeAccess::ClickCell(TreeViewCustomGui& t, const DialogAction& a, std::string* error) {
  TreeViewFunctions* f = t.m_functions;
  if (!f) {
    *error = "the tree view shows nothing";
    return false;
  }
  const Layout l = MakeLayout(t);
  size_t r = 0, c = 0;
  if (!FindRow(l.rows, a, &r, error) || !FindColumn(t.m_columns, a.column, &c, error)) return false;
  const bool right = a.channel == BFM_INPUT_MOUSERIGHT;
  if (a.menu != 0 && !right) {
    *error = "a context menu entry is chosen with the right button";
    return false;
  }
  void* obj = l.rows[r].obj;
  const Int32 col = t.m_columns[c].first;
  BaseContainer msg(BFM_INPUT_CHANNEL);
  msg.SetInt32(BFM_INPUT_CHANNEL, a.channel);
  msg.SetBool(BFM_INPUT_DOUBLECLICK, a.doubleClick);
  // e.g. a column at x 40 and width 30 gets x 55; y is found the same way from the row's top and
  // height.
  msg.SetInt32(BFM_INPUT_X, l.xs[c] + l.widths[c] / 2);
  msg.SetInt32(BFM_INPUT_Y, l.ys[r] + l.heights[r] / 2);
  bool ok = true;
  if (!f->MouseDown(t.m_root, t.m_userdata, obj, col, msg, right)) {
    if (!right) {
      f->Select(t.m_root, t.m_userdata, obj, SELECTION_NEW);
      if (t.m_columns[c].second == LV_CHECKBOX) {
        const Int32 st = f->IsChecked(t.m_root, t.m_userdata, obj, col);
        if (st & LV_CHECKBOX_ENABLED)
          f->SetCheck(t.m_root, t.m_userdata, obj, col, (st & LV_CHECKBOX_CHECKED) == 0, msg);
      }
    } else {
      // The menu starts with Remove and Reset, which CreateContextMenu may change. Its ids, in
      // order, become what the script sees offered, and the chosen entry stays 0 unless a valid
      // one is called.
      BaseContainer menu;
      menu.SetString(ID_TREEVIEW_CONTEXT_REMOVE, "Remove");
      menu.SetString(ID_TREEVIEW_CONTEXT_RESET, "Reset");
      f->CreateContextMenu(t.m_root, t.m_userdata, obj, col, &menu);
      std::vector<std::pair<Int32, std::string>> offered;
      bool found = false;
      for (Int32 i = 0; i < menu.GetCount(); ++i) {
        const Int32 id = menu.GetIndexId(i);
        offered.emplace_back(id, menu.GetString(id).GetUtf8());
        found = found || id == a.menu;
      }
      if (GadgetState* state = State(t)) {
        state->tree.menu = offered;
        state->tree.menuChosen = 0;
      }
      if (a.menu != 0 && !found) {
        *error = "the context menu has no entry " + std::to_string(a.menu);
        ok = false;
      } else if (a.menu != 0) {
        if (GadgetState* state = State(t)) state->tree.menuChosen = a.menu;
        f->ContextMenuCall(a.menu, t.m_root, t.m_userdata, obj, col);
      }
    }
  } else if (a.menu != 0) {
    *error = "the tree view offered no context menu";
    // When MouseDown handled the right click, no menu was built, so asking for an entry fails.
    ok = false;
  }
  Draw(t);
  return ok;
}

// Sends the header click at the column's centre and half the header height; without functions it
// only redraws. An unknown column fails before anything is drawn.
bool TreeAccess::ClickHeader(TreeViewCustomGui& t, const DialogAction& a, std::string* error) {
  const Layout l = MakeLayout(t);
  size_t c = 0;
  if (!FindColumn(t.m_columns, a.column, &c, error)) return false;
  if (t.m_functions)
    t.m_functions->HeaderClick(t.m_root, t.m_userdata, t.m_columns[c].first, a.channel,
                               a.doubleClick, l.xs[c] + l.widths[c] / 2, l.headerHeight / 2,
                               &t.m_area);
  Draw(t);
  return true;
}

// Selects with the action's own mode, whereas a plain cell click always makes a new selection.
bool TreeAccess::SelectRow(TreeViewCustomGui& t, const DialogAction& a, std::string* error) {
  if (!t.m_functions) {
    *error = "the tree view shows nothing";
    return false;
  }
  const Layout l = MakeLayout(t);
  size_t r = 0;
  if (!FindRow(l.rows, a, &r, error)) return false;
  t.m_functions->Select(t.m_root, t.m_userdata, l.rows[r].obj, a.mode);
  Draw(t);
  return true;
}

const GeUserArea& TreeViewAreaOf(const TreeViewCustomGui& tree) {
  return TreeAccess::Area(tree);
}

// A tree without gadget state reports one shared empty view, so callers always get a valid
// reference.
const TreeSeen& TreeViewSeenOf(const TreeViewCustomGui& tree) {
  static const TreeSeen kNothing;
  const GadgetState* state = TreeAccess::State(tree);
  return state ? state->tree : kNothing;
}

}  // namespace vorpa::host

// ------------------------------------------------------------------------------------------------
// TreeViewCustomGui

TreeViewCustomGui::TreeViewCustomGui() = default;
TreeViewCustomGui::~TreeViewCustomGui() = default;

// Accepts the layout only when the count matches the container's entries, and then keeps the
// columns in container order, each id with its kind. On a mismatch the old columns stay.
Bool TreeViewCustomGui::SetLayout(Int32 columns, const BaseContainer& layout) {
  if (columns != layout.GetCount()) return false;
  m_columns.clear();
  for (Int32 i = 0; i < layout.GetCount(); ++i) {
    const Int32 id = layout.GetIndexId(i);
    m_columns.emplace_back(id, layout.GetInt32(id));
  }
  return true;
}

// Widths are kept only for known columns and are clamped at 0, so a negative width acts like no
// width: MakeLayout then takes the cells' widths alone.
Bool TreeViewCustomGui::SetColumnWidth(Int32 col, Int32 width) {
  for (const auto& c : m_columns)
    if (c.first == col) {
      m_widths[col] = std::max<Int32>(width, 0);
      return true;
    }
  return false;
}

// Header text may be set for any id, known or not; only columns in the layout are drawn.
Bool TreeViewCustomGui::SetHeaderText(Int32 col, const String& text) {
  m_headers[col] = text;
  return true;
}

// Nothing is drawn here; the new root shows at the next Refresh or scripted action.
void TreeViewCustomGui::SetRoot(void* root, TreeViewFunctions* functions, void* userdata) {
  m_root = root;
  m_functions = functions;
  m_userdata = userdata;
}

// Redrawing also refreshes what TreeViewSeenOf reports.
void TreeViewCustomGui::Refresh() {
  vorpa::host::TreeAccess::Draw(*this);
}
