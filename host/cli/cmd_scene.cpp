// Commands for documents as a user handles them: File > Open and Merge, reading a scene file with
// the reader of the loader that claims it, loading a document file before the other commands,
// saving the active document after them, and printing its object tree.
#include <dlfcn.h>

#include <iostream>
#include <string>
#include <vector>

#include "c4d.h"
#include "cli_commands.h"
#include "host_runtime.h"
#include "host_scene.h"

namespace vorpa::cli {

bool RefuseNonRegularFile(const std::string& path, const char* what) {
  const std::string kind = vorpa::host::NonRegularFileKind(path);
  if (kind.empty()) return false;
  std::cerr << "vorpa-host: " << path << " is " << kind << ", not " << what << "\n";
  return true;
}

bool RefuseNonRegularScene(const std::string& path) {
  return RefuseNonRegularFile(path, "a scene file");
}

namespace {

// The reader a scene loader's module exports: reads the file with the checks of an import and
// prints what it read; answers 0 or the import's status, whose message it writes into the buffer.
using ReadSceneFile = Int32 (*)(const char* path, char* message, Int32 messageSize);
constexpr Int32 kReadMessageBytes = 4096;
constexpr const char* kReadSceneFileEntry = "VorpaReadSceneFile";

void PrintTree(BaseDocument* doc) {
  std::cout << vorpa::host::ObjectTree(doc) << std::flush;
}

// Says why File > Open of path ended with the error (a file that did not open with the system's
// reason); answers the command's status (0 when the loader took the file, also when it put the
// scene into another document).
int OpenStatus(const std::string& path, FILEERROR error, const std::string& reason) {
  switch (error) {
    case FILEERROR::NONE:
    case FILEERROR::USERBREAK: return 0;
    case FILEERROR::OPEN:
      std::cerr << "vorpa-host: cannot open " << path << (reason.empty() ? "" : ": ") << reason
                << "\n";
      return 1;
    case FILEERROR::UNKNOWN_VALUE:
      std::cerr << "vorpa-host: no scene loader takes " << path << "\n";
      return 1;
    default:
      std::cerr << "vorpa-host: loading " << path << " failed with file error "
                << static_cast<Int32>(error) << "\n";
      return 1;
  }
}

int OpenFile(Context&, const std::vector<std::string>& args) {
  vorpa::host::OpenOptions options;
  std::string path;
  for (const std::string& a : args) {
    if (a == "--merge")
      options.merge = true;
    else if (path.empty())
      path = a;
    else {
      std::cerr << "vorpa-host: usage: open FILE [--merge]\n";
      return 2;
    }
  }
  if (path.empty()) {
    std::cerr << "vorpa-host: usage: open FILE [--merge]\n";
    return 2;
  }
  if (RefuseNonRegularScene(path)) return 1;
  const vorpa::host::OpenResult result = vorpa::host::OpenSceneFile(path, options);
  PrintTree(result.document);
  return OpenStatus(path, result.error, result.reason);
}

// The way in of File > Open up to the load: the scene loader that claims the file, then the reader
// of its module, which checks the file as an import does. A file that open refuses, read refuses.
int ReadScene(Context&, const std::vector<std::string>& args) {
  const std::string& path = args[0];
  if (RefuseNonRegularScene(path)) return 1;
  FILEERROR error = FILEERROR::NONE;
  std::string reason;
  const Int32 loader = vorpa::host::IdentifySceneFile(path, &error, &reason);
  if (loader == 0) return OpenStatus(path, error, reason);

  const int module = vorpa::host::PluginModule(loader);
  const auto& modules = vorpa::host::Modules();
  void* handle = nullptr;
  if (module >= 0 && static_cast<size_t>(module) < modules.size() &&
      !modules[static_cast<size_t>(module)].path.empty())
    handle = dlopen(modules[static_cast<size_t>(module)].path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  auto read =
      handle ? reinterpret_cast<ReadSceneFile>(dlsym(handle, kReadSceneFileEntry)) : nullptr;
  if (read == nullptr) {
    if (handle) dlclose(handle);
    std::cerr << "vorpa-host: the module of scene loader " << loader << " has no scene reader\n";
    return 1;
  }
  Int32 status = 0;
  char message[kReadMessageBytes] = {};
  {
    vorpa::host::ScopedModuleCall call(module);
    status = read(path.c_str(), message, kReadMessageBytes);
  }
  dlclose(handle);
  if (status != 0) {
    std::cout << "status " << status << (message[0] != 0 ? ": " : "")
              << vorpa::host::TerminalText(message) << "\n";
    return 1;
  }
  return 0;
}

int LoadDocument(Context&, const std::vector<std::string>& args) {
  if (RefuseNonRegularFile(args[0], "a document file")) return 1;
  std::string error;
  BaseDocument* doc = vorpa::host::LoadDocumentFile(args[0], &error);
  if (doc == nullptr) {
    std::cerr << "vorpa-host: document " << args[0] << ": " << error << "\n";
    return 1;
  }
  // The loaded document takes the place of the empty one the host started with.
  BaseDocument* previous = GetActiveDocument();
  InsertBaseDocument(doc);
  SetActiveDocument(doc);
  if (previous != nullptr && previous != doc && previous->GetFirstObject() == nullptr)
    KillDocument(previous);
  return 0;
}

int SaveDocument(Context&, const std::vector<std::string>& args) {
  // Only a saved document is replaced: never the scene just opened, a device or any other file.
  const std::string refusal = vorpa::host::DocumentFileRefusal(args[0]);
  if (!refusal.empty()) {
    std::cerr << "vorpa-host: --save does not replace " << args[0] << ": " << refusal << "\n";
    return 1;
  }
  std::string error;
  if (!vorpa::host::SaveDocumentFile(GetActiveDocument(), args[0], &error)) {
    std::cerr << "vorpa-host: " << error << "\n";
    return 1;
  }
  return 0;
}

int Tree(Context&, const std::vector<std::string>&) {
  PrintTree(GetActiveDocument());
  return 0;
}

const Registrar open(
    {"open", "open FILE [--merge]",
     "File > Open (or Merge) of a scene file through the scene loaders; prints the object tree", 1,
     2, kPhaseRun, OpenFile});
const Registrar read({"read", "read FILE",
                      "read a scene file through the scene loader that takes it, with the checks "
                      "of an import, and print what the reader holds",
                      1, 1, kPhaseRun, ReadScene});
const Registrar doc({"--doc", "--doc IN.json",
                     "start from a saved document (made active before the other commands)", 1, 1,
                     kPhaseLoad, LoadDocument});
const Registrar save({"--save", "--save OUT.json",
                      "save the active document after the other commands (over nothing but a "
                      "saved document)",
                      1, 1, kPhaseSave, SaveDocument});
const Registrar tree({"tree", "tree", "print the object tree of the active document", 0, 0,
                      kPhaseReport, Tree});

}  // namespace
}  // namespace vorpa::cli
