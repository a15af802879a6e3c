/*
 * Turns the two ways into an import into runs of the Controller. The menu command imports a file
 * that is asked for. The scene loader instead writes the file name, the active document, the
 * prepared document and the merge flag into a world plug-in container, then runs the hidden
 * command on the main thread. The hidden command and the plug-in message handlers read that
 * container back, so LoadSceneFile has to store it before RouteTargetDocument,
 * ExecuteLoaderDirectCommand or CloseTemporaryDocument can see this load's values. Each host entry
 * point wraps its work in GuardHostCall with a fallback result.
 */
#include "VORPA_import_c4d_Commands.h"

#include <limits>

#include "VORPA_import_c4d_Controller.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Registration.h"
#include "krato_Console.h"

namespace {

// World plug-in container of the scene loader's hand-over (id ID_VORPA_LOADERDIRECT).
constexpr Int32 kHandoverFile = 1000;              // Filename: the file the host asked to load
constexpr Int32 kHandoverActiveDocument = 1001;    // link: the document active when the load began
constexpr Int32 kHandoverPreparedDocument = 1002;  // link: the empty document the host prepared
constexpr Int32 kHandoverMerge = 1003;             // Bool: the load is a merge

constexpr const char* kTypeIconsImage = "Vorpa_type.tif";
constexpr const char* kImportCommandImage = "Vorpa_window.tif";

// The document a hand-over link names, or null (also when it names something else).
BaseDocument* LinkedDocument(const BaseContainer& handover, Int32 key) {
  BaseList2D* link = handover.GetLink(key);
  // The type check keeps a link to something other than a document from being cast; such a link
  // gives null, as an empty link does.
  return link != nullptr && link->GetType() == Tdocument ? static_cast<BaseDocument*>(link)
                                                         : nullptr;
}

// The open document that the link names, or null.
BaseDocument* FindOpenDocument(const BaseList2D* link) {
  if (!link) return nullptr;
  // The link is only compared by address and never dereferenced, so a document that has since been
  // closed gives null.
  for (BaseDocument* open = GetFirstDocument(); open; open = open->GetNext())
    if (static_cast<const BaseList2D*>(open) == link) return open;
  return nullptr;
}

// Runs the hidden import command with doc; false when it is not registered.
[[nodiscard]] Bool ExecuteDirectCommand(BaseDocument* doc) {
  BasePlugin* plugin = FindPlugin(ID_VORPA_LOADERDIRECTCOMMAND, PLUGINTYPE::COMMAND);
  CommandData* command = plugin != nullptr ? plugin->GetCommandData() : nullptr;
  // False when the plug-in is missing, when it has no command data, and when Execute itself
  // returns false.
  return command != nullptr && command->Execute(doc);
}

// One import with a Controller on the stack; a failure is shown once.
[[nodiscard]] Bool RunControllerImport(BaseDocument* doc, Bool fileGiven, const Filename& name) {
  Controller controller;
  const Int32 status = controller.RunImport(doc, fileGiven, name);
  // 0 means success; FailureDetail gets the same status, so the report matches the failure.
  if (status != 0) {
    ReportError(status, controller.FailureDetail(status));
    return false;
  }
  return true;
}

}  // namespace

Bool ExecuteLoaderCommand(BaseDocument* doc) {
  ConsolePrint(VORPA_RULE_LINE);
  ConsolePrint("File Opened from Plugins Menu");
  ConsolePrint(VORPA_RULE_LINE);
  StopAllThreads();
  // fileGiven false with an empty Filename: the Controller asks for the file itself.
  return RunControllerImport(doc, false, Filename());
}

Bool ExecuteLoaderDirectCommand(BaseDocument* doc) {
  Filename name;
  // Without the stored container the name stays empty, but fileGiven is still true.
  if (const BaseContainer* handover = GetWorldPluginData(ID_VORPA_LOADERDIRECT))
    name = handover->GetFilename(kHandoverFile);
  StopAllThreads();
  return RunControllerImport(doc, true, name);
}

Bool IdentifySceneFile(const Filename& name, const UChar* probe, Int32 size) {
  (void)probe, (void)size;
  return name.CheckSuffix(kSceneFileSuffix);
}

FILEERROR LoadSceneFile(const Filename& name, BaseDocument* prepared, SCENEFILTER flags) {
  ConsolePrint(VORPA_RULE_LINE);
  ConsolePrintString(String("File Opened from File Menu: ") + name.GetString());
  ConsolePrint(VORPA_RULE_LINE);
  StatusClear();

  BaseContainer handover;
  if (const BaseContainer* stored = GetWorldPluginData(ID_VORPA_LOADERDIRECT)) {
    // Copying the stored container keeps any other keys it holds; only the four hand-over keys are
    // overwritten below.
    handover = *stored;
  } else {
    ConsolePrint("Not Found BaseContainer: Direct Loader");
    ConsolePrint(VORPA_RULE_LINE);
  }
  handover.SetFilename(kHandoverFile, name);
  handover.SetLink(kHandoverActiveDocument, GetActiveDocument());
  handover.SetLink(kHandoverPreparedDocument, prepared);
  handover.SetBool(kHandoverMerge, (flags & SCENEFILTER::MERGESCENE) != SCENEFILTER::NONE);
  // This has to be stored before the main-thread job starts, because RouteTargetDocument and the
  // hidden command read these values from here.
  SetWorldPluginData(ID_VORPA_LOADERDIRECT, handover, false);

  // The import runs on the main thread; this thread waits for it without a time limit.
  Bool elsewhere = false;
  ExecuteOnMainThread(
      [&elsewhere, prepared] {
        GuardHostCall([&] {
          BaseDocument* target = RouteTargetDocument(false);
          // The import reports its own failure; the answer hangs on the target document alone.
          (void)ExecuteDirectCommand(target);
          // For example, an Open whose active document is the prepared one routes to it, so
          // elsewhere stays false and the answer is NONE. A merge routes to the active document,
          // which differs from the prepared one, so the answer is USERBREAK.
          elsewhere = target != prepared;
        });
      },
      true);
  return elsewhere ? FILEERROR::USERBREAK : FILEERROR::NONE;
}

BaseDocument* RouteTargetDocument(Bool closePrepared) {
  const BaseContainer* handover = GetWorldPluginData(ID_VORPA_LOADERDIRECT);
  if (handover == nullptr) return nullptr;
  BaseDocument* active = LinkedDocument(*handover, kHandoverActiveDocument);
  BaseDocument* prepared = LinkedDocument(*handover, kHandoverPreparedDocument);
  const Bool merge = handover->GetBool(kHandoverMerge);

  // A merge, or an active document that is the prepared one, skips this block, and the current
  // active document is used as it is.
  if (active != prepared && !merge) {
    // Openness is checked before the prepared document may be killed. LoadSceneFile passes
    // closePrepared false, which leaves the prepared document open.
    const Bool activeOpen = FindOpenDocument(active) != nullptr;
    if (closePrepared) KillDocument(prepared);
    if (!activeOpen) {
      BaseDocument* fresh = BaseDocument::Alloc();
      // A refused allocation gives no target document at all.
      if (fresh == nullptr) return nullptr;
      InsertBaseDocument(fresh);
      SetActiveDocument(fresh);
      return fresh;
    }
    SetActiveDocument(active);
  }
  return GetActiveDocument();
}

Bool RunDirectImport() {
  // Here closePrepared is true, so the prepared document is killed while the target is chosen.
  BaseDocument* target = RouteTargetDocument(true);
  if (target == nullptr) return false;
  return ExecuteDirectImportOnMainThread(target);
}

Bool ExecuteDirectImportOnMainThread(BaseDocument* doc) {
  // On the main thread the command runs at once and its result is returned directly.
  if (GeIsMainThread()) return ExecuteDirectCommand(doc);
  Bool result = false;
  if (!ExecuteOnMainThread(
          [&result, doc] {
            result = GuardHostCall(false, [&] { return ExecuteDirectCommand(doc); });
          },
          true))
    return false;
  return result;
}

Bool CloseTemporaryDocument() {
  BaseContainer* handover = GetWorldPluginData(ID_VORPA_LOADERDIRECT);
  if (!handover) return false;
  // Threads are stopped before a document is killed.
  StopAllThreads();
  // Only a prepared document that is still open is killed, so one already closed is not killed a
  // second time.
  BaseDocument* prepared = FindOpenDocument(handover->GetLink(kHandoverPreparedDocument));
  if (!prepared) return false;
  KillDocument(prepared);
  return true;
}

Bool LoaderCommand::Execute(BaseDocument* doc) {
  return GuardHostCall(false, [&] { return ExecuteLoaderCommand(doc); });
}

Bool LoaderDirectCommand::Execute(BaseDocument* doc) {
  return GuardHostCall(false, [&] { return ExecuteLoaderDirectCommand(doc); });
}

Bool LoaderDirect::Identify(GeListNode* node, const Filename& name, UChar* probe, Int32 size) {
  (void)node;
  return GuardHostCall(false, [&] { return IdentifySceneFile(name, probe, size); });
}

FILEERROR LoaderDirect::Load(GeListNode* node, const Filename& name, BaseDocument* doc,
                             SCENEFILTER flags, String* error, BaseThread* bt) {
  (void)node, (void)error, (void)bt;
  // OUTOFMEMORY is the answer when the guard ends the load early.
  return GuardHostCall(FILEERROR::OUTOFMEMORY, [&] { return LoadSceneFile(name, doc, flags); });
}

NodeData* AllocLoaderDirect() {
  return NewObjClear<LoaderDirect>();
}
Bool RegisterLoaderCommands() {
  BaseBitmap* types = LoadResourceImage(kTypeIconsImage);
  if (!types) {
    ConsolePrint("Vorpa failed to load image: %s", kTypeIconsImage);
    return false;
  }
  // With COPY the host keeps its own copies of the two 16×16 tiles at x 0 and x 16, so types can
  // be freed at the end.
  RegisterIcon(ID_VORPA_ICON_TYPE_GROUP, types, 0, 0, 16, 16, ICONFLAG::COPY);
  RegisterIcon(ID_VORPA_ICON_TYPE_ELEMENT, types, 16, 0, 16, 16, ICONFLAG::COPY);

  Bool registered = false;
  String help;
  String name;
  if (LoadRegistrationString(IDS_STATUSCLICK, "IDS_STATUSCLICK", help) &&
      LoadRegistrationString(IDS_IMPORTNAME, "IDS_IMPORTNAME", name)) {
    CommandData* command = MakeCommandData<LoaderCommand>();
    if (command) {
      BaseBitmap* icon = LoadResourceImage(kImportCommandImage);
      const Bool menuCommand = RegisterCommandPlugin(ID_VORPA_LOADERCOMMAND, name,
                                                     VORPA_INFO_COMMAND, icon, help, command);
      // The icon is freed whether or not the registration succeeded.
      BaseBitmap::Free(icon);
      // The hidden command registers only after the menu command did; both share the name and help
      // strings.
      if (menuCommand) {
        CommandData* direct = MakeCommandData<LoaderDirectCommand>();
        if (direct)
          registered = RegisterCommandPlugin(ID_VORPA_LOADERDIRECTCOMMAND, name, VORPA_INFO_COMMAND,
                                             nullptr, help, direct);
      }
    }
  }
  BaseBitmap::Free(types);
  return registered;
}

Bool RegisterLoaderDirect() {
  const String name = GeLoadString(IDS_LOADERNAME);
  // An empty string is treated as a missing resource, and nothing is registered.
  if (name.IsEmpty()) return false;
  return RegisterSceneLoaderPlugin(ID_VORPA_LOADERDIRECT, name, 0, AllocLoaderDirect, String());
}
