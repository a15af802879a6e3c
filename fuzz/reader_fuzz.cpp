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

void CheckLimits(const Loader& l) {
  Int64 shaderPolygons = 0, elementPolygons = 0;
  for (Int32 i = 0; i < l.elementsRead; ++i) {
    const ElementRecord& e = l.elements[i];
    Require(e.layerIndex >= 0 && e.layerIndex < l.layersRead);
    Require(e.classIndex >= 0 && e.classIndex < l.classesRead);
    Require(e.storyIndex >= 0 && e.storyIndex < l.storiesRead);
    elementPolygons += e.polygonCount;
  }
  for (Int32 i = 0; i < l.shadersRead; ++i) shaderPolygons += l.shaders[i].polygonCount;
  for (Int32 i = 0; i < l.polygonsWritten; ++i) {
    const PolygonRecord& p = l.polygons[i];
    Require(p.cornerCount == 3 || p.cornerCount == 4);
    Require(p.shaderIndex >= 0 && p.shaderIndex < l.shadersRead);
    Require(p.elementIndex >= 0 && p.elementIndex < l.elementsRead);
    for (Int32 k = 0; k < p.cornerCount; ++k)
      Require(p.points[k] >= 0 && p.points[k] < l.pointsRead);
  }
  Require(l.uvwWritten <= l.uvwCapacity && l.polygonsWritten <= l.polygonCapacity);
  for (Int32 i = 0; i < l.uvwWritten; ++i)
    Require(l.uvws[i].cornerCount == 3 || l.uvws[i].cornerCount == 4);
  Require(shaderPolygons == l.polygonsWritten && elementPolygons == l.polygonsWritten);
  Int64 classPolygons = 0, storyPolygons = 0, layerPolygons = 0;
  for (Int32 i = 0; i < l.classesRead; ++i) classPolygons += l.classes[i].polygonCount;
  for (Int32 i = 0; i < l.storiesRead; ++i) storyPolygons += l.stories[i].polygonCount;
  for (Int32 i = 0; i < l.layersRead; ++i) layerPolygons += l.layers[i].polygonCount;
  Require(classPolygons == l.polygonsWritten && storyPolygons == l.polygonsWritten &&
          layerPolygons == l.polygonsWritten);
  for (Int32 i = 0; i < l.lightsRead; ++i)
    Require(l.lights[i].elementIndex >= -1 && l.lights[i].elementIndex < l.elementsRead);
  for (Int32 i = 0; i < l.camerasRead; ++i)
    Require(l.cameras[i].cameraSet >= -1 && l.cameras[i].cameraSet < l.cameraSetsRead);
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
  settings.sceneFile = Filename(String(scene_input::Path()));
  settings.scale = 2.0;
  settings.uvScale = 0.5;
  BaseFile* file = BaseFile::Alloc();
  if (!OpenFileRead(file, settings.sceneFile)) std::abort();
  {
    Loader loader(settings, file);
    Loader::IsSceneFile(settings.sceneFile, data, static_cast<Int>(size));
    if (loader.OpenSceneFile() == 0 && loader.ReadSceneFile() == 0) CheckLimits(loader);
    loader.ReleaseLoader();
  }
  BaseFile::Free(file);
  vorpa::host::ClearRecording();
  return 0;
}
