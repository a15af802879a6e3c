// What hostile scenes cost a whole import: the scenes that the sample program writes with
// --hostile (a light whose shader lists name one instance thousands of times, with records of an
// unknown and of a known parameter name; empty Shader C4D lists; one material per triangle) are
// written at each size and opened by the host program, `vorpa-host --quiet open FILE`, each in a
// process of its own, whose CPU time and peak resident memory come from wait4.
//
//   hostile_bench [KB ...]     sizes in kilobytes (default 1024 2048)
//
// The goals printed at the end: every import ends in at most 5 s of CPU and under 256 MB, and the
// materials scene at the largest size costs at most 2.6 times its CPU time at the smallest size
// times the ratio of their sizes over 2 (2.6 times from 1 MB to 2 MB). Exit status 0 when every
// goal holds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "HostileScenes.h"
#include "bench_support.h"
#include "SceneWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr double kMostCpuSeconds = 5.0;
constexpr double kMostPeakMegabytes = 256.0;
constexpr double kMostDoublingFactor = 2.6;

// Opens the scene in the host program, in a process of its own.
bench::ChildRun OpenInHost(const std::string& scene, const fs::path& userDir) {
  return bench::RunChild(
      {VORPA_HOST_PROGRAM, "--quiet", "--user-dir", userDir.string(), "open", scene}, "/dev/null",
      "/dev/null");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long long> sizes;
  for (int i = 1; i < argc; ++i) {
    const long long kilobytes = std::atoll(argv[i]);
    if (kilobytes <= 0) {
      std::fprintf(stderr, "usage: hostile_bench [KB ...]\n");
      return 2;
    }
    sizes.push_back(kilobytes);
  }
  if (sizes.empty()) sizes = {1024, 2048};

  const fs::path dir =
      fs::temp_directory_path() / ("vorpa-hostile-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "user");
  bool ok = true;
  std::printf("%-20s %8s %6s %9s %9s\n", "scene", "KB", "exit", "CPU s", "peak MB");
  for (const vtest::HostileScene& h : vtest::HostileScenes()) {
    std::vector<double> cpu;
    for (const long long kilobytes : sizes) {
      const std::string path =
          (dir / (std::string(h.name) + "-" + std::to_string(kilobytes) + "k.VORPA")).string();
      if (!vtest::WriteSceneFile(vtest::MakeHostileScene(h.kind, kilobytes * 1024), path)) {
        std::fprintf(stderr, "hostile_bench: cannot write %s\n", path.c_str());
        return 1;
      }
      const bench::ChildRun run = OpenInHost(path, dir / "user");
      const double peakMegabytes = double(run.peakBytes) / (1024.0 * 1024.0);
      std::printf("%-20s %8lld %6d %9.2f %9.1f\n", h.name, kilobytes, run.exitCode, run.cpuSeconds,
                  peakMegabytes);
      ok = ok && run.exitCode >= 0 && run.exitCode < 128 && run.cpuSeconds <= kMostCpuSeconds &&
           peakMegabytes < kMostPeakMegabytes;
      cpu.push_back(run.cpuSeconds);
    }
    if (h.kind == vtest::HostileKind::kManyMaterials && sizes.size() > 1) {
      const double ratio = cpu.back() / std::max(cpu.front(), 1e-3);
      const double allowed = kMostDoublingFactor * static_cast<double>(sizes.back()) /
                             static_cast<double>(sizes.front()) / 2.0;
      std::printf(
          "materials: %.2f times the CPU time for %.2f times the size (goal: at most %.2f)\n",
          ratio, static_cast<double>(sizes.back()) / static_cast<double>(sizes.front()), allowed);
      ok = ok && ratio <= allowed;
    }
  }
  std::printf("goals (at most %.0f s of CPU and under %.0f MB each, materials scaling): %s\n",
              kMostCpuSeconds, kMostPeakMegabytes, ok ? "met" : "NOT met");
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return ok ? 0 : 1;
}
