// read FILE: runs the module's scene reader on a file and shows what it read (console).
#include <dlfcn.h>

#include <iostream>

#include "cli_commands.h"
#include "host_runtime.h"

namespace vorpa::cli {
namespace {

using ReadSceneFile = Int32 (*)(const char* path);

// Uses the first module that has a path, is already loaded and exports the reader.
int ReadScene(Context&, const std::vector<std::string>& args) {
  const auto& modules = vorpa::host::Modules();
  for (size_t i = 0; i < modules.size(); ++i) {
    if (modules[i].path.empty()) continue;
    // RTLD_NOLOAD only finds a library that is already loaded and never loads a new one; the
    // dlclose below drops the reference this call added.
    void* handle = dlopen(modules[i].path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) continue;
    auto read = reinterpret_cast<ReadSceneFile>(dlsym(handle, "VorpaReadSceneFile"));
    Int32 status = 0;
    if (read) {
      vorpa::host::ScopedModuleCall call(static_cast<int>(i));
      status = read(args[0].c_str());
    }
    dlclose(handle);
    // A module without the entry point is skipped, and the search goes on with the next one.
    if (!read) continue;
    if (status != 0) {
      std::cout << "status " << status << "\n";
      return 1;
    }
    return 0;
  }
  std::cerr << "vorpa-host: no loaded module offers the scene reader\n";
  return 1;
}

const Registrar r({"read", "read FILE",
                   "read a scene file with the module's reader and print what it read", 1, 1,
                   kPhaseRun, ReadScene});

}  // namespace
}  // namespace vorpa::cli
