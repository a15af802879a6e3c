// The undo steps of the documents: what each record needs to reverse it, and Edit > Undo, which
// replays the records of the last step in reverse and then gives the objects their places back.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host_scene.h"
#include "runtime_internal.h"

namespace vorpa::host {
namespace detail {
namespace {

// Where a node sits: the list it is in and the nodes before and after it (0: none).
struct Place {
  enum Kind { kNone, kNode, kTags, kObjects, kMaterials, kLayers };
  Kind kind = kNone;
  UInt64 parent = 0;  // the parent node, or the object whose tags the list holds
  UInt64 pred = 0;
  UInt64 next = 0;
};

// One record of a step. A copy (snapshot) is owned by the record until it goes back into the
// document; ids pairs each atom of the copy with the host id of its original. A changed object
// also keeps the order of its children; a changed document its name, path and settings.
struct Record {
  enum Kind { kNew, kDelete, kChange, kDocument };
  Kind kind = kNew;
  UInt64 atom = 0;
  bool object = false;
  BaseList2D* snapshot = nullptr;
  std::vector<std::pair<C4DAtom*, UInt64>> ids;
  Place place;
  std::vector<UInt64> children;
  Filename documentName;
  Filename documentPath;
  BaseContainer documentSettings;
};

struct Step {
  std::vector<Record> records;
  std::string before;  // the document as it was when the step opened, when undo is checked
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
  if (const GeListNode* next = node->GetNext()) place.next = next->GetHostId();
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

// The live node of id when it is in list, else null.
GeListNode* InList(UInt64 id, const GeListNode* list) {
  auto* node = id != 0 ? dynamic_cast<GeListNode*>(FindAtom(id)) : nullptr;
  return node != nullptr && AtomAccess::RawUp(node) == list ? node : nullptr;
}

// Puts node into list after the node before it; when that one is not in the list, before the node
// after it; first when there was none before it, else last.
void InsertAt(GeListNode* node, GeListNode* list, const Place& place) {
  if (GeListNode* pred = InList(place.pred, list))
    node->InsertAfter(pred);
  else if (GeListNode* next = InList(place.next, list))
    node->InsertBefore(next);
  else if (place.pred == 0)
    node->InsertUnder(list);
  else
    node->InsertUnderLast(list);
}

// Whether node already stands at the place.
bool IsAt(const GeListNode* node, const GeListNode* list, const Place& place) {
  if (AtomAccess::RawUp(node) != list) return false;
  const GeListNode* pred = node->GetPred();
  return place.pred == 0 ? pred == nullptr : pred != nullptr && pred->GetHostId() == place.pred;
}

// Gives the copy's atoms the ids of their originals (the root too when withRoot). An id still taken
// by a live atom stays with it; the copy's atom keeps its own.
void TakeOriginalIds(Record& record, bool withRoot) {
  for (auto& [copy, id] : record.ids)
    if (withRoot || copy != record.snapshot) AtomAccess::TakeHostId(copy, id);
}

// The atoms the step found in the document: those whose first record in it is not of a new one.
using FoundAtoms = std::unordered_set<UInt64>;

// Takes the objects below op that the step found in the document out to the end of the top level,
// with what lies below them: their earlier records put them back where they were.
void LiftFoundObjects(GeListNode* op, BaseDocument* doc, const FoundAtoms& found) {
  for (GeListNode* child = op->GetDown(); child != nullptr;) {
    GeListNode* next = child->GetNext();
    if (found.count(child->GetHostId()) != 0)
      child->InsertUnderLast(doc->GetObjectRoot());
    else
      LiftFoundObjects(child, doc, found);
    child = next;
  }
}

// The live object of id in doc, or null.
GeListNode* LiveObject(UInt64 id, const BaseDocument* doc) {
  C4DAtom* atom = FindAtom(id);
  if (atom == nullptr || AtomAccess::GetClass(atom) != kClassObject) return nullptr;
  auto* node = static_cast<GeListNode*>(static_cast<BaseObject*>(atom));
  return node->GetDocument() == doc ? node : nullptr;
}

// Whether node is op or lies below it.
bool IsWithin(const GeListNode* node, const GeListNode* op) {
  for (; node != nullptr; node = AtomAccess::RawUp(node))
    if (node == op) return true;
  return false;
}

// Puts a changed object back at the place it had when it was recorded, and gives it back its
// children in their order then: a child that went elsewhere comes back, one that came stays last.
void RestoreHierarchy(GeListNode* node, const Record& record, BaseDocument* doc) {
  GeListNode* list = ListOf(record.place, doc);
  if (list != nullptr && !IsWithin(list, node) && !IsAt(node, list, record.place)) {
    node->Remove();
    InsertAt(node, list, record.place);
  }
  std::vector<GeListNode*> children;
  children.reserve(record.children.size());
  for (UInt64 id : record.children) {
    GeListNode* child = LiveObject(id, doc);
    if (child != nullptr && !IsWithin(node, child)) children.push_back(child);
  }
  GeListNode* at = node->GetDown();
  size_t same = 0;
  while (same < children.size() && at == children[same]) {
    at = at->GetNext();
    ++same;
  }
  GeListNode* pred = same > 0 ? children[same - 1] : nullptr;
  for (size_t i = same; i < children.size(); ++i) {
    GeListNode* child = children[i];
    child->Remove();
    if (pred == nullptr)
      child->InsertUnder(node);
    else
      child->InsertAfter(pred);
    pred = child;
  }
}

// Reverses one record in doc.
void Reverse(Record& record, BaseDocument* doc, const FoundAtoms& found) {
  C4DAtom* live = FindAtom(record.atom);
  auto* liveNode = dynamic_cast<GeListNode*>(live);
  switch (record.kind) {
    case Record::kNew:
      // A new atom goes with all below it, except what was there before it.
      if (liveNode == nullptr || liveNode->GetDocument() != doc) return;
      if (record.object) LiftFoundObjects(liveNode, doc, found);
      AtomAccess::Destroy(liveNode);
      return;
    case Record::kDocument:
      if (live == doc) {
        doc->SetDocumentName(record.documentName);
        doc->SetDocumentPath(record.documentPath);
        if (BaseContainer* settings = doc->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT))
          *settings = record.documentSettings;
      }
      return;
    case Record::kChange:
      if (liveNode == nullptr || record.snapshot == nullptr) break;
      if (record.object) {
        // The object gets its own earlier data, its place and its children's order back.
        AtomAccess::TakeOwnData(static_cast<BaseObject*>(liveNode),
                                static_cast<BaseObject*>(record.snapshot));
        TakeOriginalIds(record, false);
        if (liveNode->GetDocument() == doc) RestoreHierarchy(liveNode, record, doc);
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
      InsertAt(record.snapshot, list, record.place);
      record.snapshot = nullptr;
      break;
    }
  }
  FreeSnapshot(record);
}

// ---- the check of each undo (tests) ----

struct UndoCheck {
  std::mutex mutex;
  bool on = false;
  std::function<void(const std::string&)> onDifference;
};
UndoCheck& Check() {
  static UndoCheck* check = [] {
    auto* made = new UndoCheck();  // lives for the whole process
    const char* env = std::getenv(kUndoCheckVariable);
    made->on = env != nullptr && std::string(env) == "1";
    return made;
  }();
  return *check;
}

bool Checking() {
  UndoCheck& check = Check();
  std::lock_guard lock(check.mutex);
  return check.on;
}

// The first line where the two texts differ, with its number.
std::string FirstDifference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, la));
    const bool moreB = static_cast<bool>(std::getline(b, lb));
    if (!moreA && !moreB) return std::string();
    if (!moreA) la = "(end)";
    if (!moreB) lb = "(end)";
    if (la != lb)
      return "line " + std::to_string(line) + ": before the step \"" + la + "\", after undo \"" +
             lb + "\"";
  }
}

void ReportDifference(const std::string& difference) {
  std::function<void(const std::string&)> handler;
  {
    UndoCheck& check = Check();
    std::lock_guard lock(check.mutex);
    handler = check.onDifference;
  }
  const std::string text = "Edit > Undo did not give back the document: " + difference;
  if (handler) {
    handler(text);
    return;
  }
  std::cerr << "vorpa-host: " << text << std::endl;
  std::abort();
}

std::string CheckText(BaseDocument* doc) {
  std::string error;
  std::string text = DocumentToJson(doc, 1, &error);
  return error.empty() ? text : "(not saved: " + error + ")";
}

}  // namespace

bool OpenUndoStep(const BaseDocument* doc) {
  if (doc == nullptr) return false;
  Stacks& stacks = Undo();
  bool opened = false;
  {
    std::lock_guard lock(stacks.mutex);
    DocumentUndo& undo = stacks.documents[doc->GetHostId()];
    opened = undo.depth++ == 0;
    if (opened) undo.steps.emplace_back();
  }
  if (!opened || !Checking()) return true;
  // The document is saved outside the lock: it reads plug-in data.
  std::string before = CheckText(const_cast<BaseDocument*>(doc));
  std::lock_guard lock(stacks.mutex);
  auto it = stacks.documents.find(doc->GetHostId());
  if (it != stacks.documents.end() && !it->second.steps.empty())
    it->second.steps.back().before = std::move(before);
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
  if (cls == kClassHead) return false;
  Record record;
  record.atom = atom->GetHostId();
  record.object = cls == kClassObject;
  if (cls == kClassDocument) {
    // A document's change is its name, path and settings.
    if (type != UNDOTYPE::CHANGE && type != UNDOTYPE::CHANGE_SMALL) return false;
    auto* changed = static_cast<BaseDocument*>(atom);
    record.kind = Record::kDocument;
    record.documentName = changed->GetDocumentName();
    record.documentPath = changed->GetDocumentPath();
    if (BaseContainer* settings = changed->GetSettingsInstance(DOCUMENTSETTINGS_DOCUMENT))
      record.documentSettings = *settings;
    Stacks& stacks = Undo();
    std::lock_guard lock(stacks.mutex);
    auto it = stacks.documents.find(doc->GetHostId());
    if (it == stacks.documents.end() || it->second.depth == 0 || it->second.steps.empty())
      return false;
    it->second.steps.back().records.push_back(std::move(record));
    return true;
  }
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
    if (record.kind == Record::kChange && record.object)
      for (BaseObject* child = static_cast<BaseObject*>(atom)->GetDown(); child != nullptr;
           child = child->GetNext())
        record.children.push_back(child->GetHostId());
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
  // The records go back last first, each in the document as it was right after it was made.
  detail::FoundAtoms found, seen;
  for (const detail::Record& record : step.records)
    if (seen.insert(record.atom).second && record.kind != detail::Record::kNew)
      found.insert(record.atom);
  for (size_t i = step.records.size(); i-- > 0;) detail::Reverse(step.records[i], doc, found);
  if (!step.before.empty() && detail::Checking()) {
    const std::string difference = detail::FirstDifference(step.before, detail::CheckText(doc));
    if (!difference.empty()) detail::ReportDifference(difference);
  }
  return true;
}

void SetUndoCheck(bool on, std::function<void(const std::string&)> onDifference) {
  detail::UndoCheck& check = detail::Check();
  std::lock_guard lock(check.mutex);
  check.on = on;
  check.onDifference = std::move(onDifference);
}

size_t UndoStepCount(const BaseDocument* doc) {
  if (doc == nullptr) return 0;
  detail::Stacks& stacks = detail::Undo();
  std::lock_guard lock(stacks.mutex);
  auto it = stacks.documents.find(doc->GetHostId());
  return it == stacks.documents.end() ? 0 : it->second.steps.size();
}

}  // namespace vorpa::host
