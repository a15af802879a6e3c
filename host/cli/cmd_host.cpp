// Commands that show and drive the host itself: the registry, modules, messages, commands.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <iostream>

#include "cli_commands.h"
#include "host_runtime.h"
#include "host_scene.h"

namespace vorpa::cli {
namespace {

// Converts with String::ToInt32 and its error flag; on failure it prints the quoted text and
// returns false, and the callers then answer 2.
bool ParseId(const std::string& text, Int32* id) {
  Bool error = false;
  *id = String(text).ToInt32(&error);
  if (error) std::cerr << "vorpa-host: \"" << text << "\" is not a number\n";
  return !error;
}

int ListPlugins(Context&, const std::vector<std::string>&) {
  for (const auto& p : vorpa::host::Plugins()) {
    char info[16];
    // Eight hex digits with the "0x" prefix take 10 characters plus the terminator, which fits the
    // 16-byte buffer.
    std::snprintf(info, sizeof(info), "0x%08X", static_cast<unsigned>(p.info));
    std::cout << p.id << "\t" << vorpa::host::PluginTypeName(p.type) << "\t" << p.name << "\tinfo "
              << info << "\t" << (p.hasIcon ? "icon" : "no icon");
    // The description and the module are added as further tab-separated fields only when they are
    // not empty.
    if (!p.description.empty()) std::cout << "\tdescription " << p.description;
    if (!p.module.empty()) std::cout << "\t" << p.module;
    std::cout << "\n";
  }
  return 0;
}

int ListModules(Context&, const std::vector<std::string>&) {
  for (const auto& m : vorpa::host::Modules())
    std::cout << m.name << "\tinit " << m.initResult << "\tpriority " << m.priority
              << "\tresources " << (m.resourcesLoaded ? "loaded" : "missing") << "\tstart "
              << m.startResult << "\t" << m.folder << "\n";
  return 0;
}

int PrintConsole(Context&, const std::vector<std::string>&) {
  for (const auto& l : vorpa::host::Recorded().console)
    std::cout << vorpa::host::TerminalText(l.text) << "\n";
  return 0;
}

int SendPluginMessage(Context&, const std::vector<std::string>& args) {
  Int32 id = 0;
  if (!ParseId(args[0], &id)) return 2;
  GePluginMessage(id, nullptr);
  // Pumping after the broadcast delivers whatever it queued before the next command runs.
  vorpa::host::Pump();
  return 0;
}

int SendCoreMessage(Context&, const std::vector<std::string>& args) {
  Int32 id = 0;
  if (!ParseId(args[0], &id)) return 2;
  // SpecialEventAdd only posts the message; the Pump below delivers it.
  SpecialEventAdd(id);
  vorpa::host::Pump();
  return 0;
}

int RunCommand(Context&, const std::vector<std::string>& args) {
  Int32 id = 0;
  if (!ParseId(args[0], &id)) return 2;
  // Checked first, so an unregistered id ends with status 1 and a message instead of being
  // executed.
  if (!FindPlugin(id, PLUGINTYPE::COMMAND)) {
    std::cerr << "vorpa-host: no command " << id << " is registered\n";
    return 1;
  }
  vorpa::host::ExecuteCommand(id, GetActiveDocument());
  return 0;
}

// Whether two paths name the same file, as the file dialog answers them (from the working folder).
bool SamePath(const std::string& a, const std::string& b) {
  // The same error code is reused for both conversions and the equivalence test, whose outcome is
  // all that matters here.
  std::error_code ec;
  const std::filesystem::path x = std::filesystem::absolute(a, ec).lexically_normal();
  const std::filesystem::path y = std::filesystem::absolute(b, ec).lexically_normal();
  // Equal normalised absolute paths match without touching the disk ("./x/../a.VORPA" and
  // "a.VORPA"); equivalent catches other names of the same existing file and is false when either
  // path does not exist.
  return x == y || std::filesystem::equivalent(x, y, ec);
}

int ImportWithDialog(Context& ctx, const std::vector<std::string>& args) {
  constexpr Int32 kImportCommand = 1027288;
  if (!FindPlugin(kImportCommand, PLUGINTYPE::COMMAND)) {
    std::cerr << "vorpa-host: the import command is not registered\n";
    return 1;
  }
  if (RefuseNonRegularScene(args[0])) return 1;
  // The file dialog takes the script's next answer when there is one: it must be this file.
  std::optional<std::string> scripted;
  if (vorpa::host::NextFileSelect(&scripted)) {
    // A null answer or an answer naming another file refuses the import with status 1 before the
    // command runs.
    if (!scripted || !SamePath(*scripted, args[0])) {
      // The index reported is the number of file answers the script queued minus those still
      // pending; with 3 queued and 1 pending it prints files[2].
      const size_t used = ctx.scriptFileAnswers - vorpa::host::PendingFileSelects();
      std::cerr << "vorpa-host: script " << ctx.script << ": files[" << used
                << "]: " << (scripted ? "\"" + *scripted + "\"" : std::string("null"))
                << " answers the file dialog, not import " << args[0] << "\n";
      return 1;
    }
  } else {
    // With no scripted answer left, FILE is queued so that the importer's file dialog answers with
    // it.
    vorpa::host::QueueFileSelect(args[0]);
  }
  const bool imported = vorpa::host::ExecuteCommand(kImportCommand, GetActiveDocument());
  // The tree is printed whether or not the import succeeded; only the return value tells.
  std::cout << vorpa::host::ObjectTree(GetActiveDocument()) << std::flush;
  return imported ? 0 : 1;
}

const Registrar r1({"plugins", "plugins", "list the registered plug-ins", 0, 0, kPhaseReport,
                    ListPlugins});
const Registrar r2({"modules", "modules", "list the loaded modules and their start-up answers", 0,
                    0, kPhaseReport, ListModules});
// One above kPhaseReport, so the console is printed after the other reports of that phase.
const Registrar r3({"console", "console", "print the console (useful with --quiet)", 0, 0,
                    kPhaseReport + 1, PrintConsole});
// Each run-phase command here takes exactly one argument, so args[0] always exists when it runs.
const Registrar r4({"message", "message ID", "broadcast a plug-in message to every module", 1, 1,
                    kPhaseRun, SendPluginMessage});
const Registrar r5({"core-message", "core-message ID", "post a core message and deliver it", 1, 1,
                    kPhaseRun, SendCoreMessage});
const Registrar r6({"command", "command ID", "run a registered command on the active document", 1,
                    1, kPhaseRun, RunCommand});
const Registrar r7({"import", "import FILE",
                    "run the importer's menu command (its file dialog answers FILE); prints the "
                    "object tree; 1 when it failed",
                    1, 1, kPhaseRun, ImportWithDialog});

}  // namespace
}  // namespace vorpa::cli
