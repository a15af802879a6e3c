/*
 * Loads the resource images and strings that registrations need, and registers one command from a
 * row. Both strings must load before the command's data object is made, and the icon is freed once
 * the host's registration has answered.
 */
#include "VORPA_import_c4d_Registration.h"

#include "krato_Console.h"

BaseBitmap* LoadResourceImage(const char* fileName) {
  if (!fileName) return nullptr;
  BaseBitmap* bitmap = BaseBitmap::Alloc();
  if (bitmap && bitmap->Init(GeGetPluginPath() + "res" + fileName) != IMAGERESULT::OK)
    BaseBitmap::Free(bitmap);
  return bitmap;
}

Bool LoadRegistrationString(Int32 id, const char* resourceName, String& text) {
  text = GeLoadString(id);
  if (!text.IsEmpty()) return true;
  ConsolePrint("Vorpa failed to load str: %s", resourceName);
  return false;
}

Bool RegisterModuleCommand(const ModuleCommandRow& row, CommandDataMaker makeData) {
  String help;
  if (!LoadRegistrationString(row.helpId, row.helpResource, help)) return false;
  String name;
  if (!LoadRegistrationString(row.nameId, row.nameResource, name)) return false;
  // Made only after both strings loaded, so a missing string never leaves a data object behind.
  CommandData* data = makeData();
  if (!data) return false;
  BaseBitmap* icon = LoadResourceImage(row.iconFile);
  const Bool registered = RegisterCommandPlugin(row.id, name, row.info, icon, help, data);
  BaseBitmap::Free(icon);
  return registered;
}
