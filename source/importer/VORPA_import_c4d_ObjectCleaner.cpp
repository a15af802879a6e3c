#include "VORPA_import_c4d_ObjectCleaner.h"

#include "VORPA_import_c4d_Ids.h"

void ObjectCleaner::DeleteStaleObjects(BaseObject*, Bool, Bool) {}

void ObjectCleaner::RemoveEmptyPolygonObjects(BaseObject*) {}

void ObjectCleaner::CleanEmptyObjects(BaseObject*, Bool, Bool, Bool) {}

void ObjectCleaner::StripNewNullTags(BaseObject* op) {
  if (op == nullptr) return;
  for (BaseObject* child = op->GetDown(); child != nullptr;) {
    BaseObject* next = child->GetNext();
    StripNewNullTags(child);
    child = next;
  }
  if (op->GetTag(ID_VORPA_NEWNULLTAG) != nullptr) op->KillTag(ID_VORPA_NEWNULLTAG);
}
