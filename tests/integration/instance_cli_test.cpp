// The instance dialog played from the host program's script file: the README's sample script
// chooses instances for one name and objects for another, and the program prints the rows of the
// dialog's tree view as the user last saw them.
#include <string>

#include "host_program.h"
#include "import_support.h"

namespace {

using namespace import_test;

TEST(InstanceCli, TheSampleScriptChoosesAndThePrintedRowsShowTheChoices) {
  vtest::TempFolder dir;
  const std::string scene = dir.File("house.VORPA");
  ASSERT_TRUE(vtest::WriteSceneFile(vtest::HouseScene(), scene));
  const host_program::HostRun run =
      host_program::RunHost(dir, "--script \"" + std::string(VORPA_SOURCE_DIR) +
                                     "/samples/instances.json\" open \"" + scene + "\"");
  const std::string output = run.out + run.err;
  EXPECT_EQ(run.code, 0) << output;
  // Sorted by count, descending, names ascending among equal counts; the windows are instances
  // whose master keeps its no-update marker, the chairs objects.
  const std::string table =
      "dialog 20000 \"Vorpa instances\": confirmed, scripted, 1 commands\n"
      "  tree view 20002, 5 rows as last shown (* selected):\n"
      "    O                 I                 U                     Name           T             "
      "Count (down)\n"
      "    icon 5140         icon 5126 dimmed  icon 1028680 dimmed  Chair           icon 1033711  "
      "4\n"
      "    icon 5140 dimmed  icon 5126         icon 1028680         Window 120x140  icon 1033711  "
      "4\n"
      "    icon 5140 dimmed  icon 5126 dimmed  icon 1028680 dimmed  Ceiling lamp    icon 1033710  "
      "2\n"
      "    icon 5140 dimmed  icon 5126 dimmed  icon 1028680 dimmed  Door 90x210     icon 1033711  "
      "2\n"
      "    icon 5140 dimmed  icon 5126 dimmed  icon 1028680 dimmed  Table           icon 1033711  "
      "1\n";
  EXPECT_NE(output.find(table), std::string::npos) << output;
}

}  // namespace
