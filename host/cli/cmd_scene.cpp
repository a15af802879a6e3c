// Commands for documents as a user handles them: File > Open and Merge, loading a document file
// before the other commands, saving the active document after them, and printing its object tree.
#include <iostream>
#include <string>
#include <vector>

#include "c4d.h"
#include "cli_commands.h"
#include "host_runtime.h"
#include "host_scene.h"

namespace vorpa::cli {
namespace {

void PrintTree(BaseDocument* doc) {
  std::cout << vorpa::host::ObjectTree(doc) << std::flush;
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
  const vorpa::host::OpenResult result = vorpa::host::OpenSceneFile(path, options);
  PrintTree(result.document);
  switch (result.error) {
    case FILEERROR::NONE:
    case FILEERROR::USERBREAK:  // the loader put the scene into another document
      return 0;
    case FILEERROR::OPEN: std::cerr << "vorpa-host: cannot open " << path << "\n"; return 1;
    case FILEERROR::UNKNOWN_VALUE:
      std::cerr << "vorpa-host: no scene loader takes " << path << "\n";
      return 1;
    default:
      std::cerr << "vorpa-host: loading " << path << " failed with file error "
                << static_cast<Int32>(result.error) << "\n";
      return 1;
  }
}

int LoadDocument(Context&, const std::vector<std::string>& args) {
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
const Registrar doc({"--doc", "--doc IN.json",
                     "start from a saved document (made active before the other commands)", 1, 1,
                     kPhaseLoad, LoadDocument});
const Registrar save({"--save", "--save OUT.json",
                      "save the active document after the other commands", 1, 1, kPhaseSave,
                      SaveDocument});
const Registrar tree({"tree", "tree", "print the object tree of the active document", 0, 0,
                      kPhaseReport, Tree});

}  // namespace
}  // namespace vorpa::cli
