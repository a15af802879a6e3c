#include "VORPA_import_c4d_ObjectCleaner.h"

#include <cctype>
#include <string>

#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Tags.h"
#include "krato_Console.h"

namespace {

// A polygon object without points and without polygons.
Bool IsEmptyPolygonObject(BaseObject* op) {
  const PolygonObject* poly = ToPoly(op);
  return poly != nullptr && poly->GetPointCount() == 0 && poly->GetPolygonCount() == 0;
}

// Containers nested deeper than this are not searched for links.
constexpr Int32 kMaxLinkDepth = 16;

Bool NamedAs(const BaseObject* op, const String& name) {
  return op != nullptr && !name.IsEmpty() && StringsEqual(op->GetName(), name);
}

// True when name is prefix, the separator and a number in decimal, as a member null is named.
Bool IsNumberedName(const String& name, const String& prefix, const String& separator) {
  const std::string text = name.GetUtf8(), head = (prefix + separator).GetUtf8();
  if (prefix.IsEmpty() || separator.IsEmpty() || text.size() <= head.size() ||
      text.compare(0, head.size(), head) != 0)
    return false;
  for (size_t i = head.size(); i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

}  // namespace

void ObjectCleaner::NoteReferencedObjects() {
  referenced.clear();
  earlierNulls.clear();
  if (document == nullptr) return;
  for (const GeData& link : keptNulls)
    if (const BaseList2D* null = link.GetLink(document)) earlierNulls.insert(null);
  for (BaseObject* op = document->GetFirstObject(); op != nullptr; op = op->GetNext())
    NoteReferencesBelow(op);
}

void ObjectCleaner::NoteReferencesBelow(BaseObject* op) {
  NoteLinks(*op->GetDataInstance(), op, 0);
  for (BaseTag* tag = op->GetFirstTag(); tag != nullptr; tag = tag->GetNext())
    NoteLinks(*tag->GetDataInstance(), op, 0);
  for (BaseObject* child = op->GetDown(); child != nullptr; child = child->GetNext())
    NoteReferencesBelow(child);
}

// A link of an object (or of its tags) to itself does not keep it.
void ObjectCleaner::NoteLinks(const BaseContainer& data, const BaseObject* owner, Int32 depth) {
  for (Int32 i = 0; i < data.GetCount(); ++i) {
    const GeData* value = data.GetIndexData(i);
    if (value == nullptr) continue;
    if (value->GetType() == DA_ALIASLINK) {
      const BaseList2D* linked = value->GetLink(document);
      if (linked != nullptr && linked != owner) referenced.insert(linked);
    } else if (value->GetType() == DA_CONTAINER && depth < kMaxLinkDepth) {
      NoteLinks(value->GetContainer(), owner, depth + 1);
    }
  }
}

Bool ObjectCleaner::IsReferenced(const BaseObject* op) const {
  return referenced.count(op) != 0;
}

// Takes op out of its tree and frees it with everything below it; with undo it is first recorded
// as deleted in the document's open undo step.
void ObjectCleaner::RemoveObject(BaseObject* op, Bool undo) {
  if (undo) AddUndoDelete(document, op);
  op->Remove();
  BaseObject::Free(op);
}

Bool ObjectCleaner::IsImportsNull(const BaseObject* op) const {
  if (op == nullptr || op->GetType() != Onull || walkRoot == nullptr) return false;
  const BaseObject* parent = op->GetUp();
  if (parent == nullptr) return false;
  if (parent == walkRoot)
    return NamedAs(op, names.lights) || NamedAs(op, names.cameras) || NamedAs(op, names.objects) ||
           NamedAs(op, names.instances) || NamedAs(op, names.masters);
  if (parent->GetType() != Onull) return false;
  const BaseObject* grandparent = parent->GetUp();
  if (grandparent == walkRoot)
    return NamedAs(parent, names.cameras) || NamedAs(parent, names.objects) ||
           NamedAs(parent, names.instances) || NamedAs(parent, names.masters);
  return grandparent != nullptr && grandparent->GetUp() == walkRoot &&
         NamedAs(grandparent, names.objects) &&
         IsNumberedName(op->GetName(), parent->GetName(), names.separator);
}

void ObjectCleaner::NoteKeptNull(BaseObject* op) {
  keptNulls.push_back(GeData::MakeLink(op));
}

void ObjectCleaner::NoteTargetOf(BaseObject* op) {
  const BaseTag* tag = op->GetTag(Ttargetexpression);
  if (tag == nullptr || names.separator.IsEmpty() || names.target.IsEmpty()) return;
  BaseList2D* linked = tag->GetDataInstance()->GetLink(TARGETEXPRESSIONTAG_LINK, document);
  if (linked == nullptr || !linked->IsInstanceOf(Onull)) return;
  BaseObject* target = static_cast<BaseObject*>(linked);
  if (target->GetDocument() != document) return;
  // Only the target the import made for it, named after it, and not one the user protected.
  if (!NamedAs(target, op->GetName() + names.separator + names.target) ||
      target->GetTag(ID_VORPA_UPDATETAG) != nullptr)
    return;
  NoteKeptNull(target);
}

void ObjectCleaner::DeleteStaleObjects(BaseObject* op, Bool isRoot, Bool undo) {
  if (op == nullptr) return;
  if (isRoot) {
    undoKeptNulls = undo;
    walkRoot = op;
    keptMasters.clear();
    keptInstanceLinks.clear();
    keptCamerasAndLights.clear();
  }
  DeleteStaleBelow(op, isRoot, undo);
  if (!isRoot) return;
  // The masters that no instance group of this update builds again: those that a kept instance
  // shows keep their geometry, the others go like the rest.
  for (BaseObject* master : keptMasters) {
    if (keptInstanceLinks.count(master) != 0) continue;
    const Int32 removedBefore = deletedObjects + emptiedPolygonObjects;
    DeleteStaleBelow(master, false, undo);
    BaseObject* masters = master->GetUp();
    if (deletedObjects + emptiedPolygonObjects > removedBefore && IsImportsNull(masters))
      NoteKeptNull(masters);
  }
  keptMasters.clear();
}

void ObjectCleaner::NoteKeptBranch(BaseObject* op) {
  const Int32 type = op->GetType();
  if (type == Ocamera || type == Olight) keptCamerasAndLights.push_back(op);
  // An import's root is another import's: only what the user protected is looked into.
  if (op->GetTag(ID_VORPA_UPDATETAG) != nullptr) NoteInstanceLinks(op);
}

void ObjectCleaner::NoteInstanceLinks(BaseObject* op) {
  if (op->GetType() == Oinstance) {
    if (const BaseList2D* master = op->GetDataInstance()->GetLink(INSTANCEOBJECT_LINK, document))
      keptInstanceLinks.insert(master);
  }
  for (BaseObject* child = op->GetDown(); child != nullptr; child = child->GetNext())
    NoteInstanceLinks(child);
}

Bool ObjectCleaner::IsMasterBuiltAgain(const BaseObject* op) const {
  return rebuiltMasters.count(op->GetName().GetUtf8()) != 0;
}

void ObjectCleaner::DeleteStaleBelow(BaseObject* op, Bool isRoot, Bool undo) {
  // Children first, each next sibling taken before its child may go; a branch under a no-update
  // tag, or an import's root with all below it, is left as it is. Below a polygon object only the
  // element's lights are the import's. A master that no instance group of this update builds again
  // waits for the end of the walk, when the instances that stay are known.
  const Bool belowObject = !isRoot && op->GetType() == Opolygon;
  const Bool mastersNull =
      op->GetUp() == walkRoot && op->GetType() == Onull && NamedAs(op, names.masters);
  const Int32 removedBefore = deletedObjects + emptiedPolygonObjects;
  for (BaseObject* child = op->GetDown(); child != nullptr;) {
    BaseObject* next = child->GetNext();
    if (IsKeptByUpdate(child)) {
      NoteKeptBranch(child);
    } else if (mastersNull && child->GetType() == Onull && !IsMasterBuiltAgain(child)) {
      keptMasters.push_back(child);
    } else if (!belowObject) {
      DeleteStaleBelow(child, false, undo);
    } else if (child->GetType() == Olight) {
      NoteTargetOf(child);
      RemoveObject(child, undo);
      ++deletedObjects;
    }
    child = next;
  }
  if (!isRoot && op->GetTag(ID_VORPA_UPDATETAG) != nullptr) return;

  switch (op->GetType()) {
    case Opolygon: {
      // The geometry goes with the undo step too, so that undoing the update gives it back.
      if (undo) AddUndoChange(document, op);
      ToPoly(op)->ResizeObject(0, 0);
      op->Message(MSG_POINTS_CHANGED);
      if (!isRoot) emptiedObjects.push_back(GeData::MakeLink(op));
      ++emptiedPolygonObjects;
      break;
    }
    case Onull:
      // The null stays. When it is recognisably the import's and held what an import makes
      // (something below it was emptied or deleted), it goes at the end of the update, like a new
      // one, if nothing of the update (nor of the user) is below it then.
      if (!isRoot && deletedObjects + emptiedPolygonObjects > removedBefore && IsImportsNull(op))
        NoteKeptNull(op);
      break;
    default:
      // The walk's root is the caller's: it is never taken away under it.
      if (isRoot) break;
      NoteTargetOf(op);
      RemoveObject(op, undo);
      ++deletedObjects;
      break;
  }
}

void ObjectCleaner::RemoveEmptyPolygonObjects(BaseObject* op, Bool undo) {
  if (op == nullptr) return;
  // A protected branch and an import's root are left whole.
  for (BaseObject* child = op->GetDown(); child != nullptr; child = child->GetNext())
    if (child->GetType() != Opolygon && !IsKeptByUpdate(child))
      RemoveEmptyPolygonObjects(child, undo);
  // An empty polygon object that still holds something (the user's objects below an object the
  // user renamed), that is protected or that something links to stays.
  for (BaseObject* child = op->GetDown(); child != nullptr;) {
    BaseObject* next = child->GetNext();
    if (IsEmptyPolygonObject(child) && child->GetDown() == nullptr && !IsKeptByUpdate(child) &&
        !IsReferenced(child)) {
      RemoveObject(child, undo);
      ++removedPolygonObjects;
    }
    child = next;
  }
}

void ObjectCleaner::RemoveUnfilledPolygonObjects(Bool undo) {
  for (const GeData& link : emptiedObjects) {
    BaseList2D* node = link.GetLink(document);
    if (node == nullptr || node->GetType() != Opolygon) continue;
    auto* op = static_cast<BaseObject*>(node);
    if (!IsEmptyPolygonObject(op) || op->GetDown() != nullptr || IsKeptByUpdate(op) ||
        IsReferenced(op))
      continue;
    // The nulls that held it go at the end when it was all they held; those above a null noted
    // already are noted too.
    for (BaseObject* up = op->GetUp(); up != nullptr && up != walkRoot; up = up->GetUp()) {
      if (up->GetType() != Onull || IsKeptByUpdate(up) || !earlierNulls.insert(up).second) break;
    }
    RemoveObject(op, undo);
    ++removedPolygonObjects;
  }
  emptiedObjects.clear();
}

void ObjectCleaner::CleanEmptyObjects(BaseObject* op, Bool onlyMarked, Bool polygons, Bool undo) {
  if (op == nullptr) return;
  for (BaseObject* child = op->GetDown(); child != nullptr;) {
    BaseObject* next = child->GetNext();
    CleanEmptyObjects(child, onlyMarked, polygons, undo);
    child = next;
  }
  CleanObjectItself(op, onlyMarked, polygons, undo);
}

void ObjectCleaner::CleanObjectItself(BaseObject* op, Bool onlyMarked, Bool polygons, Bool undo) {
  if (op->GetDown() != nullptr) return;
  switch (op->GetType()) {
    case Onull: {
      const Bool earlier = earlierNulls.count(op) != 0;
      if (onlyMarked && op->GetTag(ID_VORPA_NEWNULLTAG) == nullptr && !earlier) return;
      if (IsReferenced(op)) return;
      RemoveObject(op, undo || (earlier && undoKeptNulls));
      ++removedNulls;
      break;
    }
    case Opolygon:
      if (polygons && IsEmptyPolygonObject(op) && !IsReferenced(op)) {
        RemoveObject(op, undo);
        ++removedPolygonObjects;
      } else {
        ++keptPolygonObjects;
      }
      break;
    default: break;
  }
}

void ObjectCleaner::StripNewNullTags(BaseObject* op) {
  if (op == nullptr) return;
  for (BaseObject* child = op->GetDown(); child != nullptr;) {
    BaseObject* next = child->GetNext();
    StripNewNullTags(child);
    child = next;
  }
  if (op->GetTag(ID_VORPA_NEWNULLTAG) != nullptr) op->KillTag(ID_VORPA_NEWNULLTAG);
}
