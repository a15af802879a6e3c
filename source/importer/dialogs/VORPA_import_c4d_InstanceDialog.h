// The instance dialog: one row per distinct name of the scene's placed elements, in a tree view with
// six columns, where the user chooses whether the elements of a name are built as objects, as
// instances of one master (with or without the no-update marker on the master) or not grouped at
// all. OK writes the choices into the name records of LookupTables.
//
// Rows are data nodes of the module's node type ObjNode under a hidden root item; their values are
// parameters (see the item parameter ids below) and their selection is node bit BIT_BIT5. A choice
// state is a set of bits, kStateEnabled and kStateChosen; a choice counts only with both. Clicks in
// the choice columns change the row and every selected row alike, a click on a header sorts by
// that column (core message 604, delivered after the click), and the two popups choose all, none or
// the inverse in their column.
#ifndef VORPA_IMPORT_C4D_INSTANCEDIALOG_H
#define VORPA_IMPORT_C4D_INSTANCEDIALOG_H

#include <functional>

#include "c4d.h"

#include "VORPA_import_c4d_LogoDialog.h"

class LookupTables;
struct InstanceRowContents;

// Dialog resource and gadgets (OK and Cancel are IDC_BUTTON_OK and IDC_BUTTON_CANCEL).
constexpr Int32 DLG_INSTANCES = 20000;
constexpr Int32 IDC_INSTANCE_WARNING = 20001;
constexpr Int32 IDC_INSTANCE_TREE = 20002;
constexpr Int32 IDC_INSTANCE_OBJECT_POPUP = 20003;
constexpr Int32 IDC_INSTANCE_INSTANCE_POPUP = 20004;

// Entries of the two popups.
constexpr Int32 kInstanceChooseAll = 1;
constexpr Int32 kInstanceChooseNone = 2;
constexpr Int32 kInstanceChooseInvert = 3;

// Parameters of an item.
constexpr Int32 INSTANCEITEM_ISROOT = 1;  // 1 on the root item, 0 on a row
constexpr Int32 INSTANCEITEM_RECORD = 2;  // the row's name record index
constexpr Int32 INSTANCEITEM_OBJECT = 10;
constexpr Int32 INSTANCEITEM_INSTANCE = 11;
constexpr Int32 INSTANCEITEM_UPDATE = 12;
constexpr Int32 INSTANCEITEM_NAME = 13;
constexpr Int32 INSTANCEITEM_CLASS = 14;
constexpr Int32 INSTANCEITEM_COUNT = 15;

// Bits of a choice state.
constexpr Int32 kStateEnabled = 1;
constexpr Int32 kStateChosen = 2;
constexpr Int32 kStateOn = kStateEnabled | kStateChosen;
constexpr Int32 kStateRoot = 8;  // the root item's states; nothing reads them
// A row's selection.
constexpr Int32 kInstanceRowSelected = BIT_BIT5;

// Columns.
constexpr Int32 INSTANCECOLUMN_OBJECT = 1668244074;    // 'cobj'
constexpr Int32 INSTANCECOLUMN_INSTANCE = 1667853939;  // 'cins'
constexpr Int32 INSTANCECOLUMN_UPDATE = 1668640868;    // 'cupd'
constexpr Int32 INSTANCECOLUMN_NAME = 1851878757;      // 'name'
constexpr Int32 INSTANCECOLUMN_TYPE = 1954115685;      // 'type'
constexpr Int32 INSTANCECOLUMN_COUNT = 1668183088;     // 'cnt0'

// Header texts of the six columns.
constexpr Int32 IDS_COL_OBJECT = 20101;
constexpr Int32 IDS_COL_INSTANCE = 20102;
constexpr Int32 IDS_COL_UPDATE = 20103;
constexpr Int32 IDS_COL_NAME = 20104;
constexpr Int32 IDS_COL_TYPE = 20105;
constexpr Int32 IDS_COL_COUNT = 20106;

// The core message that re-sorts the rows, posted by the tree's callbacks.
constexpr Int32 VORPA_COREMSG_SORT_INSTANCES = 604;

// Sort directions.
constexpr Int32 kSortNone = 0;
constexpr Int32 kSortAscending = 1;
constexpr Int32 kSortDescending = -1;

// A node of the tree the view shows: one per row, plus the hidden root, which carries the sort.
struct InstanceTreeNode {
  InstanceTreeNode* next = nullptr;
  InstanceTreeNode* prev = nullptr;
  InstanceTreeNode* list = nullptr;  // the node whose children this node is among
  InstanceTreeNode* down = nullptr;
  InstanceTreeNode* downLast = nullptr;
  Int32 sortDirection = kSortNone;  // kSortAscending, kSortDescending or kSortNone
  Int32 sortColumn = 0;             // a column code, 0 for none
  GeListNode* item = nullptr;
  Bool opened = false;
  String name;  // a copy of the item's name

  // Takes the node out of its parent's children.
  void Unlink();
  // Appends child as the last child.
  void AppendChild(InstanceTreeNode* child);
};

// The tree view's callbacks. No state: everything lives in the items and the tree nodes; the user
// data is the dialog.
class InstanceTreeFunctions : public TreeViewFunctions {
 public:
  void* GetFirst(void* root, void* userdata) override;
  void* GetDown(void* root, void* userdata, void* obj) override;
  void* GetNext(void* root, void* userdata, void* obj) override;
  void* GetPred(void* root, void* userdata, void* obj) override;
  Int32 GetColumnWidth(void* root, void* userdata, void* obj, Int32 col, GeUserArea* area) override;
  Int32 GetLineHeight(void* root, void* userdata, void* obj, GeUserArea* area) override;
  Int32 GetCellHeight(void* root, void* userdata, void* obj, Int32 col, GeUserArea* area) override;
  void DrawCell(void* root, void* userdata, void* obj, Int32 col, DrawInfo* drawinfo,
                const GeData& bgColor) override;
  Bool DrawHeaderCell(void* root, void* userdata, Int32 col, DrawInfo* drawinfo) override;
  Bool IsSelected(void* root, void* userdata, void* obj) override;
  void Select(void* root, void* userdata, void* obj, Int32 mode) override;
  Bool IsOpened(void* root, void* userdata, void* obj) override;
  void Open(void* root, void* userdata, void* obj, Bool onoff) override;
  String GetName(void* root, void* userdata, void* obj) override;
  Int GetId(void* root, void* userdata, void* obj) override;
  Int32 GetDragType(void* root, void* userdata, void* obj) override;
  void CreateContextMenu(void* root, void* userdata, void* obj, Int32 column,
                         BaseContainer* menu) override;
  Int32 GetHeaderColumnSortArrow(void* root, void* userdata, Int32 column) override;
  Bool MouseDown(void* root, void* userdata, void* obj, Int32 col, const BaseContainer& msg,
                 Bool rightButton) override;
  // Switches the row: an instance becomes an object, anything else an instance.
  Int32 IsChecked(void* root, void* userdata, void* obj, Int32 column) override;
  Bool HeaderClick(void* root, void* userdata, Int32 column, Int32 channel, Bool doubleClick,
                   Int32 mouseX, Int32 mouseY, GeUserArea* area) override;
};

// The functions every instance dialog's tree view uses.
InstanceTreeFunctions* SharedInstanceTreeFunctions();

class InstanceDialog : public GeModalDialog {
 public:
  explicit InstanceDialog(LookupTables* tables);
  ~InstanceDialog() override;
  InstanceDialog(const InstanceDialog&) = delete;
  InstanceDialog& operator=(const InstanceDialog&) = delete;

  Bool CreateLayout() override;
  Bool InitValues() override;
  Bool Command(Int32 id, const BaseContainer& msg) override;
  Bool CoreMessage(Int32 id, const BaseContainer& msg) override;

  // Sorts the rows by an Int32 parameter (names ascending among equal values), or by name; rows
  // that compare equal keep their order.
  void SortByValue(Int32 parameter, Int32 direction);
  void SortByName(Int32 direction);
  // Bulk choices in the object or instance column (a column code).
  void ChooseAll(Int32 column);
  void ChooseNone(Int32 column);
  void InvertChoice(Int32 column);

  GeListNode* GetRootItem() const { return rootItem; }

  // Set when an allocation was refused in a call from the host (the tree view's included): the
  // import ends as out of memory.
  Bool memoryRefused = false;
  InstanceTreeNode* GetRootNode() { return &rootNode; }

 private:
  [[nodiscard]] Bool MakeItems();
  // Puts the rows' contents (values, selection and tree node names) in the stable order of
  // `before`; the rows themselves keep their places.
  void SortRows(
      const std::function<Bool(const InstanceRowContents&, const InstanceRowContents&)>& before);
  // Builds the tree nodes of the rows (reusing those of the lookup) and the new lookup; false when
  // a tree node could not be made.
  [[nodiscard]] Bool BuildTree();
  void BuildInstanceTree(InstanceTreeNode* parent, GeListNode* item, InstanceTreeNode** made,
                         Int32& madeCount, Int32 capacity, Bool& complete);
  // The tree node of an item in the lookup, or null.
  Int32 FindInLookup(GeListNode* item) const;
  void FreeTree();
  void WriteChoices();
  void Refresh();

  LookupTables* tables;
  TreeViewCustomGui* treeView = nullptr;
  GeListNode* rootItem = nullptr;
  InstanceTreeNode rootNode;
  InstanceTreeNode** lookup = nullptr;  // ordered by item identity
  Int32 lookupCount = 0;
  BitmapArea warningArea;
};

#endif
