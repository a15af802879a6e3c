/*
 * Registers the Sorter command and runs it, with each host callback wrapped in GuardHostCall. The
 * command's state follows the document's selection. Running it sorts each selected object's
 * children and their subtrees, then orders the selected objects among themselves, all in one undo
 * step, and shows a dialog for each failing status.
 */
#include "VORPA_import_c4d_SorterCommand.h"

#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Registration.h"
#include "VORPA_import_c4d_Status.h"

namespace {

// The status is also a string resource id: its loaded text is what the dialog shows.
void ShowStatus(Int32 status, void (*dialog)(const String&)) {
  dialog(GeLoadString(status));
}

}  // namespace

Sorter::~Sorter() = default;

Bool Sorter::Execute(BaseDocument* doc) {
  return GuardHostCall(false, [&] { return ExecuteSorter(doc); });
}

Int32 Sorter::GetState(BaseDocument* doc) {
  return GuardHostCall(0, [&] { return SorterGetState(doc); });
}

Bool RegisterSorter() {
  const ModuleCommandRow row{ID_VORPA_SORTER,   IDS_SORTERNAME,     "IDS_SORTERNAME",
                             IDS_SORTERSTATUS,  "IDS_SORTERSTATUS", "Vorpa_sort.tif",
                             VORPA_INFO_COMMAND};
  return RegisterModuleCommand(row, MakeCommandData<Sorter>);
}

Int32 SorterGetState(BaseDocument* doc) {
  return HasSelectedObject(doc) ? CMD_ENABLED : CMD_DISABLED;
}

Bool ExecuteSorter(BaseDocument* doc) {
  if (doc == nullptr) return false;
  StopAllThreads();
  SortState state;
  InitSortState(state, doc, false);
  // Set after InitSortState so that the command's moves land in the undo step opened below.
  state.recordUndo = true;

  AtomArray* selection = SelectedObjects(doc);
  if (selection == nullptr) return false;
  const Int32 count = selection->GetCount();
  if (count > 0) {
    SetMousePointer(MOUSE_BUSY);
    doc->StartUndo();
    for (Int32 i = 0; i < count; ++i) {
      BaseObject* op = static_cast<BaseObject*>(selection->GetIndex(i));
      if (op == nullptr) continue;
      AddUndoChange(doc, op);
      Int32 status = kStatusOk;
      for (BaseObject* child = op->GetDown(); child != nullptr && status == kStatusOk;) {
        // The next sibling is taken before sorting, since SortHierarchy may move child within the
        // list.
        BaseObject* next = child->GetNext();
        status = SortHierarchy(state, child);
        child = next;
      }
      if (status == kStatusOk) status = SortChildrenByName(state, op);
      if (status != kStatusOk) ShowStatus(status, ErrorDialog);
    }
    // Ordering siblings needs at least two selected objects, and its failure only warns.
    if (count > 1) {
      const Int32 status = SortSelectedSiblings(state, *selection, true);
      if (status != kStatusOk) ShowStatus(status, WarningDialog);
    }
    SpecialEventAdd(kSortedHostEvent, 0, 0);
    doc->Message(MSG_UPDATE);
    EventAdd();
    SetMousePointer(MOUSE_NORMAL);
    doc->EndUndo();
  }
  AtomArray::Free(selection);
  FreeSortState(state);
  return true;
}
