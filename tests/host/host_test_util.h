// Helpers of the host's own tests: unique temporary folders and the fake module.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host_runtime.h"

namespace host_test {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vorpa-host-XXXXXX").string();
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot create a temporary folder";
    m_path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& Path() const { return m_path; }
  std::string operator/(const std::string& name) const { return (m_path / name).string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const fs::path p = m_path / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

 private:
  fs::path m_path;
};

// The bytes of a file ("" when it cannot be read).
inline std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names in a folder.
inline std::set<std::string> FileNames(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// A container whose entries reach down to the level: each holds the next under id 1, the last
// holds 7 under id 1.
inline BaseContainer NestedContainer(int levels) {
  BaseContainer chain;
  chain.SetInt32(1, 7);
  for (int i = 1; i < levels; ++i) {
    BaseContainer outer;
    outer.SetContainer(1, chain);
    chain = outer;
  }
  return chain;
}

// Installs a copy of the fake module as <plugins>/<name>/fake_module.so with a string table.
inline std::string InstallFakeModule(const TempDir& plugins, const std::string& name) {
  const fs::path folder = plugins.Path() / name;
  fs::create_directories(folder / "res");
  fs::copy_file(VORPA_FAKE_MODULE, folder / "fake_module.so", fs::copy_options::overwrite_existing);
  std::ofstream(folder / "res" / "strings.tsv", std::ios::binary)
      << "# strings of the fake module\n5\tIDS_FAKE\tfake string of " << name << "\n";
  return (folder / "fake_module.so").string();
}

// Console lines that start with the prefix.
inline std::vector<std::string> ConsoleWith(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : vorpa::host::ConsoleTexts())
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

}  // namespace host_test
