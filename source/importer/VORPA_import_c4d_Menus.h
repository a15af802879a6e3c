// The module's submenu in the host's pipeline menu.
#pragma once

#include "c4d.h"

// Answers plug-in message 1001188 (the host builds its menus).
void BuildMenus();
