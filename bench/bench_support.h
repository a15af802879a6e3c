// Pieces the benchmarks share: the byte sizes of the tables a scene read leaves in the Loader, the
// scene sizes a run measures, and running the registered benchmarks as the host program runs.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "VORPA_import_c4d_Attrib.h"
#include "VORPA_import_c4d_Loader.h"
#include "host_runtime.h"

namespace bench {

template <class T>
int64_t Bytes(int64_t count) {
  return count * static_cast<int64_t>(sizeof(T));
}

// The byte size of every table and block that a read leaves in the Loader (the empty ones left out).
inline std::vector<int64_t> TableSizes(const Loader& l) {
  std::vector<int64_t> sizes = {
      Bytes<Vector>(l.pointsRead),           Bytes<Vector>(l.normalsRead),
      Bytes<UvwPolygonRecord>(l.uvwWritten), Bytes<PolygonRecord>(l.polygonsWritten),
      Bytes<ShaderRecord>(l.shadersRead),    Bytes<TextureRecord>(l.texturesRead),
      Bytes<UChar*>(l.texturesRead),         Bytes<ShaderInternalRecord>(l.shaderInternalsRead),
      Bytes<XmlParamList>(l.shaderC4dRead),  Bytes<EngineMaterialInfo>(l.shaderC4dRead),
      Bytes<ClassRecord>(l.classesRead),     Bytes<StoryRecord>(l.storiesRead),
      Bytes<LayerRecord>(l.layersRead),      Bytes<ElementRecord>(l.elementsRead),
      Bytes<LightRecord>(l.lightsRead),      Bytes<String>(l.cameraSetsRead),
      Bytes<CameraRecord>(l.camerasRead)};
  for (Int32 i = 0; i < l.texturesRead; ++i) sizes.push_back(l.textures[i].size);
  for (Int32 j = 0; j < l.shaderC4dRead; ++j)
    sizes.push_back(Bytes<XmlParam>(l.shaderC4d[j].recordCount));
  for (Int32 i = 0; i < l.lightsRead; ++i)
    sizes.push_back(Bytes<XmlParam>(l.lights[i].params.recordCount));
  sizes.erase(std::remove(sizes.begin(), sizes.end(), 0), sizes.end());
  return sizes;
}

inline int64_t Total(const std::vector<int64_t>& sizes) {
  int64_t total = 0;
  for (int64_t size : sizes) total += size;
  return total;
}

// Scene sizes in millions of polygons: the comma-separated positive numbers of VORPA_BENCH_SIZES,
// or the defaults.
inline std::vector<double> SizesInMillions(std::vector<double> defaults) {
  const char* env = std::getenv("VORPA_BENCH_SIZES");
  if (env == nullptr) return defaults;
  std::vector<double> millions;
  for (const char* p = env; *p;) {
    char* end = nullptr;
    const double value = std::strtod(p, &end);
    if (end == p) break;
    if (value > 0) millions.push_back(value);
    p = *end == ',' ? end + 1 : end;
  }
  return millions;
}

// A new folder "<name>-<process id>-XXXXXX" in the temporary directory for a run's files, or ""
// when it cannot be made; the run removes it when it ends. Folders of this name left by runs whose
// process is gone (one that was killed cannot remove its folder, and a scene folder holds hundreds
// of MB) are removed first.
inline std::string ScratchFolder(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return {};
  const std::string prefix = name + "-";
  for (fs::directory_iterator it(temp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.rfind(prefix, 0) != 0) continue;
    char* after = nullptr;
    const long pid = std::strtol(entry.c_str() + prefix.size(), &after, 10);
    if (pid <= 0 || after == entry.c_str() + prefix.size() || *after != '-') continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
  std::string pattern = (temp / (prefix + std::to_string(getpid()) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// Runs the registered benchmarks with the host program's allocator settings, as in an import;
// false for arguments it does not know.
inline bool RunAsHost(int argc, char** argv) {
  vorpa::host::UseHostMemorySettings(argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return true;
}

}  // namespace bench
