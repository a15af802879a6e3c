// The update check as a user reaches it: the module's submenu printed by the host program, and the
// update check command run by it against a version file in a folder of the test (file://), with
// and without a newer version, and against a loopback HTTPS server of the test whose authority the
// module is told to trust. Also the guard that keeps every test of this program off the network.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "LoopbackServer.h"
#include "host_program.h"
#include "import_support.h"

namespace {

using namespace import_test;

// Any update check in this program that has no server of its own finds none (never the network).
const bool kNoNetwork = [] {
  setenv("VORPA_UPDATE_SERVER", "file:///nonexistent/vorpa-update-server", 0);
  return true;
}();

// Runs the program quiet after the shell words of environment, its two streams in one text;
// answers its exit status.
int RunHost(const vtest::TempFolder& dir, const std::string& environment,
            const std::string& arguments, std::string* output) {
  const host_program::HostRun run =
      host_program::RunHost(dir, "--quiet " + arguments, host_program::Merged(environment));
  *output = run.out;
  return run.code;
}

void Serve(const vtest::TempFolder& dir, const std::string& bytes) {
  const fs::path file = fs::path(dir.Path()) / "server" / "files" / "updates" /
                        "VORPA_importer_for_C4D_R2025_version.ini";
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string ServerEnv(const vtest::TempFolder& dir) {
  return "VORPA_UPDATE_SERVER=\"file://" + dir.Path().string() + "/server\"";
}

TEST(UpdateCli, TheHostProgramPrintsTheModulesSubmenuInThePipelineMenu) {
  ASSERT_TRUE(kNoNetwork);
  vtest::TempFolder dir;
  std::string output;
  ASSERT_EQ(RunHost(dir, "", "console menu", &output), 0) << output;
  EXPECT_NE(output.find("! Vorpa use enhanced menus\n! -------------------------------------\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("    title IDS_EDITOR_PIPELINE\n"
                        "    command IDM_PLUGINS\n"
                        "    plugin submenu\n"
                        "      title Vorpa\n"
                        "      icon 1051411\n"
                        "      command PLUGIN_CMD_1027288\n"
                        "      separator\n"
                        "      command PLUGIN_CMD_1027293\n"
                        "      command PLUGIN_CMD_1027292\n"
                        "      separator\n"
                        "      command PLUGIN_CMD_1028635\n"),
            std::string::npos)
      << output;
}

TEST(UpdateCli, CheckUpdateTellsWhetherANewerVersionIsOffered) {
  vtest::TempFolder dir;
  std::string output;
  Serve(dir, "version=2.62\n");
  ASSERT_EQ(RunHost(dir, ServerEnv(dir), "check-update console", &output), 0) << output;
  EXPECT_NE(output.find("Network Version: You already have the newest version\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("update check: true\n"), std::string::npos) << output;

  // A newer version: the dialog, its download button pressed by the script, the page opened.
  Serve(dir, "version=2.70\ndate=2026-03-01\ndownload=https://www.vorpa.example/download/\n");
  const std::string script = dir.File("press.json");
  std::ofstream(script) << R"({"dialogs": [{"dialog": 21500, "actions": [{"press": 21507}]}]})";
  ASSERT_EQ(
      RunHost(dir, ServerEnv(dir), "--script \"" + script + "\" check-update console", &output), 0)
      << output;
  EXPECT_NE(output.find("Network Version: You are running an OLD version, Updating...\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("opened page https://www.vorpa.example/download/\n"), std::string::npos)
      << output;
  EXPECT_NE(output.find("update check: true\n"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(fs::path(dir.Path()) / "VORPA_importer_for_C4D_version.ini"));

  // Nothing on the server: libcurl's complaint on the error stream, the error box, no version line,
  // and the failed check is the program's failure.
  fs::remove_all(fs::path(dir.Path()) / "server");
  ASSERT_EQ(RunHost(dir, ServerEnv(dir), "check-update console", &output), 1) << output;
  EXPECT_NE(output.find("curl_easy_perform() failed: "), std::string::npos) << output;
  EXPECT_EQ(output.find("Network Version"), std::string::npos) << output;
}

TEST(UpdateCli, AVersionFileWithoutAVersionIsAFailedCheck) {
  vtest::TempFolder dir;
  std::string output;
  Serve(dir, "name=Vorpa importer\nversion=\n");
  ASSERT_EQ(RunHost(dir, ServerEnv(dir), "check-update console", &output), 1) << output;
  EXPECT_NE(output.find("the version file holds no readable version\n"), std::string::npos)
      << output;
  EXPECT_EQ(output.find("Network Version"), std::string::npos) << output;
}

TEST(UpdateCli, CheckUpdateOverHttpsTrustsTheConfiguredAuthorities) {
  vtest::TempFolder dir;
  const vtest::TestCertificates certificates = vtest::MakeTestCertificates("IP:127.0.0.1");
  ASSERT_FALSE(certificates.caPem.empty());
  const std::string authority = dir.File("authority.pem");
  std::ofstream(authority) << certificates.caPem;
  vtest::LoopbackServer::Options options;
  options.response = vtest::HttpResponse("200 OK", "version=2.62\n");
  options.tls = &certificates;
  std::string output;
  {
    vtest::LoopbackServer server(options);
    const std::string environment = "VORPA_UPDATE_SERVER=\"" + server.Address() +
                                    "\" VORPA_UPDATE_CA_FILE=\"" + authority + "\"";
    ASSERT_EQ(RunHost(dir, environment, "check-update console", &output), 0) << output;
  }
  EXPECT_NE(output.find("Network Version: You already have the newest version\n"),
            std::string::npos)
      << output;

  // The same server without its authority: not trusted, the check fails.
  {
    vtest::LoopbackServer server(options);
    const std::string environment =
        "VORPA_UPDATE_SERVER=\"" + server.Address() + "\" VORPA_UPDATE_CA_FILE=";
    ASSERT_EQ(RunHost(dir, environment, "check-update console", &output), 1) << output;
  }
  EXPECT_NE(output.find("curl_easy_perform() failed: "), std::string::npos) << output;
  EXPECT_EQ(output.find("Network Version"), std::string::npos) << output;
}

}  // namespace
