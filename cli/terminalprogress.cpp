/*
 * Feeds one song's line on the shared progress board from the pipeline's stage reports, passing on
 * only changes of stage or whole percent, and builds the single error line printed for a song that
 * failed.
 */
#include "cli/terminalprogress.h"

#include <cmath>

#include "cli/texts.h"
#include "engine/outputnames.h"
#include "engine/progress.h"

TTerminalProgress::TTerminalProgress(TProgressBoard& board, int line, const std::filesystem::path& file, TMode mode)
    : Board(board), Line(line), DisplayName(::DisplayName(file)), Mode(mode) {}

void TTerminalProgress::Progress(TStage stage, double fraction) {
  const int percent = PercentOf(fraction);
  // Percent starts at -1, so the first report always passes; after that, repeats at the same whole
  // percent skip the board's lock.
  if (stage == Stage && percent == Percent) return;
  Stage = stage;
  Percent = percent;
  Board.Update(Line, percent, DisplayName + ": " + StageName(stage, Mode));
}

std::string TTerminalProgress::FailureLine(const std::filesystem::path& song, const TFailure& failure) {
  std::string line = FailureText(failure);
  if (!failure.Path.empty() && failure.Path != song) line += " [" + failure.Path.string() + "]";
  if (failure.Reason) line += " (" + ReasonText(failure.Reason) + ")";
  return line;
}
