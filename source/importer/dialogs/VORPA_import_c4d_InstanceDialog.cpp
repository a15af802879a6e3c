/*
 * Shows the scene's instance name records as rows and lets the user choose, for each one, object,
 * instance and update, then writes the choices back into the lookup tables. MakeItems builds one
 * GeListNode row per record under a root item. BuildTree mirrors those rows as InstanceTreeNode
 * nodes, which the tree view walks through the one shared InstanceTreeFunctions table, with the
 * dialog passed as userdata. Clicks in cells and headers change the rows' parameters and post
 * VORPA_COREMSG_SORT_INSTANCES; CoreMessage answers that message by sorting the row contents and
 * redrawing. CreateLayout has to find the tree view before InitValues can give it its root, and
 * only OK runs WriteChoices.
 */
#include "VORPA_import_c4d_InstanceDialog.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_LookupTables.h"
#include "VORPA_import_c4d_OptionsDialog.h"
#include "VORPA_import_c4d_Status.h"

namespace {

// The image of the dialog's header.
constexpr const char* kWarningImage = "Vorpa_warning.tif";
// The text whose width sizes the name and count columns and the rows.
constexpr const char* kSizingText = "8888";
// Added to the drawn width of kSizingText to give the row height in GetLineHeight.
constexpr Int32 kRowExtraHeight = 4;
// Icons: the size of their box, and what the cells show.
constexpr Int32 kIconSize = 16;
constexpr Int32 kIconTypeClass = 6;  // class index shown with the group icon
// Bitmap drawing of the icons; a dimmed icon adds this step to the mode.
constexpr Int32 kIconDrawMode = BMP_ALLOWALPHA | BMP_NORMALSCALED;
constexpr Int32 kIconDimmedStep = 3;
// How far the header texts stand in from the left edge of their cell.
constexpr Int32 kHeaderTextInset = 4;

// The root's values (the root's flag; its states).
constexpr Int32 kRootFlag = 1;
// Name given to the root item in MakeItems; BuildInstanceTree gives the root item no tree node of
// its own.
constexpr const char* kRootName = "Root";

// Reads an Int32 parameter of a row item by its id. These four Get/Set helpers are this file's
// only access to row parameters; selection is kept in the item's bits instead.
Int32 GetValue(GeListNode* item, Int32 id) {
  GeData d;
  item->GetParameter(DescID(id), d);
  return d.GetInt32();
}

void SetValue(GeListNode* item, Int32 id, Int32 value) {
  item->SetParameter(DescID(id), GeData(value));
}

String GetText(GeListNode* item, Int32 id) {
  GeData d;
  item->GetParameter(DescID(id), d);
  return d.GetString();
}

void SetText(GeListNode* item, Int32 id, const String& value) {
  item->SetParameter(DescID(id), GeData(value));
}

Bool IsOn(GeListNode* item, Int32 id) {
  return GetValue(item, id) == kStateOn;
}

// The state parameter of a choice column, or 0 for other columns.
Int32 StateOfColumn(Int32 column) {
  switch (column) {
    case INSTANCECOLUMN_OBJECT: return INSTANCEITEM_OBJECT;
    case INSTANCECOLUMN_INSTANCE: return INSTANCEITEM_INSTANCE;
    case INSTANCECOLUMN_UPDATE: return INSTANCEITEM_UPDATE;
    default: return 0;
  }
}

// The other of the object and instance choice states.
Int32 OtherChoice(Int32 state) {
  // Any state other than INSTANCEITEM_OBJECT maps to INSTANCEITEM_OBJECT, so INSTANCEITEM_UPDATE
  // would map there too; the callers here only pass the object or instance state.
  return state == INSTANCEITEM_OBJECT ? INSTANCEITEM_INSTANCE : INSTANCEITEM_OBJECT;
}

// Any state that is not on becomes on, including 0 and kStateEnabled; on becomes kStateEnabled.
Int32 FlipChoice(Int32 state) {
  return state == kStateOn ? kStateEnabled : kStateOn;
}

// Makes a row an object or an instance as the check-state question does.
void SwitchRow(GeListNode* item) {
  // Swaps the row. A row whose instance state is on becomes an object row: object on, instance
  // enabled, update 0. Any other row becomes an instance row with update on.
  const Bool instance = IsOn(item, INSTANCEITEM_INSTANCE);
  SetValue(item, INSTANCEITEM_OBJECT, instance ? kStateOn : kStateEnabled);
  SetValue(item, INSTANCEITEM_INSTANCE, instance ? kStateEnabled : kStateOn);
  SetValue(item, INSTANCEITEM_UPDATE, instance ? 0 : kStateOn);
}

String HeaderText(Int32 column) {
  switch (column) {
    case INSTANCECOLUMN_OBJECT: return GeLoadString(IDS_COL_OBJECT);
    case INSTANCECOLUMN_INSTANCE: return GeLoadString(IDS_COL_INSTANCE);
    case INSTANCECOLUMN_UPDATE: return GeLoadString(IDS_COL_UPDATE);
    case INSTANCECOLUMN_NAME: return String(" ") + GeLoadString(IDS_COL_NAME);
    case INSTANCECOLUMN_TYPE: return GeLoadString(IDS_COL_TYPE);
    case INSTANCECOLUMN_COUNT: return GeLoadString(IDS_COL_COUNT);
    default: return String();
  }
}

// Walks every row item under the root item.
void ForEachRow(GeListNode* rootItem, const std::function<void(GeListNode*)>& f) {
  // A null root item counts as no rows. Only the direct children of the root are visited, not
  // their descendants.
  if (rootItem == nullptr) return;
  for (GeListNode* row = rootItem->GetDown(); row != nullptr; row = row->GetNext()) f(row);
}

// The tree view hands nodes back as void*. This casts them without any check, so every obj and
// root passed in must be an InstanceTreeNode; here that is the dialog's rootNode or one of its
// descendants.
InstanceTreeNode* NodeOf(void* obj) {
  return static_cast<InstanceTreeNode*>(obj);
}

InstanceDialog* DialogOf(void* userdata) {
  return static_cast<InstanceDialog*>(userdata);
}

// The dialog's flag of a refused allocation; null without a dialog.
Bool* RefusalFlag(void* userdata) {
  InstanceDialog* dialog = DialogOf(userdata);
  return dialog != nullptr ? &dialog->memoryRefused : nullptr;
}

// Orders tree nodes by the identity of their items.
Bool ItemBefore(const GeListNode* a, const GeListNode* b) {
  // std::less gives a total order even on unrelated pointers, which the built-in < does not
  // promise. BuildTree's sort and FindInLookup's search must both use this same order, or the
  // binary search misses.
  return std::less<const GeListNode*>()(a, b);
}

// One function table serves every dialog. It holds no per-dialog data; each callback gets its
// dialog through userdata and its root through root.
constinit InstanceTreeFunctions g_instanceTreeFunctions;

}  // namespace

InstanceTreeFunctions* SharedInstanceTreeFunctions() {
  return &g_instanceTreeFunctions;
}

// ------------------------------------------------------------------------------------------------
// InstanceTreeNode

void InstanceTreeNode::Unlink() {
  // Moves the parent's first and last links past this node before splicing its neighbours
  // together. A node with no list and no neighbours is left as it was, which is why AppendChild
  // can call this on a newly made node.
  if (list != nullptr) {
    if (list->down == this) list->down = next;
    if (list->downLast == this) list->downLast = prev;
  }
  if (prev != nullptr) prev->next = next;
  if (next != nullptr) next->prev = prev;
  next = prev = nullptr;
  list = nullptr;
}

// Unlinking first means a node taken from another parent, or from elsewhere under this one, leaves
// its old sibling chain consistent. Unlink also clears child->next, so the new last child ends the
// chain.
void InstanceTreeNode::AppendChild(InstanceTreeNode* child) {
  child->Unlink();
  child->list = this;
  child->prev = downLast;
  if (downLast != nullptr)
    downLast->next = child;
  else
    down = child;
  downLast = child;
}

// ------------------------------------------------------------------------------------------------
// InstanceTreeFunctions

void* InstanceTreeFunctions::GetFirst(void* root, void* userdata) {
  (void)userdata;
  // root is the dialog's rootNode, as given to SetRoot in InitValues.
  return NodeOf(root)->down;
}

void* InstanceTreeFunctions::GetDown(void* root, void* userdata, void* obj) {
  (void)root, (void)userdata;
  return NodeOf(obj)->down;
}

void* InstanceTreeFunctions::GetNext(void* root, void* userdata, void* obj) {
  (void)root, (void)userdata;
  return NodeOf(obj)->next;
}

void* InstanceTreeFunctions::GetPred(void* root, void* userdata, void* obj) {
  (void)root, (void)userdata;
  return NodeOf(obj)->prev;
}

// The choice and type columns are as wide as the font is high, which keeps their icons square. The
// name and count columns are as wide as "8888" is drawn. Without a user area the width is 0.
Int32 InstanceTreeFunctions::GetColumnWidth(void* root, void* userdata, void* obj, Int32 col,
                                            GeUserArea* area) {
  (void)root, (void)userdata, (void)obj;
  if (area == nullptr) return 0;
  switch (col) {
    case INSTANCECOLUMN_OBJECT:
    case INSTANCECOLUMN_INSTANCE:
    case INSTANCECOLUMN_UPDATE:
    case INSTANCECOLUMN_TYPE: return area->DrawGetFontHeight();
    case INSTANCECOLUMN_NAME:
    case INSTANCECOLUMN_COUNT: return area->DrawGetTextWidth(String(kSizingText));
    default: return 0;
  }
}

Int32 InstanceTreeFunctions::GetLineHeight(void* root, void* userdata, void* obj,
                                           GeUserArea* area) {
  (void)root, (void)userdata, (void)obj;
  // The row height comes from a text width, not from the font height. If "8888" is drawn 28 pixels
  // wide, rows are 32 pixels high.
  return area != nullptr ? area->DrawGetTextWidth(String(kSizingText)) + kRowExtraHeight : 0;
}

Int32 InstanceTreeFunctions::GetCellHeight(void* root, void* userdata, void* obj, Int32 col,
                                           GeUserArea* area) {
  (void)root, (void)userdata, (void)obj, (void)col;
  return area != nullptr ? area->DrawGetFontHeight() : 0;
}

void InstanceTreeFunctions::DrawCell(void* root, void* userdata, void* obj, Int32 col,
                                     DrawInfo* drawinfo, const GeData& bgColor) {
  (void)root, (void)userdata;
  // A missing node item, draw info or frame means nothing is drawn.
  GeListNode* item = obj != nullptr ? NodeOf(obj)->item : nullptr;
  if (item == nullptr || drawinfo == nullptr || drawinfo->frame == nullptr) return;
  GeUserArea* area = drawinfo->frame;
  const Int32 x = drawinfo->xpos, y = drawinfo->ypos;
  const Int32 w = drawinfo->width, h = drawinfo->height;

  // The count column is drawn as text in the focus colour when the row is selected; every other
  // column draws an icon.
  if (col == INSTANCECOLUMN_COUNT) {
    const Bool selected = item->GetBit(kInstanceRowSelected);
    area->DrawSetTextCol(selected ? COLOR_TEXTFOCUS : COLOR_TEXT, COLOR_BGFOCUS);
    area->DrawText(String::IntToString(GetValue(item, INSTANCEITEM_COUNT)), x, y);
    return;
  }

  Int32 icon = 0;
  Bool dimmed = false;
  switch (col) {
    case INSTANCECOLUMN_OBJECT:
      icon = Onull;
      dimmed = !IsOn(item, INSTANCEITEM_OBJECT);
      break;
    case INSTANCECOLUMN_INSTANCE:
      icon = Oinstance;
      dimmed = !IsOn(item, INSTANCEITEM_INSTANCE);
      break;
    case INSTANCECOLUMN_UPDATE:
      icon = ID_VORPA_UPDATETAG;
      // The update icon is shown undimmed only when both the instance and update states are on.
      dimmed = !(IsOn(item, INSTANCEITEM_INSTANCE) && IsOn(item, INSTANCEITEM_UPDATE));
      break;
    case INSTANCECOLUMN_TYPE:
      // A class index of 6 shows the group icon; every other class shows the element icon.
      icon = GetValue(item, INSTANCEITEM_CLASS) == kIconTypeClass ? ID_VORPA_ICON_TYPE_GROUP
                                                                  : ID_VORPA_ICON_TYPE_ELEMENT;
      break;
    default: return;
  }

  // The icon box: at most 16 x 16, centred in a larger cell.
  const Int32 boxW = w < kIconSize ? w : kIconSize;
  const Int32 boxH = h < kIconSize ? h : kIconSize;
  // Centring uses the full icon size. In a 20 x 18 cell the box is 16 x 16 and the offsets are (2,
  // 1); in a 12-wide cell the box is 12 wide with no offset.
  const Int32 offX = w > kIconSize ? (w - kIconSize) / 2 : 0;
  const Int32 offY = h > kIconSize ? (h - kIconSize) / 2 : 0;
  if (bgColor.GetType() == DA_VECTOR)
    area->DrawSetPen(bgColor.GetVector());
  else
    area->DrawSetPen(bgColor.GetInt32());
  IconData data;
  // With no icon bitmap the cell is left without an icon.
  if (!GetIcon(icon, &data) || data.bmp == nullptr) return;
  Int32 mode = kIconDrawMode;
  // Drawing follows the icon's own flag for applying the colour profile.
  if (data.drawFlags == ICONDATAFLAGS::APPLYCOLORPROFILE) mode |= BMP_APPLY_COLORPROFILE;
  if (dimmed) mode += kIconDimmedStep;
  area->DrawBitmap(data.bmp, x + offX, y + offY, boxW, boxH, data.x, data.y, data.w, data.h, mode);
}

Bool InstanceTreeFunctions::DrawHeaderCell(void* root, void* userdata, Int32 col,
                                           DrawInfo* drawinfo) {
  (void)root, (void)userdata;
  // Answers true even when there is no frame to draw into.
  if (drawinfo == nullptr || drawinfo->frame == nullptr) return true;
  GeUserArea* area = drawinfo->frame;
  const Int32 x1 = drawinfo->xpos, y1 = drawinfo->ypos;
  // The end coordinates are the last pixels inside the cell. A cell 50 wide at x = 10 ends at x2 =
  // 59.
  const Int32 x2 = x1 + drawinfo->width - 1, y2 = y1 + drawinfo->height - 1;
  area->DrawSetPen(COLOR_BG);
  area->DrawRectangle(x1, y1, x2, y2);
  area->DrawSetFont(FONT_DEFAULT);
  area->DrawSetTextCol(COLOR_TEXT, COLOR_BG);
  area->DrawText(HeaderText(col), x1 + kHeaderTextInset, y1);
  // Light lines on the top and left edges and dark lines on the right and bottom edges draw the
  // raised header border.
  area->DrawSetPen(COLOR_EDGELT);
  area->DrawLine(x1, y1, x2, y1);
  area->DrawLine(x1, y1, x1, y2);
  area->DrawSetPen(COLOR_EDGEDK);
  area->DrawLine(x2, y1, x2, y2);
  area->DrawLine(x1, y2, x2, y2);
  return true;
}

Bool InstanceTreeFunctions::IsSelected(void* root, void* userdata, void* obj) {
  (void)root, (void)userdata;
  GeListNode* item = NodeOf(obj)->item;
  return item != nullptr && item->GetBit(kInstanceRowSelected);
}

// SELECTION_NEW clears the selection bit on every sibling of the item, the item included, and then
// toggles the item's bit, so the item ends up the only selected row. An item with no parent just
// has its bit flipped.
void InstanceTreeFunctions::Select(void* root, void* userdata, void* obj, Int32 mode) {
  (void)root, (void)userdata;
  GeListNode* item = NodeOf(obj)->item;
  if (item == nullptr) return;
  switch (mode) {
    case SELECTION_NEW:
      if (GeListNode* parent = item->GetUp())
        for (GeListNode* row = parent->GetDown(); row != nullptr; row = row->GetNext())
          row->DelBit(kInstanceRowSelected);
      item->ToggleBit(kInstanceRowSelected);
      break;
    case SELECTION_ADD: item->SetBit(kInstanceRowSelected); break;
    case SELECTION_SUB: item->DelBit(kInstanceRowSelected); break;
    default: return;
  }
  // Reached only for the three handled modes; any other mode returns before this without posting
  // an event.
  EventAdd();
}

Bool InstanceTreeFunctions::IsOpened(void* root, void* userdata, void* obj) {
  (void)root, (void)userdata;
  return NodeOf(obj)->opened;
}

void InstanceTreeFunctions::Open(void* root, void* userdata, void* obj, Bool onoff) {
  (void)root, (void)userdata;
  NodeOf(obj)->opened = onoff;
}

String InstanceTreeFunctions::GetName(void* root, void* userdata, void* obj) {
  (void)root, (void)userdata;
  return NodeOf(obj)->name;
}

// The id is the node's address. BuildTree reuses the node of an item it already had, so a row
// keeps its id, and its opened state, across rebuilds.
Int InstanceTreeFunctions::GetId(void* root, void* userdata, void* obj) {
  (void)root, (void)userdata;
  return reinterpret_cast<Int>(obj);
}

Int32 InstanceTreeFunctions::GetDragType(void* root, void* userdata, void* obj) {
  (void)root, (void)userdata, (void)obj;
  return -1;
}

void InstanceTreeFunctions::CreateContextMenu(void* root, void* userdata, void* obj, Int32 column,
                                              BaseContainer* menu) {
  (void)root, (void)userdata, (void)obj, (void)column;
  if (menu == nullptr) return;
  // Removes the remove and reset entries from the tree view's context menu.
  menu->RemoveData(ID_TREEVIEW_CONTEXT_REMOVE);
  menu->RemoveData(ID_TREEVIEW_CONTEXT_RESET);
}

Int32 InstanceTreeFunctions::GetHeaderColumnSortArrow(void* root, void* userdata, Int32 column) {
  (void)userdata;
  const InstanceTreeNode* node = NodeOf(root);
  // Only the sorted column shows an arrow, and it shows the current direction.
  return node->sortColumn == column ? node->sortDirection : kSortNone;
}

Bool InstanceTreeFunctions::MouseDown(void* root, void* userdata, void* obj, Int32 col,
                                      const BaseContainer& msg, Bool rightButton) {
  return RefusedAllocationAs(
      false,
      [&]() -> Bool {
        (void)root, (void)msg;
        GeListNode* item = obj != nullptr ? NodeOf(obj)->item : nullptr;
        // Right clicks, clicks on no row, and clicks in the name, type or count columns are left
        // to the tree view.
        if (rightButton || item == nullptr) return false;
        const Int32 state = StateOfColumn(col);
        if (state == 0) return false;

        // The clicked row's change.
        const Int32 object = GetValue(item, INSTANCEITEM_OBJECT);
        const Int32 instance = GetValue(item, INSTANCEITEM_INSTANCE);
        const Int32 update = GetValue(item, INSTANCEITEM_UPDATE);
        if (state == INSTANCEITEM_OBJECT) {
          SetValue(item, INSTANCEITEM_OBJECT, FlipChoice(object));
          // Example: object kStateEnabled flips to on, so the instance state becomes enabled and
          // update becomes 0, making this an object row.
          if (FlipChoice(object) == kStateOn) {
            SetValue(item, INSTANCEITEM_INSTANCE, kStateEnabled);
            SetValue(item, INSTANCEITEM_UPDATE, 0);
          }
        } else if (state == INSTANCEITEM_INSTANCE) {
          SetValue(item, INSTANCEITEM_INSTANCE, FlipChoice(instance));
          if (FlipChoice(instance) == kStateOn) {
            SetValue(item, INSTANCEITEM_OBJECT, kStateEnabled);
            // An update that was on stays on; any other update value becomes enabled, so it can be
            // chosen.
            SetValue(item, INSTANCEITEM_UPDATE, update == kStateOn ? kStateOn : kStateEnabled);
          } else {
            SetValue(item, INSTANCEITEM_UPDATE, 0);
          }
        } else if (instance == kStateOn) {
          SetValue(item, INSTANCEITEM_UPDATE, FlipChoice(update));
        }

        // The same change on every selected row, which is then deselected.
        const Int32 newValue = GetValue(item, state);
        const Int32 newUpdate = GetValue(item, INSTANCEITEM_UPDATE);
        InstanceDialog* dialog = DialogOf(userdata);
        // With a dialog, every row under its root item is walked; without one, the rows beside the
        // clicked item are walked.
        ForEachRow(dialog != nullptr ? dialog->GetRootItem() : item->GetUp(), [&](GeListNode* row) {
          if (!row->GetBit(kInstanceRowSelected)) return;
          if (state == INSTANCEITEM_OBJECT) {
            SetValue(row, INSTANCEITEM_OBJECT, newValue);
            if (newValue == kStateOn) {
              SetValue(row, INSTANCEITEM_INSTANCE, kStateEnabled);
              SetValue(row, INSTANCEITEM_UPDATE, 0);
            }
          } else if (state == INSTANCEITEM_INSTANCE) {
            SetValue(row, INSTANCEITEM_INSTANCE, newValue);
            if (newValue == kStateOn) {
              SetValue(row, INSTANCEITEM_OBJECT, kStateEnabled);
              SetValue(row, INSTANCEITEM_UPDATE, newUpdate == kStateOn ? kStateOn : kStateEnabled);
            } else {
              SetValue(row, INSTANCEITEM_UPDATE, 0);
            }
          } else if (IsOn(row, INSTANCEITEM_INSTANCE)) {
            SetValue(row, INSTANCEITEM_UPDATE, newUpdate);
          }
          row->DelBit(kInstanceRowSelected);
        });
        // Posts the sort message so that CoreMessage re-sorts by the current column and redraws
        // with the changed values.
        SpecialEventAdd(VORPA_COREMSG_SORT_INSTANCES);
        return true;
      },
      RefusalFlag(userdata));
}

// Each call swaps the row's object and instance choice through SwitchRow, and the answer is
// checked whatever the row holds.
Int32 InstanceTreeFunctions::IsChecked(void* root, void* userdata, void* obj, Int32 column) {
  (void)root, (void)userdata, (void)column;
  GeListNode* item = obj != nullptr ? NodeOf(obj)->item : nullptr;
  if (item != nullptr) SwitchRow(item);
  return LV_CHECKBOX_CHECKED;
}

// Clicking the sorted column reverses its direction. Clicking another column makes it the sorted
// one and keeps the direction, which starts ascending when there was none. Example: sorted by name
// ascending, a click on count sorts count ascending, and a second click on count makes it
// descending.
Bool InstanceTreeFunctions::HeaderClick(void* root, void* userdata, Int32 column, Int32 channel,
                                        Bool doubleClick, Int32 mouseX, Int32 mouseY,
                                        GeUserArea* area) {
  return RefusedAllocationAs(
      false,
      [&]() -> Bool {
        (void)userdata, (void)mouseX, (void)mouseY, (void)area;
        // Double clicks and buttons other than the left mouse button do not change the sort.
        if (doubleClick || channel != BFM_INPUT_MOUSELEFT) return false;
        InstanceTreeNode* node = NodeOf(root);
        if (node->sortColumn == column) {
          node->sortDirection =
              node->sortDirection == kSortAscending ? kSortDescending : kSortAscending;
        } else {
          node->sortColumn = column;
          if (node->sortDirection == kSortNone) node->sortDirection = kSortAscending;
        }
        SpecialEventAdd(VORPA_COREMSG_SORT_INSTANCES);
        return true;
      },
      RefusalFlag(userdata));
}

// ------------------------------------------------------------------------------------------------
// InstanceDialog

InstanceDialog::InstanceDialog(LookupTables* tables) : tables(tables) {
  // The pointer is normal while the dialog exists; the destructor sets it to busy.
  SetMousePointer(MOUSE_NORMAL);
}

InstanceDialog::~InstanceDialog() {
  // Frees the tree nodes before the list items whose pointers the nodes hold.
  FreeTree();
  FreeListNode(rootItem);
  HostCallFromDestructor([] { SetMousePointer(MOUSE_BUSY); });
}

Bool InstanceDialog::CreateLayout() {
  return RefusedAllocationAs(
      false,
      [&]() -> Bool {
        const Bool loaded = LoadDialogResource(DLG_INSTANCES);
        if (!loaded) return false;
        // Without the tree view the layout fails, and InitValues then fills nothing.
        treeView =
            static_cast<TreeViewCustomGui*>(FindCustomGui(IDC_INSTANCE_TREE, CUSTOMGUI_TREEVIEW));
        if (treeView == nullptr) return false;

        // Six columns: three choice columns, the name tree column, the type column and the count
        // column, with their starting widths in pixels.
        static constexpr struct {
          Int32 column;
          Int32 kind;
          Int32 width;
        } kColumns[] = {
            {INSTANCECOLUMN_OBJECT, LV_USER, 20}, {INSTANCECOLUMN_INSTANCE, LV_USER, 20},
            {INSTANCECOLUMN_UPDATE, LV_USER, 20}, {INSTANCECOLUMN_NAME, LV_TREE, 170},
            {INSTANCECOLUMN_TYPE, LV_USER, 20},   {INSTANCECOLUMN_COUNT, LV_USER, 50},
        };
        BaseContainer layout;
        for (const auto& c : kColumns) layout.SetInt32(c.column, c.kind);
        treeView->SetLayout(static_cast<Int32>(sizeof(kColumns) / sizeof(kColumns[0])), layout);
        for (const auto& c : kColumns) treeView->SetColumnWidth(c.column, c.width);

        warningArea.SetImage(String(kWarningImage));
        AttachUserArea(warningArea, IDC_INSTANCE_WARNING, USERAREAFLAGS::COREMESSAGE);
        // Always true here, since a failed load already returned false.
        return loaded;
      },
      &memoryRefused);
}

// Without a tree view this answers true with no rows made. Running it again rebuilds the rows,
// because MakeItems frees the earlier root item first.
Bool InstanceDialog::InitValues() {
  return RefusedAllocationAs(
      false,
      [&]() -> Bool {
        if (treeView == nullptr) return true;
        if (!MakeItems() || !BuildTree()) return false;
        // rootNode is the root every tree callback gets, and this dialog is the userdata that
        // DialogOf and RefusalFlag read back.
        treeView->SetRoot(&rootNode, SharedInstanceTreeFunctions(), this);
        treeView->Refresh();
        return true;
      },
      &memoryRefused);
}

// Builds a root item marked with the root flag and kStateRoot in every choice column, and then one
// row per name record in record order. INSTANCEITEM_RECORD holds the record index that
// WriteChoices uses. If an allocation fails midway, the rows made so far stay under the root item.
Bool InstanceDialog::MakeItems() {
  FreeListNode(rootItem);
  rootItem = AllocListNode(ID_VORPA_OBJNODE);
  if (rootItem == nullptr) return false;
  SetValue(rootItem, INSTANCEITEM_ISROOT, kRootFlag);
  SetValue(rootItem, INSTANCEITEM_OBJECT, kStateRoot);
  SetValue(rootItem, INSTANCEITEM_INSTANCE, kStateRoot);
  SetValue(rootItem, INSTANCEITEM_UPDATE, kStateRoot);
  SetText(rootItem, INSTANCEITEM_NAME, String(kRootName));
  SetValue(rootItem, INSTANCEITEM_CLASS, 0);
  // The root's count is the number of name records.
  SetValue(rootItem, INSTANCEITEM_COUNT, tables->nameCount);
  for (Int32 i = 0; i < tables->nameCount; ++i) {
    const InstanceNameRecord& record = tables->nameRecords[i];
    GeListNode* row = AllocListNode(ID_VORPA_OBJNODE);
    if (row == nullptr) return false;
    SetValue(row, INSTANCEITEM_ISROOT, 0);
    SetValue(row, INSTANCEITEM_RECORD, i);
    SetValue(row, INSTANCEITEM_OBJECT, record.object ? kStateOn : kStateEnabled);
    SetValue(row, INSTANCEITEM_INSTANCE, record.instance ? kStateOn : kStateEnabled);
    // The update state combines two flags: kStateChosen when the record has update on, and
    // kStateEnabled when the record is an instance.
    SetValue(row, INSTANCEITEM_UPDATE,
             (record.update ? kStateChosen : 0) | (record.instance ? kStateEnabled : 0));
    SetText(row, INSTANCEITEM_NAME, record.name);
    SetValue(row, INSTANCEITEM_CLASS, record.classIndex);
    SetValue(row, INSTANCEITEM_COUNT, record.count);
    // Inserting each row as the last child keeps the rows in record order.
    row->InsertUnderLast(rootItem);
  }
  return true;
}

// Counts the items of a branch.
static Int32 CountItems(GeListNode* item) {
  Int32 count = 0;
  for (; item != nullptr; item = item->GetNext()) count += 1 + CountItems(item->GetDown());
  return count;
}

// Rebuilds rootNode's children from the row items. The node of an item already in the lookup is
// reused and any other item gets a new node; afterwards the lookup holds exactly the nodes now in
// the tree.
Bool InstanceDialog::BuildTree() {
  rootNode.down = rootNode.downLast = nullptr;
  const Int32 capacity = CountItems(rootItem);
  InstanceTreeNode** made = capacity > 0 ? NewMemClear(InstanceTreeNode*, capacity) : nullptr;
  if (capacity > 0 && made == nullptr) return false;
  Int32 madeCount = 0;
  Bool complete = true;
  // When capacity or memory runs out partway, the tree keeps the nodes built so far and complete
  // becomes false.
  BuildInstanceTree(&rootNode, rootItem, made, madeCount, capacity, complete);

  // Tree nodes no item took any more go; the ones in use form the new lookup.
  for (Int32 i = 0; i < lookupCount; ++i) DeleteObj(lookup[i]);
  DeleteMem(lookup);
  lookup = made;
  lookupCount = madeCount;
  // Sorting by item identity lets FindInLookup search the lookup by halves.
  std::sort(lookup, lookup + lookupCount, [](const InstanceTreeNode* a, const InstanceTreeNode* b) {
    return ItemBefore(a->item, b->item);
  });
  return complete;
}

// The root item gets no node, so its rows attach straight to parent (rootNode here) and become the
// tree's top level.
void InstanceDialog::BuildInstanceTree(InstanceTreeNode* parent, GeListNode* item,
                                       InstanceTreeNode** made, Int32& madeCount, Int32 capacity,
                                       Bool& complete) {
  for (; item != nullptr; item = item->GetNext()) {
    InstanceTreeNode* owner = parent;
    if (GetValue(item, INSTANCEITEM_ISROOT) == 0) {
      // Guards the made array: more non-root items than CountItems counted stops the build.
      if (madeCount >= capacity) {
        complete = false;
        return;
      }
      InstanceTreeNode* node = nullptr;
      const Int32 found = FindInLookup(item);
      if (found >= 0) {
        node = lookup[found];
        lookup[found] = nullptr;
        // Takes the reused node out of its old place in the tree before it is appended again.
        node->Unlink();
      } else {
        node = NewObjClear<InstanceTreeNode>();
        if (node == nullptr) {
          complete = false;
          return;
        }
        node->item = item;
      }
      parent->AppendChild(node);
      // The name is read again each time, so a reused node shows the item's current name.
      node->name = GetText(item, INSTANCEITEM_NAME);
      made[madeCount++] = node;
      owner = node;
    }
    // Children of a row hang under its node; children of the root item hang under parent.
    BuildInstanceTree(owner, item->GetDown(), made, madeCount, capacity, complete);
    if (!complete) return;
  }
}

// Searches the lookup by halves in ItemBefore order. Entries that were set to null break the
// comparisons, so landing on one switches to a linear scan of low..high. With an empty lookup,
// high is -1 and the answer is -1.
Int32 InstanceDialog::FindInLookup(GeListNode* item) const {
  Int32 low = 0, high = lookupCount - 1;
  while (low <= high) {
    const Int32 mid = low + (high - low) / 2;
    // A node taken out of the lookup leaves a gap; search its neighbours linearly.
    InstanceTreeNode* node = lookup[mid];
    if (node == nullptr) {
      for (Int32 i = low; i <= high; ++i)
        if (lookup[i] != nullptr && lookup[i]->item == item) return i;
      return -1;
    }
    if (node->item == item) return mid;
    if (ItemBefore(node->item, item))
      low = mid + 1;
    else
      high = mid - 1;
  }
  return -1;
}

void InstanceDialog::FreeTree() {
  for (Int32 i = 0; i < lookupCount; ++i) DeleteObj(lookup[i]);
  DeleteMem(lookup);
  lookupCount = 0;
  rootNode.down = rootNode.downLast = nullptr;
}

void InstanceDialog::Refresh() {
  if (treeView != nullptr) treeView->Refresh();
}

// The popups set every row, no row, or the inverse of each row in the object or instance column,
// and a popup always redraws the tree, even for a choice it does not handle. OK writes the choices
// and closes with true; cancel closes with false and leaves the tables as they were.
Bool InstanceDialog::Command(Int32 id, const BaseContainer& msg) {
  return RefusedAllocationAs(
      false,
      [&]() -> Bool {
        (void)msg;
        switch (id) {
          case IDC_INSTANCE_OBJECT_POPUP:
          case IDC_INSTANCE_INSTANCE_POPUP: {
            const Int32 column =
                id == IDC_INSTANCE_OBJECT_POPUP ? INSTANCECOLUMN_OBJECT : INSTANCECOLUMN_INSTANCE;
            Int32 choice = 0;
            GetInt32(id, choice);
            if (choice == kInstanceChooseAll)
              ChooseAll(column);
            else if (choice == kInstanceChooseNone)
              ChooseNone(column);
            else if (choice == kInstanceChooseInvert)
              InvertChoice(column);
            Refresh();
            break;
          }
          case IDC_BUTTON_OK:
          case IDC_OK:
            WriteChoices();
            Close(true);
            break;
          case IDC_BUTTON_CANCEL:
          case IDC_CANCEL: Close(false); break;
          default: break;
        }
        return true;
      },
      &memoryRefused);
}

// Each row writes its on states to the record named by its INSTANCEITEM_RECORD. Sorting moves that
// index together with the row contents, so the right record is written. Rows with an index outside
// the records are skipped. namesChosen counts the records that have object or instance on.
void InstanceDialog::WriteChoices() {
  tables->namesChosen = 0;
  ForEachRow(rootItem, [&](GeListNode* row) {
    const Int32 i = GetValue(row, INSTANCEITEM_RECORD);
    if (i < 0 || i >= tables->nameCount) return;
    InstanceNameRecord& record = tables->nameRecords[i];
    record.object = IsOn(row, INSTANCEITEM_OBJECT);
    record.instance = IsOn(row, INSTANCEITEM_INSTANCE);
    record.update = IsOn(row, INSTANCEITEM_UPDATE);
    if (record.object || record.instance) ++tables->namesChosen;
  });
}

Bool InstanceDialog::CoreMessage(Int32 id, const BaseContainer& msg) {
  return RefusedAllocationAs(
      false,
      [&]() -> Bool {
        (void)msg;
        // Other core messages are answered true and do nothing.
        if (id != VORPA_COREMSG_SORT_INSTANCES) return true;
        const Bool twoRows = rootItem != nullptr && rootItem->GetDown() != nullptr &&
                             rootItem->GetDown()->GetNext() != nullptr;
        // Sorting needs at least two rows and a sort direction. The redraw below runs in either
        // case.
        if (twoRows && rootNode.sortDirection != kSortNone) {
          switch (rootNode.sortColumn) {
            case INSTANCECOLUMN_OBJECT:
              SortByValue(INSTANCEITEM_OBJECT, rootNode.sortDirection);
              break;
            case INSTANCECOLUMN_INSTANCE:
              SortByValue(INSTANCEITEM_INSTANCE, rootNode.sortDirection);
              break;
            case INSTANCECOLUMN_UPDATE:
              SortByValue(INSTANCEITEM_UPDATE, rootNode.sortDirection);
              break;
            case INSTANCECOLUMN_TYPE:
              SortByValue(INSTANCEITEM_CLASS, rootNode.sortDirection);
              break;
            case INSTANCECOLUMN_COUNT:
              SortByValue(INSTANCEITEM_COUNT, rootNode.sortDirection);
              break;
            case INSTANCECOLUMN_NAME: SortByName(rootNode.sortDirection); break;
            default: break;
          }
        }
        Refresh();
        return true;
      },
      &memoryRefused);
}

// The Int32 values that move with a row's contents when the rows are sorted.
constexpr Int32 kRowValueIds[] = {INSTANCEITEM_ISROOT,   INSTANCEITEM_RECORD, INSTANCEITEM_OBJECT,
                                  INSTANCEITEM_INSTANCE, INSTANCEITEM_UPDATE, INSTANCEITEM_CLASS,
                                  INSTANCEITEM_COUNT};
// The number of values copied per row, 7, which sizes InstanceRowContents::values.
constexpr Int32 kRowValueCount = static_cast<Int32>(std::size(kRowValueIds));

// A row's contents as they stood before a sort (values, name and selection), and the tree node of
// the row, which shows the name of whatever contents the row takes.
struct InstanceRowContents {
  Int32 values[kRowValueCount];
  String name;
  Bool selected;
  // The tree node of the row's own item. It stays with the row; only its shown name follows the
  // contents that arrive.
  InstanceTreeNode* node;
};

// The slot of a value in InstanceRowContents::values, or -1.
static Int32 ValueSlot(Int32 parameter) {
  // Example: INSTANCEITEM_CLASS is slot 5.
  for (Int32 slot = 0; slot < kRowValueCount; ++slot)
    if (kRowValueIds[slot] == parameter) return slot;
  return -1;
}

// Whether name a sorts before name b with digit runs compared as numbers.
static Bool NameBefore(const String& a, const String& b) {
  // With numbers compared by value, "Door9" sorts before "Door10".
  return a.Compare(b, STRINGCOMPARISON::UNICODE_NUMBERS) == COMPARERESULT::LESS;
}

// Rows are ordered as a bubble sort with an early stop orders them when it exchanges two
// neighbours a, b exactly when b comes before a: with a strict weak order, that is the stable sort
// by the same order, which this does at n log n cost. The contents move, the rows stay.
void InstanceDialog::SortRows(
    const std::function<Bool(const InstanceRowContents&, const InstanceRowContents&)>& before) {
  Int32 rows = 0;
  ForEachRow(rootItem, [&](GeListNode*) { ++rows; });
  // Fewer than two rows are already in order.
  if (rows < 2) return;
  // Without room to sort in, the rows keep their order.
  InstanceRowContents* contents = NewArrayClear<InstanceRowContents>(rows);
  Int32* order = NewMem(Int32, rows);
  if (contents != nullptr && order != nullptr) {
    Int32 i = 0;
    ForEachRow(rootItem, [&](GeListNode* row) {
      InstanceRowContents& c = contents[i];
      for (Int32 slot = 0; slot < kRowValueCount; ++slot)
        c.values[slot] = GetValue(row, kRowValueIds[slot]);
      c.name = GetText(row, INSTANCEITEM_NAME);
      c.selected = row->GetBit(kInstanceRowSelected);
      // Found before any contents move, so each node is tied to the row it belongs to.
      const Int32 found = FindInLookup(row);
      c.node = found >= 0 ? lookup[found] : nullptr;
      order[i] = i;
      ++i;
    });
    // The stable sort keeps rows that compare equal in their current order, as a bubble sort does.
    std::stable_sort(order, order + rows,
                     [&](Int32 a, Int32 b) { return before(contents[a], contents[b]); });
    i = 0;
    ForEachRow(rootItem, [&](GeListNode* row) {
      const Int32 position = i++;
      // order[position] names the contents that position takes. With order 2, 0, 1, row 0 takes
      // the contents of row 2 and row 1 takes those of row 0; a row that keeps its own contents is
      // skipped.
      if (order[position] == position) return;
      const InstanceRowContents& from = contents[order[position]];
      for (Int32 slot = 0; slot < kRowValueCount; ++slot)
        SetValue(row, kRowValueIds[slot], from.values[slot]);
      SetText(row, INSTANCEITEM_NAME, from.name);
      if (from.selected)
        row->SetBit(kInstanceRowSelected);
      else
        row->DelBit(kInstanceRowSelected);
      // The tree view shows the node's name, not the item's, so the row's node takes the name of
      // the contents that arrived.
      if (contents[position].node != nullptr) contents[position].node->name = from.name;
    });
  }
  DeleteMem(order);
  DeleteArray(contents);
}

// Among equal values, names ascending whatever the direction.
void InstanceDialog::SortByValue(Int32 parameter, Int32 direction) {
  // A parameter with no slot counts as 0 on every row, so only the names decide the order.
  const Int32 slot = ValueSlot(parameter);
  SortRows([&](const InstanceRowContents& a, const InstanceRowContents& b) {
    const Int32 va = slot >= 0 ? a.values[slot] : 0, vb = slot >= 0 ? b.values[slot] : 0;
    // Example, ascending by count: rows with counts 3, 1, 3 sort as 1 and then the two 3s ordered
    // by name.
    if (va != vb) return direction == kSortAscending ? va < vb : vb < va;
    return NameBefore(a.name, b.name);
  });
}

// Ascending compares digit runs as numbers; descending is the plain comparison reversed.
void InstanceDialog::SortByName(Int32 direction) {
  SortRows([&](const InstanceRowContents& a, const InstanceRowContents& b) {
    if (direction == kSortAscending) return NameBefore(a.name, b.name);
    return b.name.Compare(a.name) < 0;
  });
}

// Applies only to the object and instance columns. Every row gets this choice on and the other
// choice enabled; the update state is left as it was.
void InstanceDialog::ChooseAll(Int32 column) {
  const Int32 state = StateOfColumn(column);
  if (state != INSTANCEITEM_OBJECT && state != INSTANCEITEM_INSTANCE) return;
  ForEachRow(rootItem, [&](GeListNode* row) {
    SetValue(row, state, kStateOn);
    SetValue(row, OtherChoice(state), kStateEnabled);
  });
}

// Only this column's state changes; the other choice and the update state are left as they were.
void InstanceDialog::ChooseNone(Int32 column) {
  const Int32 state = StateOfColumn(column);
  if (state != INSTANCEITEM_OBJECT && state != INSTANCEITEM_INSTANCE) return;
  ForEachRow(rootItem, [&](GeListNode* row) { SetValue(row, state, kStateEnabled); });
}

// Rows with this choice on drop to enabled. Every other row gets this choice on and the other
// choice enabled, so no row ends with both on.
void InstanceDialog::InvertChoice(Int32 column) {
  const Int32 state = StateOfColumn(column);
  if (state != INSTANCEITEM_OBJECT && state != INSTANCEITEM_INSTANCE) return;
  ForEachRow(rootItem, [&](GeListNode* row) {
    if (IsOn(row, state)) {
      SetValue(row, state, kStateEnabled);
    } else {
      SetValue(row, state, kStateOn);
      SetValue(row, OtherChoice(state), kStateEnabled);
    }
  });
}
