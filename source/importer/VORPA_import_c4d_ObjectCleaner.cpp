#include "VORPA_import_c4d_ObjectCleaner.h"

#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Ids.h"

namespace {

// A polygon object without points and without polygons.
Bool IsEmptyPolygonObject(BaseObject* op) {
  const PolygonObject* poly = ToPoly(op);
  return poly != nullptr && poly->GetPointCount() == 0 && poly->GetPolygonCount() == 0;
}

}  // namespace

// Takes op out of its tree and frees it with everything below it; with undo it is first recorded
// as deleted in the document's open undo step.
void ObjectCleaner::RemoveObject(BaseObject* op, Bool undo) {
  if (undo) AddUndoDelete(document, op);
  op->Remove();
  BaseObject::Free(op);
}

void ObjectCleaner::DeleteStaleObjects(BaseObject* op, Bool isRoot, Bool undo) {
  if (op == nullptr) return;
  // Children first, each next sibling taken before its child may go; a branch under a no-update
  // tag is left as it is.
  for (BaseObject* child = op->GetDown(); child != nullptr;) {
    BaseObject* next = child->GetNext();
    if (child->GetTag(ID_VORPA_UPDATETAG) == nullptr) DeleteStaleObjects(child, false, undo);
    child = next;
  }
  if (!isRoot && op->GetTag(ID_VORPA_UPDATETAG) != nullptr) return;

  switch (op->GetType()) {
    case Opolygon: {
      // The geometry goes with the undo step too, so that undoing the update gives it back.
      if (undo) AddUndoChange(document, op);
      ToPoly(op)->ResizeObject(0, 0);
      op->Message(MSG_POINTS_CHANGED);
      ++emptiedPolygonObjects;
      break;
    }
    case Onull: break;
    default:
      // The walk's root is the caller's: it is never taken away under it.
      if (isRoot) break;
      RemoveObject(op, undo);
      ++deletedObjects;
      break;
  }
}

void ObjectCleaner::RemoveEmptyPolygonObjects(BaseObject* op) {
  if (op == nullptr) return;
  for (BaseObject* child = op->GetDown(); child != nullptr; child = child->GetNext())
    RemoveEmptyPolygonObjects(child);
  for (BaseObject* child = op->GetDown(); child != nullptr;) {
    BaseObject* next = child->GetNext();
    if (IsEmptyPolygonObject(child)) {
      RemoveObject(child, false);
      ++removedPolygonObjects;
    }
    child = next;
  }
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
    case Onull:
      if (onlyMarked && op->GetTag(ID_VORPA_NEWNULLTAG) == nullptr) return;
      RemoveObject(op, undo);
      ++removedNulls;
      break;
    case Opolygon:
      if (polygons && IsEmptyPolygonObject(op)) {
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
