// Reading scene bytes with the module's Loader the way an import does: the bytes go into a file of
// a temporary folder of its own, the host opens it for reading, then OpenSceneFile and ReadSceneFile.
// The reading owns the settings, the file and the Loader, and releases them at its end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_Settings.h"

namespace vtest {

class SceneReading {
 public:
  // The file goes into a temporary folder of its own, or into `dir` when given (for tests that
  // read many files one after the other). windowBytes: the Loader's read window (tests of the
  // window's edges give a few bytes).
  explicit SceneReading(const std::vector<uint8_t>& bytes,
                        const std::string& fileName = "scene.VORPA",
                        const TempFolder* dir = nullptr, Int64 windowBytes = kReadWindowBytes);
  ~SceneReading();
  SceneReading(const SceneReading&) = delete;
  SceneReading& operator=(const SceneReading&) = delete;

  // OpenSceneFile / ReadSceneFile on the Loader; Run does both, the second only after a 0.
  Int32 Open();
  Int32 Read();
  Int32 Run();

  ImportSettings settings;  // change scale or uvScale before Read
  Loader& loader() { return *loader_; }
  const Loader& loader() const { return *loader_; }
  BaseFile* file() const { return file_; }

 private:
  std::unique_ptr<TempFolder> ownDir_;
  BaseFile* file_ = nullptr;
  std::unique_ptr<Loader> loader_;
};

}  // namespace vtest
