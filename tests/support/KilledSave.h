// A save of the host killed while it writes, and the temporary it leaves beside its target.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "c4d.h"
#include "host_runtime.h"
#include "host_scene.h"

namespace vtest {

// For a child process: a host session saves a document to path, and the first write past one byte
// ends the process, as a save killed while it writes; the host's temporary beside path is left.
inline int KilledHostSave(const std::string& path) {
  vorpa::host::Session session;
  BaseDocument* doc = BaseDocument::Alloc();
  EndAtWritesPast(1);
  vorpa::host::SaveDocumentFile(doc, path);
  return 0;
}

// The names of the host's temporaries in a folder (".NAME.vorpa-tmp-..."), in the folder's order.
inline std::vector<std::string> HostTemporaries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".vorpa-tmp-") != std::string::npos) names.push_back(name);
  }
  return names;
}

}  // namespace vtest
