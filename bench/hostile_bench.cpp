// What hostile scenes cost a whole import: the scenes that the sample program writes with
// --hostile (a light whose shader lists name one instance thousands of times, with records of an
// unknown and of a known parameter name; empty Shader C4D lists; one material per triangle) are
// written at each size and opened by the host program, `vorpa-host --quiet open FILE`, each in a
// process of its own, whose CPU time and peak resident memory come from wait4.
//
// Then the scaling shapes: plausible scenes whose parts grow together (stories, classes and layers
// grouped without nesting; nested by material with stories, classes and layers; cameras each in a
// set of its own; many layers; many names of two elements made instances; an update with many
// materials; many cameras saved with --save; the update of cameras each in a set of its own, of many
// layers and of one name made instances many times; stories, classes and layers grouped without
// nesting with a material per element; many materials named in Cyrillic letters; many textured
// materials; many lamps of one name made objects; stories, classes and materials nested by
// material), each at a count n and at 2n, each run in a process of its own.
//
//   hostile_bench [--shapes] [--only NAME] [--scale F] [--cap S] [--host PROGRAM] [KB ...]
//     KB        sizes of the hostile scenes in kilobytes (default 1024 2048)
//     --shapes  only the scaling shapes; --only NAME only the shape NAME (implies --shapes)
//     --scale F every shape's n times F (default 1)
//     --cap S   a run that passes S seconds of CPU is stopped and shown as "over S s" (default 60)
//     --host    the host program to run (default the one of this build; its own plug-ins)
//
// The goals printed at the end: every hostile-scene import ends in at most 5 s of CPU and under
// 256 MB, and the materials scene at the largest size costs at most 2.6 times its CPU time at the
// smallest size times the ratio of their sizes over 2 (2.6 times from 1 MB to 2 MB). Every shape
// run of a file up to 5 MB ends in at most 2 s of CPU and 500 MB, and each shape at 2n costs at
// most 2.6 times its CPU time at n. Exit status 0 when every goal holds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
// The goals of the scaling shapes: any file up to this size imports within these.
constexpr double kShapeMostFileMegabytes = 5.0;
constexpr double kShapeMostCpuSeconds = 2.0;
constexpr double kShapeMostPeakMegabytes = 500.0;
constexpr double kDefaultCapSeconds = 60.0;

// Opens the scene in the host program, in a process of its own.
bench::ChildRun OpenInHost(const std::string& scene, const fs::path& userDir) {
  return bench::RunChild(
      {VORPA_HOST_PROGRAM, "--quiet", "--user-dir", userDir.string(), "open", scene}, "/dev/null",
      "/dev/null");
}

// How a shape is run: opened, opened and then updated from the same file, or opened and saved.
enum class ShapeRun { kOpen, kUpdate, kSave };

struct Shape {
  const char* name;
  vtest::ScalingKind kind;
  int32_t n;
  // The dialog scripts of the run (the "dialogs" of a --script file), or none; "ROOT" stands for
  // the name of the import's root, the file's stem.
  const char* dialogs;
  ShapeRun run;
};

// The options dialog with the grouping by story, class and layer on, nesting off.
constexpr const char* kGroupsNotNested =
    R"([{"dialog": 11000, "actions": [{"set": 12104, "value": false},
        {"set": 12101, "value": true}, {"set": 12102, "value": true},
        {"set": 12103, "value": true}, "ok"]}])";
// The options dialog with nesting by material and the grouping by story, class and layer.
constexpr const char* kNestedGroups =
    R"([{"dialog": 11000, "actions": [{"set": 12104, "value": true},
        {"set": 12101, "value": true}, {"set": 12102, "value": true},
        {"set": 12103, "value": true}, "ok"]}])";
// The instance dialog with every name chosen as instances.
constexpr const char* kAllInstances =
    R"([{"dialog": 20000, "actions": [{"set": 20004, "value": 1}, "ok"]}])";
// The instance dialog with every name chosen as objects.
constexpr const char* kAllObjects =
    R"([{"dialog": 20000, "actions": [{"set": 20003, "value": 1}, "ok"]}])";
// The first import with the defaults, then the update of its root.
constexpr const char* kUpdateRoot =
    R"([{"dialog": 11000, "actions": ["ok"]},
        {"dialog": 11000, "actions": [{"set": 11306, "value": true},
        {"select": 11307, "items": ["ROOT"]}, "ok"]}])";
// The first import with every name made instances, then the update of its root, again with every
// name made instances.
constexpr const char* kUpdateInstances =
    R"([{"dialog": 11000, "actions": ["ok"]},
        {"dialog": 20000, "actions": [{"set": 20004, "value": 1}, "ok"]},
        {"dialog": 11000, "actions": [{"set": 11306, "value": true},
        {"select": 11307, "items": ["ROOT"]}, "ok"]},
        {"dialog": 20000, "actions": [{"set": 20004, "value": 1}, "ok"]}])";

const std::vector<Shape>& Shapes() {
  using K = vtest::ScalingKind;
  static const std::vector<Shape> shapes = {
      {"groups-not-nested", K::kStoriesClassesLayers, 150, kGroupsNotNested, ShapeRun::kOpen},
      {"nested-by-material", K::kStoriesClassesOneMaterial, 500, kNestedGroups, ShapeRun::kOpen},
      {"cameras-own-sets", K::kCamerasInOwnSets, 10000, nullptr, ShapeRun::kOpen},
      {"layers", K::kLayers, 20000, nullptr, ShapeRun::kOpen},
      {"instance-pairs", K::kNamePairs, 5000, kAllInstances, ShapeRun::kOpen},
      {"update-materials", K::kMaterials, 8000, kUpdateRoot, ShapeRun::kUpdate},
      {"cameras-saved", K::kCamerasInOwnSets, 10000, nullptr, ShapeRun::kSave},
      {"update-cameras", K::kCamerasInOwnSets, 10000, kUpdateRoot, ShapeRun::kUpdate},
      {"update-layers", K::kLayers, 10000, kUpdateRoot, ShapeRun::kUpdate},
      {"update-one-name", K::kOneName, 10000, kUpdateInstances, ShapeRun::kUpdate},
      {"leaf-materials", K::kElementMaterials, 2000, kGroupsNotNested, ShapeRun::kOpen},
      {"cyrillic-materials", K::kCyrillicMaterials, 8000, nullptr, ShapeRun::kOpen},
      // A file per texture: where making files costs the kernel much (a disk file system that
      // has just deleted many), measure it with TMPDIR on a memory file system.
      {"textured-materials", K::kTexturedMaterials, 4000, nullptr, ShapeRun::kOpen},
      {"lamps-as-objects", K::kLamps, 6000, kAllObjects, ShapeRun::kOpen},
      {"story-class-materials", K::kStoriesClassesMaterials, 5000, kNestedGroups, ShapeRun::kOpen},
  };
  return shapes;
}

// Runs one shape at count n in a process of its own; the file's size in bytes goes to fileBytes.
bench::ChildRun RunShape(const Shape& shape, int32_t n, const std::string& host, double cap,
                         const fs::path& dir, int64_t& fileBytes) {
  const std::string stem = std::string(shape.name) + "-" + std::to_string(n);
  const std::string scene = (dir / (stem + ".VORPA")).string();
  if (!vtest::WriteSceneFile(vtest::MakeScalingScene(shape.kind, n), scene)) {
    std::fprintf(stderr, "hostile_bench: cannot write %s\n", scene.c_str());
    return {};
  }
  std::error_code ec;
  fileBytes = static_cast<int64_t>(fs::file_size(scene, ec));
  std::vector<std::string> args = {host, "--quiet", "--user-dir", (dir / "user").string()};
  if (shape.dialogs) {
    std::string dialogs = shape.dialogs;
    for (size_t at = dialogs.find("ROOT"); at != std::string::npos; at = dialogs.find("ROOT"))
      dialogs.replace(at, 4, stem);
    const std::string script = (dir / (stem + ".json")).string();
    std::ofstream(script) << "{\"dialogs\": " << dialogs << "}\n";
    args.insert(args.end(), {"--script", script});
  }
  args.insert(args.end(), {"open", scene});
  if (shape.run == ShapeRun::kUpdate) args.insert(args.end(), {"import", scene});
  if (shape.run == ShapeRun::kSave)
    args.insert(args.end(), {"--save", (dir / (stem + "-saved.json")).string()});
  bench::ChildRun run = bench::RunChild(args, "/dev/null", "/dev/null", cap);
  fs::remove(scene, ec);
  fs::remove(dir / (stem + "-saved.json"), ec);
  // The texture folder beside the scene, so that the next run writes its textures anew.
  fs::remove_all(dir / "tex", ec);
  return run;
}

// Runs every shape (or the one named only) at n and 2n and prints the table; false when a goal
// does not hold.
bool RunShapes(const std::string& host, double scale, double cap, const std::string& only,
               const fs::path& dir) {
  bool ok = true;
  std::printf("\n%-20s %8s %8s %6s %11s %9s\n", "shape", "n", "KB", "exit", "CPU s", "peak MB");
  for (const Shape& shape : Shapes()) {
    if (!only.empty() && only != shape.name) continue;
    const int32_t n = std::max<int32_t>(1, static_cast<int32_t>(shape.n * scale));
    double cpu[2] = {0, 0};
    bool finished = true;
    for (int k = 0; k < 2; ++k) {
      int64_t fileBytes = 0;
      const bench::ChildRun run = RunShape(shape, n << k, host, cap, dir, fileBytes);
      const double peakMegabytes = double(run.peakBytes) / (1024.0 * 1024.0);
      char cpuText[32];
      if (run.overCap)
        std::snprintf(cpuText, sizeof(cpuText), "over %.0f s", cap);
      else
        std::snprintf(cpuText, sizeof(cpuText), "%.2f", run.cpuSeconds);
      std::printf("%-20s %8d %8lld %6d %11s %9.1f\n", shape.name, n << k,
                  static_cast<long long>(fileBytes / 1024), run.exitCode, cpuText, peakMegabytes);
      std::fflush(stdout);
      const bool small = double(fileBytes) <= kShapeMostFileMegabytes * 1024 * 1024;
      finished = finished && !run.overCap && run.exitCode == 0;
      ok = ok && finished &&
           (!small ||
            (run.cpuSeconds <= kShapeMostCpuSeconds && peakMegabytes <= kShapeMostPeakMegabytes));
      cpu[k] = run.cpuSeconds;
    }
    if (finished) {
      const double ratio = cpu[1] / std::max(cpu[0], 1e-3);
      std::printf("%-20s CPU(2n) / CPU(n) = %.2f (goal: at most %.1f)\n", shape.name, ratio,
                  kMostDoublingFactor);
      ok = ok && ratio <= kMostDoublingFactor;
    }
  }
  std::printf(
      "goals (shapes: at most %.0f s of CPU and %.0f MB up to %.0f MB, CPU(2n) at most "
      "%.1f CPU(n)): %s\n",
      kShapeMostCpuSeconds, kShapeMostPeakMegabytes, kShapeMostFileMegabytes, kMostDoublingFactor,
      ok ? "met" : "NOT met");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long long> sizes;
  bool shapesOnly = false;
  std::string only, host = VORPA_HOST_PROGRAM;
  double scale = 1.0, cap = kDefaultCapSeconds;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool valued = i + 1 < argc;
    if (a == "--shapes") {
      shapesOnly = true;
    } else if (a == "--only" && valued) {
      only = argv[++i];
      shapesOnly = true;
    } else if (a == "--scale" && valued) {
      scale = std::atof(argv[++i]);
    } else if (a == "--cap" && valued) {
      cap = std::atof(argv[++i]);
    } else if (a == "--host" && valued) {
      host = argv[++i];
    } else if (std::atoll(argv[i]) > 0) {
      sizes.push_back(std::atoll(argv[i]));
    } else {
      sizes.clear();
      scale = 0;
    }
    if (scale <= 0 || cap <= 0) {
      std::fprintf(stderr,
                   "usage: hostile_bench [--shapes] [--only NAME] [--scale F] [--cap S] "
                   "[--host PROGRAM] [KB ...]\n");
      return 2;
    }
  }
  if (sizes.empty()) sizes = {1024, 2048};

  const fs::path dir =
      fs::temp_directory_path() / ("vorpa-hostile-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "user");
  bool ok = true;
  if (shapesOnly) {
    ok = RunShapes(host, scale, cap, only, dir);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return ok ? 0 : 1;
  }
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
  ok = RunShapes(host, scale, cap, only, dir) && ok;
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return ok ? 0 : 1;
}
