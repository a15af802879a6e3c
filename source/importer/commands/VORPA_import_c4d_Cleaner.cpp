#include "VORPA_import_c4d_Cleaner.h"

#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_ObjectCleaner.h"
#include "VORPA_import_c4d_Registration.h"
#include "VORPA_import_c4d_Status.h"
#include "krato_Console.h"

Cleaner::~Cleaner() = default;

Bool Cleaner::Execute(BaseDocument* doc) {
  return GuardHostCall(false, [&] { return ExecuteCleaner(doc); });
}

Int32 Cleaner::GetState(BaseDocument* doc) {
  return GuardHostCall(0, [&] { return CleanerGetState(doc); });
}

Bool RegisterCleaner() {
  const ModuleCommandRow row{ID_VORPA_CLEANER,  IDS_CLEANERNAME,     "IDS_CLEANERNAME",
                             IDS_CLEANERSTATUS, "IDS_CLEANERSTATUS", "Vorpa_delnull.tif",
                             VORPA_INFO_COMMAND};
  return RegisterModuleCommand(row, MakeCommandData<Cleaner>);
}

Int32 CleanerGetState(BaseDocument* doc) {
  return HasSelectedObject(doc) ? CMD_ENABLED : CMD_DISABLED;
}

Bool ExecuteCleaner(BaseDocument* doc) {
  if (doc == nullptr) return false;
  StopAllThreads();
  ObjectCleaner cleaner;
  cleaner.document = doc;
  // Objects that something links to (a light's or camera's target, an instance's master) stay.
  cleaner.NoteReferencedObjects();

  // Selected objects below a selected object are not listed, so no listed object lies in the
  // branch of another and every one is still alive when its turn comes.
  AtomArray* selection = SelectedObjects(doc);
  if (selection == nullptr) return false;
  const Int32 count = selection->GetCount();
  if (count > 0) {
    SetMousePointer(MOUSE_BUSY);
    doc->StartUndo();
    for (Int32 i = 0; i < count; ++i) {
      BaseObject* op = static_cast<BaseObject*>(selection->GetIndex(i));
      if (op == nullptr) continue;
      for (BaseObject* child = op->GetDown(); child != nullptr;) {
        BaseObject* next = child->GetNext();
        cleaner.CleanEmptyObjects(child, false, true, true);
        child = next;
      }
      cleaner.CleanObjectItself(op, false, true, true);
    }
    if (cleaner.removedNulls > 0 || cleaner.removedPolygonObjects > 0) {
      doc->Message(MSG_UPDATE);
      EventAdd();
    }
    SetMousePointer(MOUSE_NORMAL);
    ConsolePrint(VORPA_RULE_LINE);
    ConsolePrint("Removed empty Null Objects:   %d", cleaner.removedNulls);
    ConsolePrint(VORPA_RULE_LINE);
    doc->EndUndo();
  }
  AtomArray::Free(selection);
  return true;
}
