// The status bar on a line of the error stream.
#include "status_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace vorpa::cli {

StatusLine::StatusLine(bool shown, size_t width) : m_shown(shown), m_width(width) {}

// Updates the kept text or percentage under the lock, then redraws. Draw writes nothing when the
// composed line is unchanged.
void StatusLine::Status(const vorpa::host::StatusCall& call) {
  std::lock_guard lock(m_mutex);
  switch (call.kind) {
    case vorpa::host::StatusKind::Text: m_text = call.text; break;
    case vorpa::host::StatusKind::Bar: m_percent = call.value; break;
    case vorpa::host::StatusKind::Spin: m_percent = -1; break;
    case vorpa::host::StatusKind::Clear:
      m_text.clear();
      m_percent = -1;
      break;
  }
  Draw();
}

void StatusLine::Console(const std::string& text, bool echo) {
  if (!echo) return;
  std::lock_guard lock(m_mutex);
  // Taken before Blank, which empties m_drawn, so that the line is redrawn only if it was showing
  // before the console line.
  const bool showing = !m_drawn.empty();
  Blank();
  const std::string shown = vorpa::host::TerminalText(text);
  std::fwrite(shown.data(), 1, shown.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  if (showing) Draw();
}

void StatusLine::End() {
  std::lock_guard lock(m_mutex);
  m_text.clear();
  m_percent = -1;
  Blank();
}

std::string StatusLine::Compose() const {
  std::string line = m_text;
  if (m_percent >= 0) {
    if (!line.empty()) line += ' ';
    line += std::to_string(m_percent) + "%";
  }
  // A line wider than the terminal would wrap, and the carriage return would not reach its start.
  if (m_width > 1 && line.size() > m_width - 1) {
    // The limit is counted in bytes. Stepping back past UTF-8 continuation bytes (10xxxxxx) cuts
    // before a whole character. With width 10, if byte 9 continues a character, cut moves back to
    // that character's lead byte.
    size_t cut = m_width - 1;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
  }
  return line;
}

void StatusLine::Draw() {
  if (!m_shown) return;
  const std::string line = Compose();
  if (line == m_drawn) return;
  if (line.empty()) {
    Blank();
    return;
  }
  std::string out = "\r" + line;
  // Spaces overwrite the tail of a longer previous line. If "Loading 50%" (11 bytes) was drawn and
  // the new line is "Done" (4 bytes), 7 spaces follow.
  if (m_drawn.size() > line.size()) out.append(m_drawn.size() - line.size(), ' ');
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
  m_drawn = line;
}

void StatusLine::Blank() {
  if (m_drawn.empty()) return;
  // The final carriage return leaves the cursor at column 0 for the next output.
  const std::string out = "\r" + std::string(m_drawn.size(), ' ') + "\r";
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
  m_drawn.clear();
}

bool ErrorStreamIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

size_t ErrorStreamWidth() {
  winsize size{};
  // A failed query (not a terminal, for example) gives 0.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace vorpa::cli
