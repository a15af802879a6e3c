#include "TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace vtest {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorpa-test-XXXXXX").string();
  // Without a folder of its own a test would write beside other tests' files: it stops here.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::File(const std::string& name) const {
  return (path_ / name).string();
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const {
  const std::filesystem::path file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file.string();
}

}  // namespace vtest
