#include "cli/terminalhost.h"

TTerminalHost::TTerminalHost(TProgressBoard& board, int line, std::string fileName, const std::atomic<bool>& breakFlag)
    : Board(board), Line(line), FileName(std::move(fileName)), Break(breakFlag) {}

void TTerminalHost::SetProgress(int position) { Board.Update(Line, position, Stage); }

void TTerminalHost::SetStatus(const std::string& text) {
  if (text.empty()) return;  // the pipeline clears the line at the end of a file; keep the last stage shown
  Stage = text;
  Board.Update(Line, 0, Stage);
}

void TTerminalHost::ErrorDialog(const std::string& text) {
  ++Errors;
  Board.Error(FileName, text);
}
