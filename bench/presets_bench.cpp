// Cost of the options dialog's New preset button against the number of presets already stored.
//
// BM_NewPreset/N stores N user presets, opens the options dialog and presses New once per
// iteration (the name prompt answered each time), timing only the presses. The time per press
// should not grow with N.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "VORPA_import_c4d_Loader.h"
#include "VORPA_import_c4d_OptionsDialog.h"
#include "VORPA_import_c4d_Settings.h"
#include "c4d.h"
#include "c4d_plugin.h"
#include "host_gui.h"
#include "host_runtime.h"

namespace {

namespace fs = std::filesystem;

// A host session with the module started from a temporary folder holding its resources.
class ModuleHost {
 public:
  ModuleHost() {
    const std::string scratch = bench::ScratchFolder("vorpa-presets-bench");
    if (scratch.empty()) std::abort();
    m_root = scratch;
    const fs::path folder = m_root / "VORPA_import_2025";
    fs::create_directories(folder / "res");
    fs::copy(fs::path(VORPA_SOURCE_DIR) / "res", folder / "res",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(VORPA_PLUGIN_DIR) / "res"))
      if (entry.path().extension() == ".tif")
        fs::copy_file(entry.path(), folder / "res" / entry.path().filename(),
                      fs::copy_options::overwrite_existing);
    // Naming the module's frame pulls it into the program ahead of the entry.
    Bool (*volatile frame)(Int32, void*) = &PluginMessage;
    (void)frame;
    vorpa::host::AddModule(c4d_main, folder.string(), "VORPA_import_2025");
    if (!vorpa::host::Start()) std::abort();
  }
  ~ModuleHost() {
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }

 private:
  vorpa::host::Session m_session;
  fs::path m_root;
};

void BM_NewPreset(benchmark::State& state) {
  ModuleHost host;
  ImportSettings settings;
  ImportRunState run;
  for (Int32 i = 0; i < static_cast<Int32>(state.range(0)); ++i)
    settings.SavePreset(kPresetFirstUser + i, true, String("Preset"));

  Loader loader(settings, nullptr);
  loader.sceneFile = Filename("/scenes/House.VORPA");
  loader.version = kSceneVersion250;
  vorpa::host::DialogAction press;
  press.kind = vorpa::host::DialogAction::Kind::Call;
  press.call = [&state](GeDialog& dialog) {
    const BaseContainer msg;
    for (auto _ : state) {
      vorpa::host::QueueRename(std::string("New"));
      const auto start = std::chrono::steady_clock::now();
      dialog.Command(IDC_PRESET_NEW, msg);
      state.SetIterationTime(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  };
  vorpa::host::DialogAction cancel;
  cancel.kind = vorpa::host::DialogAction::Kind::Cancel;
  vorpa::host::QueueDialogScript(vorpa::host::DialogScript{DLG_IMPORT_OPTIONS, {press, cancel}});
  vorpa::host::ScopedModuleCall call(0);
  (void)RunImportOptionsDialog(settings, run, loader, true);  // the script cancels it
}
BENCHMARK(BM_NewPreset)
    ->Arg(10)
    ->Arg(1000)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
