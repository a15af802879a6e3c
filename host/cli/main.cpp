// vorpa-host: the command-line host program. Loads every module of a plug-in folder, starts them,
// runs the commands given on the command line and prints the host's console.
#include <cerrno>
#include <cstdint>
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
         "Starts the host with every module of the plug-in folder (each subfolder with a module\n"
         "library), runs the commands and echoes the host's console: first what the modules print\n"
         "while they start, then what the commands print. Exit status: 0, the first failing\n"
         "command's status, 2 for a wrong command line, or 1 when the commands succeeded but\n"
         "the preferences file could not be written.\n"
         "\n"
         "options:\n"
         "  --plugins DIR         plug-in folder (default " VORPA_DEFAULT_PLUGIN_DIR
         ")\n"
         "  --version-type N      the host's version type (default 10): 10 the full application;\n"
         "                        0 unknown, 1 lite, 2 benchmark, 3 updater, 4/5 team render\n"
         "                        client/server, 11 command line, 12 Cineware, 14/15 Python;\n"
         "                        the importer registers only its tags in any host but 10\n"
         "  --api-version N       the host API version handed to the modules (default "
      << C4D_HOST_API_VERSION
      << "; modules\n"
         "                        refuse versions below "
      << C4D_MINIMUM_API_VERSION
      << ")\n"
         "  --user-dir DIR        the per-user writable folder (default "
         "$XDG_CONFIG_HOME/vorpa-host\n"
         "                        or ~/.config/vorpa-host)\n"
         "  --temp-dir DIR        the temporary folder (default $TMPDIR or /tmp)\n"
         "  --prefs FILE          preferences file: the world plug-in containers (import presets,\n"
         "                        ...) are read from it at start and written back at the end,\n"
         "                        merged with what other host processes saved to it meanwhile;\n"
         "                        a file that cannot be read is kept aside as FILE.damaged-...\n"
         "                        (default: none, nothing is kept between runs)\n"
         "  --script FILE         a JSON object of answers for the user's prompts, used in order:\n"
         "                          \"boxes\": [\"yes\", \"no\", \"ok\", \"cancel\", ...]  message "
         "boxes\n"
         "                          \"files\": [\"path\", null, ...]   file dialogs (null "
         "cancels)\n"
         "                          \"rename\": [\"text\", null, ...]  rename prompts (null "
         "cancels)\n"
         "                          \"keys\": [{\"key\": \"esc\", \"after\": 0}, ...]  key "
         "presses\n"
         "                          \"dialogs\": [...]             dialogs (see "
         "host/include/c4d_gui.h)\n"
         "                        an unanswered box gets No, Cancel or OK; an unanswered file\n"
         "                        dialog or rename prompt is cancelled\n"
         "  --quiet               do not echo the console\n"
         "  -h, --help            this text\n"
         "\n"
         "Commands run in this order, whatever their place on the command line: --doc, then the\n"
         "others as written, then --save, then the listings.\n"
         "\n"
         "commands:\n";
  for (const auto& c : vorpa::cli::Commands()) {
    std::string head = "  " + c.usage;
    if (head.size() < 24)
      head.resize(24, ' ');
    else
      head += "\n" + std::string(24, ' ');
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
    std::cout << ": "
              << (!d.opened  ? "not opened"
                  : d.result ? "confirmed"
                             : "cancelled")
              << ", " << (d.scripted ? "scripted" : "unscripted") << ", " << d.commands.size()
              << " commands";
    if (!d.errors.empty()) std::cout << ", " << d.errors.size() << " errors";
    std::cout << "\n";
    for (const auto& e : d.errors) std::cout << "  " << e << "\n";
  }
}

// One line per message box the last command showed: its kind, its text and the answer it got.
void PrintBoxes(size_t from) {
  const auto& boxes = vorpa::host::Recorded().boxes;
  if (from > boxes.size()) from = 0;
  for (size_t i = from; i < boxes.size(); ++i) {
    const auto& b = boxes[i];
    const int icon = static_cast<int>(b.flags) & 0x70;
    const char* kind = icon == 16   ? "error"
                       : icon == 48 ? "warning"
                       : icon == 64 ? "info"
                       : icon == 32 ? "question"
                                    : "message";
    std::cout << "box " << kind << ": \"" << b.text << "\" answered " << static_cast<int>(b.answer)
              << (b.scripted ? " (scripted)" : "") << "\n";
  }
}

// The host's notes from the given one on (a refused module, resources that did not load, a
// preferences file that could not be read or written), on stderr.
void PrintNotes(size_t from) {
  const auto& notes = vorpa::host::Recorded().notes;
  for (size_t i = from; i < notes.size(); ++i) std::cerr << "vorpa-host: " << notes[i] << "\n";
}

bool NeedValue(int i, int argc, const std::string& opt) {
  if (i + 1 < argc) return true;
  std::cerr << "vorpa-host: option " << opt << " needs a value\n";
  return false;
}

// The number after a numeric option (decimal, within Int32).
bool NumberValue(int& i, int argc, char** argv, const std::string& opt, Int32* value) {
  if (!NeedValue(i, argc, opt)) return false;
  const char* text = argv[++i];
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (!*text || !end || *end || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
    std::cerr << "vorpa-host: " << opt << " needs a number\n";
    return false;
  }
  *value = static_cast<Int32>(v);
  return true;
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
      Int32 type = 0;
      if (!NumberValue(i, argc, argv, a, &type)) return 2;
      options.versionType = static_cast<VERSIONTYPE>(type);
    } else if (a == "--api-version") {
      if (!NumberValue(i, argc, argv, a, &options.apiVersion)) return 2;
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
    if (!dir.empty() &&
        (std::filesystem::create_directories(dir, ec), std::filesystem::is_directory(dir, ec)))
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
  if (vorpa::host::Modules().empty())
    std::cerr << "vorpa-host: no module found in " << pluginDir << "\n";
  vorpa::host::Start();
  // What went wrong while the modules loaded and started (a refused init, resources that did not
  // load, an unreadable preferences file).
  PrintNotes(0);

  int status = 0;
  for (const auto& inv : invocations) {
    const size_t dialogsBefore = vorpa::host::DialogRecords().size();
    const size_t boxesBefore = vorpa::host::Recorded().boxes.size();
    const int r = inv.command->run(ctx, inv.args);
    if (!quiet) {
      PrintDialogs(dialogsBefore);
      PrintBoxes(boxesBefore);
    }
    if (r != 0) {
      status = r;
      break;
    }
  }
  // The session ends here rather than with `session`, so that a preferences file that could not
  // be written is said and counts.
  const size_t notesBefore = vorpa::host::Recorded().notes.size();
  const bool saved = vorpa::host::Shutdown();
  PrintNotes(notesBefore);
  if (!saved && status == 0) status = 1;
  return status;
}
