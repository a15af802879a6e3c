// Pieces the benchmarks share: the byte sizes of the tables a scene read leaves in the Loader, the
// scene sizes a run measures, running the registered benchmarks as the host program runs, and
// running a program as a child process of its own, with what it cost.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "VORPA_import_c4d_Attrib.h"
#include "VORPA_import_c4d_Loader.h"
#include "host_runtime.h"

extern char** environ;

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

// A finished child process: its exit status (128 + the signal when a signal ended it, -1 when it
// could not be run), its wall-clock time, its CPU time (user and system) and peak resident memory
// (from wait4, so its own), its standard output, and whether it was stopped at its CPU cap.
struct ChildRun {
  int exitCode = -1;
  double wallMs = 0;
  double cpuSeconds = 0;
  int64_t peakBytes = 0;
  std::string out;
  bool overCap = false;
};

// The CPU time (user and system, all threads) a running process has used so far, or -1.
inline double RunningCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command name, which is in parentheses and may hold blanks.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  // State is field 3; user and system time are fields 14 and 15.
  for (int k = 3; k <= 15 && fields >> field; ++k) {
    if (k == 14) user = std::stoull(field);
    if (k == 15) system = std::stoull(field);
  }
  return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

inline double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs the program with its arguments (searched on PATH), its standard output into outFile and its
// error stream into errFile, and waits for it; with a CPU cap above 0 s, a child that uses more is
// killed (overCap).
inline ChildRun RunChild(const std::vector<std::string>& args, const std::string& outFile,
                         const std::string& errFile, double cpuCapSeconds = 0) {
  ChildRun run;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  const double start = NowMs();
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(spawned));
    return run;
  }
  int status = 0;
  rusage usage{};
  if (cpuCapSeconds > 0) {
    // Looks at the child's CPU time every 20 ms until it ends or passes the cap.
    for (;;) {
      const pid_t ended = wait4(pid, &status, WNOHANG, &usage);
      if (ended == pid) break;
      if (ended != 0) return run;
      if (RunningCpuSeconds(pid) > cpuCapSeconds) {
        kill(pid, SIGKILL);
        run.overCap = true;
        if (wait4(pid, &status, 0, &usage) != pid) return run;
        break;
      }
      const timespec pause{0, 20 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  } else if (wait4(pid, &status, 0, &usage) != pid) {
    return run;
  }
  run.wallMs = NowMs() - start;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peakBytes = int64_t(usage.ru_maxrss) * 1024;
  std::ifstream in(outFile);
  std::stringstream text;
  text << in.rdbuf();
  run.out = text.str();
  return run;
}

}  // namespace bench
