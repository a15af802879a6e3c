// The module entry, linked into every module. Its state is the module's own: the count of init
// calls, the module folder kept at init and the module resource. This file is compiled with hidden
// visibility, so that every module (shared or linked into a program) resolves these functions to its
// own copy; only c4d_main and the SDK data are exported.
#include <cstdint>
#include <string>

#include "c4d.h"

namespace {
struct EntryState {
  Int32 initCount = 0;
  Filename folder;
};
EntryState& Entry() {
  static EntryState state;
  return state;
}
}  // namespace

GeResource g_resource;

extern "C" {
VORPA_EXPORT void* g_maxon = nullptr;
VORPA_EXPORT void* g_CpuYieldDelegate = nullptr;
}

Filename GeGetPluginPath() {
  return Entry().folder;
}

String GeLoadString(Int32 id) {
  return g_resource.LoadString(id);
}

String GeGetStringResourceName(Int32 id) {
  return g_resource.GetStringName(id);
}

extern "C" VORPA_EXPORT Int32 c4d_main(Int32 action, void* p1, void* p2, void* p3) {
  (void)p3;
  EntryState& e = Entry();
  switch (action) {
    case C4DPL_INIT_SYS: {
      const auto* api = static_cast<const Int32*>(p1);
      const auto* folder = static_cast<const char*>(p2);
      if (!api || *api < C4D_MINIMUM_API_VERSION || !folder || !*folder) return -3;
      if (e.initCount++ == 0) e.folder = Filename(String(folder));
      return 1;
    }
    case C4DPL_INIT: return PluginStart() ? 1 : 0;
    case C4DPL_END:
      if (e.initCount > 0 && --e.initCount == 0) {
        PluginEnd();
        g_resource.Free();
        e.folder = Filename();
      }
      return 1;
    case C4DPL_QUERY: return C4DPL_QUERY_ANSWER;
    case C4DPL_MESSAGE:
      return PluginMessage(static_cast<Int32>(reinterpret_cast<intptr_t>(p1)), p2) ? 1 : -1;
    default: return -1;
  }
}
