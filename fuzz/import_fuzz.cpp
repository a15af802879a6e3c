// libFuzzer harness of the whole import: every input is written to a scene file and imported in
// the headless host with the module, so that a file the reader accepts goes on through every pass
// that builds the scene: once opened as a new document (File > Open), and once through the import
// command over a document that holds an earlier import of the sample house under the same file
// name, which the import updates. Whatever the file holds, the import must end without a crash or a
// sanitizer report; the documents it made, and what the host recorded of it, are freed after each
// input.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "c4d.h"
#include "c4d_plugin.h"
#include "host_gui.h"
#include "host_runtime.h"
#include "host_scene.h"
#include "VORPA_import_c4d_Ids.h"
#include "scene_input.h"

namespace {

// Frees every document in the host's list, the one the import made among them. The list is never
// empty: killing the last document leaves a new empty one.
void FreeDocuments() {
  BaseDocument* first = GetFirstDocument();
  while (BaseDocument* next = first->GetNext()) KillDocument(next);
  KillDocument(first);
}

// File > Open of a scene file, on this thread.
vorpa::host::OpenResult Open(const std::string& path) {
  vorpa::host::OpenOptions options;
  options.loadOnWorker = false;
  return vorpa::host::OpenSceneFile(path, options);
}

// The document of the earlier import, as the host saves it.
std::string g_earlier;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The input takes the earlier import's file name, so that the import command updates it.
  scene_input::Make("vorpa-import-fuzz",
                    std::filesystem::path(VORPA_SAMPLE_SCENE).filename().string());
  // An import that meets a scene version it does not know starts the update check; it is served
  // this version from this run's folder, which has nothing newer to offer.
  const std::string server = scene_input::Folder() + "/server";
  const std::string versionFile = server + "/files/updates/VORPA_importer_for_C4D_R" +
                                  std::to_string(kBuildYear) + "_version.ini";
  std::filesystem::create_directories(std::filesystem::path(versionFile).parent_path());
  std::ofstream(versionFile) << "version=" VORPA_VERSION_TEXT "\n";
  setenv("VORPA_UPDATE_SERVER", ("file://" + server).c_str(), 1);
  vorpa::host::SessionOptions options;
  options.userDir = scene_input::Folder() + "/user";
  options.tempDir = scene_input::Folder() + "/temp";
  std::filesystem::create_directories(options.userDir);
  std::filesystem::create_directories(options.tempDir);
  static vorpa::host::Session session(options);
  vorpa::host::AddModule(c4d_main, VORPA_PLUGIN_DIR, "VORPA_import_2025");
  if (!vorpa::host::Start()) std::abort();
  const vorpa::host::OpenResult earlier = Open(VORPA_SAMPLE_SCENE);
  if (!earlier.document || !earlier.document->GetFirstObject()) std::abort();
  g_earlier = vorpa::host::DocumentToJson(earlier.document);
  if (g_earlier.empty()) std::abort();
  FreeDocuments();
  vorpa::host::ClearRecording();
  vorpa::host::ResetDialogs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  scene_input::Write(data, size);
  Open(scene_input::Path());
  FreeDocuments();

  BaseDocument* doc = vorpa::host::DocumentFromJson(g_earlier);
  if (!doc) std::abort();
  SetActiveDocument(doc);
  vorpa::host::QueueFileSelect(scene_input::Path());
  vorpa::host::ExecuteCommand(ID_VORPA_LOADERCOMMAND, doc);
  FreeDocuments();
  // What the host recorded of the import (console, boxes, dialogs) would otherwise pile up.
  vorpa::host::ClearRecording();
  vorpa::host::ResetDialogs();
  return 0;
}
