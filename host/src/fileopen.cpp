// File > Open and File > Merge through the registered scene loaders.
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "c4d.h"
#include "host_runtime.h"
#include "host_scene.h"
#include "runtime_internal.h"

namespace vorpa::host {
namespace {

// The first bytes of the file; false when it does not open (*error says why) or is not a regular
// file (*kind says what it is then).
bool ReadProbe(const std::string& path, std::vector<UChar>& probe, int* error, std::string* kind) {
  const int fd = detail::OpenRegularFile(path, error, kind);
  if (fd < 0) return false;
  probe.resize(kProbeSize);
  size_t done = 0;
  while (done < probe.size()) {
    const ssize_t n = ::read(fd, probe.data() + done, probe.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  probe.resize(done);
  return true;
}

SceneLoaderData* LoaderData(GeListNode* node) {
  return node != nullptr ? node->GetNodeData<SceneLoaderData>() : nullptr;
}

// The file as the loaders see it and the loader that claims it.
struct Claim {
  std::string path;  // the file's full path
  FILEERROR error = FILEERROR::NONE;
  std::string kind;    // what the path is when it is not a regular file
  std::string reason;  // the system's reason when the file does not open
  GeListNode* node = nullptr;
  Int32 loaderId = 0;
};

// Reads the file's first bytes and asks the registered scene loaders in order.
Claim ClaimFile(const std::string& givenPath) {
  Claim claim;
  // The host hands loaders the file's full path.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(givenPath, ec);
  claim.path = ec ? givenPath : absolute.lexically_normal().string();
  const Filename name(claim.path);

  std::vector<UChar> probe;
  int openError = 0;
  if (!ReadProbe(claim.path, probe, &openError, &claim.kind)) {
    claim.error = FILEERROR::OPEN;
    if (claim.kind.empty()) claim.reason = detail::ErrnoText(openError);
    return claim;
  }
  for (BasePlugin* loader : SceneLoaders()) {
    GeListNode* candidate = SceneLoaderNode(loader->GetID());
    SceneLoaderData* data = LoaderData(candidate);
    if (data == nullptr) continue;
    ScopedModuleCall call(PluginModule(loader->GetID()));
    if (data->Identify(candidate, name, probe.data(), static_cast<Int32>(probe.size()))) {
      claim.node = candidate;
      claim.loaderId = loader->GetID();
      return claim;
    }
  }
  claim.error = FILEERROR::UNKNOWN_VALUE;
  return claim;
}

}  // namespace

Int32 IdentifySceneFile(const std::string& path, FILEERROR* error, std::string* reason) {
  const Claim claim = ClaimFile(path);
  if (error != nullptr) *error = claim.error;
  if (reason != nullptr) *reason = claim.reason;
  return claim.loaderId;
}

OpenResult OpenSceneFile(const std::string& givenPath, const OpenOptions& options) {
  OpenResult result;
  const Claim claim = ClaimFile(givenPath);
  const std::string& path = claim.path;
  const Filename name(path);
  const std::string what = options.merge ? "File > Merge" : "File > Open";
  if (claim.error != FILEERROR::NONE) {
    result.error = claim.error;
    result.reason = claim.reason;
    result.document = GetActiveDocument();
    if (!claim.kind.empty())
      RecordNote(what + ": " + path + " is " + claim.kind + ", not a scene file");
    else if (claim.error == FILEERROR::OPEN)
      RecordNote(what + ": cannot open " + path + ": " + claim.reason);
    else
      RecordNote(what + ": no scene loader claims " + path);
    return result;
  }
  GeListNode* node = claim.node;
  result.loaderId = claim.loaderId;

  BaseDocument* doc = nullptr;
  if (options.merge) {
    doc = GetActiveDocument();
  } else {
    doc = BaseDocument::Alloc();
    if (doc != nullptr) {
      doc->SetDocumentName(name.GetFile());
      doc->SetDocumentPath(name.GetDirectory());
    }
  }
  if (doc == nullptr) {
    result.error = FILEERROR::OUTOFMEMORY;
    result.document = GetActiveDocument();
    RecordNote(what + ": no document for " + path);
    return result;
  }

  SCENEFILTER flags = SCENEFILTER::OBJECTS | SCENEFILTER::MATERIALS | SCENEFILTER::DIALOGSALLOWED |
                      SCENEFILTER::PROGRESSALLOWED;
  if (options.merge) flags |= SCENEFILTER::MERGESCENE;

  // The host's call into the module lasts for the whole load, so that core messages posted
  // meanwhile are delivered on this (main) thread when it ends.
  FILEERROR answer = FILEERROR::NONE;
  {
    ScopedModuleCall call(PluginModule(result.loaderId));
    SceneLoaderData* data = LoaderData(node);
    auto load = [&] {
      String error;
      answer = data->Load(node, name, doc, flags, &error, nullptr);
    };
    if (options.loadOnWorker)
      RunOnWorker(load);
    else
      load();
  }

  if (!options.merge) {
    if (answer == FILEERROR::NONE) {
      InsertBaseDocument(doc);
      SetActiveDocument(doc);
    } else {
      BaseDocument::Free(doc);
    }
  }
  if (answer != FILEERROR::NONE && answer != FILEERROR::USERBREAK)
    RecordNote(what + ": the loader answered " + std::to_string(static_cast<Int32>(answer)) +
               " for " + path);
  result.error = answer;
  result.document = GetActiveDocument();
  return result;
}

}  // namespace vorpa::host
