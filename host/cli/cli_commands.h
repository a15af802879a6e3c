// Commands of vorpa-host. Each command registers itself with a static Registrar in its own source
// file (host/cli/cmd_*.cpp), so that adding a command is adding a file.
//
// Command line: every token after a command name up to the next command name belongs to that
// command. Commands run by phase (lower first; within a phase in command-line order), so that
// loading a document can come before an import and saving after it, wherever they are written.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "c4d_types.h"

namespace vorpa::cli {

struct Context {
  bool quiet = false;
  std::string script;            // the script of answers (--script), "" when none
  size_t scriptFileAnswers = 0;  // the file dialog answers ("files") it queued
};

enum Phase { kPhaseLoad = 0, kPhaseRun = 10, kPhaseSave = 20, kPhaseReport = 30 };

struct Command {
  std::string name;   // the token that starts it ("open", "--save")
  std::string usage;  // "open FILE [--merge]"
  std::string help;   // one line
  int minArgs = 0;
  int maxArgs = 0;  // -1: any
  int phase = kPhaseRun;
  std::function<int(Context& ctx, const std::vector<std::string>& args)> run;  // 0 = success
};

std::vector<Command>& Commands();
const Command* FindCommand(const std::string& name);

struct Registrar {
  explicit Registrar(Command c) { Commands().push_back(std::move(c)); }
};

// Work done after the host session exists and before the modules load (e.g. registering script
// areas of other host parts).
using StartHook = std::function<void(Context& ctx)>;
std::vector<StartHook>& StartHooks();
struct StartHookRegistrar {
  explicit StartHookRegistrar(StartHook h) { StartHooks().push_back(std::move(h)); }
};
void BeforeStart(Context& ctx);

// A scene file is a regular file: a path that names a folder, a FIFO, a device or a socket is
// refused with a line on the error stream before anything opens it. True when refused.
bool RefuseNonRegularScene(const std::string& path);
// The same for any file the host reads whole (what: "a document file" ...).
bool RefuseNonRegularFile(const std::string& path, const char* what);

// An error or warning box: the command that showed it has failed.
bool IsFailureBox(GEMB flags);
// Whether a box shown from the given one on (in the recording) is an error or warning box.
bool FailureBoxSince(size_t from);

struct Invocation {
  const Command* command = nullptr;
  std::vector<std::string> args;
};
// Splits the arguments into invocations, sorted by phase.
bool ParseCommands(const std::vector<std::string>& args, std::vector<Invocation>* out,
                   std::string* error);

}  // namespace vorpa::cli
