// Speed of the scene reader on a large generated scene, against the floor of the same work: reading
// the file's bytes into one buffer and touching fresh tables of the size the reader fills.
//
// The scene (about VORPA_BENCH_POLYGONS polygons, 2 million by default: quads, pentagons and
// hexagons over a grid of points, with UVs and 20000 elements) is written once into a temporary
// folder. BM_ReadSceneFile reports the floor of the same file and the ratio read / floor as counters.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "SceneFixtures.h"
#include "SceneWriter.h"
#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_Settings.h"
#include "host_runtime.h"

namespace {

struct BenchScene {
  std::string dir;
  std::string path;
  int64_t fileBytes = 0;
};

const BenchScene& Scene() {
  static BenchScene scene = [] {
    BenchScene s;
    const char* env = std::getenv("VORPA_BENCH_POLYGONS");
    const int32_t polygons = env ? std::atoi(env) : 2000000;
    std::string pattern = (std::filesystem::temp_directory_path() / "vorpa-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    s.dir = pattern;
    s.path = s.dir + "/large.VORPA";
    std::vector<uint8_t> bytes = vtest::WriteScene(vtest::LargeScene(polygons, 20000, false));
    if (!vtest::WriteBytesToFile(bytes, s.path)) std::abort();
    s.fileBytes = static_cast<int64_t>(bytes.size());
    std::atexit([] { std::filesystem::remove_all(Scene().dir); });
    return s;
  }();
  return scene;
}

// Bytes of the tables a read fills: the records read or written, times their record sizes.
int64_t TableBytes(const Loader& l) {
  return int64_t(l.pointsRead) * sizeof(Vector) + int64_t(l.normalsRead) * sizeof(Vector) +
         int64_t(l.uvwWritten) * sizeof(UvwPolygonRecord) +
         int64_t(l.polygonsWritten) * sizeof(PolygonRecord) +
         int64_t(l.elementsRead) * sizeof(ElementRecord) +
         int64_t(l.shadersRead) * sizeof(ShaderRecord) +
         int64_t(l.lightsRead) * sizeof(LightRecord) +
         int64_t(l.camerasRead) * sizeof(CameraRecord);
}

// One import's read: open, both passes, release. Answers the table bytes.
int64_t ReadOnce() {
  ImportSettings settings;
  settings.sceneFile = Filename(String(Scene().path));
  BaseFile* file = BaseFile::Alloc();
  if (!OpenFileRead(file, settings.sceneFile)) std::abort();
  Loader loader(settings, file);
  if (loader.OpenSceneFile() != 0 || loader.ReadSceneFile() != 0) std::abort();
  const int64_t bytes = TableBytes(loader);
  benchmark::DoNotOptimize(loader.polygons);
  loader.ReleaseLoader();
  BaseFile::Free(file);
  return bytes;
}

// The floor: the file into one buffer, and first touch of fresh zeroed tables of tableBytes.
void FloorOnce(int64_t tableBytes) {
  std::FILE* f = std::fopen(Scene().path.c_str(), "rb");
  if (!f) std::abort();
  std::vector<char> buffer(static_cast<size_t>(Scene().fileBytes));
  if (std::fread(buffer.data(), 1, buffer.size(), f) != buffer.size()) std::abort();
  std::fclose(f);
  char* tables = static_cast<char*>(std::calloc(static_cast<size_t>(tableBytes), 1));
  for (int64_t i = 0; i < tableBytes; i += 4096) tables[i] = 1;
  benchmark::DoNotOptimize(tables);
  benchmark::DoNotOptimize(buffer.data());
  std::free(tables);
}

double Seconds(void (*work)(int64_t), int64_t arg) {
  const auto start = std::chrono::steady_clock::now();
  work(arg);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReadSceneFile(benchmark::State& state) {
  vorpa::host::Session session;
  int64_t tableBytes = ReadOnce();  // warm the page cache
  double readSeconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    tableBytes = ReadOnce();
    readSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // The floor of the same file and table size, measured as often, outside the timed loop.
  double floorSeconds = 0;
  for (int64_t i = 0; i < state.iterations(); ++i) floorSeconds += Seconds(FloorOnce, tableBytes);
  state.counters["file_MB"] = double(Scene().fileBytes) / 1e6;
  state.counters["tables_MB"] = double(tableBytes) / 1e6;
  state.counters["floor_ms"] = floorSeconds * 1e3 / double(state.iterations());
  state.counters["ratio"] = readSeconds / floorSeconds;
  state.SetBytesProcessed(state.iterations() * Scene().fileBytes);
}
BENCHMARK(BM_ReadSceneFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_FloorReadAndTouch(benchmark::State& state) {
  vorpa::host::Session session;
  const int64_t tableBytes = ReadOnce();
  for (auto _ : state) FloorOnce(tableBytes);
  state.SetBytesProcessed(state.iterations() * Scene().fileBytes);
}
BENCHMARK(BM_FloorReadAndTouch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
