#include "VORPA_import_c4d_Sorter.h"

#include <algorithm>

#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Status.h"
#include "VORPA_import_c4d_Tags.h"

namespace {

Bool TakesPart(const SortState& state, BaseObject* op) {
  if (op->GetTag(ID_VORPA_SORTTAG) != nullptr) return false;
  return !state.onlyMarked || op->GetTag(ID_VORPA_NEWNULLTAG) != nullptr;
}

// The first child of parent; for no parent the first top-level object of the document.
BaseObject* FirstChild(const SortState& state, BaseObject* parent) {
  if (parent != nullptr) return parent->GetDown();
  return state.document != nullptr ? state.document->GetFirstObject() : nullptr;
}

// Puts op back as the last child of parent, or for no parent at the end of the top level.
void InsertLast(const SortState& state, BaseObject* parent, BaseObject* op) {
  if (parent != nullptr) {
    op->InsertUnderLast(parent);
  } else if (state.document != nullptr) {
    GeListHead* top = state.document->GetObjectRoot();
    state.document->InsertObject(op, nullptr, static_cast<BaseObject*>(top->GetLast()));
  }
}

// Frees earlier entries and allocates count new ones; false when out of memory.
[[nodiscard]] Bool AllocateEntries(SortState& state, Int32 count) {
  FreeSortState(state);
  state.entries = NewArrayClear<SortEntry>(count);
  return state.entries != nullptr;
}

void AddEntry(SortState& state, BaseObject* op) {
  SortEntry& entry = state.entries[state.count];
  entry.name = op->GetName();
  entry.index = state.count;
  entry.object = op;
  entry.done = false;
  ++state.count;
}

// Whether sorting the entries (collected in child order) changes the order of parent's children:
// their names are out of order, or a child that takes no part stands behind one that does.
Bool ReordersChildren(const SortState& state) {
  for (Int32 i = 1; i < state.count; ++i)
    if (CompareNames(state.entries[i].name, state.entries[i - 1].name)) return true;
  BaseObject* at = state.entries[0].object;
  for (Int32 i = 0; i < state.count; ++i, at = at->GetNext())
    if (at != state.entries[i].object) return true;
  return at != nullptr;
}

// Takes the entries' objects out, orders the entries by name (equal names in their order) and
// puts every object back at the end of parent. With recordUndo a reordering goes into the undo
// step first: the parent, or each top-level object right before it is taken out.
void MoveEntriesInOrder(SortState& state, BaseObject* parent) {
  const Bool record = state.recordUndo && state.document != nullptr && ReordersChildren(state);
  if (record && parent != nullptr) AddUndoChange(state.document, parent);
  for (Int32 i = 0; i < state.count; ++i) {
    BaseObject* op = state.entries[i].object;
    if (record && parent == nullptr) AddUndoChange(state.document, op);
    op->Remove();
  }
  std::stable_sort(
      state.entries, state.entries + state.count,
      [](const SortEntry& a, const SortEntry& b) { return CompareNames(a.name, b.name); });
  for (Int32 i = 0; i < state.count; ++i) {
    SortEntry& entry = state.entries[i];
    if (entry.done) continue;
    entry.done = true;
    InsertLast(state, parent, entry.object);
    EventAdd();
  }
}

}  // namespace

Bool KeepsChildren(const BaseObject* parent) {
  BaseTag* tag = parent != nullptr ? parent->GetTag(ID_VORPA_SORTTAG) : nullptr;
  return tag != nullptr && tag->GetDataInstance()->GetBool(SORTTAG_KEEP_CHILDREN);
}

void InitSortState(SortState& state, BaseDocument* doc, Bool onlyMarked) {
  state.document = doc;
  state.entries = nullptr;
  state.onlyMarked = onlyMarked;
  state.recordUndo = false;
  state.count = 0;
  state.leaveKept = false;
}

SortState::~SortState() {
  FreeSortState(*this);
}

void FreeSortState(SortState& state) {
  DeleteArray(state.entries);
  state.count = 0;
}

Bool CompareNames(const String& a, const String& b) {
  const Int length = std::min(a.GetLength(), b.GetLength());
  for (Int i = 0; i < length; ++i) {
    const UInt32 ca = static_cast<UInt32>(a[i]);
    const UInt32 cb = static_cast<UInt32>(b[i]);
    if (ca != cb) return ca < cb;
  }
  return a.GetLength() < b.GetLength();
}

Int32 SortChildrenByName(SortState& state, BaseObject* parent) {
  if (KeepsChildren(parent)) return kStatusOk;
  Int32 taking = 0;
  for (BaseObject* child = FirstChild(state, parent); child != nullptr; child = child->GetNext())
    if (TakesPart(state, child)) ++taking;
  if (taking < 2) return kStatusOk;
  if (!AllocateEntries(state, taking)) return kStatusOutOfMemory;

  for (BaseObject* child = FirstChild(state, parent); child != nullptr; child = child->GetNext()) {
    if (!TakesPart(state, child)) continue;
    if (state.count == taking) return kStatusSorterCountMismatch;
    AddEntry(state, child);
  }
  if (state.count != taking) return kStatusSorterCountMismatch;
  MoveEntriesInOrder(state, parent);
  return kStatusOk;
}

Int32 SortHierarchy(SortState& state, BaseObject* op) {
  if (op == nullptr) return kStatusOk;
  for (BaseObject* child = op->GetDown(); child != nullptr;) {
    BaseObject* next = child->GetNext();
    if (state.leaveKept && IsKeptByUpdate(child)) {
      child = next;
      continue;
    }
    const Int32 status = SortHierarchy(state, child);
    if (status != kStatusOk) return status;
    child = next;
  }
  return SortChildrenByName(state, op);
}

Int32 SortSelectedSiblings(SortState& state, const AtomArray& selection, Bool undo) {
  const Int32 selected = selection.GetCount();
  if (selected < 2) return kStatusOk;
  if (!AllocateEntries(state, selected)) return kStatusOutOfMemory;

  BaseObject* parent = nullptr;
  for (Int32 i = 0; i < selected; ++i) {
    BaseObject* op = static_cast<BaseObject*>(selection.GetIndex(i));
    if (op == nullptr || !TakesPart(state, op)) continue;
    if (state.count > 0 && op->GetUp() != parent) return kStatusSelectionNotSiblings;
    parent = op->GetUp();
    AddEntry(state, op);
  }
  if (state.count == 0) return kStatusOk;
  if (undo && parent != nullptr) AddUndoChange(state.document, parent);
  MoveEntriesInOrder(state, parent);
  return kStatusOk;
}
