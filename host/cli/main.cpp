// vorpa-host: the command-line host program. Loads every module of a plug-in folder, starts them,
// runs the commands given on the command line and prints the host's console.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli_commands.h"
#include "host_gui.h"
#include "host_runtime.h"
#include "status_line.h"

namespace {

void PrintUsage(std::ostream& out) {
  out << "usage: vorpa-host [options] [command [arguments] ...]\n"
         "\n"
         "Starts the host with every module of the plug-in folder (each subfolder with a module\n"
         "library), runs the commands and echoes the host's console: first what the modules print\n"
         "while they start, then what the commands print. While a command runs, the host's status\n"
         "bar (its text and percentage) is one line of the error stream when that is a terminal.\n"
         "\n"
         "Exit status: 0 when every command worked; else the first failing command's status (1, "
         "or\n"
         "2 for wrong arguments). A command that showed an error or warning box has failed: the\n"
         "box is also written to the error stream, also with --quiet. 2 for a wrong command line\n"
         "or a plug-in folder that does not exist; 1 for a script that cannot be used (nothing\n"
         "runs), and 1 when the commands worked but a module refused to start or the preferences\n"
         "file could not be written.\n"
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
         "                        a preferences file that cannot be read is kept aside as\n"
         "                        FILE.damaged-..., any other file is refused and kept as it is\n"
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
         "                          \"faults\": [{\"fault\": \"AllocObject\", \"key\": 5102, "
         "\"skip\": 0,\n"
         "                                      \"times\": 1}, ...]  host faults to inject (the "
         "kinds\n"
         "                                      of host/include/c4d_memory.h)\n"
         "                          \"dialogs\": [...]             dialogs (see "
         "host/include/host_gui.h)\n"
         "                        an unanswered box gets No, Cancel or OK; an unanswered file\n"
         "                        dialog or rename prompt is cancelled\n"
         "  --quiet               do not echo the console\n"
         "  --keep-going          run the later commands also after one failed, as a user goes on\n"
         "                        after an error box (Edit > Undo, save); the exit status is the\n"
         "                        first failing command's\n"
         "  --progress            show the status bar on the error stream even when it is not a\n"
         "                        terminal\n"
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

// One line per dialog the last command showed, with what the scripted user did, and the rows of
// its tree views.
void PrintDialogs(size_t from) {
  const auto& records = vorpa::host::DialogRecords();
  if (from > records.size()) from = 0;
  for (size_t i = from; i < records.size(); ++i) {
    const auto& d = records[i];
    std::cout << "dialog " << d.resource;
    if (!d.title.empty()) std::cout << " \"" << vorpa::host::TerminalText(d.title) << "\"";
    std::cout << ": "
              << (!d.opened  ? "not opened"
                  : d.result ? "confirmed"
                             : "cancelled")
              << ", " << (d.scripted ? "scripted" : "unscripted") << ", " << d.commands.size()
              << " commands";
    if (!d.errors.empty()) std::cout << ", " << d.errors.size() << " errors";
    std::cout << "\n";
    for (const auto& e : d.errors) std::cout << "  " << vorpa::host::TerminalText(e) << "\n";
    // The rows of its tree views as the user last saw them.
    if (d.snapshots.empty()) continue;
    for (const auto& [id, g] : d.snapshots.back().gadgets) {
      if (g.tree.drawings == 0) continue;
      std::cout << "  tree view " << id << ", " << g.tree.rows.size()
                << " rows as last shown (* selected):\n";
      for (const auto& line : vorpa::host::TreeTable(g.tree))
        std::cout << "  " << vorpa::host::TerminalText(line) << "\n";
    }
  }
}

// The actions of the script that the dialogs of the last command refused, on the error stream with
// their places in the script, also with --quiet. Answers whether there was one.
bool ReportScriptMistakes(size_t from, const std::string& script) {
  const auto& records = vorpa::host::DialogRecords();
  bool any = false;
  for (size_t i = from; i < records.size(); ++i)
    for (const std::string& mistake : records[i].mistakes) {
      std::cout << std::flush;
      std::cerr << "vorpa-host: script " << script << ": " << vorpa::host::TerminalText(mistake)
                << "\n";
      any = true;
    }
  return any;
}

// The icon of a message box, which tells its kind.
GEMB BoxIcon(GEMB flags) {
  return flags & (GEMB::ICONSTOP | GEMB::ICONQUESTION | GEMB::ICONASTERISK);
}

const char* BoxKind(GEMB flags) {
  switch (BoxIcon(flags)) {
    case GEMB::ICONSTOP: return "error";
    case GEMB::ICONEXCLAMATION: return "warning";
    case GEMB::ICONASTERISK: return "info";
    case GEMB::ICONQUESTION: return "question";
    default: return "message";
  }
}

// The message boxes the last command showed: on standard output (unless quiet) one line per box
// with its kind, its text and the answer it got; error and warning boxes also on the error stream.
// Answers whether there was an error or warning box.
bool ReportBoxes(size_t from, bool quiet) {
  const auto& boxes = vorpa::host::Recorded().boxes;
  if (from > boxes.size()) from = 0;
  bool failed = false;
  for (size_t i = from; i < boxes.size(); ++i) {
    const auto& b = boxes[i];
    if (!quiet)
      std::cout << "box " << BoxKind(b.flags) << ": \"" << vorpa::host::TerminalText(b.text)
                << "\" answered " << static_cast<int>(b.answer) << (b.scripted ? " (scripted)" : "")
                << "\n";
    if (vorpa::cli::IsFailureBox(b.flags)) {
      std::cout << std::flush;
      std::cerr << "vorpa-host: " << BoxKind(b.flags) << ": " << vorpa::host::TerminalText(b.text)
                << "\n";
      failed = true;
    }
  }
  std::cout << std::flush;
  return failed;
}

// The host's notes from the given one on (a refused module, resources that did not load, a
// preferences file that could not be read or written), on stderr.
void PrintNotes(size_t from) {
  const auto& notes = vorpa::host::Recorded().notes;
  for (size_t i = from; i < notes.size(); ++i)
    std::cerr << "vorpa-host: " << vorpa::host::TerminalText(notes[i]) << "\n";
}

// The options of the program, each with the number of values it takes.
const std::map<std::string, int>& Options() {
  static const std::map<std::string, int> options = {{"-h", 0},
                                                     {"--help", 0},
                                                     {"--plugins", 1},
                                                     {"--version-type", 1},
                                                     {"--api-version", 1},
                                                     {"--user-dir", 1},
                                                     {"--temp-dir", 1},
                                                     {"--prefs", 1},
                                                     {"--script", 1},
                                                     {"--quiet", 0},
                                                     {"--keep-going", 0},
                                                     {"--progress", 0}};
  return options;
}

// An option's value is the next word, unless that is an option or a command: then the value was
// left out (`--temp-dir open FILE`), and the option is named.
bool NeedValue(int i, int argc, char** argv, const std::string& opt) {
  if (i + 1 < argc && !Options().count(argv[i + 1]) && !vorpa::cli::FindCommand(argv[i + 1]))
    return true;
  std::cerr << "vorpa-host: option " << opt << " needs a value\n";
  return false;
}

// The number after a numeric option (decimal, within Int32).
bool NumberValue(int& i, int argc, char** argv, const std::string& opt, Int32* value) {
  if (!NeedValue(i, argc, argv, opt)) return false;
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

// What the command line asks for.
struct ProgramOptions {
  vorpa::host::SessionOptions session;
  std::string pluginDir = VORPA_DEFAULT_PLUGIN_DIR;
  std::string script;
  bool quiet = false;
  bool progress = false;
  bool keepGoing = false;
  bool help = false;
  std::vector<std::string> args;  // the commands with their arguments
};

// Reads the options; the other arguments are the commands. False after saying what is wrong. Help
// ends the reading at once.
bool ParseOptions(int argc, char** argv, ProgramOptions* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      o->help = true;
      return true;
    } else if (a == "--plugins") {
      if (!NeedValue(i, argc, argv, a)) return false;
      o->pluginDir = argv[++i];
    } else if (a == "--version-type") {
      Int32 type = 0;
      if (!NumberValue(i, argc, argv, a, &type)) return false;
      o->session.versionType = static_cast<VERSIONTYPE>(type);
    } else if (a == "--api-version") {
      if (!NumberValue(i, argc, argv, a, &o->session.apiVersion)) return false;
    } else if (a == "--user-dir") {
      if (!NeedValue(i, argc, argv, a)) return false;
      o->session.userDir = argv[++i];
    } else if (a == "--temp-dir") {
      if (!NeedValue(i, argc, argv, a)) return false;
      o->session.tempDir = argv[++i];
    } else if (a == "--prefs") {
      if (!NeedValue(i, argc, argv, a)) return false;
      o->session.prefsFile = argv[++i];
    } else if (a == "--script") {
      if (!NeedValue(i, argc, argv, a)) return false;
      o->script = argv[++i];
    } else if (a == "--quiet") {
      o->quiet = true;
    } else if (a == "--keep-going") {
      o->keepGoing = true;
    } else if (a == "--progress") {
      o->progress = true;
    } else {
      o->args.push_back(a);
    }
  }
  return true;
}

// The temporary folder ($TMPDIR or /tmp) and the per-user folder of the host program
// ($XDG_CONFIG_HOME/vorpa-host or ~/.config/vorpa-host, else the temporary folder) when not given.
void ChooseFolders(vorpa::host::SessionOptions& options) {
  if (options.tempDir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    options.tempDir = tmp && *tmp ? tmp : "/tmp";
  }
  if (!options.userDir.empty()) return;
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

// Loads the script of answers and the modules of the plug-in folder, and starts the modules. False
// when the script cannot be used; *started false when a module refused to start.
bool StartHost(const ProgramOptions& o, vorpa::cli::Context& ctx, bool* started) {
  vorpa::cli::BeforeStart(ctx);
  std::string error;
  if (!o.script.empty() && !vorpa::host::LoadScript(o.script, &error)) {
    std::cerr << "vorpa-host: script " << o.script << ": " << error << "\n";
    return false;
  }
  ctx.script = o.script;
  ctx.scriptFileAnswers = vorpa::host::PendingFileSelects();
  std::vector<std::string> errors;
  vorpa::host::LoadModules(o.pluginDir, &errors);
  for (const auto& e : errors) std::cerr << "vorpa-host: " << e << "\n";
  if (vorpa::host::Modules().empty())
    std::cerr << "vorpa-host: no module found in " << o.pluginDir << "\n";
  // The dialog scripts name dialogs and gadgets of the modules' resources.
  std::vector<std::string> resFolders;
  for (const auto& m : vorpa::host::Modules()) resFolders.push_back(m.folder + "/res");
  if (!vorpa::host::CheckDialogScripts(resFolders, &error)) {
    std::cerr << "vorpa-host: script " << o.script << ": " << error << "\n";
    return false;
  }
  *started = vorpa::host::Start();
  // What went wrong while the modules loaded and started (a refused init, resources that did not
  // load, an unreadable preferences file).
  PrintNotes(0);
  return true;
}

// Runs the commands in order until one fails (with keepGoing all of them); answers the exit status,
// the first failing command's. A command that showed an error or warning box has failed.
int RunCommands(const std::vector<vorpa::cli::Invocation>& invocations, vorpa::cli::Context& ctx,
                vorpa::cli::StatusLine& statusLine, bool keepGoing) {
  int status = 0;
  for (const auto& inv : invocations) {
    const size_t dialogsBefore = vorpa::host::DialogRecords().size();
    const size_t boxesBefore = vorpa::host::Recorded().boxes.size();
    int r = inv.command->run(ctx, inv.args);
    statusLine.End();
    if (!ctx.quiet) PrintDialogs(dialogsBefore);
    if (ReportScriptMistakes(dialogsBefore, ctx.script) && r == 0) r = 1;
    if (ReportBoxes(boxesBefore, ctx.quiet) && r == 0) r = 1;
    if (r != 0 && status == 0) status = r;
    if (r != 0 && !keepGoing) break;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  vorpa::host::UseHostMemorySettings(argv);
  ProgramOptions o;
  if (!ParseOptions(argc, argv, &o)) return 2;
  if (o.help) {
    PrintUsage(std::cout);
    return 0;
  }
  ChooseFolders(o.session);

  // Parse the commands before starting, so that a typo costs nothing.
  std::vector<vorpa::cli::Invocation> invocations;
  std::string error;
  if (!vorpa::cli::ParseCommands(o.args, &invocations, &error)) {
    std::cerr << "vorpa-host: " << error << "\n\n";
    PrintUsage(std::cerr);
    return 2;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(o.pluginDir, ec)) {
    std::cerr << "vorpa-host: the plug-in folder " << o.pluginDir
              << (std::filesystem::exists(o.pluginDir, ec) ? " is not a folder\n"
                                                           : " does not exist\n");
    return 2;
  }

  // A preferences file is a regular file: a FIFO would stop the host (and every host waiting for
  // its lock), a device would never end.
  if (!o.session.prefsFile.empty() &&
      vorpa::cli::RefuseNonRegularFile(o.session.prefsFile, "a preferences file"))
    return 1;

  // The console and the status bar are shown as they happen; the status line outlives the session.
  const bool terminal = vorpa::cli::ErrorStreamIsTerminal();
  vorpa::cli::StatusLine statusLine(o.progress || terminal,
                                    terminal ? vorpa::cli::ErrorStreamWidth() : 0);
  o.session.echo = false;
  vorpa::host::Session session(o.session);
  const bool echo = !o.quiet;
  vorpa::host::SetConsoleObserver([&statusLine, echo](const vorpa::host::ConsoleLine& line) {
    statusLine.Console(line.text, echo);
  });
  vorpa::host::SetStatusObserver(
      [&statusLine](const vorpa::host::StatusCall& call) { statusLine.Status(call); });

  vorpa::cli::Context ctx;
  ctx.quiet = o.quiet;
  bool started = true;
  if (!StartHost(o, ctx, &started)) return 1;
  int status = 0;
  if (invocations.empty())
    std::cerr << "vorpa-host: no command given; vorpa-host --help lists the commands\n";
  else
    status = RunCommands(invocations, ctx, statusLine, o.keepGoing);

  if (const size_t dropped = vorpa::host::Recorded().consoleDropped)
    std::cerr << "vorpa-host: the console was full: " << dropped << " later lines (of "
              << vorpa::host::Recorded().console.size() - 1 + dropped
              << ") were not kept or shown\n";

  // The session ends here rather than with `session`, so that a preferences file that could not
  // be written is said and counts.
  const size_t notesBefore = vorpa::host::Recorded().notes.size();
  const bool saved = vorpa::host::Shutdown();
  PrintNotes(notesBefore);
  if ((!saved || !started) && status == 0) status = 1;
  return status;
}
