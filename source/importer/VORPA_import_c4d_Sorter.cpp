/*
 * Registers the Sorter command with its name, status string and icon through the shared
 * RegisterModuleCommand. A SortState runs from InitSortState, which empties it, to FreeSortState,
 * which frees its entries.
 */
#include "VORPA_import_c4d_Sorter.h"

#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Main.h"

Bool Sorter::Execute(BaseDocument* doc) {
  (void)doc;
  return false;
}

Bool RegisterSorter() {
  const ModuleCommandRow row{ID_VORPA_SORTER,   IDS_SORTERNAME,     "IDS_SORTERNAME",
                             IDS_SORTERSTATUS,  "IDS_SORTERSTATUS", "Vorpa_sort.tif",
                             VORPA_INFO_COMMAND};
  return RegisterModuleCommand(row, MakeCommandData<Sorter>);
}

void InitSortState(SortState& state, BaseDocument* doc, Bool onlyMarked) {
  state.document = doc;
  state.entries = nullptr;
  state.onlyMarked = onlyMarked;
  state.count = 0;
}

// Resetting entries to null makes a second FreeSortState harmless, since delete[] of null does
// nothing.
void FreeSortState(SortState& state) {
  delete[] state.entries;
  state.entries = nullptr;
  state.count = 0;
}

Int32 SortHierarchy(SortState& state, BaseObject* op) {
  (void)state, (void)op;
  return 0;
}
