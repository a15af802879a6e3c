// The host program with the installed module, as a user runs it: the module's folder, its start-up
// on the console, the gate and the registry listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../integration/host_program.h"
#include "host_test_util.h"

namespace {

using vtest::TempFolder;
namespace fs = std::filesystem;

// Runs vorpa-host on the build's plug-in folder; answers the exit status and the lines it wrote
// on both streams.
int RunHost(const TempFolder& dir, const std::string& arguments, std::vector<std::string>* lines) {
  const host_program::HostRun run = host_program::RunHost(dir, arguments, host_program::Merged());
  std::istringstream in(run.out);
  lines->clear();
  for (std::string line; std::getline(in, line);) lines->push_back(line);
  return run.code;
}

// The id column of the registry listing.
std::vector<std::string> ListedIds(const std::vector<std::string>& lines) {
  std::vector<std::string> ids;
  for (const std::string& line : lines) {
    const size_t tab = line.find('\t');
    if (tab == 7 && line.find_first_not_of("0123456789") == tab) ids.push_back(line.substr(0, tab));
  }
  return ids;
}

TEST(HostProgram, TheModuleIsInstalledWithItsResourcesAndAnEmptyMelangeFolder) {
  const fs::path folder(VORPA_PLUGIN_DIR);
  EXPECT_EQ(folder.filename(), "VORPA_import_2025");
  EXPECT_TRUE(fs::is_regular_file(folder / "VORPA_import_2025.so"));
  EXPECT_TRUE(fs::is_regular_file(folder / "res" / "strings.tsv"));
  EXPECT_TRUE(fs::is_regular_file(folder / "res" / "Vorpa_type.tif"));
  ASSERT_TRUE(fs::is_directory(folder / "melange"));
  EXPECT_TRUE(fs::is_empty(folder / "melange"));
}

TEST(HostProgram, PrintsTheBannerAndListsThePlugInsInRegistrationOrder) {
  TempFolder dir;
  std::vector<std::string> lines;
  ASSERT_EQ(RunHost(dir, "plugins", &lines), 0);
  const std::vector<std::string> banner = {
      "! =====================================",
      "! Vorpa importer for Cinema4D v2.62",
      "!",
      "! Initial build 2025 by https://www.vorpa.example",
      "! =====================================",
  };
  ASSERT_GE(lines.size(), banner.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), banner);
  EXPECT_EQ(
      ListedIds(lines),
      (std::vector<std::string>{"1027290", "1028593", "1028663", "1028680", "1027288", "1027289",
                                "1027293", "1027292", "1028635", "1027287", "1027291", "1028632"}));
}

TEST(HostProgram, AHostThatIsNotTheApplicationGetsTheTagsOnly) {
  TempFolder dir;
  std::vector<std::string> lines;
  ASSERT_EQ(RunHost(dir, "--version-type 11 plugins", &lines), 0);
  EXPECT_EQ(ListedIds(lines),
            (std::vector<std::string>{"1027290", "1028593", "1028663", "1028680"}));
  for (const std::string& line : lines) EXPECT_NE(line.rfind("! ", 0), 0u) << line;
}

// The commands still run (the listing shows what the module registered: nothing), and the exit
// status says that the module did not start.
TEST(HostProgram, AnOldApiVersionIsRefusedByTheModule) {
  TempFolder dir;
  std::vector<std::string> lines;
  ASSERT_EQ(RunHost(dir, "--api-version 2024899 plugins", &lines), 1);
  EXPECT_TRUE(ListedIds(lines).empty());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "vorpa-host: module VORPA_import_2025 refused init with -3"),
            lines.end());
}

TEST(HostProgram, WrongCommandLinesAnswer2) {
  TempFolder dir;
  std::vector<std::string> lines;
  EXPECT_EQ(RunHost(dir, "no-such-command", &lines), 2);
  EXPECT_EQ(RunHost(dir, "--version-type x", &lines), 2);
  EXPECT_EQ(RunHost(dir, "--api-version 99999999999", &lines), 2);
  EXPECT_EQ(RunHost(dir, "--prefs", &lines), 2);
  EXPECT_EQ(RunHost(dir, "--help", &lines), 0);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "commands:"), lines.end());
}

// What happens to the preferences file is said on stderr; a file that cannot be written makes the
// exit status 1.
TEST(HostProgram, ThePreferencesFileIsKeptAndAFailedSaveIsSaid) {
  TempFolder dir;
  std::vector<std::string> lines;
  const std::string missing = dir.File("missing/prefs.json");
  EXPECT_EQ(RunHost(dir, "--prefs \"" + missing + "\" plugins", &lines), 1);
  EXPECT_EQ(lines.back(), "vorpa-host: the preferences are not saved: cannot write " + missing +
                              ": No such file or directory");
  EXPECT_FALSE(fs::exists(dir.File("missing")));

  const std::string damaged = dir.Write("prefs.json", "{\"world\": {");
  ASSERT_EQ(RunHost(dir, "--prefs \"" + damaged + "\" plugins", &lines), 0);
  const auto said = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.rfind("vorpa-host: preferences file " + damaged + " is not readable (", 0) == 0;
  });
  ASSERT_NE(said, lines.end());
  EXPECT_NE(said->find("; it was moved to " + damaged + ".damaged-"), std::string::npos) << *said;
  EXPECT_TRUE(fs::is_regular_file(damaged));  // written anew at the end
}

// A saved document with a polygon object and an instance of it: the tree gives the counts and the
// instance's master; a document whose polygons name points it does not have is refused.
TEST(HostProgram, TheTreeShowsGeometryCountsAndInstanceLinks) {
  TempFolder dir;
  const std::string wall =
      R"({"ref":1,"type":5100,"name":"Wall","points":[0,0,0,1,0,0,1,1,0,0,1,0],"polygons":)";
  const std::string instance =
      R"({"ref":2,"type":5126,"name":"Copy","data":[{"id":1001,"type":"link","value":1}]})";
  auto document = [&](const std::string& polygons) {
    return R"({"format":"vorpa-host-document","objects":[)" + wall + polygons + "}," + instance +
           "]}";
  };
  std::vector<std::string> lines;
  const std::string good = dir.Write("good.json", document("[0,1,2,3,0,2,3,3]"));
  ASSERT_EQ(RunHost(dir, "--quiet --doc \"" + good + "\" tree", &lines), 0);
  const auto line = [&](const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
  EXPECT_TRUE(line("  Wall (Polygon) points=4 polygons=2"));
  EXPECT_TRUE(line("  Copy (Instance) link=\"Wall\""));

  const std::string bad = dir.Write("bad.json", document("[0,1,2,4]"));
  EXPECT_EQ(RunHost(dir, "--quiet --doc \"" + bad + "\" tree", &lines), 1);
  EXPECT_TRUE(line("vorpa-host: document " + bad + ": a polygon corner is not one of its points"));
}

}  // namespace
