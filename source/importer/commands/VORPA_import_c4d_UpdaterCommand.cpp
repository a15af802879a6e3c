/*
 * Registers the Updater command. Running it ignores the document, stops the host's threads and
 * runs one version check, answering that check's result, with false as GuardHostCall's fallback.
 */
#include "VORPA_import_c4d_UpdaterCommand.h"

#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Registration.h"
#include "VORPA_import_c4d_Status.h"
#include "VORPA_import_c4d_VersionCheck.h"

Updater::~Updater() = default;

Bool Updater::Execute(BaseDocument* doc) {
  (void)doc;
  return GuardHostCall(false, [] { return ExecuteUpdater(); });
}

Bool ExecuteUpdater() {
  StopAllThreads();
  VersionCheck check;
  return RunVersionCheck(check);
}

Bool RegisterUpdater() {
  const ModuleCommandRow row{ID_VORPA_UPDATER,  IDS_UPDATERNAME,     "IDS_UPDATERNAME",
                             IDS_UPDATERSTATUS, "IDS_UPDATERSTATUS", "Vorpa_update.tif",
                             VORPA_INFO_COMMAND};
  return RegisterModuleCommand(row, MakeCommandData<Updater>);
}
