// vorpa-host: the command-line host program. Loads every module of a plug-in folder, starts them,
// runs the commands given on the command line and prints the host's console.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli_commands.h"
#include "host_runtime.h"

namespace {

void PrintUsage(std::ostream& out) {
  out << "usage: vorpa-host [options] [command [arguments] ...]\n"
         "\n"
         "Starts the host with every module of the plug-in folder and prints its console.\n"
         "\n"
         "options:\n"
         "  --plugins DIR         plug-in folder (default " VORPA_DEFAULT_PLUGIN_DIR ")\n"
         "  --version-type N      host version type (10 = the full application, 11 = command line ...)\n"
         "  --user-dir DIR        the per-user writable folder (default ~/.config/vorpa-host)\n"
         "  --temp-dir DIR        the temporary folder (default $TMPDIR or /tmp)\n"
         "  --prefs FILE          preferences file (world containers kept between runs)\n"
         "  --script FILE         answers for message boxes, file dialogs, rename prompts, keys, dialogs\n"
         "  --quiet               do not echo the console\n"
         "  -h, --help            this text\n"
         "\n"
         "commands:\n";
  for (const auto& c : vorpa::cli::Commands()) {
    std::string head = "  " + c.usage;
    if (head.size() < 24) head.resize(24, ' ');
    else head += "\n" + std::string(24, ' ');
    out << head << c.help << "\n";
  }
}

// One line per dialog the last command showed, with what the scripted user did.
void PrintDialogs(size_t from) {
  const auto& records = vorpa::host::DialogRecords();
  if (from > records.size()) from = 0;
  for (size_t i = from; i < records.size(); ++i) {
    const auto& d = records[i];
    std::cout << "dialog " << d.resource;
    if (!d.title.empty()) std::cout << " \"" << d.title << "\"";
    std::cout << ": " << (!d.opened ? "not opened" : d.result ? "confirmed" : "cancelled") << ", "
              << (d.scripted ? "scripted" : "unscripted") << ", " << d.commands.size() << " commands";
    if (!d.errors.empty()) std::cout << ", " << d.errors.size() << " errors";
    std::cout << "\n";
    for (const auto& e : d.errors) std::cout << "  " << e << "\n";
  }
}

bool NeedValue(int i, int argc, const std::string& opt) {
  if (i + 1 < argc) return true;
  std::cerr << "vorpa-host: option " << opt << " needs a value\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  vorpa::host::SessionOptions options;
  std::string pluginDir = VORPA_DEFAULT_PLUGIN_DIR;
  std::string script;
  bool quiet = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      PrintUsage(std::cout);
      return 0;
    } else if (a == "--plugins") {
      if (!NeedValue(i, argc, a)) return 2;
      pluginDir = argv[++i];
    } else if (a == "--version-type") {
      if (!NeedValue(i, argc, a)) return 2;
      char* end = nullptr;
      const long v = std::strtol(argv[++i], &end, 10);
      if (!end || *end) {
        std::cerr << "vorpa-host: --version-type needs a number\n";
        return 2;
      }
      options.versionType = static_cast<VERSIONTYPE>(v);
    } else if (a == "--user-dir") {
      if (!NeedValue(i, argc, a)) return 2;
      options.userDir = argv[++i];
    } else if (a == "--temp-dir") {
      if (!NeedValue(i, argc, a)) return 2;
      options.tempDir = argv[++i];
    } else if (a == "--prefs") {
      if (!NeedValue(i, argc, a)) return 2;
      options.prefsFile = argv[++i];
    } else if (a == "--script") {
      if (!NeedValue(i, argc, a)) return 2;
      script = argv[++i];
    } else if (a == "--quiet") {
      quiet = true;
    } else {
      args.push_back(a);
    }
  }
  if (options.tempDir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    options.tempDir = tmp && *tmp ? tmp : "/tmp";
  }
  if (options.userDir.empty()) {
    // The per-user folder of the host program: $XDG_CONFIG_HOME/vorpa-host or ~/.config/vorpa-host.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path dir;
    if (config && *config)
      dir = std::filesystem::path(config) / "vorpa-host";
    else if (home && *home)
      dir = std::filesystem::path(home) / ".config" / "vorpa-host";
    std::error_code ec;
    if (!dir.empty() && (std::filesystem::create_directories(dir, ec), std::filesystem::is_directory(dir, ec)))
      options.userDir = dir.string();
    else
      options.userDir = options.tempDir;
  }
  options.echo = !quiet;

  // Parse the commands before starting, so that a typo costs nothing.
  std::vector<vorpa::cli::Invocation> invocations;
  std::string error;
  if (!vorpa::cli::ParseCommands(args, &invocations, &error)) {
    std::cerr << "vorpa-host: " << error << "\n\n";
    PrintUsage(std::cerr);
    return 2;
  }

  vorpa::host::Session session(options);
  vorpa::cli::Context ctx;
  ctx.quiet = quiet;
  vorpa::cli::BeforeStart(ctx);
  if (!script.empty() && !vorpa::host::LoadScript(script, &error)) {
    std::cerr << "vorpa-host: script " << script << ": " << error << "\n";
    return 2;
  }
  std::vector<std::string> errors;
  vorpa::host::LoadModules(pluginDir, &errors);
  for (const auto& e : errors) std::cerr << "vorpa-host: " << e << "\n";
  if (vorpa::host::Modules().empty()) std::cerr << "vorpa-host: no module found in " << pluginDir << "\n";
  vorpa::host::Start();

  int status = 0;
  for (const auto& inv : invocations) {
    const size_t dialogsBefore = vorpa::host::DialogRecords().size();
    const int r = inv.command->run(ctx, inv.args);
    if (!quiet) PrintDialogs(dialogsBefore);
    if (r != 0) {
      status = r;
      break;
    }
  }
  return status;
}
