#include "VORPA_import_c4d_Menus.h"

#include "VORPA_import_c4d_Ids.h"
#include "krato_Console.h"

namespace {

constexpr const char* kEditorMenu = "M_EDITOR";
constexpr const char* kPipelineTitle = "IDS_EDITOR_PIPELINE";
constexpr const char* kPluginsPlaceholder = "IDM_PLUGINS";
constexpr const char* kSubmenuTitle = "Vorpa";
constexpr const char* kLogoFile = "Vorpa_logo.tif";
constexpr Int32 kLogoSize = 50;

// Whether "! Vorpa use enhanced menus" was printed in this run.
Bool g_menuNotePrinted = false;

String CommandEntry(Int32 pluginId) {
  return String("PLUGIN_CMD_") + String::IntToString(pluginId);
}

// Registers the submenu's icon from the logo; true when the host took it. A logo that does not load
// prints its console line.
[[nodiscard]] Bool RegisterLogoIcon() {
  BaseBitmap* logo = BaseBitmap::Alloc();
  if (logo == nullptr || logo->Init(GeGetPluginPath() + "res" + kLogoFile) != IMAGERESULT::OK) {
    BaseBitmap::Free(logo);
    ConsolePrint("Vorpa failed to load image: %s", kLogoFile);
    return false;
  }
  const Bool registered =
      RegisterIcon(ID_VORPA_ICON_MENU_LOGO, logo, 0, 0, kLogoSize, kLogoSize, ICONFLAG::COPY);
  BaseBitmap::Free(logo);
  return registered;
}

}  // namespace

void BuildMenus() {
  GeData* pipeline = FindEditorSubmenu(String(kPipelineTitle));
  if (pipeline == nullptr) return;
  PlaceImporterMenu(pipeline->GetContainerInstance());
}

GeData* FindEditorSubmenu(const String& title) {
  BaseContainer* editor = GetMenuResource(String(kEditorMenu));
  if (editor == nullptr) return nullptr;
  for (Int32 i = 0; i < editor->GetCount(); ++i) {
    if (editor->GetIndexId(i) != MENURESOURCE_SUBMENU) continue;
    GeData* entry = editor->GetIndexData(i);
    if (entry != nullptr &&
        StringsEqual(entry->GetContainer().GetString(MENURESOURCE_SUBTITLE), title))
      return entry;
  }
  return nullptr;
}

void PlaceImporterMenu(BaseContainer* pipeline) {
  if (pipeline == nullptr) return;
  // A container that carries the title, or the submenu of an earlier build in this same menu (it
  // comes after the placeholder), keeps what it has: the submenu stays the only one.
  const String title(kSubmenuTitle);
  for (Int32 i = 0; i < pipeline->GetCount(); ++i) {
    const Int32 kind = pipeline->GetIndexId(i);
    const GeData* entry = pipeline->GetIndexData(i);
    if (kind == MENURESOURCE_SUBTITLE && StringsEqual(entry->GetString(), title)) return;
    if (kind == MENURESOURCE_PLUGINSUBMENU &&
        StringsEqual(entry->GetContainer().GetString(MENURESOURCE_SUBTITLE), title))
      return;
  }
  for (Int32 i = 0; i < pipeline->GetCount(); ++i) {
    GeData* entry = pipeline->GetIndexData(i);
    if (pipeline->GetIndexId(i) == MENURESOURCE_COMMAND &&
        StringsEqual(entry->GetString(), String(kPluginsPlaceholder))) {
      InsertImporterMenu(pipeline, entry);
      return;
    }
  }
  // No placeholder: after the entry the host's plug-in menu search finds (the pipeline submenu's own
  // entry of the editor menu; the host decides where that puts it in this container).
  InsertImporterMenu(pipeline, SearchPluginMenuResource(String(kPipelineTitle)));
}

void InsertImporterMenu(BaseContainer* menu, const GeData* after) {
  if (menu == nullptr || after == nullptr) return;
  BaseContainer submenu;
  submenu.InsertData(MENURESOURCE_SUBTITLE, GeData(String(kSubmenuTitle)));
  if (RegisterLogoIcon())
    submenu.InsertData(MENURESOURCE_SUBTITLE_ICONID, GeData(ID_VORPA_ICON_MENU_LOGO));
  submenu.InsertData(MENURESOURCE_COMMAND, GeData(CommandEntry(ID_VORPA_LOADERCOMMAND)));
  submenu.InsertData(MENURESOURCE_SEPARATOR, GeData(Int32(1)));
  submenu.InsertData(MENURESOURCE_COMMAND, GeData(CommandEntry(ID_VORPA_SORTER)));
  submenu.InsertData(MENURESOURCE_COMMAND, GeData(CommandEntry(ID_VORPA_CLEANER)));
  submenu.InsertData(MENURESOURCE_SEPARATOR, GeData(Int32(1)));
  submenu.InsertData(MENURESOURCE_COMMAND, GeData(CommandEntry(ID_VORPA_UPDATER)));
  menu->InsertDataAfter(MENURESOURCE_PLUGINSUBMENU, GeData(submenu), after);
  if (!g_menuNotePrinted) {
    ConsolePrint("! Vorpa use enhanced menus");
    ConsolePrint("! -------------------------------------");
    g_menuNotePrinted = true;
  }
  UpdateMenus();
}

void ResetMenuNote() {
  g_menuNotePrinted = false;
}
