// The host API: everything a module includes.
#pragma once

#include "c4d_types.h"
#include "c4d_memory.h"
#include "c4d_string.h"
#include "c4d_container.h"
#include "c4d_gradient.h"
#include "c4d_file.h"
#include "c4d_general.h"
#include "c4d_nodes.h"
#include "c4d_plugin.h"
#include "c4d_material.h"
#include "c4d_objects.h"

// --- GUI part of the host (dialogs, gadgets, user areas, descriptions); maintained by its owner ---
#include "c4d_gui.h"
#include "c4d_treeview.h"
#include "c4d_description.h"
// --- end of the GUI part ---

// --- File > Open, views, the document file; maintained by its owner ---
#include "c4d_scene.h"
// --- end of the scene part ---

// --- Menu resources of the host; maintained by its owner ---
#include "c4d_menu.h"
// --- end of the menu part ---
