// The sorting of objects by name: orders the children of objects. The import runs it over its
// hierarchy; the Sorter command runs it over the subtrees of the selected objects and then orders
// the selected objects themselves.
//
// An object takes part in its parent's sorting when it carries no no-sort tag and, with onlyMarked,
// carries the marker tag. The objects that take part move behind those that do not, in name order;
// equal names keep their order. The no-sort tag's Bool SORTTAG_KEEP_CHILDREN decides only whether
// the tagged object's own children are sorted.
#pragma once

#include "c4d.h"

// One sibling being sorted.
struct SortEntry {
  String name;
  Int32 index = 0;  // its place among the entries when it was collected
  BaseObject* object = nullptr;
  Bool done = false;  // already put back
};

// The state of one sorting run.
struct SortState {
  SortState() = default;
  SortState(const SortState&) = delete;
  SortState& operator=(const SortState&) = delete;
  ~SortState();  // frees the entries, also when a refused allocation ends a sorting half way

  BaseDocument* document = nullptr;  // not owned
  SortEntry* entries = nullptr;      // owned, allocated per sorting (NewArrayClear)
  Bool onlyMarked = false;           // only objects that carry the marker tag take part
  Bool recordUndo = false;           // each reordering goes into the document's open undo step
  Int32 count = 0;                   // entries in use
  // SortHierarchy leaves a branch that an update keeps (a no-update tag, an import's root below)
  // in its order.
  Bool leaveKept = false;
};

void InitSortState(SortState& state, BaseDocument* doc, Bool onlyMarked);
// Whether the no-sort tag of parent asks to keep its children as they are.
Bool KeepsChildren(const BaseObject* parent);
void FreeSortState(SortState& state);

// Whether name a comes before name b: code points compared as unsigned numbers, at the first
// difference the smaller first; a name that begins the other comes first; equal names are not
// before each other.
Bool CompareNames(const String& a, const String& b);

// Sorts the children of parent that take part by name (parent null: the document's top-level
// objects). 0, kStatusOutOfMemory (nothing moved) or the count mismatch status (nothing moved).
// With recordUndo, a parent whose children change order is recorded as changed first (without a
// parent, each object that takes part, right before it moves).
[[nodiscard]] Int32 SortChildrenByName(SortState& state, BaseObject* parent);
// Sorts every subtree below op, children's subtrees before op's own children; ends at the first
// status other than 0.
[[nodiscard]] Int32 SortHierarchy(SortState& state, BaseObject* op);
// Orders the selected objects that take part among their parent's children (at its end), by name.
// 0; kStatusOutOfMemory or, when they have different parents, the not-siblings status, with nothing
// moved. With undo the parent's change is recorded first.
[[nodiscard]] Int32 SortSelectedSiblings(SortState& state, const AtomArray& selection, Bool undo);
