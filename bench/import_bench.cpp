// The whole import of large generated scenes in the headless host, against the OBJ import of the same
// geometry by the assimp command-line tool.
//
// For every size (2 and 4 million polygons; VORPA_BENCH_SIZES replaces them, in millions,
// comma-separated) the program writes the scene (the reader benchmark's generator: Float32 quads,
// pentagons and hexagons over a grid of points, with UVs and 20000 elements) and the same points,
// UVs and polygons as an OBJ file. Then, VORPA_BENCH_ROUNDS times (1 by default), it runs
//   - the import, as File > Open of the scene file in the headless host with the module, in a child
//     process of its own (this program with --import), which prints the import's timing report and
//     the bytes of the objects it built;
//   - `assimp dump FILE.obj /dev/null -b -jiv`, which imports the OBJ file with the one
//     post-processing step JoinIdenticalVertices, reports its import time, and writes a binary dump
//     to /dev/null;
//   - the same assimp run with the host program's allocator settings (GLIBC_TUNABLES from
//     vorpa::host::HostMemoryTunables), which the import runs with: shown for comparison.
// Every run is a process of its own, so that its peak resident memory (the child's maxrss from
// wait4) is its own. The scene is written in a child too (--generate), which also reads it once to
// size the reader's tables.
//
// The figures, medians over the rounds: the import's phases from its report, the import's own time
// ("Total Run Time": load and every pass) and its process's wall-clock time, assimp's reported
// import time and its process's wall-clock time, and the peak memory of both. The tables are the
// reader's tables plus the built objects (points x 24 + polygons x 16 + UVW polygons x 96 bytes).
// The import's time is split into the host's modeling commands, which the host runs itself (the
// host's statistics of each command's calls and time: while the objects are built, the forced point
// merge, the phong break and align normals; in the final pass, untriangulate and optimise), and the
// module's own time, the rest.
// The goals printed at the end: the import at least 3 times faster than assimp's import, and so
// each of the module's own time and the host's modeling commands; peak memory at most 2 times the
// tables; and the time at 4 million polygons at most 2.2 times the time at 2 million, for the
// import and for each of its two sides.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "SceneFixtures.h"
#include "SceneWriter.h"
#include "VORPA_import_c4d_HostWrappers.h"
#include "VORPA_import_c4d_Settings.h"
#include "bench_support.h"
#include "c4d.h"
#include "host_runtime.h"
#include "host_scene.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kElements = 20000;
constexpr double kSpeedGoal = 3.0;    // assimp's import time / the import's, at least
constexpr double kMemoryGoal = 2.0;   // peak memory / tables, at most
constexpr double kScalingGoal = 2.2;  // time at 4 M / time at 2 M, at most (also for each side)
// assimp's import time / the module's own time (the import without the host's modeling commands),
// and / the time of the host's modeling commands, at least.
constexpr double kModuleSpeedGoal = 3.0;
constexpr double kHostModelingSpeedGoal = 3.0;
const char* const kTotalLabel = "Total Run Time";

// The byte sizes of the built objects that count as tables.
constexpr int64_t kBytesPerPoint = 24;
constexpr int64_t kBytesPerPolygon = 16;
constexpr int64_t kBytesPerUvwPolygon = 96;

// ------------------------------------------------------------------------------------------------
// Children.

using bench::ChildRun;

// The value after "key " on the first line of text that starts with it, or 0.
std::string Field(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.compare(0, key.size() + 1, key + " ") == 0) return line.substr(key.size() + 1);
  return {};
}

int64_t IntField(const std::string& text, const std::string& key) {
  return std::atoll(Field(text, key).c_str());
}

// ------------------------------------------------------------------------------------------------
// --generate POLYGONS SCENE OBJ: writes both files, then reads the scene once and prints
// "tables BYTES" for the reader's tables.

// Appends the shortest text of a Float32 value.
void AppendNumber(std::string& out, double value) {
  char text[32];
  const auto done = std::to_chars(text, text + sizeof(text), static_cast<float>(value));
  out.append(text, done.ptr);
}

bool WriteObj(const vtest::SceneDesc& scene, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::string out;
  out.reserve(1 << 22);
  auto flush = [&](bool always) {
    if (!always && out.size() < (1 << 21)) return;
    std::fwrite(out.data(), 1, out.size(), file);
    out.clear();
  };
  out += "# generated building scene\no scene\n";
  for (const vtest::WVec& p : scene.points) {
    out += "v ";
    AppendNumber(out, p.a);
    out += ' ';
    AppendNumber(out, p.b);
    out += ' ';
    AppendNumber(out, p.c);
    out += '\n';
    flush(false);
  }
  // One texture vertex per distinct (u, v), as an exporter writes them.
  std::unordered_map<uint64_t, int64_t> uvIndex;
  uvIndex.reserve(scene.points.size() * 2);
  std::vector<std::vector<int64_t>> corners(scene.uvws.size());
  for (size_t i = 0; i < scene.uvws.size(); ++i) {
    for (const auto& [u, v] : scene.uvws[i].corners) {
      const float fu = static_cast<float>(u), fv = static_cast<float>(v);
      uint32_t bu = 0, bv = 0;
      std::memcpy(&bu, &fu, 4);
      std::memcpy(&bv, &fv, 4);
      const auto [it, added] =
          uvIndex.emplace((uint64_t(bu) << 32) | bv, int64_t(uvIndex.size()) + 1);
      if (added) {
        out += "vt ";
        AppendNumber(out, u);
        out += ' ';
        AppendNumber(out, v);
        out += '\n';
        flush(false);
      }
      corners[i].push_back(it->second);
    }
  }
  char number[24];
  for (size_t i = 0; i < scene.polygons.size(); ++i) {
    out += 'f';
    const std::vector<int32_t>& points = scene.polygons[i].points;
    for (size_t k = 0; k < points.size(); ++k) {
      out += ' ';
      out.append(number, std::to_chars(number, number + sizeof(number), points[k] + 1).ptr);
      out += '/';
      out.append(number, std::to_chars(number, number + sizeof(number), corners[i][k]).ptr);
    }
    out += '\n';
    flush(false);
  }
  flush(true);
  return std::fclose(file) == 0;
}

int Generate(int64_t polygons, const std::string& scenePath, const std::string& objPath) {
  {
    const vtest::SceneDesc scene =
        vtest::LargeScene(static_cast<int32_t>(polygons), kElements, false);
    if (!vtest::WriteSceneFile(scene, scenePath) || !WriteObj(scene, objPath)) {
      std::fprintf(stderr, "import_bench: cannot write the scene files\n");
      return 1;
    }
  }
  vorpa::host::Session session;
  ImportSettings settings;
  const Filename sceneFile{String(scenePath.c_str())};
  BaseFile* file = BaseFile::Alloc();
  if (!file || !OpenFileRead(file, sceneFile)) return 1;
  Int32 status = 0;
  {
    Loader loader(settings, file);
    status = loader.OpenSceneFile(sceneFile);
    if (status == 0) status = loader.ReadSceneFile();
    if (status == 0) {
      std::printf("tables %lld\n", static_cast<long long>(bench::Total(bench::TableSizes(loader))));
      std::printf("points %d\npolygons %d\n", loader.pointsRead, loader.polygonsWritten);
    }
    loader.ReleaseLoader();
  }
  BaseFile::Free(file);
  if (status != 0) std::fprintf(stderr, "import_bench: reading the scene gave %d\n", status);
  return status == 0 ? 0 : 1;
}

// ------------------------------------------------------------------------------------------------
// --import SCENE WORKFOLDER: File > Open of the scene in a host with the module; prints the report
// lines as "phase LABEL|SECONDS", "objects BYTES" for the built objects, "polygonObjects N" and
// the host's modeling commands as "modeling PASS|COMMAND|CALLS|SECONDS", PASS being "build" (while
// the objects are built) or "final" (the final pass, from its "Optimizing" heading on).

// The console heading of the import's final pass.
const char* const kFinalPassHeading = "Optimizing";
const char* const kBuildPass = "build";
const char* const kFinalPass = "final";

void PrintModeling(const char* pass, const std::map<Int32, vorpa::host::ModelingCommandTime>& until,
                   const std::map<Int32, vorpa::host::ModelingCommandTime>& since) {
  for (const auto& [command, time] : until) {
    const auto before = since.find(command);
    const int64_t calls = time.calls - (before == since.end() ? 0 : before->second.calls);
    const double seconds = time.seconds - (before == since.end() ? 0 : before->second.seconds);
    if (calls > 0)
      std::printf("modeling %s|%d|%lld|%.6f\n", pass, static_cast<int>(command),
                  static_cast<long long>(calls), seconds);
  }
}

int64_t ObjectBytes(BaseObject* op, int64_t& polygonObjects) {
  int64_t bytes = 0;
  for (; op; op = op->GetNext()) {
    if (op->GetType() == Opolygon) {
      const PolygonObject* poly = static_cast<const PolygonObject*>(op);
      bytes += poly->GetPointCount() * kBytesPerPoint + poly->GetPolygonCount() * kBytesPerPolygon;
      if (const UVWTag* uvw = static_cast<const UVWTag*>(op->GetTag(Tuvw)))
        bytes += uvw->GetDataCount() * kBytesPerUvwPolygon;
      ++polygonObjects;
    }
    bytes += ObjectBytes(op->GetDown(), polygonObjects);
  }
  return bytes;
}

int Import(const std::string& scenePath, const std::string& work) {
  vorpa::host::SessionOptions options;
  options.userDir = work + "/user";
  options.tempDir = work + "/temp";
  fs::create_directories(options.userDir);
  fs::create_directories(options.tempDir);
  vorpa::host::Session session(options);
  vorpa::host::AddModule(c4d_main, VORPA_PLUGIN_DIR, "VORPA_import_2025");
  if (!vorpa::host::Start()) {
    std::fprintf(stderr, "import_bench: the module did not start\n");
    return 1;
  }
  // The modeling commands' statistics when the final pass starts part its commands from the
  // build's.
  std::map<Int32, vorpa::host::ModelingCommandTime> atFinalPass;
  bool finalPass = false;
  vorpa::host::SetConsoleObserver([&](const vorpa::host::ConsoleLine& line) {
    if (finalPass || line.text != kFinalPassHeading) return;
    finalPass = true;
    atFinalPass = vorpa::host::Recorded().modelingCommands;
  });
  const vorpa::host::OpenResult result = vorpa::host::OpenSceneFile(scenePath);
  vorpa::host::SetConsoleObserver(nullptr);
  const auto& modeling = vorpa::host::Recorded().modelingCommands;
  PrintModeling(kBuildPass, finalPass ? atFinalPass : modeling, {});
  if (finalPass) PrintModeling(kFinalPass, modeling, atFinalPass);
  bool reported = false;
  for (const std::string& line : vorpa::host::ConsoleTexts()) {
    // "<label>:<blanks><seconds> seconds"
    const size_t colon = line.find(':');
    if (colon == std::string::npos || line.size() < 8 ||
        line.compare(line.size() - 8, 8, " seconds") != 0)
      continue;
    const std::string label = line.substr(0, colon);
    const double seconds = std::atof(line.c_str() + colon + 1);
    std::printf("phase %s|%.3f\n", label.c_str(), seconds);
    reported = reported || label == kTotalLabel;
  }
  // The loader answers USERBREAK when it put the scene into a new document of its own, which is
  // then the active document.
  const bool loaded = result.error == FILEERROR::NONE || result.error == FILEERROR::USERBREAK;
  if (!loaded || !reported || !result.document) {
    std::fprintf(stderr, "import_bench: the import failed (file error %d)\n",
                 static_cast<int>(result.error));
    for (const std::string& line : vorpa::host::ConsoleTexts())
      std::fprintf(stderr, "  %s\n", line.c_str());
    return 1;
  }
  int64_t polygonObjects = 0;
  const int64_t bytes = ObjectBytes(result.document->GetFirstObject(), polygonObjects);
  std::printf("objects %lld\npolygonObjects %lld\n", static_cast<long long>(bytes),
              static_cast<long long>(polygonObjects));
  return 0;
}

// ------------------------------------------------------------------------------------------------
// The driver.

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int Rounds() {
  const char* env = std::getenv("VORPA_BENCH_ROUNDS");
  return env ? std::max(1, std::atoi(env)) : 1;
}

// One modeling command in one pass of the import: its calls and time (medians).
struct ModelingFigure {
  std::string pass;
  Int32 command = 0;
  double calls = 0, ms = 0;
};

// What the figures call a modeling command in a pass of the import.
std::string CommandName(const std::string& pass, Int32 command) {
  switch (command) {
    case MCOMMAND_OPTIMIZE: return pass == kBuildPass ? "forced point merge" : "optimise";
    case MCOMMAND_UNTRIANGULATE: return "untriangulate";
    case MCOMMAND_BREAKPHONG: return "phong break";
    case MCOMMAND_ALIGNNORMALS: return "align normals";
    default: return "command " + std::to_string(command);
  }
}

struct SizeResult {
  double millions = 0;
  int64_t fileBytes = 0, objBytes = 0;
  int64_t readerTables = 0, objectTables = 0, polygonObjects = 0;
  std::vector<std::pair<std::string, double>> phases;  // medians, in report order
  std::vector<ModelingFigure> modeling;                // medians, build pass first
  double importMs = 0, importWallMs = 0, assimpMs = 0, assimpWallMs = 0, assimpTunedMs = 0;
  double moduleMs = 0, hostModelingMs = 0;  // the import's time split: the module's and the host's
  int64_t importPeak = 0, assimpPeak = 0;
};

std::string Self() {
  return fs::read_symlink("/proc/self/exe").string();
}

// The import time assimp reports ("import took approx. SECONDS"), in ms.
bool AssimpImportMs(const ChildRun& run, double& ms) {
  const char* const label = "import took approx.";
  const size_t at = run.out.find(label);
  if (at == std::string::npos) return false;
  ms = std::atof(run.out.c_str() + at + std::strlen(label)) * 1e3;
  return true;
}

bool MeasureSize(double millions, const std::string& folder, SizeResult& r) {
  const int64_t polygons = static_cast<int64_t>(millions * 1e6);
  const std::string stem = folder + "/large-" + std::to_string(polygons);
  const std::string scene = stem + ".VORPA", obj = stem + ".obj";
  const std::string out = folder + "/out.txt", err = folder + "/err.txt";
  auto failed = [&](const char* what, const ChildRun& run) {
    std::fprintf(stderr, "import_bench: %s failed (exit %d)\n", what, run.exitCode);
    std::ifstream in(err);
    std::fprintf(stderr, "%s", std::string(std::istreambuf_iterator<char>(in), {}).c_str());
    return false;
  };

  r.millions = millions;
  std::printf("%.2f M polygons: writing the scene and the OBJ file...\n", millions);
  std::fflush(stdout);
  const ChildRun gen =
      bench::RunChild({Self(), "--generate", std::to_string(polygons), scene, obj}, out, err);
  if (gen.exitCode != 0) return failed("writing the scene", gen);
  r.readerTables = IntField(gen.out, "tables");
  r.fileBytes = static_cast<int64_t>(fs::file_size(scene));
  r.objBytes = static_cast<int64_t>(fs::file_size(obj));

  std::map<std::string, std::vector<double>> phases;
  std::vector<std::string> order;
  std::map<std::pair<std::string, Int32>, std::pair<std::vector<double>, std::vector<double>>>
      modeling;  // (pass, command): calls and ms of each round
  std::vector<std::pair<std::string, Int32>> modelingOrder;
  std::vector<double> importMs, importWall, assimpMs, assimpWall, importPeak, assimpPeak,
      assimpTunedMs, moduleMs, hostModelingMs;
  for (int round = 0; round < Rounds(); ++round) {
    const std::string work = folder + "/work";
    fs::remove_all(work);
    const ChildRun imp = bench::RunChild({Self(), "--import", scene, work}, out, err);
    if (imp.exitCode != 0) return failed("the import", imp);
    std::istringstream lines(imp.out);
    double roundModelingMs = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.compare(0, 9, "modeling ") == 0) {
        // "modeling PASS|COMMAND|CALLS|SECONDS"
        std::istringstream fields(line.substr(9));
        std::string pass, command, calls, seconds;
        std::getline(fields, pass, '|');
        std::getline(fields, command, '|');
        std::getline(fields, calls, '|');
        std::getline(fields, seconds);
        const std::pair<std::string, Int32> key(pass, std::atoi(command.c_str()));
        if (!modeling.count(key)) modelingOrder.push_back(key);
        const double ms = std::atof(seconds.c_str()) * 1e3;
        modeling[key].first.push_back(std::atof(calls.c_str()));
        modeling[key].second.push_back(ms);
        roundModelingMs += ms;
        continue;
      }
      if (line.compare(0, 6, "phase ") != 0) continue;
      const size_t bar = line.find('|');
      const std::string label = line.substr(6, bar - 6);
      if (!phases.count(label)) order.push_back(label);
      phases[label].push_back(std::atof(line.c_str() + bar + 1) * 1e3);
    }
    importMs.push_back(phases[kTotalLabel].back());
    hostModelingMs.push_back(roundModelingMs);
    moduleMs.push_back(importMs.back() - roundModelingMs);
    importWall.push_back(imp.wallMs);
    importPeak.push_back(double(imp.peakBytes));
    r.objectTables = IntField(imp.out, "objects");
    r.polygonObjects = IntField(imp.out, "polygonObjects");

    const ChildRun as =
        bench::RunChild({"assimp", "dump", obj, "/dev/null", "-b", "-jiv"}, out, err);
    if (as.exitCode != 0) return failed("assimp", as);
    double reported = 0;
    if (!AssimpImportMs(as, reported)) return failed("reading assimp's import time", as);
    assimpMs.push_back(reported);
    assimpWall.push_back(as.wallMs);
    assimpPeak.push_back(double(as.peakBytes));

    const ChildRun tuned =
        bench::RunChild({"env", "GLIBC_TUNABLES=" + vorpa::host::HostMemoryTunables(nullptr),
                         "assimp", "dump", obj, "/dev/null", "-b", "-jiv"},
                        out, err);
    if (tuned.exitCode != 0) return failed("assimp with the host's allocator settings", tuned);
    if (!AssimpImportMs(tuned, reported)) return failed("reading assimp's import time", tuned);
    assimpTunedMs.push_back(reported);
  }
  for (const std::string& label : order) r.phases.push_back({label, Median(phases[label])});
  for (const auto& key : modelingOrder) {
    const auto& [calls, ms] = modeling[key];
    r.modeling.push_back({key.first, key.second, Median(calls), Median(ms)});
  }
  r.importMs = Median(importMs);
  r.moduleMs = Median(moduleMs);
  r.hostModelingMs = Median(hostModelingMs);
  r.importWallMs = Median(importWall);
  r.importPeak = static_cast<int64_t>(Median(importPeak));
  r.assimpMs = Median(assimpMs);
  r.assimpWallMs = Median(assimpWall);
  r.assimpPeak = static_cast<int64_t>(Median(assimpPeak));
  r.assimpTunedMs = Median(assimpTunedMs);
  fs::remove(scene);
  fs::remove(obj);
  return true;
}

double MB(int64_t bytes) {
  return double(bytes) / 1e6;
}

void Print(const SizeResult& r) {
  const int64_t tables = r.readerTables + r.objectTables;
  std::printf(
      "\n%.2f M polygons (scene file %.0f MB, OBJ file %.0f MB, %lld polygon objects built)\n",
      r.millions, MB(r.fileBytes), MB(r.objBytes), static_cast<long long>(r.polygonObjects));
  std::printf("  import phases (ms):");
  for (const auto& [label, ms] : r.phases) std::printf(" %s %.0f;", label.c_str(), ms);
  std::printf("\n  import %.0f ms (process %.0f ms), assimp import %.0f ms (process %.0f ms)\n",
              r.importMs, r.importWallMs, r.assimpMs, r.assimpWallMs);
  std::printf("  of the import: the module's own %.0f ms, the host's modeling commands %.0f ms (",
              r.moduleMs, r.hostModelingMs);
  const char* separator = "";
  for (const ModelingFigure& m : r.modeling) {
    std::printf("%s%s %.0f ms, %.0f calls", separator, CommandName(m.pass, m.command).c_str(), m.ms,
                m.calls);
    separator = "; ";
  }
  std::printf(")\n");
  std::printf("  assimp import with the host's allocator settings %.0f ms (assimp / import %.2f)\n",
              r.assimpTunedMs, r.importMs > 0 ? r.assimpTunedMs / r.importMs : 0);
  std::printf(
      "  tables %.1f MB (reader %.1f MB, objects %.1f MB); peak memory: import %.1f MB, "
      "assimp %.1f MB\n",
      MB(tables), MB(r.readerTables), MB(r.objectTables), MB(r.importPeak), MB(r.assimpPeak));
}

void PrintGoals(const std::vector<SizeResult>& results) {
  std::printf("\nGoals (medians of %d round%s):\n", Rounds(), Rounds() == 1 ? "" : "s");
  auto verdict = [](bool met) { return met ? "met" : "MISSED"; };
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
  for (const SizeResult& r : results) {
    const double speed = ratio(r.assimpMs, r.importMs);
    const double memory = double(r.importPeak) / double(r.readerTables + r.objectTables);
    std::printf("  %.2f M: assimp import / import %.2f (at least %.1f): %s; processes %.2f\n",
                r.millions, speed, kSpeedGoal, verdict(speed >= kSpeedGoal),
                r.assimpWallMs / r.importWallMs);
    const double moduleSpeed = ratio(r.assimpMs, r.moduleMs);
    std::printf("  %.2f M: assimp import / the module's own time %.2f (at least %.1f): %s\n",
                r.millions, moduleSpeed, kModuleSpeedGoal,
                verdict(moduleSpeed >= kModuleSpeedGoal));
    const double hostSpeed = ratio(r.assimpMs, r.hostModelingMs);
    std::printf("  %.2f M: assimp import / the host's modeling commands %.2f (at least %.1f): %s\n",
                r.millions, hostSpeed, kHostModelingSpeedGoal,
                verdict(hostSpeed >= kHostModelingSpeedGoal));
    std::printf("  %.2f M: peak memory / tables %.2f (at most %.1f): %s\n", r.millions, memory,
                kMemoryGoal, verdict(memory <= kMemoryGoal));
  }
  const SizeResult* two = nullptr;
  const SizeResult* four = nullptr;
  for (const SizeResult& r : results) {
    if (r.millions == 2.0) two = &r;
    if (r.millions == 4.0) four = &r;
  }
  if (two && four) {
    const double scaling = ratio(four->importMs, two->importMs);
    std::printf("  import time 4 M / 2 M %.2f (at most %.1f): %s; processes %.2f\n", scaling,
                kScalingGoal, verdict(scaling <= kScalingGoal),
                four->importWallMs / two->importWallMs);
    const double moduleScaling = ratio(four->moduleMs, two->moduleMs);
    std::printf("  the module's own time 4 M / 2 M %.2f (at most %.1f): %s\n", moduleScaling,
                kScalingGoal, verdict(moduleScaling <= kScalingGoal));
    const double hostScaling = ratio(four->hostModelingMs, two->hostModelingMs);
    std::printf("  the host's modeling commands 4 M / 2 M %.2f (at most %.1f): %s\n", hostScaling,
                kScalingGoal, verdict(hostScaling <= kScalingGoal));
  }
}

int Drive() {
  const std::string pattern = bench::ScratchFolder("vorpa-import-bench");
  if (pattern.empty()) {
    std::perror("import_bench: no temporary folder");
    return 1;
  }
  std::vector<SizeResult> results;
  bool ok = true;
  for (double millions : bench::SizesInMillions({2, 4})) {
    SizeResult r;
    if (!MeasureSize(millions, pattern, r)) {
      ok = false;
      break;
    }
    Print(r);
    std::fflush(stdout);
    results.push_back(r);
  }
  fs::remove_all(pattern);
  if (!ok) return 1;
  PrintGoals(results);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "--generate")
    return Generate(std::atoll(args[1].c_str()), args[2], args[3]);
  if (args.size() == 3 && args[0] == "--import") {
    // The import runs as in the host program, with the host's allocator settings.
    vorpa::host::UseHostMemorySettings(argv);
    return Import(args[1], args[2]);
  }
  if (!args.empty()) {
    std::fprintf(stderr,
                 "usage: import_bench   (VORPA_BENCH_SIZES=2,4 VORPA_BENCH_ROUNDS=1; needs "
                 "assimp on PATH)\n");
    return 2;
  }
  return Drive();
}
