// The instance dialog played from the host program's script file: the README's sample script
// chooses instances for one name and objects for another, and the program prints the rows of the
// dialog's tree view as the user last saw them.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "import_support.h"

namespace {

using namespace import_test;

TEST(InstanceCli, TheSampleScriptChoosesAndThePrintedRowsShowTheChoices) {
  vtest::TempFolder dir;
  const std::string scene = dir.File("house.VORPA");
  ASSERT_TRUE(vtest::WriteSceneFile(vtest::HouseScene(), scene));
  const std::string out = dir.File("stdout.txt");
  const std::string command =
      "\"" + std::string(VORPA_BINARY_DIR) + "/host/vorpa-host\" --plugins \"" +
      fs::path(VORPA_PLUGIN_DIR).parent_path().string() + "\" --user-dir \"" + dir.Path().string() +
      "\" --temp-dir \"" + dir.Path().string() + "\" --script \"" + VORPA_SOURCE_DIR +
      "/samples/instances.json\" open \"" + scene + "\" > \"" + out + "\" 2>&1 < /dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  std::ifstream in(out);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string output = text.str();
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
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
