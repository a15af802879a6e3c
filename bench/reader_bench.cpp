// Speed and memory of the scene reader on large generated scenes, against the floor of the same
// work: the same file read through the same buffered host file reads the reader uses, and every
// byte written of tables of the sizes the reader fills.
//
// Scenes of 0.5, 1, 2 and 4 million polygons (Float32; quads, pentagons and hexagons over a grid of
// points, with UVs and 20000 elements) are written once into a temporary folder; VORPA_BENCH_SIZES
// replaces the sizes (millions of polygons, comma-separated). Each round runs, size after size, the
// floor and then the reader, so that drift in the machine's speed reaches both, and every size,
// alike; the figures are medians over the rounds (VORPA_BENCH_ROUNDS, 7 by default). Both the
// wall-clock time and the thread's CPU time are kept; the goals are judged on the CPU time, which
// leaves out the waits for a processor that other programs on a busy machine cause (page faults
// are CPU time of the thread and stay in). Peak memory is the rise of the process's resident
// high-water mark during one read, with freed memory handed back to the system first. At the end
// the goals are printed: the reader at most 1.3 times the floor at 2 million polygons, the cost per
// million polygons flat within 10% over the sizes, and peak memory at most 1.1 times the tables.
// The program runs with the host program's allocator settings (vorpa::host::UseHostMemorySettings),
// as the reader does in an import.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "SceneFixtures.h"
#include "bench_support.h"
#include "SceneWriter.h"
#include "VORPA_import_c4d_Attrib.h"
#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_Settings.h"
#include "host_runtime.h"

namespace {

constexpr int32_t kElements = 20000;
constexpr double kRatioGoal = 1.3;          // reader / floor at the reference size
constexpr double kReferenceMillions = 2.0;  // the size the ratio goal holds for
constexpr double kFlatnessGoal = 0.10;      // spread of the cost per million polygons
constexpr double kMemoryGoal = 1.1;         // peak memory / tables

// The folder of the scene files, removed when the program ends. The name is never destroyed, so
// that the removal at exit still has it.
const std::string& TempFolder() {
  static const std::string* const folder = [] {
    const std::string made = bench::ScratchFolder("vorpa-reader-bench");
    if (made.empty()) std::abort();
    auto* name = new std::string(made);
    std::atexit([] { std::filesystem::remove_all(TempFolder()); });
    return name;
  }();
  return *folder;
}

// The scene file of a size, written at its first use.
const std::string& ScenePath(int64_t polygons) {
  static std::map<int64_t, std::string> paths;
  auto found = paths.find(polygons);
  if (found != paths.end()) return found->second;
  const std::string path = TempFolder() + "/large-" + std::to_string(polygons) + ".VORPA";
  if (!vtest::WriteSceneFile(vtest::LargeScene(static_cast<int32_t>(polygons), kElements, false),
                             path))
    std::abort();
  malloc_trim(0);
  return paths.emplace(polygons, path).first->second;
}

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
int64_t StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, prefix.size(), prefix) == 0)
      return std::atoll(line.c_str() + prefix.size());
  return 0;
}

// Sets the resident high-water mark back to the resident size.
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

struct ReadResult {
  std::vector<int64_t> tableSizes;
  int64_t tableBytes = 0;
  int64_t peakBytes = 0;  // rise of the high-water mark, when measured
};

// One import's read: open, both passes, release.
ReadResult ReadOnce(const std::string& path, bool measurePeak) {
  ReadResult result;
  int64_t before = 0;
  if (measurePeak) {
    malloc_trim(0);
    before = StatusKiB("VmRSS");
    ResetPeak();
  }
  ImportSettings settings;
  const Filename sceneFile{String(path)};
  BaseFile* file = BaseFile::Alloc();
  if (!OpenFileRead(file, sceneFile)) std::abort();
  Loader loader(settings, file);
  if (loader.OpenSceneFile(sceneFile) != 0 || loader.ReadSceneFile() != 0) std::abort();
  result.tableSizes = bench::TableSizes(loader);
  result.tableBytes = bench::Total(result.tableSizes);
  if (measurePeak) result.peakBytes = (StatusKiB("VmHWM") - before) * 1024;
  benchmark::DoNotOptimize(loader.polygons);
  loader.ReleaseLoader();
  BaseFile::Free(file);
  return result;
}

// The floor: every byte of the file through the host file's buffer, in pieces of 256 bytes, and
// every byte written of fresh tables of the sizes the reader fills, from the same allocator (so that
// both get their memory alike).
void FloorOnce(const std::string& path, const std::vector<int64_t>& tableSizes) {
  BaseFile* file = BaseFile::Alloc();
  if (!OpenFileRead(file, Filename(String(path)))) std::abort();
  const Int64 length = file->GetLength();
  char piece[256];
  UInt64 sum = 0;
  for (Int64 done = 0; done < length;) {
    const Int n = static_cast<Int>(std::min<Int64>(sizeof(piece), length - done));
    if (file->ReadBytes(piece, n) != n) std::abort();
    sum += static_cast<UChar>(piece[0]);
    done += n;
  }
  BaseFile::Free(file);
  std::vector<UChar*> tables;
  for (int64_t size : tableSizes) {
    tables.push_back(NewMem(UChar, size));
    if (!tables.back()) std::abort();
    std::memset(tables.back(), 1, static_cast<size_t>(size));
  }
  benchmark::DoNotOptimize(sum);
  benchmark::DoNotOptimize(tables.data());
  for (UChar*& table : tables) DeleteMem(table);
}

// Wall-clock time, CPU time of this thread and the process's minor page faults since the last lap.
class Meter {
 public:
  struct Span {
    double wallMs = 0;
    double cpuMs = 0;
    double faults = 0;
  };
  Meter() : last_(Now()) {}
  Span Lap() {
    const Span now = Now();
    const Span span{now.wallMs - last_.wallMs, now.cpuMs - last_.cpuMs, now.faults - last_.faults};
    last_ = now;
    return span;
  }

 private:
  static double Ms(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  }
  static Span Now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {Ms(CLOCK_MONOTONIC), Ms(CLOCK_THREAD_CPUTIME_ID), double(usage.ru_minflt)};
  }
  Span last_;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct SizeResult {
  double millions = 0;
  double readWallMs = 0, floorWallMs = 0;
  double readCpuMs = 0, floorCpuMs = 0;
  double ratio = 0;  // median of the rounds' reader / floor CPU times
  int64_t fileBytes = 0, tableBytes = 0, peakBytes = 0;
  double readFaults = 0, floorFaults = 0;  // medians of the minor page faults
};
std::vector<SizeResult> g_results;

int Rounds() {
  const char* env = std::getenv("VORPA_BENCH_ROUNDS");
  return env ? std::max(1, std::atoi(env)) : 7;
}

// Every round runs the floor and the reader on each size in turn, so that a slower or faster
// phase of the machine reaches all sizes alike; the figures are the medians over the rounds.
void BM_ReadSceneFiles(benchmark::State& state) {
  vorpa::host::Session session;
  struct Size {
    int64_t polygons = 0;
    std::vector<int64_t> tableSizes;
    ReadResult measured;
    std::vector<double> readWall, floorWall, readCpu, floorCpu, ratios, readFaults, floorFaults;
  };
  std::vector<Size> sizes;
  for (double m : bench::SizesInMillions({0.5, 1, 2, 4})) {
    Size size;
    size.polygons = static_cast<int64_t>(m * 1e6);
    const std::string& path = ScenePath(size.polygons);
    size.tableSizes = ReadOnce(path, false).tableSizes;  // brings the file into the page cache
    FloorOnce(path, size.tableSizes);
    size.measured = ReadOnce(path, true);
    sizes.push_back(std::move(size));
  }
  for (auto _ : state) {
    double roundMs = 0;
    for (Size& size : sizes) {
      const std::string& path = ScenePath(size.polygons);
      Meter meter;
      FloorOnce(path, size.tableSizes);
      const Meter::Span floor = meter.Lap();
      ReadOnce(path, false);
      const Meter::Span read = meter.Lap();
      roundMs += floor.wallMs + read.wallMs;
      size.floorWall.push_back(floor.wallMs);
      size.readWall.push_back(read.wallMs);
      size.floorCpu.push_back(floor.cpuMs);
      size.readCpu.push_back(read.cpuMs);
      size.ratios.push_back(read.cpuMs / floor.cpuMs);
      size.floorFaults.push_back(floor.faults);
      size.readFaults.push_back(read.faults);
    }
    state.SetIterationTime(roundMs / 1e3);
  }
  for (const Size& size : sizes) {
    SizeResult r;
    r.millions = double(size.polygons) / 1e6;
    r.readWallMs = Median(size.readWall);
    r.floorWallMs = Median(size.floorWall);
    r.readCpuMs = Median(size.readCpu);
    r.floorCpuMs = Median(size.floorCpu);
    r.ratio = Median(size.ratios);
    r.fileBytes = static_cast<int64_t>(std::filesystem::file_size(ScenePath(size.polygons)));
    r.tableBytes = size.measured.tableBytes;
    r.peakBytes = size.measured.peakBytes;
    r.readFaults = Median(size.readFaults);
    r.floorFaults = Median(size.floorFaults);
    g_results.push_back(r);
  }
}
BENCHMARK(BM_ReadSceneFiles)->Iterations(Rounds())->UseManualTime()->Unit(benchmark::kMillisecond);

void PrintGoals() {
  if (g_results.empty()) return;
  std::printf(
      "\nMedians of %d rounds (each size's floor, then its reader, in every round); ms of CPU "
      "time, wall clock in brackets:\n",
      Rounds());
  double lowest = 1e300, highest = 0, floorLowest = 1e300, floorHighest = 0, worstMemory = 0;
  for (const SizeResult& r : g_results) {
    const double perMillion = r.readCpuMs / r.millions;
    lowest = std::min(lowest, perMillion);
    highest = std::max(highest, perMillion);
    floorLowest = std::min(floorLowest, r.floorCpuMs / r.millions);
    floorHighest = std::max(floorHighest, r.floorCpuMs / r.millions);
    const double peakToTables = double(r.peakBytes) / double(r.tableBytes);
    worstMemory = std::max(worstMemory, peakToTables);
    std::printf(
        "  %.2f M polygons: reader %.1f (%.1f), floor %.1f (%.1f), reader / floor %.2f, "
        "%.1f per million polygons, peak memory %.3f x tables\n"
        "      file %.0f MB, tables %.0f MB, peak %.0f MB, page faults reader %.0f, floor %.0f\n",
        r.millions, r.readCpuMs, r.readWallMs, r.floorCpuMs, r.floorWallMs, r.ratio, perMillion,
        peakToTables, double(r.fileBytes) / 1e6, double(r.tableBytes) / 1e6,
        double(r.peakBytes) / 1e6, r.readFaults, r.floorFaults);
  }
  std::printf("Goals:\n");
  for (const SizeResult& r : g_results)
    if (r.millions == kReferenceMillions)
      std::printf("  reader / floor at %.0f M polygons: %.2f (at most %.1f): %s\n",
                  kReferenceMillions, r.ratio, kRatioGoal,
                  r.ratio <= kRatioGoal ? "met" : "MISSED");
  const double spread = highest / lowest - 1.0;
  std::printf("  cost per million polygons: %.1f to %.1f ms, spread %.1f%% (at most %.0f%%): %s\n",
              lowest, highest, spread * 100, kFlatnessGoal * 100,
              spread <= kFlatnessGoal ? "met" : "MISSED");
  std::printf("    (the floor's own cost per million polygons: %.1f to %.1f ms, spread %.1f%%)\n",
              floorLowest, floorHighest, (floorHighest / floorLowest - 1.0) * 100);
  std::printf("  peak memory / tables: at most %.3f (at most %.1f): %s\n", worstMemory, kMemoryGoal,
              worstMemory <= kMemoryGoal ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunAsHost(argc, argv)) return 1;
  PrintGoals();
  return 0;
}
