// The command table of vorpa-host and the argument parser.
#include <algorithm>

#include "cli_commands.h"
#include "host_runtime.h"

namespace vorpa::cli {

// A function-local static, so the registrars in other files can add their commands during static
// initialization whatever the order the files are initialized in.
std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

// A linear search: the first command registered under that name wins; null when none has it.
const Command* FindCommand(const std::string& name) {
  for (const Command& c : Commands())
    if (c.name == name) return &c;
  return nullptr;
}

std::vector<StartHook>& StartHooks() {
  static std::vector<StartHook> hooks;
  return hooks;
}

// The hooks run in the order they were registered.
void BeforeStart(Context& ctx) {
  for (auto& h : StartHooks()) h(ctx);
}

bool IsFailureBox(GEMB flags) {
  const GEMB icon = flags & (GEMB::ICONSTOP | GEMB::ICONQUESTION | GEMB::ICONASTERISK);
  return icon == GEMB::ICONSTOP || icon == GEMB::ICONEXCLAMATION;
}

// Only boxes recorded at index from or later count, so a count taken before a command ran leaves
// out the boxes of earlier commands.
bool FailureBoxSince(size_t from) {
  const auto& boxes = vorpa::host::Recorded().boxes;
  for (size_t i = from; i < boxes.size(); ++i)
    if (IsFailureBox(boxes[i].flags)) return true;
  return false;
}

bool ParseCommands(const std::vector<std::string>& args, std::vector<Invocation>* out,
                   std::string* error) {
  out->clear();
  // Each word that names a command starts a new invocation; any other word is an argument of the
  // latest one, so a word before the first command is an error.
  for (const std::string& a : args) {
    if (const Command* c = FindCommand(a)) {
      out->push_back(Invocation{c, {}});
      continue;
    }
    if (out->empty()) {
      *error = "unknown command or option \"" + a + "\"";
      return false;
    }
    out->back().args.push_back(a);
  }
  for (const Invocation& inv : *out) {
    const Command& c = *inv.command;
    const int n = static_cast<int>(inv.args.size());
    // A negative maxArgs means no upper limit, as with the 0, -1 of sort and clean.
    if (n < c.minArgs || (c.maxArgs >= 0 && n > c.maxArgs)) {
      *error = "usage: " + c.usage;
      return false;
    }
  }
  // The stable sort orders by phase but keeps the command-line order within each phase.
  std::stable_sort(out->begin(), out->end(), [](const Invocation& a, const Invocation& b) {
    return a.command->phase < b.command->phase;
  });
  return true;
}

}  // namespace vorpa::cli
