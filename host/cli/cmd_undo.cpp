// Edit > Undo on the active document.
#include <iostream>
#include <string>
#include <vector>

#include "c4d.h"
#include "cli_commands.h"
#include "host_runtime.h"

namespace vorpa::cli {
namespace {

// Undoes the active document's last undo step; with none the command is disabled, as the menu
// entry is.
int Undo(Context&, const std::vector<std::string>&) {
  if (!vorpa::host::UndoLastStep(GetActiveDocument())) {
    std::cerr << "vorpa-host: nothing to undo in the active document\n";
    return 1;
  }
  EventAdd();
  return 0;
}

const Registrar undo({"undo", "undo",
                      "Edit > Undo: undo the active document's last undo step (an import or "
                      "update, a Sorter or Cleaner run)",
                      0, 0, kPhaseRun, Undo});

}  // namespace
}  // namespace vorpa::cli
