// Cost of adding one preset to the host's world containers, with 10, 100 and 1000 presets stored:
// the importer copies the preset container out, adds the preset and stores the container back.
#include <benchmark/benchmark.h>

#include "VORPA_import_c4d_Settings.h"
#include "host_runtime.h"

namespace {

void BM_SavePreset(benchmark::State& state) {
  vorpa::host::Session session;
  ImportSettings settings;
  const Int32 stored = static_cast<Int32>(state.range(0));
  for (Int32 i = 0; i < stored; ++i) settings.SavePreset(1010 + i, true, String("preset"));
  Int32 id = 1010 + stored;
  for (auto _ : state) {
    settings.SavePreset(id, true, String("preset"));
    state.PauseTiming();
    BaseContainer copy = *GetWorldPluginData(1027288);
    copy.RemoveData(id);
    SetWorldPluginData(1027288, copy);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SavePreset)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
