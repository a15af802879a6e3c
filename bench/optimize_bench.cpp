// Speed of the optimize modeling command on an imported-style mesh.
//
// The mesh is a height field of 1000 x 2000 quads (2 million polygons) where every polygon corner
// has a point of its own (8 million points, each position used by up to four corners), as the
// importer builds objects before its forced optimize. BM_OptimizeExact merges at tolerance 0 (the
// forced optimize), BM_OptimizeTolerance with a tolerance of 1 mm on the same mesh, and
// BM_OptimizeToleranceJittered with every corner moved by less than 0.05 mm per axis, so that no
// two points are equal and the tolerance does all the merging. Each iteration
// refills the object (untimed) and times one command; items are input points.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench_support.h"
#include "c4d.h"
#include "host_runtime.h"

namespace {

constexpr int kColumns = 1000;
constexpr int kRows = 2000;
constexpr Float kSpacing = 0.05;  // metres between grid lines

struct Source {
  std::vector<Vector> points;
  std::vector<CPolygon> polygons;
};

// Per-corner points of the height field; jitter moves every corner by up to that much per axis.
Source MakeSource(Float jitter) {
  Source s;
  s.points.reserve(std::size_t{kColumns} * kRows * 4);
  s.polygons.reserve(std::size_t{kColumns} * kRows);
  std::uint32_t seed = 12345;
  auto wobble = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return jitter * (static_cast<Float>(seed >> 8) / static_cast<Float>(1u << 24) - 0.5);
  };
  auto at = [&](int x, int y) {
    const Float h = std::sin(x * 0.01) * std::cos(y * 0.013) * 2.0;
    return Vector(x * kSpacing + wobble(), y * kSpacing + wobble(), h + wobble());
  };
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x) {
      const auto base = static_cast<Int32>(s.points.size());
      s.points.push_back(at(x, y));
      s.points.push_back(at(x + 1, y));
      s.points.push_back(at(x + 1, y + 1));
      s.points.push_back(at(x, y + 1));
      s.polygons.emplace_back(base, base + 1, base + 2, base + 3);
    }
  return s;
}

void Fill(PolygonObject* op, const Source& s) {
  op->ResizeObject(static_cast<Int32>(s.points.size()), static_cast<Int32>(s.polygons.size()));
  std::copy(s.points.begin(), s.points.end(), op->GetPointW());
  std::copy(s.polygons.begin(), s.polygons.end(), op->GetPolygonW());
}

void RunOptimize(benchmark::State& state, Float tolerance, Float jitter) {
  vorpa::host::Session session;
  const Source source = MakeSource(jitter);
  PolygonObject* op = PolygonObject::Alloc(0, 0);
  BaseContainer bc;
  bc.SetFloat(MDATA_OPTIMIZE_TOLERANCE, tolerance);
  bc.SetBool(MDATA_OPTIMIZE_POINTS, true);
  bc.SetBool(MDATA_OPTIMIZE_POLYGONS, false);
  bc.SetBool(MDATA_OPTIMIZE_UNUSEDPOINTS, true);
  Int32 after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Fill(op, source);
    state.ResumeTiming();
    ModelingCommandData mcd;
    mcd.op = op;
    mcd.bc = &bc;
    if (!SendModelingCommand(MCOMMAND_OPTIMIZE, mcd)) state.SkipWithError("optimize failed");
    after = op->GetPointCount();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.points.size()));
  state.counters["points_after"] = static_cast<double>(after);
  BaseObject* free = op;
  BaseObject::Free(free);
}

void BM_OptimizeExact(benchmark::State& state) {
  RunOptimize(state, 0.0, 0.0);
}
void BM_OptimizeTolerance(benchmark::State& state) {
  RunOptimize(state, 0.001, 0.0);
}
void BM_OptimizeToleranceJittered(benchmark::State& state) {
  RunOptimize(state, 0.001, 0.0001);
}

BENCHMARK(BM_OptimizeExact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OptimizeTolerance)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OptimizeToleranceJittered)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAsHost(argc, argv) ? 0 : 1;
}
