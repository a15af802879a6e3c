// Menu resources of the host: named trees of containers that the host builds its menus from, and
// that modules edit while the host builds its menus (plug-in message 1001188).
//
// A menu container holds its entries in order, with repeated ids; the id of an entry is its kind:
//   MENURESOURCE_SUBMENU 1        a submenu of the host: a container whose MENURESOURCE_SUBTITLE
//                                 entry is its title (a resource name such as "IDS_EDITOR_PIPELINE")
//   MENURESOURCE_SEPARATOR 2      a separator (Int32 1)
//   MENURESOURCE_COMMAND 3        a command: "PLUGIN_CMD_<plug-in id>", or a placeholder of the host
//                                 such as "IDM_PLUGINS" (where the host lists plug-in commands)
//   MENURESOURCE_SUBTITLE 4       the title of the container it stands in
//   MENURESOURCE_PLUGINSUBMENU 5  a submenu that a plug-in inserted (a container)
//   MENURESOURCE_SUBTITLE_ICONID 7  the icon id of the container it stands in
//
// Headless behaviour
// - A session of the full application (version type CINEMA4D) starts with the default editor menu
//   "M_EDITOR" (DefaultEditorMenu(true)); other kinds of host have no menu resources.
// - Tests and the host program replace or remove menu resources with SetMenuResource and
//   RemoveMenuResource. RebuildMenus puts the default menus back and sends plug-in message 1001188
//   to every started module, as the application does when it rebuilds its menus.
// - UpdateMenus is counted (MenuUpdates()).
#pragma once

#include <string>

#include "c4d_container.h"
#include "c4d_string.h"
#include "c4d_types.h"

constexpr Int32 MENURESOURCE_SUBMENU = 1;
constexpr Int32 MENURESOURCE_SEPARATOR = 2;
constexpr Int32 MENURESOURCE_COMMAND = 3;
constexpr Int32 MENURESOURCE_SUBTITLE = 4;
constexpr Int32 MENURESOURCE_PLUGINSUBMENU = 5;
constexpr Int32 MENURESOURCE_SUBTITLE_ICONID = 7;

// The host's menu resource of that name (for example "M_EDITOR"), or null when it has none. The
// container is the host's own: changes to it are the menu.
BaseContainer* GetMenuResource(const String& name);
// The entry of "M_EDITOR" that holds the submenu titled resName (a MENURESOURCE_SUBMENU entry whose
// container's title equals it), or null.
GeData* SearchPluginMenuResource(const String& resName = String("IDS_EDITOR_PIPELINE"));
// Tells the host that its menus changed.
void UpdateMenus();

namespace vorpa::host {

// The application's editor menu: File, Edit and Extensions submenus, and the pipeline submenu
// "IDS_EDITOR_PIPELINE" (with the "IDM_PLUGINS" placeholder when asked).
BaseContainer DefaultEditorMenu(bool withPluginsPlaceholder = true);
// Sets (replaces) a menu resource.
void SetMenuResource(const std::string& name, const BaseContainer& menu);
// Removes a menu resource; false when there was none.
bool RemoveMenuResource(const std::string& name);
// The session's default menu resources again (none for hosts other than the full application).
void ResetMenus();
// ResetMenus, then plug-in message 1001188 to every started module.
void RebuildMenus();
// Number of UpdateMenus calls in this session.
int MenuUpdates();
// The menu as indented text, one entry a line ("submenu IDS_EDITOR_PIPELINE", "command IDM_PLUGINS",
// "separator", "title Vorpa", "icon 1051411", "plugin submenu" ...).
std::string FormatMenu(const BaseContainer& menu, int indent = 0);

}  // namespace vorpa::host
