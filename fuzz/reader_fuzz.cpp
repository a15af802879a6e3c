// libFuzzer harness of the scene reader: every input is written to a scene file and read as an
// import reads it (OpenSceneFile, then ReadSceneFile). A read that succeeds must hand over tables
// that keep the limits the builders rely on; a violation traps.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "c4d.h"
#include "host_runtime.h"
#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_Settings.h"
#include "scene_input.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static vorpa::host::Session session;
  scene_input::Make("vorpa-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  scene_input::Write(data, size);

  ImportSettings settings;
  const Filename sceneFile{String(scene_input::Path())};
  settings.scale = 2.0;
  settings.uvScale = 0.5;
  BaseFile* file = BaseFile::Alloc();
  if (!OpenFileRead(file, sceneFile)) std::abort();
  {
    Loader loader(settings, file);
    Loader::IsSceneFile(sceneFile, data, static_cast<Int>(size));
    if (loader.OpenSceneFile(sceneFile) == 0 && loader.ReadSceneFile() == 0)
      Require(loader.ValidateTables());
    loader.ReleaseLoader();
  }
  BaseFile::Free(file);
  vorpa::host::ClearRecording();
  return 0;
}
