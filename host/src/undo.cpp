// The undo steps of the documents: what each record needs to reverse it, and Edit > Undo, which
// replays the records of the last step in reverse.
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime_internal.h"

namespace vorpa::host {
namespace detail {
namespace {

// Where a node sits: the list it is in and the node before it (0: it is the first).
struct Place {
  enum Kind { kNone, kNode, kTags, kObjects, kMaterials, kLayers };
  Kind kind = kNone;
  UInt64 parent = 0;  // the parent node, or the object whose tags the list holds
  UInt64 pred = 0;
};

// One record of a step. A copy (snapshot) is owned by the record until it goes back into the
// document; ids pairs each atom of the copy with the host id of its original.
struct Record {
  enum Kind { kNew, kDelete, kChange };
  Kind kind = kNew;
  UInt64 atom = 0;
  bool object = false;
  BaseList2D* snapshot = nullptr;
  std::vector<std::pair<C4DAtom*, UInt64>> ids;
  Place place;
};

struct Step {
  std::vector<Record> records;
};

struct DocumentUndo {
  std::vector<Step> steps;
  int depth = 0;  // open StartUndo calls
};

struct Stacks {
  std::mutex mutex;
  std::unordered_map<UInt64, DocumentUndo> documents;
};
Stacks& Undo() {
  static Stacks* stacks = new Stacks();  // lives for the whole process
  return *stacks;
}

void FreeSnapshot(Record& record) {
  if (record.snapshot) AtomAccess::Destroy(record.snapshot);
  record.snapshot = nullptr;
}

void FreeSteps(std::vector<Step>& steps) {
  for (Step& step : steps)
    for (Record& record : step.records) FreeSnapshot(record);
  steps.clear();
}

Place PlaceOf(const GeListNode* node, const BaseDocument* doc) {
  Place place;
  if (const GeListNode* pred = node->GetPred()) place.pred = pred->GetHostId();
  const GeListNode* up = AtomAccess::RawUp(node);
  if (up == nullptr) return place;
  if (!up->IsListHead()) {
    place.kind = Place::kNode;
    place.parent = up->GetHostId();
    return place;
  }
  const auto* head = static_cast<const GeListHead*>(up);
  const BaseList2D* owner = head->GetOwner();
  if (owner != nullptr && AtomAccess::GetClass(owner) == kClassObject) {
    place.kind = Place::kTags;
    place.parent = owner->GetHostId();
  } else if (doc != nullptr && head == doc->GetObjectRoot()) {
    place.kind = Place::kObjects;
  } else if (doc != nullptr && head == doc->GetMaterialRoot()) {
    place.kind = Place::kMaterials;
  } else if (doc != nullptr && head == doc->GetLayerObjectRoot()) {
    place.kind = Place::kLayers;
  }
  return place;
}

GeListNode* ListOf(const Place& place, BaseDocument* doc) {
  switch (place.kind) {
    case Place::kNode: return dynamic_cast<GeListNode*>(FindAtom(place.parent));
    case Place::kTags: {
      C4DAtom* owner = FindAtom(place.parent);
      return owner != nullptr && AtomAccess::GetClass(owner) == kClassObject
                 ? static_cast<BaseObject*>(owner)->GetTagHead()
                 : nullptr;
    }
    case Place::kObjects: return doc->GetObjectRoot();
    case Place::kMaterials: return doc->GetMaterialRoot();
    case Place::kLayers: return doc->GetLayerObjectRoot();
    case Place::kNone: break;
  }
  return nullptr;
}

// Puts node into list after the node of predId; first when there was none before it, last when
// that node is no longer in the list.
void InsertAt(GeListNode* node, GeListNode* list, UInt64 predId) {
  auto* pred = predId != 0 ? dynamic_cast<GeListNode*>(FindAtom(predId)) : nullptr;
  if (pred != nullptr && AtomAccess::RawUp(pred) == list)
    node->InsertAfter(pred);
  else if (predId == 0)
    node->InsertUnder(list);
  else
    node->InsertUnderLast(list);
}

// Gives the copy's atoms the ids of their originals (the root too when withRoot). An id still taken
// by a live atom stays with it; the copy's atom keeps its own.
void TakeOriginalIds(Record& record, bool withRoot) {
  for (auto& [copy, id] : record.ids)
    if (withRoot || copy != record.snapshot) AtomAccess::TakeHostId(copy, id);
}

// Reverses one record in doc.
void Reverse(Record& record, BaseDocument* doc) {
  C4DAtom* live = FindAtom(record.atom);
  auto* liveNode = dynamic_cast<GeListNode*>(live);
  switch (record.kind) {
    case Record::kNew:
      // A new atom goes with all below it.
      if (liveNode != nullptr && liveNode->GetDocument() == doc) AtomAccess::Destroy(liveNode);
      return;
    case Record::kChange:
      if (liveNode == nullptr || record.snapshot == nullptr) break;
      if (record.object) {
        // The object gets its own earlier data back where it is; its children stay.
        AtomAccess::TakeOwnData(static_cast<BaseObject*>(liveNode),
                                static_cast<BaseObject*>(record.snapshot));
        TakeOriginalIds(record, false);
        break;
      }
      // A tag, material or layer is replaced at its place by its earlier copy.
      record.place = PlaceOf(liveNode, doc);
      AtomAccess::Destroy(liveNode);
      [[fallthrough]];
    case Record::kDelete: {
      if (record.snapshot == nullptr) break;
      // An atom that was only taken out, not freed, gives way to its copy.
      if (live != nullptr && liveNode != nullptr && record.kind == Record::kDelete)
        AtomAccess::Destroy(liveNode);
      GeListNode* list = ListOf(record.place, doc);
      if (list == nullptr) break;
      TakeOriginalIds(record, true);
      InsertAt(record.snapshot, list, record.place.pred);
      record.snapshot = nullptr;
      break;
    }
  }
  FreeSnapshot(record);
}

}  // namespace

bool OpenUndoStep(const BaseDocument* doc) {
  if (doc == nullptr) return false;
  Stacks& stacks = Undo();
  std::lock_guard lock(stacks.mutex);
  DocumentUndo& undo = stacks.documents[doc->GetHostId()];
  if (undo.depth++ == 0) undo.steps.emplace_back();
  return true;
}

bool CloseUndoStep(const BaseDocument* doc) {
  if (doc == nullptr) return false;
  Stacks& stacks = Undo();
  std::lock_guard lock(stacks.mutex);
  auto it = stacks.documents.find(doc->GetHostId());
  if (it == stacks.documents.end() || it->second.depth == 0) return false;
  --it->second.depth;
  return true;
}

bool KeepUndoRecord(BaseDocument* doc, UNDOTYPE type, BaseList2D* atom) {
  if (doc == nullptr || atom == nullptr) return false;
  const Int32 cls = AtomAccess::GetClass(atom);
  if (cls == kClassDocument || cls == kClassHead) return false;
  Record record;
  record.atom = atom->GetHostId();
  record.object = cls == kClassObject;
  switch (type) {
    case UNDOTYPE::NEWOBJ: record.kind = Record::kNew; break;
    case UNDOTYPE::DELETEOBJ: record.kind = Record::kDelete; break;
    case UNDOTYPE::CHANGE:
    case UNDOTYPE::CHANGE_NOCHILDREN:
    case UNDOTYPE::CHANGE_SMALL: record.kind = Record::kChange; break;
    default: return true;  // selection and bits: nothing that undo gives back here
  }
  {
    Stacks& stacks = Undo();
    std::lock_guard lock(stacks.mutex);
    auto it = stacks.documents.find(doc->GetHostId());
    if (it == stacks.documents.end() || it->second.depth == 0) return false;
  }
  if (record.kind != Record::kNew) {
    // A changed object keeps its own data; anything else is kept whole.
    const COPYFLAGS flags =
        record.kind == Record::kChange && record.object ? COPYFLAGS::NO_HIERARCHY : COPYFLAGS::NONE;
    AtomAccess::CopyMap copies;
    C4DAtom* copy = AtomAccess::CloneTree(atom, flags, copies);
    if (copy == nullptr) return false;
    record.snapshot = static_cast<BaseList2D*>(copy);
    record.ids.reserve(copies.size());
    for (const auto& [id, made] : copies) record.ids.emplace_back(made, id);
    record.place = PlaceOf(atom, doc);
  }
  {
    Stacks& stacks = Undo();
    std::lock_guard lock(stacks.mutex);
    auto it = stacks.documents.find(doc->GetHostId());
    if (it != stacks.documents.end() && it->second.depth > 0 && !it->second.steps.empty()) {
      it->second.steps.back().records.push_back(std::move(record));
      return true;
    }
  }
  FreeSnapshot(record);
  return false;
}

void DropUndo(const BaseDocument* doc) {
  std::vector<Step> steps;
  {
    Stacks& stacks = Undo();
    std::lock_guard lock(stacks.mutex);
    auto it = stacks.documents.find(doc->GetHostId());
    if (it == stacks.documents.end()) return;
    steps = std::move(it->second.steps);
    stacks.documents.erase(it);
  }
  // The copies are freed outside the lock: freeing plug-in data may call into its module.
  FreeSteps(steps);
}

}  // namespace detail

bool UndoLastStep(BaseDocument* doc) {
  if (doc == nullptr) return false;
  detail::Step step;
  {
    detail::Stacks& stacks = detail::Undo();
    std::lock_guard lock(stacks.mutex);
    auto it = stacks.documents.find(doc->GetHostId());
    if (it == stacks.documents.end() || it->second.steps.empty()) return false;
    step = std::move(it->second.steps.back());
    it->second.steps.pop_back();
    it->second.depth = 0;
  }
  for (size_t i = step.records.size(); i-- > 0;) detail::Reverse(step.records[i], doc);
  return true;
}

size_t UndoStepCount(const BaseDocument* doc) {
  if (doc == nullptr) return 0;
  detail::Stacks& stacks = detail::Undo();
  std::lock_guard lock(stacks.mutex);
  auto it = stacks.documents.find(doc->GetHostId());
  return it == stacks.documents.end() ? 0 : it->second.steps.size();
}

}  // namespace vorpa::host
