#pragma once

#include <filesystem>
#include <string>

#include "cli/progressboard.h"
#include "engine/progress.h"
#include "engine/settings.h"
#include "song/processsong.h"

// One song's line on the shared progress board: the stage in the user's language and its share
// done. Called on the thread that processes the song.
class TTerminalProgress : public TProgressSink {
public:
  TTerminalProgress(TProgressBoard& board, int line, const std::filesystem::path& file, TMode mode);

  void Progress(TStage stage, double fraction) override;

  // The error line of a song that failed: the file as the user named it, what went wrong, the file
  // concerned when it is not the song itself (a result, a temporary file), and the system's reason.
  static std::string FailureLine(const std::filesystem::path& song, const TFailure& failure);

private:
  TProgressBoard& Board;
  int Line;
  std::string DisplayName;  // as the progress line shows it
  TMode Mode;
  int Percent = -1;
  TStage Stage = TStage::Decode;
};
