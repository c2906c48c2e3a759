#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// The terminal display of a run: one line per file being processed, with a bar, the percentage,
// the stage text and the time left; finished files scroll up as one line each. Several jobs
// report at once, so every call takes the board's lock. Draws nothing when disabled (stderr is
// not a terminal, or --quiet); errors are always printed.
// `text` (UTF-8) cut to at most `columns` terminal cells, East Asian wide characters taking two;
// a character is never split. columns ≤ 0 means no limit.
std::string FitToColumns(const std::string& text, int columns);

class TProgressBoard {
public:
  TProgressBoard(std::FILE* out, bool enabled);

  int AddLine(const std::string& name);  // a slot for one file; returns its id
  // `label` is the line's text after the bar: the file's name and its stage, as the host words it.
  void Update(int id, int percent, const std::string& label);
  void Finish(int id, bool ok);
  void Error(const std::string& name, const std::string& message);

private:
  struct TLine {
    std::string Name;
    std::string Stage;
    int Percent = 0;
    bool Active = true;
    std::chrono::steady_clock::time_point StageStart;
  };

  void Redraw(bool force);
  void EraseActive();
  std::string Render(const TLine& line) const;
  int TerminalColumns() const;

  std::FILE* Out;
  bool Enabled;
  std::mutex Lock;
  std::vector<TLine> Lines;
  int DrawnRows = 0;
  std::chrono::steady_clock::time_point LastDraw;
};
