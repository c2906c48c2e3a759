#include "cli/progressboard.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "cli/texts.h"

namespace {
constexpr int BarWidth = 24;
// Redrawing more often than this only costs time; 10 frames a second reads as smooth.
constexpr auto RedrawInterval = std::chrono::milliseconds(100);
// Cells a code point takes on a terminal: two for the wide and full-width blocks (CJK, kana,
// Hangul, full-width forms), one for everything else.
int CellsOf(std::uint32_t c) {
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
                    (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
                    (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

}  // namespace

std::string FitToColumns(const std::string& text, int columns) {
  if (columns <= 0) return text;
  int used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    std::uint32_t c = lead;
    if (lead >= 0xF0) {
      length = 4;
      c = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = 3;
      c = lead & 0x0F;
    } else if (lead >= 0xC0) {
      length = 2;
      c = lead & 0x1F;
    }
    if (i + length > text.size()) break;  // a cut-off sequence at the end is dropped
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    const int cells = CellsOf(c);
    if (used + cells > columns) break;
    used += cells;
    i += length;
  }
  return text.substr(0, i);
}

TProgressBoard::TProgressBoard(std::FILE* out, bool enabled) : Out(out), Enabled(enabled) {}

int TProgressBoard::AddLine(const std::string& name) {
  std::lock_guard<std::mutex> guard(Lock);
  Lines.push_back({name, "", 0, true, std::chrono::steady_clock::now()});
  Redraw(true);
  return static_cast<int>(Lines.size()) - 1;
}

void TProgressBoard::Update(int id, int percent, const std::string& stage) {
  std::lock_guard<std::mutex> guard(Lock);
  TLine& line = Lines[static_cast<std::size_t>(id)];
  const bool newStage = stage != line.Stage;
  // A stage starts at 0 %; its own clock gives the time left.
  if (newStage || percent < line.Percent) line.StageStart = std::chrono::steady_clock::now();
  line.Stage = stage;
  line.Percent = std::clamp(percent, 0, 100);
  Redraw(newStage);
}

void TProgressBoard::Finish(int id, bool ok) {
  std::lock_guard<std::mutex> guard(Lock);
  TLine& line = Lines[static_cast<std::size_t>(id)];
  line.Active = false;
  if (!Enabled) return;
  EraseActive();
  std::fprintf(Out, "%s %s\n", Text(ok ? TText::Done : TText::Failed), line.Name.c_str());
  Redraw(true);
}

void TProgressBoard::Error(const std::string& name, const std::string& message) {
  std::lock_guard<std::mutex> guard(Lock);
  EraseActive();
  // Continuation lines of a message are indented under its first line.
  std::string text;
  for (char c : message) {
    text += c;
    if (c == '\n') text += "    ";
  }
  std::fprintf(Out, "hushwave-cli: %s: %s\n", name.c_str(), text.c_str());
  Redraw(true);
}

void TProgressBoard::EraseActive() {
  if (!Enabled) return;
  for (int i = 0; i < DrawnRows; ++i) std::fputs("\x1b[1A\x1b[2K", Out);
  DrawnRows = 0;
}

std::string TProgressBoard::Render(const TLine& line) const {
  const int filled = line.Percent * BarWidth / 100;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(BarWidth - filled), '.');
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", line.Percent);
  const std::string& label = line.Stage.empty() ? line.Name : line.Stage;
  std::string text = "[" + bar + "] " + percent + "  " + label;
  if (line.Percent > 0 && line.Percent < 100) {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - line.StageStart).count();
    const int left = static_cast<int>(elapsed * (100 - line.Percent) / line.Percent + 0.5);
    char seconds[8];
    std::snprintf(seconds, sizeof seconds, "%02d", left % 60);
    text += "  " + Format(Text(TText::TimeLeft), {std::to_string(left / 60), seconds});
  }
  return text;
}

void TProgressBoard::Redraw(bool force) {
  if (!Enabled) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - LastDraw < RedrawInterval) return;
  LastDraw = now;
  EraseActive();
  // A line wider than the terminal would wrap and throw off the count of rows to erase, so each
  // is cut to the width (asked every time: the window may have been resized).
  const int columns = TerminalColumns() - 1;
  for (const TLine& line : Lines) {
    if (!line.Active) continue;
    std::fprintf(Out, "%s\n", FitToColumns(Render(line), columns).c_str());
    ++DrawnRows;
  }
  std::fflush(Out);
}

int TProgressBoard::TerminalColumns() const {
  winsize size{};
  if (ioctl(fileno(Out), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 0;
  return size.ws_col;
}
