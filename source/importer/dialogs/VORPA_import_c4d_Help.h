// The manual opener: opens "ArchiCAD-C4D_Manual.htm" of the module's folder with the program the
// system associates with it. Help is a command class that is not registered; the options dialog
// makes a temporary instance and calls ExecuteHelp on it.
#pragma once

#include "c4d.h"
#include "VORPA_import_c4d_Status.h"

// File name of the manual beside the module.
#define VORPA_MANUAL_FILE "ArchiCAD-C4D_Manual.htm"
// Message shown when the manual cannot be found.
constexpr Int32 IDS_MANUAL_MISSING = 17002;

class Help : public CommandData {
 public:
  Bool Execute(BaseDocument* doc) override {
    return GuardHostCall(false, [&] { return ExecuteHelp(doc); });
  }
  // Opens the manual, or shows message 17002 as a warning when it cannot be read. The document is
  // not looked at. Always true.
  Bool ExecuteHelp(BaseDocument* doc);
};
