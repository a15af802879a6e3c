/*
 * Registers the module with the host and answers its messages. StartModule first registers the
 * four tags from a table. Then, only in the full application, it runs the remaining registration
 * steps in table order and prints a banner. The first failure prints its registration name and
 * ends start-up. AnswerPluginMessage routes host messages to resource set-up, menu building and
 * the two hand-over actions of the scene loader. ReceiveMessage turns one core message into the
 * plug-in message that closes the temporary document, so that close also runs through
 * AnswerPluginMessage.
 */
#include "VORPA_import_c4d_Main.h"

#include "VORPA_import_c4d_Cleaner.h"
#include "VORPA_import_c4d_Commands.h"
#include "VORPA_import_c4d_Ids.h"
#include "VORPA_import_c4d_Menus.h"
#include "VORPA_import_c4d_Registration.h"
#include "VORPA_import_c4d_Status.h"
#include "VORPA_import_c4d_SorterCommand.h"
#include "VORPA_import_c4d_Tags.h"
#include "VORPA_import_c4d_UpdaterCommand.h"
#include "krato_Console.h"

namespace {

struct TagRow {
  const char* registrationName;
  Int32 id;
  Int32 nameId;
  Int32 info;
  DataAllocator* allocator;
  const char* description;
  const char* iconFile;  // null: no icon
};

// The tags register in every kind of host.
const TagRow kTagRows[] = {
    {"VorpaTag", ID_VORPA_TAG, IDS_TAG_VORPA, VORPA_INFO_TAG_VISIBLE, AllocVorpaTag, "tvorpatag",
     "Vorpa_tag.tif"},
    {"NewNullTag", ID_VORPA_NEWNULLTAG, IDS_TAG_NEWNULL, VORPA_INFO_TAG_HIDDEN, AllocNewNullTag,
     "tnewnulltag", nullptr},
    {"SortTag", ID_VORPA_SORTTAG, IDS_TAG_SORT, VORPA_INFO_TAG_VISIBLE, AllocSortTag, "tsorttag",
     "Vorpa_nosort.tif"},
    {"UpdateTag", ID_VORPA_UPDATETAG, IDS_TAG_UPDATE, VORPA_INFO_TAG_VISIBLE, AllocUpdateTag,
     "tupdatetag", "Vorpa_noupdate.tif"},
};

struct RegistrationStep {
  const char* registrationName;
  Bool (*run)();
};

// Everything else registers only in the full application, in this order.
const RegistrationStep kApplicationSteps[] = {
    {"LoaderCommand", RegisterLoaderCommands},
    {"Sorter", RegisterSorter},
    {"Cleaner", RegisterCleaner},
    {"Updater", RegisterUpdater},
    {"LoaderDirect", RegisterLoaderDirect},
    {"ReceiveMessage", RegisterReceiveMessage},
    {"ObjNode", RegisterObjNode},
};

constexpr const char* kObjNodeName = "Vorpa AcObject Node";

// A row whose name string is empty fails before any icon is loaded.
[[nodiscard]] Bool RegisterModuleTag(const TagRow& row) {
  const String name = GeLoadString(row.nameId);
  if (name.IsEmpty()) return false;
  BaseBitmap* icon = LoadResourceImage(row.iconFile);
  const Bool registered =
      RegisterTagPlugin(row.id, name, row.info, row.allocator, row.description, icon, 0);
  // The bitmap is freed after registration whether or not it succeeded.
  BaseBitmap::Free(icon);
  return registered;
}

// Returns false so that callers can return its result directly.
Bool RegistrationFailed(const char* registrationName) {
  ConsolePrint("Vorpa failed to register '%s'", registrationName);
  return false;
}

void PrintBanner() {
  ConsolePrint("! " VORPA_RULE_LINE);
  ConsolePrint("! %s", VORPA_PRODUCT_TEXT);
  ConsolePrint("!");
  ConsolePrint("! Initial build %d by %s", kBuildYear, VORPA_MAKER_WEB_ADDRESS);
  ConsolePrint("! " VORPA_RULE_LINE);
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// Start, end and plug-in messages.

Bool PluginStart() {
  return GuardHostCall(false, [] { return StartModule(); });
}

void PluginEnd() {}

Bool PluginMessage(Int32 id, void* data) {
  return GuardHostCall(false, [&] { return AnswerPluginMessage(id, data); });
}

Bool StartModule() {
  for (const TagRow& row : kTagRows)
    if (!RegisterModuleTag(row)) return RegistrationFailed(row.registrationName);

  // The tags are registered before this check, so every kind of host still gets them.
  if (!IsCinema4DApplication()) return true;

  // The first failing step ends start-up; the steps after it are not run, and the banner is not
  // printed.
  for (const RegistrationStep& step : kApplicationSteps)
    if (!step.run()) return RegistrationFailed(step.registrationName);

  PrintBanner();
  return true;
}

Bool AnswerPluginMessage(Int32 id, void* data) {
  switch (id) {
    case C4DPL_STARTACTIVITY:
      // data points to an Int32 that receives the load priority; with null data the message is
      // still answered true.
      if (data) *static_cast<Int32*>(data) = kLoadPriority;
      return true;
    case C4DPL_INIT_RESOURCES: return g_resource.Init();
    case C4DPL_BUILDMENU: BuildMenus(); return true;
    case VORPA_MSG_DIRECT_IMPORT: return RunDirectImport();
    case VORPA_MSG_CLOSE_TEMPORARY_DOCUMENT: return CloseTemporaryDocument();
    // Unknown ids are answered false.
    default: return false;
  }
}

Bool IsCinema4DApplication() {
  return GeGetVersionType() == VERSIONTYPE::CINEMA4D;
}

// ------------------------------------------------------------------------------------------------
// ReceiveMessage

Int32 ReceiveMessage::GetTimer() {
  // 0 asks for no timer calls.
  return 0;
}

Bool ReceiveMessage::CoreMessage(Int32 id, const BaseContainer& bc) {
  return GuardHostCall(false, [&] { return ReceiveMessageCoreMessage(id, bc); });
}

Bool ReceiveMessageCoreMessage(Int32 id, const BaseContainer& bc) {
  (void)bc;
  if (id == VORPA_COREMSG_CLOSE_TEMPORARY_DOCUMENT)
    GePluginMessage(VORPA_MSG_CLOSE_TEMPORARY_DOCUMENT, nullptr);
  // True for every core message, including those it ignores.
  return true;
}

Bool RegisterReceiveMessage() {
  ReceiveMessage* data = NewObjClear<ReceiveMessage>();
  if (!data) return false;
  // Registered with an empty name; a refused allocation answers false before registration.
  return RegisterMessagePlugin(ID_VORPA_RECEIVEMESSAGE, String(), VORPA_INFO_MESSAGE, data);
}

// ------------------------------------------------------------------------------------------------
// ObjNode

NodeData* AllocObjNode() {
  return NewObjClear<ObjNode>();
}

Bool RegisterObjNode() {
  return RegisterNodePlugin(ID_VORPA_OBJNODE, String(kObjNodeName), VORPA_INFO_NODE, AllocObjNode,
                            nullptr, 0, nullptr);
}
