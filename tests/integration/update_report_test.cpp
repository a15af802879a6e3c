// An import that fails with status 10007 (a scene file version the reader does not know) shows its
// warning and then runs the update check; the check's server is a folder of the test (file://).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import_support.h"

namespace {

using namespace import_test;

// Points the update check at a folder for the life of the object.
class ServerFolder {
 public:
  ServerFolder() {
    if (const char* old = std::getenv("VORPA_UPDATE_SERVER")) m_old = old, m_had = true;
    setenv("VORPA_UPDATE_SERVER", ("file://" + m_dir.Path().string()).c_str(), 1);
  }
  ~ServerFolder() {
    if (m_had)
      setenv("VORPA_UPDATE_SERVER", m_old.c_str(), 1);
    else
      unsetenv("VORPA_UPDATE_SERVER");
  }
  void Serve(const std::string& bytes) const {
    const fs::path file =
        fs::path(m_dir.Path()) / "files" / "updates" / "VORPA_importer_for_C4D_R2025_version.ini";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }

 private:
  vtest::TempFolder m_dir;
  std::string m_old;
  bool m_had = false;
};

vtest::SceneDesc UnknownVersionScene() {
  vtest::SceneDesc scene = vtest::SmallScene(vtest::kVersion250);
  scene.version = 20002;
  return scene;
}

TEST(UpdateReport, AnUnknownSceneVersionWarnsAndThenRunsTheUpdateCheck) {
  ServerFolder server;
  server.Serve("version=2.62\n");
  ImportHost host;
  EXPECT_FALSE(MenuImport(host.Scene(UnknownVersionScene())));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{host.Text(10007), host.Text(21003)}));
  EXPECT_EQ(CountLines("Network Version: You already have the newest version"), 1);
  // The local version file is gone with the check's record; the host's threads were not stopped
  // for it.
  EXPECT_FALSE(fs::exists(host.File("user/VORPA_importer_for_C4D_version.ini")));
}

TEST(UpdateReport, WithoutAVersionFileTheCheckShowsItsErrorAfterTheWarning) {
  ServerFolder server;
  ImportHost host;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(MenuImport(host.Scene(UnknownVersionScene())));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("curl_easy_perform() failed: "),
            std::string::npos);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{host.Text(10007), host.Text(21002)}));
}

TEST(UpdateReport, OtherFailuresDoNotRunTheCheck) {
  ServerFolder server;
  server.Serve("version=2.62\n");
  ImportHost host;
  vtest::SceneDesc refused = vtest::SmallScene(vtest::kVersion250);
  refused.version = 20006;
  EXPECT_FALSE(MenuImport(host.Scene(refused)));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{host.Text(10006)});
  EXPECT_EQ(CountLines("Network Version: You already have the newest version"), 0);
}

}  // namespace
