// A host session with the module linked into the test program and started, for tests that drive an
// import as a user would: scene files written by the SceneWriter into a folder of the test's own,
// the module's string texts, and small readers of what the host recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "HostPrinters.h"
#include "SceneFixtures.h"
#include "SceneReading.h"
#include "SceneWriter.h"
#include "TempFolder.h"
#include "c4d.h"
#include "host_gui.h"
#include "host_runtime.h"
#include "host_scene.h"

namespace import_test {

namespace fs = std::filesystem;

constexpr Int32 kMenuImport = 1027288;
constexpr Int32 kSceneLoader = 1027287;
constexpr Int32 kSettingsTag = 1027290;
constexpr Int32 kMarkerTag = 1028593;
constexpr Int32 kOptionsDialog = 11000;
const std::string kRule(37, '=');

// The texts of a string table ("id<TAB>name<TAB>text" lines) by id.
inline std::map<Int32, std::string> ReadStringTable(const fs::path& file) {
  std::map<Int32, std::string> strings;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t a = line.find('\t');
    const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    strings[std::atoi(line.substr(0, a).c_str())] = line.substr(b + 1);
  }
  return strings;
}

// The module folder (res from the source tree, images from the build) and a started host.
class ImportHost {
 public:
  ImportHost() : m_session(Options(m_temp)) {
    // The module's entry calls PluginStart/PluginMessage of the module library, which the linker
    // reads before the entry library; naming one here pulls the module's frame into the program.
    Bool (*volatile frame)(Int32, void*) = &PluginMessage;
    (void)frame;
    const fs::path res = ModuleFolder() / "res";
    fs::create_directories(res);
    fs::copy(fs::path(VORPA_SOURCE_DIR) / "res", res,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(VORPA_PLUGIN_DIR) / "res"))
      if (entry.path().extension() == ".tif")
        fs::copy_file(entry.path(), res / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    LoadStrings(res / "strings.tsv");
    vorpa::host::AddModule(c4d_main, ModuleFolder().string(), "VORPA_import_2025");
    vorpa::host::Start();
    vorpa::host::SetClock([] { return Int32(0); });
    vorpa::host::ClearRecording();
  }

  fs::path ModuleFolder() const { return m_temp.Path() / "plugins" / "VORPA_import_2025"; }

  // Writes a scene file under the test's folder; answers its path.
  std::string Scene(const vtest::SceneDesc& scene, const std::string& name = "house.VORPA") const {
    const fs::path dir = m_temp.Path() / "scenes";
    fs::create_directories(dir);
    const std::string path = (dir / name).string();
    EXPECT_TRUE(vtest::WriteSceneFile(scene, path));
    return path;
  }
  std::string File(const std::string& name) const { return m_temp.File(name); }

  // The module's text of a string id.
  std::string Text(Int32 id) const {
    auto it = m_strings.find(id);
    return it == m_strings.end() ? std::string() : it->second;
  }

 private:
  static vorpa::host::SessionOptions Options(const vtest::TempFolder& temp) {
    vorpa::host::SessionOptions options;
    options.userDir = temp.File("user");
    options.tempDir = temp.File("tmp");
    fs::create_directories(options.userDir);
    fs::create_directories(options.tempDir);
    return options;
  }

  void LoadStrings(const fs::path& file) { m_strings = ReadStringTable(file); }

  vtest::TempFolder m_temp;
  std::map<Int32, std::string> m_strings;
  vorpa::host::Session m_session;
};

// ---- what the host holds and recorded ----

inline int CountDocuments() {
  int n = 0;
  for (BaseDocument* d = GetFirstDocument(); d != nullptr; d = d->GetNext()) ++n;
  return n;
}

inline bool IsListed(const BaseDocument* doc) {
  for (BaseDocument* d = GetFirstDocument(); d != nullptr; d = d->GetNext())
    if (d == doc) return true;
  return false;
}

inline std::vector<std::string> BoxTexts() {
  std::vector<std::string> texts;
  for (const auto& box : vorpa::host::Recorded().boxes) texts.push_back(box.text);
  return texts;
}

inline int CountLines(const std::string& text) {
  int n = 0;
  for (const std::string& line : vorpa::host::ConsoleTexts()) n += line == text ? 1 : 0;
  return n;
}

inline int CountTags(BaseObject* op, Int32 type) {
  int n = 0;
  for (BaseTag* tag = op->GetFirstTag(); tag != nullptr; tag = tag->GetNext())
    n += tag->GetType() == type ? 1 : 0;
  return n;
}

// Tags of the type on op and everything below it.
inline int CountTagsBelow(BaseObject* op, Int32 type) {
  int n = 0;
  for (; op != nullptr; op = op->GetNext())
    n += CountTags(op, type) + CountTagsBelow(op->GetDown(), type);
  return n;
}

// Objects of the type below op (op's siblings and everything under them included).
inline int CountObjectsBelow(BaseObject* op, Int32 type) {
  int n = 0;
  for (; op != nullptr; op = op->GetNext())
    n += (op->GetType() == type) + CountObjectsBelow(op->GetDown(), type);
  return n;
}

inline int CountTopLevelNamed(BaseDocument* doc, const std::string& name) {
  int n = 0;
  for (BaseObject* op = doc->GetFirstObject(); op != nullptr; op = op->GetNext())
    n += op->GetName().GetUtf8() == name ? 1 : 0;
  return n;
}

// The first line where two saved documents differ, with its number; empty when they are the same.
inline std::string FirstDifferentLine(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, la));
    const bool moreB = static_cast<bool>(std::getline(b, lb));
    if (!moreA && !moreB) return std::string();
    if (la != lb || moreA != moreB)
      return "line " + std::to_string(line) + ": \"" + la + "\" became \"" + lb + "\"";
  }
}

// The texts the status bar showed, in order.
inline std::vector<std::string> StatusTexts() {
  std::vector<std::string> texts;
  for (const auto& call : vorpa::host::Recorded().status)
    if (call.kind == vorpa::host::StatusKind::Text) texts.push_back(call.text);
  return texts;
}

// True when every text of wanted appears in seen, in this order (others may come between).
inline bool InOrder(const std::vector<std::string>& seen, const std::vector<std::string>& wanted) {
  size_t next = 0;
  for (const std::string& text : seen)
    if (next < wanted.size() && text == wanted[next]) ++next;
  return next == wanted.size();
}

// How often an atom of the type was sent the message.
inline int CountMessages(Int32 atomType, Int32 id) {
  int n = 0;
  for (const auto& call : vorpa::host::Recorded().messages)
    n += call.atomType == atomType && call.id == id ? 1 : 0;
  return n;
}

// Queues one script for the options dialog.
inline void ScriptOptions(const std::string& actionsJson) {
  std::string error;
  ASSERT_TRUE(vorpa::host::QueueDialogScripts(
      R"({"dialog": 11000, "actions": )" + actionsJson + "}", &error))
      << error;
}

// Runs the importer's menu command; the file dialog answers path (nullopt: cancelled).
inline bool MenuImport(const std::optional<std::string>& path, BaseDocument* doc = nullptr) {
  vorpa::host::QueueFileSelect(path);
  return vorpa::host::ExecuteCommand(kMenuImport, doc != nullptr ? doc : GetActiveDocument());
}

// The twelve labels of the timing report, in order.
inline const std::vector<std::string>& ReportLabels() {
  static const std::vector<std::string> labels = {
      "File Load Time:         ", "Prepare File Time:      ", "Matrix Create Time:     ",
      "Polygons Create Time:   ", "Objects Create Time:    ", "Lights Create Time:     ",
      "Cameras Create Time:    ", "Hierarchy Clean Time:   ", "Optimizing Time:        ",
      "Sort Time:              ", "Refresh Time:           ", "Total Run Time:         "};
  return labels;
}

}  // namespace import_test
