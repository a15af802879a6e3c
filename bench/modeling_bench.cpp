// Speed of the edge-based modeling commands (align normals, break phong, untriangulate) on an
// imported-style mesh.
//
// The mesh is a height field of grid cells, each row walked left to right and cut into source
// polygons: quads (one cell), pentagons and hexagons (two cells each), which are fanned into
// triangles and quads as the importer leaves them. The grid is split into blocks of 4 x 2 cells
// with points of their own (separate building elements), about 1.2 million polygons in all, with a
// UVW tag (planar, so shared corners agree) and a phong tag of 30 degrees whose break edges were
// marked once. The height field folds every third grid column, so break phong finds sharp edges.
//
// BM_AlignNormals runs on the mesh with every eighth source polygon reversed (the command turns
// them back); BM_AlignNormalsSplit on the mesh with points of their own per source polygon, as the
// importer runs the command before its forced optimize (nothing to turn). BM_BreakPhong and
// BM_Untriangulate run on the shared-point mesh. Each iteration refills the object (untimed) and
// times one command; items are polygons. The label "result" is a checksum of the object after
// the command (points, polygons, UVWs and break edges), to compare results between builds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "c4d.h"
#include "host_runtime.h"

namespace {

constexpr int kBlockColumns = 4;
constexpr int kBlockRows = 2;
constexpr int kBlocksX = 250;
constexpr int kBlocksY = 410;
constexpr Float kSpacing = 0.05;  // metres between grid lines
constexpr Float kPhongAngle = 30.0 * 3.14159265358979323846 / 180.0;

struct Source {
  std::vector<Vector> points;
  std::vector<CPolygon> polygons;
  std::vector<UVWStruct> uv;
  std::vector<UChar> edges;
};

Vector HeightAt(int x, int y) {
  const int fold = x % 6;
  const Float ridge = (fold < 3 ? fold : 6 - fold) * kSpacing;
  const Float h = std::sin(x * 0.01) * std::cos(y * 0.013) * 0.5 + ridge;
  return Vector(x * kSpacing, y * kSpacing, h);
}

// Appends the fan of an n-gon (corners in order) as triangles, or as quads and a last triangle.
void Fan(const std::vector<Int32>& c, bool quads, std::vector<CPolygon>& out) {
  const auto n = c.size();
  std::size_t i = 1;
  while (i + 1 < n) {
    if (quads && i + 2 < n) {
      out.emplace_back(c[0], c[i], c[i + 1], c[i + 2]);
      i += 2;
    } else {
      out.emplace_back(c[0], c[i], c[i + 1]);
      i += 1;
    }
  }
}

// split: every source polygon gets points of its own; flipEvery: every so many source polygons
// are reversed (0: none).
Source MakeSource(bool split, int flipEvery) {
  Source s;
  std::uint32_t seed = 2024;
  auto next = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  int sourceCount = 0;
  std::vector<Int32> corners;
  for (int by = 0; by < kBlocksY; ++by)
    for (int bx = 0; bx < kBlocksX; ++bx) {
      const int x0 = bx * kBlockColumns;
      const int y0 = by * kBlockRows;
      const auto base = static_cast<Int32>(s.points.size());
      if (!split)
        for (int y = 0; y <= kBlockRows; ++y)
          for (int x = 0; x <= kBlockColumns; ++x) s.points.push_back(HeightAt(x0 + x, y0 + y));
      // Block-local point numbers until the polygon is placed.
      const auto grid = [](int x, int y) { return y * (kBlockColumns + 1) + x; };
      for (int y = 0; y < kBlockRows; ++y)
        for (int x = 0; x < kBlockColumns;) {
          const unsigned pick = next() % 10;
          const int width = pick < 4 || x + 1 == kBlockColumns ? 1 : 2;
          corners.clear();
          if (width == 1) {
            corners = {grid(x, y), grid(x + 1, y), grid(x + 1, y + 1), grid(x, y + 1)};
          } else if (pick < 7) {  // pentagon: the top middle point left out
            corners = {grid(x, y), grid(x + 1, y), grid(x + 2, y), grid(x + 2, y + 1),
                       grid(x, y + 1)};
          } else {
            corners = {grid(x, y),         grid(x + 1, y),     grid(x + 2, y),
                       grid(x + 2, y + 1), grid(x + 1, y + 1), grid(x, y + 1)};
          }
          for (Int32& c : corners) {
            if (!split) {
              c += base;
              continue;
            }
            // A point of its own, placed where the grid point lies.
            s.points.push_back(
                HeightAt(x0 + c % (kBlockColumns + 1), y0 + c / (kBlockColumns + 1)));
            c = static_cast<Int32>(s.points.size() - 1);
          }
          if (flipEvery > 0 && ++sourceCount % flipEvery == 0)
            std::reverse(corners.begin(), corners.end());
          const bool quads = next() % 2 == 0 && !(width == 1 && next() % 3 == 0);
          Fan(corners, quads, s.polygons);
          x += width;
        }
    }
  // Planar UVWs from the point positions.
  s.uv.reserve(s.polygons.size());
  for (const CPolygon& p : s.polygons) {
    const auto uvOf = [&](Int32 i) {
      const Vector& v = s.points[static_cast<std::size_t>(i)];
      return Vector(v.x * 0.1, v.y * 0.1, 0);
    };
    s.uv.emplace_back(uvOf(p.a), uvOf(p.b), uvOf(p.c), uvOf(p.d));
  }
  return s;
}

void Fill(PolygonObject* op, const Source& s) {
  op->ResizeObject(static_cast<Int32>(s.points.size()), static_cast<Int32>(s.polygons.size()));
  std::copy(s.points.begin(), s.points.end(), op->GetPointW());
  std::copy(s.polygons.begin(), s.polygons.end(), op->GetPolygonW());
  auto* tag = static_cast<UVWTag*>(op->GetTag(Tuvw));
  tag->Resize(static_cast<Int32>(s.uv.size()));
  UVWHandle handle = tag->GetDataAddressW();
  for (std::size_t i = 0; i < s.uv.size(); ++i)
    UVWTag::SetSlow(handle, static_cast<Int32>(i), s.uv[i]);
  op->SetBrokenPhongEdges(s.edges);
}

Bool Send(Int32 command, PolygonObject* op, BaseContainer* bc) {
  ModelingCommandData mcd;
  mcd.op = op;
  mcd.bc = bc;
  return SendModelingCommand(command, mcd);
}

// A checksum of the object's points, polygons, UVWs and break edges.
std::uint64_t Checksum(PolygonObject* op) {
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&](const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  mix(op->GetPointR(), sizeof(Vector) * static_cast<std::size_t>(op->GetPointCount()));
  mix(op->GetPolygonR(), sizeof(CPolygon) * static_cast<std::size_t>(op->GetPolygonCount()));
  auto* tag = static_cast<UVWTag*>(op->GetTag(Tuvw));
  for (Int32 i = 0; i < tag->GetDataCount(); ++i) {
    UVWStruct s;
    UVWTag::GetSlow(tag->GetDataAddressR(), i, s);
    mix(&s, sizeof(s));
  }
  const std::vector<UChar>& edges = op->GetBrokenPhongEdges();
  mix(edges.data(), edges.size());
  return h;
}

void Run(benchmark::State& state, Int32 command, bool split, int flipEvery) {
  vorpa::host::Session session;
  Source source = MakeSource(split, flipEvery);
  PolygonObject* op = PolygonObject::Alloc(0, 0);
  op->InsertTag(UVWTag::Alloc(0));
  op->SetPhong(true, true, kPhongAngle);
  // The break edges as the importer leaves them before the command.
  Fill(op, source);
  if (!Send(MCOMMAND_BREAKPHONG, op, nullptr)) state.SkipWithError("break phong failed");
  source.edges = op->GetBrokenPhongEdges();
  BaseContainer bc;
  bc.SetBool(MDATA_UNTRIANGULATE_NGONS, false);
  bc.SetBool(MDATA_UNTRIANGULATE_ANGLE, true);
  bc.SetFloat(MDATA_UNTRIANGULATE_ANGLE_RAD, 0.1);
  for (auto _ : state) {
    state.PauseTiming();
    Fill(op, source);
    state.ResumeTiming();
    if (!Send(command, op, &bc)) state.SkipWithError("command failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(source.polygons.size()));
  state.counters["points"] = static_cast<double>(source.points.size());
  state.counters["polygons_after"] = static_cast<double>(op->GetPolygonCount());
  char label[32];
  std::snprintf(label, sizeof label, "result %016llx",
                static_cast<unsigned long long>(Checksum(op)));
  state.SetLabel(label);
  BaseObject* free = op;
  BaseObject::Free(free);
}

void BM_AlignNormals(benchmark::State& state) {
  Run(state, MCOMMAND_ALIGNNORMALS, false, 8);
}
void BM_AlignNormalsSplit(benchmark::State& state) {
  Run(state, MCOMMAND_ALIGNNORMALS, true, 0);
}
void BM_BreakPhong(benchmark::State& state) {
  Run(state, MCOMMAND_BREAKPHONG, false, 0);
}
void BM_Untriangulate(benchmark::State& state) {
  Run(state, MCOMMAND_UNTRIANGULATE, false, 0);
}

BENCHMARK(BM_AlignNormals)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AlignNormalsSplit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BreakPhong)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Untriangulate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAsHost(argc, argv) ? 0 : 1;
}
