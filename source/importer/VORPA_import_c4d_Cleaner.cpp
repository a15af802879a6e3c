/*
 * Registers the Cleaner command through RegisterModuleCommand from one row of ids, resource string
 * names, icon file and info flags, with MakeCommandData<Cleaner> allocating the command.
 */
#include "VORPA_import_c4d_Cleaner.h"

#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Main.h"

Bool Cleaner::Execute(BaseDocument* doc) {
  (void)doc;
  return false;
}

Bool RegisterCleaner() {
  const ModuleCommandRow row{ID_VORPA_CLEANER,  IDS_CLEANERNAME,     "IDS_CLEANERNAME",
                             IDS_CLEANERSTATUS, "IDS_CLEANERSTATUS", "Vorpa_delnull.tif",
                             VORPA_INFO_COMMAND};
  return RegisterModuleCommand(row, MakeCommandData<Cleaner>);
}
