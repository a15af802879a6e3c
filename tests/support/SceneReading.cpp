/*
 * Writes the given bytes to a file, opens that file for reading through the host and hands it to a
 * Loader, keeping folder, file and Loader until destruction. Run calls Open first and calls Read
 * only when Open returned 0.
 */
#include "SceneReading.h"

#include <stdexcept>

#include "SceneWriter.h"
#include "VORPA_import_c4d_HostWrappers.h"

namespace vtest {

SceneReading::SceneReading(const std::vector<uint8_t>& bytes, const std::string& fileName,
                           const TempFolder* dir, Int64 windowBytes) {
  // Without a given folder a private one is made, and ownDir_ keeps it until the reading ends.
  if (!dir) {
    ownDir_ = std::make_unique<TempFolder>();
    dir = ownDir_.get();
  }
  const std::string path = dir->File(fileName);
  if (!WriteBytesToFile(bytes, path)) throw std::runtime_error("cannot write " + path);
  const Filename name{String(path)};
  file_ = BaseFile::Alloc();
  if (!file_ || !OpenFileRead(file_, name)) throw std::runtime_error("cannot open " + path);
  loader_ = std::make_unique<Loader>(settings, file_, windowBytes);
  loader_->sceneFile = name;
}

SceneReading::~SceneReading() {
  // The Loader is released and destroyed before the file it reads is freed.
  loader_->ReleaseLoader();
  loader_.reset();
  BaseFile::Free(file_);
}

Int32 SceneReading::Open() {
  return loader_->OpenSceneFile(loader_->sceneFile);
}

Int32 SceneReading::Read() {
  return loader_->ReadSceneFile();
}

Int32 SceneReading::Run() {
  const Int32 status = Open();
  return status != 0 ? status : Read();
}

}  // namespace vtest
