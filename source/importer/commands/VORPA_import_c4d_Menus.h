// The module's submenu "Vorpa" in the host's pipeline menu: the importer command, the sorter, the
// cleaner and the update check in one place, with the logo as the submenu's icon.
#pragma once

#include "c4d.h"
#include "c4d_menu.h"

// Icon id of the submenu's logo (cut from "Vorpa_logo.tif").
constexpr Int32 ID_VORPA_ICON_MENU_LOGO = 1051411;

// Answers plug-in message 1001188 (the host builds its menus): places the module's submenu into the
// pipeline submenu of the editor menu "M_EDITOR". Without that menu nothing changes.
void BuildMenus();

// The entry of the host menu "M_EDITOR" that holds the submenu with this title, or null.
GeData* FindEditorSubmenu(const String& title);

// Places the module's submenu into the pipeline submenu's container: after its "IDM_PLUGINS"
// placeholder, else after the entry the host's plug-in menu search finds; nothing when the
// container already carries the title "Vorpa" or holds the module's submenu from an earlier build.
void PlaceImporterMenu(BaseContainer* pipeline);

// Builds the module's submenu and inserts it into menu directly after the entry `after` (nothing
// without an entry). Prints the console note on the first insertion of the run.
void InsertImporterMenu(BaseContainer* menu, const GeData* after);

// Forgets that the console note was printed (the state of a freshly loaded module; for tests).
void ResetMenuNote();
