// Reading a scene file on its own, for the host program's "read" command: the same checks and the
// same reader as an import (the suffix and the magic, the header and counts, the body), without
// dialogs or a document, then a listing of what the reader holds.
#include <algorithm>
#include <cstring>
#include <string>

#include "c4d.h"
#include "krato_Console.h"
#include "VORPA_import_c4d_Controller.h"
#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_Settings.h"

namespace {

void PrintSceneListing(const Loader& loader) {
  Int64 imageBytes = 0;
  for (Int32 i = 0; i < loader.texturesRead; ++i) imageBytes += loader.textures[i].size;
  Int32 placed = 0;
  for (Int32 i = 0; i < loader.elementsRead; ++i) placed += loader.elements[i].hasTransform ? 1 : 0;
  ConsolePrint(
      "Scene: %d shaders, %d textures (%lld bytes), %d Shader Internal records, %d Shader C4D "
      "lists",
      loader.shadersRead, loader.texturesRead, static_cast<long long>(imageBytes),
      loader.shaderInternalsRead, loader.shaderC4dRead);
  ConsolePrint("Scene: %d classes, %d stories, %d layers, %d elements (%d placed)",
               loader.classesRead, loader.storiesRead, loader.layersRead, loader.elementsRead,
               placed);
  ConsolePrint(
      "Scene: %d points, %d normals, %d polygons (%d fan triangles, %d vertex references), %d "
      "Uvw polygons",
      loader.pointsRead, loader.normalsRead, loader.polygonsWritten, loader.fanTriangles,
      loader.vertexReferences, loader.uvwWritten);
  ConsolePrint("Scene: %d lights, %d camera sets, %d cameras", loader.lightsRead,
               loader.cameraSetsRead, loader.camerasRead);
}

}  // namespace

namespace {

Int32 ReadScene(const Filename& name) {
  ImportSettings settings;
  BaseFile* file = BaseFile::Alloc();
  if (!file) return static_cast<Int32>(FILEERROR::OUTOFMEMORY);
  Int32 status = OpenCheckedSceneFile(file, name);
  if (status != 0) {
    BaseFile::Free(file);
    return status;
  }
  Loader loader(settings, file);
  status = loader.OpenSceneFile(name);
  if (status == 0) status = ReadCheckedScene(loader);
  if (status == 0) PrintSceneListing(loader);
  loader.ReleaseLoader();
  BaseFile::Free(file);
  return status;
}

}  // namespace

// Answers 0 or the status an import of the file would have ended with before its options dialog
// or right after reading the body; for a status, its message (the one the import shows) goes into
// message, UTF-8, cut to messageSize bytes with the zero.
extern "C" VORPA_EXPORT Int32 VorpaReadSceneFile(const char* path, char* message,
                                                 Int32 messageSize) {
  const Filename name(StringFromUtf8(path));
  const Int32 status = path == nullptr ? static_cast<Int32>(FILEERROR::OPEN) : ReadScene(name);
  if (status != 0 && message != nullptr && messageSize > 0) {
    const std::string text = StatusMessage(status, name).GetUtf8();
    const size_t keep = std::min(text.size(), static_cast<size_t>(messageSize - 1));
    std::memcpy(message, text.data(), keep);
    message[keep] = 0;
    DropSplitUtf8Sequence(message, static_cast<Int>(keep));
  }
  return status;
}
