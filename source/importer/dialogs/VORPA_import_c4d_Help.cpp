#include "VORPA_import_c4d_Help.h"

#include "VORPA_import_c4d_HostWrappers.h"

Bool Help::ExecuteHelp(BaseDocument* doc) {
  (void)doc;
  const Filename path = GeGetPluginPath() + Filename(VORPA_MANUAL_FILE);
  BaseFile* file = BaseFile::Alloc();
  if (file && OpenFileRead(file, path))
    GeExecuteFile(path);  // whether the system could open it is not looked at
  else
    WarningDialog(GeLoadString(IDS_MANUAL_MISSING));
  BaseFile::Free(file);
  return true;
}
