// Menu resources of the headless host (see c4d_menu.h).
#include <cstdint>
#include <map>
#include <mutex>

#include "c4d_menu.h"
#include "runtime_internal.h"

namespace vorpa::host {
namespace {

// One mutex guards both the menus, keyed by UTF-8 name, and the update count.
struct MenuState {
  std::mutex mutex;
  std::map<std::string, BaseContainer> menus;
  int updates = 0;
};

MenuState& Menus() {
  // The function-local static is built on first use; since C++11 that construction is thread-safe.
  static MenuState state;
  return state;
}

// A nullptr among the commands becomes a separator. Example: {"IDM_NEU", "IDM_OEFFNE", nullptr,
// "IDM_SPEICHERN"} gives a title, two commands, a separator and one more command.
BaseContainer Submenu(const char* title, std::initializer_list<const char*> commands) {
  BaseContainer menu;
  menu.InsertData(MENURESOURCE_SUBTITLE, GeData(String(title)));
  for (const char* command : commands) {
    if (command == nullptr)
      menu.InsertData(MENURESOURCE_SEPARATOR, GeData(Int32(1)));
    else
      menu.InsertData(MENURESOURCE_COMMAND, GeData(String(command)));
  }
  return menu;
}

struct MenuRegistration {
  MenuRegistration() {
    // The hook is added while this file's statics are initialized, so ResetMenus runs at every
    // session hook.
    detail::AddSessionHook([] { ResetMenus(); });
  }
};
const MenuRegistration g_menuRegistration;

}  // namespace

BaseContainer DefaultEditorMenu(bool withPluginsPlaceholder) {
  BaseContainer editor;
  editor.InsertData(
      MENURESOURCE_SUBMENU,
      GeData(Submenu("IDS_EDITOR_FILE", {"IDM_NEU", "IDM_OEFFNE", nullptr, "IDM_SPEICHERN"})));
  editor.InsertData(MENURESOURCE_SUBMENU,
                    GeData(Submenu("IDS_EDITOR_EDIT", {"IDM_UNDO", "IDM_REDO"})));
  // With the placeholder, the pipeline submenu begins with IDM_PLUGINS; without it, the pipeline
  // submenu ends with IDM_CONSOLE instead.
  BaseContainer pipeline =
      withPluginsPlaceholder
          ? Submenu("IDS_EDITOR_PIPELINE", {"IDM_PLUGINS", nullptr, "IDM_SCRIPTMANAGER"})
          : Submenu("IDS_EDITOR_PIPELINE", {"IDM_SCRIPTMANAGER", nullptr, "IDM_CONSOLE"});
  editor.InsertData(MENURESOURCE_SUBMENU, GeData(pipeline));
  editor.InsertData(MENURESOURCE_SUBMENU, GeData(Submenu("IDS_EDITOR_WINDOW", {"IDM_CONSOLE"})));
  return editor;
}

void SetMenuResource(const std::string& name, const BaseContainer& menu) {
  MenuState& m = Menus();
  std::lock_guard lock(m.mutex);
  m.menus[name] = menu;
}

bool RemoveMenuResource(const std::string& name) {
  MenuState& m = Menus();
  std::lock_guard lock(m.mutex);
  return m.menus.erase(name) != 0;
}

void ResetMenus() {
  // This is read before the lock is taken; only CINEMA4D gets an M_EDITOR menu, and every other
  // version type starts with no menus at all.
  const bool application = detail::S().options.versionType == VERSIONTYPE::CINEMA4D;
  MenuState& m = Menus();
  std::lock_guard lock(m.mutex);
  m.menus.clear();
  m.updates = 0;
  if (application) m.menus["M_EDITOR"] = DefaultEditorMenu(true);
}

void RebuildMenus() {
  // Starts from the defaults, then sends C4DPL_BUILDMENU, packed as a pointer-sized integer, only
  // to modules that have started, in module order.
  ResetMenus();
  const std::vector<ModuleInfo>& modules = Modules();
  for (size_t i = 0; i < modules.size(); ++i)
    if (modules[i].started)
      CallModule(i, C4DPL_MESSAGE, reinterpret_cast<void*>(static_cast<intptr_t>(C4DPL_BUILDMENU)));
}

int MenuUpdates() {
  MenuState& m = Menus();
  std::lock_guard lock(m.mutex);
  return m.updates;
}

// Recurses into each submenu, indenting it two spaces deeper than its parent.
std::string FormatMenu(const BaseContainer& menu, int indent) {
  std::string out;
  const std::string pad(static_cast<size_t>(indent), ' ');
  for (Int32 i = 0; i < menu.GetCount(); ++i) {
    const Int32 kind = menu.GetIndexId(i);
    const GeData* data = menu.GetIndexData(i);
    switch (kind) {
      case MENURESOURCE_SUBMENU:
      case MENURESOURCE_PLUGINSUBMENU:
        out += pad + (kind == MENURESOURCE_SUBMENU ? "submenu" : "plugin submenu") + "\n";
        out += FormatMenu(data->GetContainer(), indent + 2);
        break;
      case MENURESOURCE_SEPARATOR: out += pad + "separator\n"; break;
      case MENURESOURCE_COMMAND:
        out += pad + "command " + data->GetString().GetUtf8() + "\n";
        break;
      case MENURESOURCE_SUBTITLE: out += pad + "title " + data->GetString().GetUtf8() + "\n"; break;
      case MENURESOURCE_SUBTITLE_ICONID:
        out += pad + "icon " + std::to_string(data->GetInt32()) + "\n";
        break;
      // An id without a case of its own is printed by its number.
      default: out += pad + "entry " + std::to_string(kind) + "\n"; break;
    }
  }
  return out;
}

}  // namespace vorpa::host

BaseContainer* GetMenuResource(const String& name) {
  vorpa::host::MenuState& m = vorpa::host::Menus();
  std::lock_guard lock(m.mutex);
  auto it = m.menus.find(name.GetUtf8());
  // The pointer refers into the map after the lock is released, and it stays valid until that name
  // is removed or the menus are reset.
  return it == m.menus.end() ? nullptr : &it->second;
}

GeData* SearchPluginMenuResource(const String& resName) {
  // Only the direct submenus of M_EDITOR are searched, by their title; the first match wins.
  BaseContainer* editor = GetMenuResource(String("M_EDITOR"));
  if (editor == nullptr) return nullptr;
  for (Int32 i = 0; i < editor->GetCount(); ++i) {
    if (editor->GetIndexId(i) != MENURESOURCE_SUBMENU) continue;
    GeData* entry = editor->GetIndexData(i);
    if (entry != nullptr && entry->GetContainer().GetString(MENURESOURCE_SUBTITLE) == resName)
      return entry;
  }
  return nullptr;
}

void UpdateMenus() {
  vorpa::host::MenuState& m = vorpa::host::Menus();
  std::lock_guard lock(m.mutex);
  // Only the count changes: MenuUpdates reads it, and ResetMenus sets it back to zero.
  ++m.updates;
}
