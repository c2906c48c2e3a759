#include "cli/terminalhost.h"

#include "cli/texts.h"
#include "engine/outputnames.h"

TTerminalHost::TTerminalHost(TProgressBoard& board, int line, const std::filesystem::path& file,
                             const std::atomic<bool>& breakFlag)
    : Board(board), Line(line), FileName(file.string()), DisplayName(::DisplayName(file)), Break(breakFlag) {}

void TTerminalHost::SetProgress(int position) { Board.Update(Line, position, Stage); }

void TTerminalHost::SetStatus(const std::string& text) {
  if (text.empty()) return;  // the pipeline clears the line at the end of a file; keep the last stage shown
  // Stage texts carry the file's name, except the key change's "writing" step: add it there.
  Stage = Translate(text.find("：") == std::string::npos ? DisplayName + "：" + text : text);
  Board.Update(Line, 0, Stage);
}

void TTerminalHost::ErrorDialog(const std::string& text) {
  if (!Message) Message = Translate(text);
}

void TTerminalHost::ReportFailure() {
  std::string line;
  if (Message) {
    line = *Message;
    if (Reason) line += " (" + ReasonText(Reason) + ")";
  } else if (Reason) {
    line = std::string(Text(TText::ProcessingFailed)) + ": " + ReasonText(Reason);
  } else {
    line = Text(BreakRequested() ? TText::Cancelled : TText::ProcessingFailed);
  }
  Board.Error(FileName, line);
}
