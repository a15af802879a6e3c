// A folder of a test's own under the system's temporary folder: made when the TempFolder is made,
// removed with everything in it when it ends.
#pragma once

#include <filesystem>
#include <string>

namespace vtest {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of name inside the folder; nothing is made.
  std::string File(const std::string& name) const;
  // Writes bytes as the file name inside the folder, making the folders on its way; answers its
  // path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace vtest
