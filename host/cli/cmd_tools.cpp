// The module's tool commands as a user runs them from the menu: select objects of the active
// document by their paths, then run the command when the host shows it enabled.
//
// An object path names an object by the names from the top level down, separated by "/":
// "Root/Story 1/Walls". In a name, "\/" stands for a "/" and "\\" for a "\". Each name picks the
// first object of that name among the siblings.
#include <iostream>
#include <string>
#include <vector>

#include "c4d.h"
#include "cli_commands.h"
#include "host_runtime.h"

namespace vorpa::cli {
namespace {

constexpr Int32 kSorterCommand = 1027293;
constexpr Int32 kCleanerCommand = 1027292;

// Splits a path into its names; false (and *error) for an empty name or a stray "\".
bool SplitPath(const std::string& path, std::vector<std::string>* names, std::string* error) {
  names->assign(1, std::string());
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '\\') {
      if (i + 1 >= path.size() || (path[i + 1] != '/' && path[i + 1] != '\\')) {
        *error = "a \"\\\" must be followed by \"/\" or \"\\\"";
        return false;
      }
      names->back() += path[++i];
    } else if (c == '/') {
      names->emplace_back();
    } else {
      names->back() += c;
    }
  }
  for (const std::string& name : *names)
    if (name.empty()) {
      *error = "a name is empty";
      return false;
    }
  return true;
}

BaseObject* FindSibling(BaseObject* first, const std::string& name) {
  const String wanted(name);
  for (BaseObject* op = first; op != nullptr; op = op->GetNext())
    if (op->GetName() == wanted) return op;
  return nullptr;
}

// The object of a path in doc; null (and *error) when the path is malformed or names none.
BaseObject* FindByPath(BaseDocument* doc, const std::string& path, std::string* error) {
  std::vector<std::string> names;
  if (!SplitPath(path, &names, error)) return nullptr;
  BaseObject* op = nullptr;
  for (const std::string& name : names) {
    op = FindSibling(op == nullptr ? doc->GetFirstObject() : op->GetDown(), name);
    if (op == nullptr) {
      *error = "no object \"" + name + "\" there";
      return nullptr;
    }
  }
  return op;
}

// Selects the objects of the paths (they alone), then runs the command if it is enabled.
int RunOnSelection(Int32 command, const char* title, const std::vector<std::string>& paths) {
  if (FindPlugin(command, PLUGINTYPE::COMMAND) == nullptr) {
    std::cerr << "vorpa-host: the " << title << " command is not registered\n";
    return 1;
  }
  BaseDocument* doc = GetActiveDocument();
  doc->SetActiveObject(nullptr, SELECTION::NEW);
  for (const std::string& path : paths) {
    std::string error;
    BaseObject* op = FindByPath(doc, path, &error);
    if (op == nullptr) {
      std::cerr << "vorpa-host: object path \"" << path << "\": " << error << "\n";
      return 2;
    }
    doc->SetActiveObject(op, SELECTION::ADD);
  }
  if (vorpa::host::CommandState(command, doc) != CMD_ENABLED) {
    std::cerr << "vorpa-host: the " << title << " command is disabled (no object is selected)\n";
    return 1;
  }
  return vorpa::host::ExecuteCommand(command, doc) ? 0 : 1;
}

int Sort(Context&, const std::vector<std::string>& args) {
  return RunOnSelection(kSorterCommand, "sort", args);
}

int Clean(Context&, const std::vector<std::string>& args) {
  return RunOnSelection(kCleanerCommand, "clean", args);
}

const Registrar sort({"sort", "sort [PATH ...]",
                      "select the objects of the paths (\"Root/Story 1\"; \"\\/\" is a \"/\" and "
                      "\"\\\\\" a \"\\\" in a name) and run the module's Sorter on them: their "
                      "children sorted by name, then the objects themselves",
                      0, -1, kPhaseRun, Sort});
const Registrar clean({"clean", "clean [PATH ...]",
                       "select the objects of the paths (as for sort) and run the module's "
                       "Cleaner on them: removes the empty nulls and empty polygon objects below "
                       "and among them",
                       0, -1, kPhaseRun, Clean});

}  // namespace
}  // namespace vorpa::cli
