/*
 * BuildMenus has an empty body, so the host's menus stay as they are.
 */
#include "VORPA_import_c4d_Menus.h"

void BuildMenus() {}
