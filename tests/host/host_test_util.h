// Helpers of the host's own tests: the fake module, and the console lines that start with a text.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "HostPrinters.h"
#include "host_runtime.h"

namespace host_test {

namespace fs = std::filesystem;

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
inline std::string InstallFakeModule(const vtest::TempFolder& plugins, const std::string& name) {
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
