// The host's status bar as vorpa-host shows it: one line of the error stream with the status text
// and the bar's percentage, rewritten in place (carriage return) and blanked when the status bar is
// cleared or a command ends. Console lines echoed while the line shows are written above it.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "host_runtime.h"

namespace vorpa::cli {

class StatusLine {
 public:
  // shown: whether the line is drawn at all; width: the terminal's columns (0: no limit).
  StatusLine(bool shown, size_t width);
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  // A status-bar call of the host.
  void Status(const vorpa::host::StatusCall& call);
  // A console line: echoed to standard output when echo is on, with the status line out of its way.
  void Console(const std::string& text, bool echo);
  // Blanks the line and forgets the status (the end of a command).
  void End();

 private:
  std::string Compose() const;
  void Draw();
  void Blank();

  std::mutex m_mutex;
  const bool m_shown;
  const size_t m_width;
  std::string m_text;
  Int32 m_percent = -1;  // -1: no percentage (no bar, or a spinning one)
  std::string m_drawn;   // what the line shows now
};

// Whether the error stream is a terminal, and its width in columns (0 when unknown).
bool ErrorStreamIsTerminal();
size_t ErrorStreamWidth();

}  // namespace vorpa::cli
