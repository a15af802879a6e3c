/*
 * Registers the import entry points: two type icons cut from one image sheet, the menu import
 * command with its icon, the hidden direct command, and the scene loader under the IDS_LOADERNAME
 * string. Each registration helper returns false at its first failing step. CloseTemporaryDocument
 * reads the scene loader's world plug-in container, follows the link stored under
 * HANDOVER_PREPARED_DOCUMENT, and kills that document only while it is still open.
 */
#include "VORPA_import_c4d_Commands.h"

#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Main.h"
#include "krato_Console.h"

namespace {

// World plug-in container of the scene loader's hand-over.
constexpr Int32 HANDOVER_PREPARED_DOCUMENT = 1002;

constexpr const char* kTypeIconsImage = "Vorpa_type.tif";
constexpr const char* kImportCommandImage = "Vorpa_window.tif";

// The open document that the link names, or null.
BaseDocument* FindOpenDocument(const BaseList2D* link) {
  if (!link) return nullptr;
  // Matches by pointer identity against the open documents, so a link to a document that is no
  // longer open yields null.
  for (BaseDocument* open = GetFirstDocument(); open; open = open->GetNext())
    if (static_cast<const BaseList2D*>(open) == link) return open;
  return nullptr;
}

}  // namespace

Bool LoaderCommand::Execute(BaseDocument* doc) {
  (void)doc;
  return false;
}

Bool LoaderDirectCommand::Execute(BaseDocument* doc) {
  (void)doc;
  return false;
}

Bool LoaderDirect::Identify(GeListNode* node, const Filename& name, UChar* probe, Int32 size) {
  (void)node, (void)name, (void)probe, (void)size;
  return false;
}

FILEERROR LoaderDirect::Load(GeListNode* node, const Filename& name, BaseDocument* doc, SCENEFILTER flags,
                             String* error, BaseThread* bt) {
  (void)node, (void)name, (void)doc, (void)flags, (void)error, (void)bt;
  return FILEERROR::INVALID;
}

NodeData* AllocLoaderDirect() { return NewObjClear<LoaderDirect>(); }

Bool RegisterLoaderCommands() {
  BaseBitmap* types = LoadResourceImage(kTypeIconsImage);
  // Without the icon sheet nothing is registered and false is returned.
  if (!types) {
    ConsolePrint("Vorpa failed to load image: %s", kTypeIconsImage);
    return false;
  }
  // Both type icons are 16x16 cells of the same sheet: the group icon at x 0, the element icon at
  // x 16.
  RegisterIcon(ID_VORPA_ICON_TYPE_GROUP, types, 0, 0, 16, 16, ICONFLAG::COPY);
  RegisterIcon(ID_VORPA_ICON_TYPE_ELEMENT, types, 16, 0, 16, 16, ICONFLAG::COPY);

  // Stays false unless both commands register; if the menu command fails, the hidden one is not
  // attempted.
  Bool registered = false;
  String help;
  String name;
  if (LoadRegistrationString(IDS_STATUSCLICK, "IDS_STATUSCLICK", help) &&
      LoadRegistrationString(IDS_IMPORTNAME, "IDS_IMPORTNAME", name)) {
    CommandData* command = MakeCommandData<LoaderCommand>();
    if (command) {
      BaseBitmap* icon = LoadResourceImage(kImportCommandImage);
      const Bool menuCommand =
          RegisterCommandPlugin(ID_VORPA_LOADERCOMMAND, name, VORPA_INFO_COMMAND, icon, help, command);
      BaseBitmap::Free(icon);
      if (menuCommand) {
        CommandData* direct = MakeCommandData<LoaderDirectCommand>();
        if (direct)
          registered =
              RegisterCommandPlugin(ID_VORPA_LOADERDIRECTCOMMAND, name, VORPA_INFO_COMMAND, nullptr, help, direct);
      }
    }
  }
  // Freed on every path after the sheet loaded; the icons were registered with ICONFLAG::COPY.
  BaseBitmap::Free(types);
  return registered;
}

Bool RegisterLoaderDirect() {
  const String name = GeLoadString(IDS_LOADERNAME);
  if (name.IsEmpty()) return false;
  return RegisterSceneLoaderPlugin(ID_VORPA_LOADERDIRECT, name, 0, AllocLoaderDirect, String());
}

Bool RunDirectImport() { return false; }

Bool CloseTemporaryDocument() {
  BaseContainer* handover = GetWorldPluginData(ID_VORPA_LOADERDIRECT);
  if (!handover) return false;
  // Host threads are stopped before the linked document is looked up and killed, so none still
  // runs on it.
  StopAllThreads();
  BaseDocument* prepared = FindOpenDocument(handover->GetLink(HANDOVER_PREPARED_DOCUMENT));
  if (!prepared) return false;
  KillDocument(prepared);
  return true;
}
