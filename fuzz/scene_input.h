// The input file of the scene harnesses: every input is written to one file (by default
// "input.VORPA") in a folder of the run's own, which is removed with everything in it when the
// fuzzer exits.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace scene_input {

// The run's folder and the input file's path, once Make has run.
inline std::string& Folder() {
  static std::string folder;
  return folder;
}
inline std::string& Path() {
  static std::string path;
  return path;
}

// Makes the run's folder "/tmp/<prefix>-XXXXXX", with the input file fileName in it (the handler
// that removes it is registered after the names are made, so it runs before they are destroyed).
inline void Make(const char* prefix, const std::string& fileName = "input.VORPA") {
  std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  Folder() = pattern;
  Path() = pattern + "/" + fileName;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
  });
}

inline void Write(const uint8_t* data, size_t size) {
  std::FILE* out = std::fopen(Path().c_str(), "wb");
  if (!out) std::abort();
  if (size > 0) std::fwrite(data, 1, size, out);
  std::fclose(out);
}

}  // namespace scene_input
