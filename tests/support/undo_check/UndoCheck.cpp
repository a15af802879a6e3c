// Every test program checks each Edit > Undo against the document as it was when its undo step
// opened: a difference fails the running test. The host programs that the tests start inherit the
// switch; there a difference ends the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host_runtime.h"

namespace {

const bool kUndoChecked = [] {
  setenv(vorpa::host::kUndoCheckVariable, "1", 1);
  vorpa::host::SetUndoCheck(true,
                            [](const std::string& difference) { ADD_FAILURE() << difference; });
  return true;
}();

}  // namespace
