/*
 * Registers the update-check command with its name, status string and icon through
 * RegisterModuleCommand. Execute answers false and leaves the document untouched.
 */
#include "VORPA_import_c4d_Updater.h"

#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Main.h"

Bool Updater::Execute(BaseDocument* doc) {
  (void)doc;
  return false;
}

Bool RegisterUpdater() {
  const ModuleCommandRow row{ID_VORPA_UPDATER,    IDS_UPDATERNAME,    "IDS_UPDATERNAME",  IDS_UPDATERSTATUS,
                             "IDS_UPDATERSTATUS", "Vorpa_update.tif", VORPA_INFO_COMMAND};
  return RegisterModuleCommand(row, MakeCommandData<Updater>);
}
