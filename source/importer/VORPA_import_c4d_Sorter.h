// The sorter: orders the children of objects by name. The import runs it over its hierarchy; the
// Sorter command runs it over the selected objects.
#pragma once

#include "c4d.h"

class Sorter : public CommandData {
 public:
  Bool Execute(BaseDocument* doc) override;
};
Bool RegisterSorter();

// One sibling being sorted.
struct SortEntry {
  String name;
  Int32 index = 0;
  BaseObject* object = nullptr;
  Bool done = false;
};

// The state of one sorting run.
struct SortState {
  BaseDocument* document = nullptr;  // not owned
  SortEntry* entries = nullptr;      // owned, allocated per sorting
  Bool onlyMarked = false;           // only objects that carry the marker tag take part
  Int32 count = 0;                   // entries in use
};

void InitSortState(SortState& state, BaseDocument* doc, Bool onlyMarked);
void FreeSortState(SortState& state);
// Sorts the hierarchy below op; answers a status (0 on success).
Int32 SortHierarchy(SortState& state, BaseObject* op);
