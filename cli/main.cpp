// hushwave-cli: the command-line front end over the same engine as the desktop program.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/commandline.h"
#include "cli/progressboard.h"
#include "cli/terminalprogress.h"
#include "cli/texts.h"
#include "engine/logger.h"
#include "engine/outputnames.h"
#include "engine/progress.h"
#include "engine/tempfolder.h"
#include "song/analysesong.h"
#include "song/completeresult.h"
#include "song/processsong.h"

namespace {

// Raised by SIGINT, SIGTERM and SIGHUP (a closed terminal); each song's stop token follows it.
std::atomic<bool> BreakFlag{false};
// Threads each song's spectral pass uses: the cores left over by the songs processed at once.
int PassThreads = 1;
// The signal that stopped the run, 0 if none: the exit status is then 128 + its number, as a
// shell reports a command that a signal ended.
std::atomic<int> StopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler may touch only lock-free atomics");

// The stages test the stop request after every block and leave no result behind, so stopping is
// left to them rather than done here.
extern "C" void OnStopSignal(int signal) {
  StopSignal.store(signal);
  BreakFlag.store(true);
}

// The temporary folder of this run: a fresh folder inside the user's private one, so that two
// runs at the same time (or two jobs of one run) never share the pipeline's temporary file.
class TRunFolder {
public:
  bool Make(std::string& error) {
    const auto base = PrivateTempFolder(error);
    if (!base) return false;
    SweepLeftovers(*base);
    const auto dir = MakeUniqueFolder(*base, TempNames::RunFolder);
    if (!dir) {
      error = base->string();
      return false;
    }
    Dir.emplace(*dir);
    return true;
  }
  const std::filesystem::path& Path() const { return Dir->Path(); }

private:
  std::optional<TScratchFolder> Dir;
};

std::mutex StdoutLock;

// The run's log on the terminal: its lines go between the board's, as the songs' errors do.
class TBoardLog final : public TLogger {
public:
  explicit TBoardLog(TProgressBoard& board) : Board(board) {}
  void Note(std::string_view text) override { Board.Error("note", std::string(text)); }
  void Warning(std::string_view text) override { Board.Error("warning", std::string(text)); }

private:
  TProgressBoard& Board;
};

// The options that apply a suggestion, as --auto would apply it in `mode`.
std::string SuggestedOptions(const TVoiceSuggestion& suggestion, TMode mode) {
  const TVoiceSettings& v = suggestion.Settings;
  char text[160];
  if (mode == TMode::RemoveVocal) {
    std::snprintf(
        text, sizeof text, "--balance %d --phase-correction %d --amp-tolerance %.1f --phase-tolerance %d --frame %d",
        v.BalancePosition, v.PhaseCorrectionDegrees, v.AmpToleranceDb, v.PhaseToleranceDegrees, v.FrameLength);
  } else {
    std::snprintf(text, sizeof text, "--balance %d --phase-correction %d", v.BalancePosition, v.PhaseCorrectionDegrees);
  }
  return text;
}

// The suggestion for one song, or the reason there is none (printed on the board).
std::optional<TVoiceSuggestion> Suggest(const std::filesystem::path& file, const std::filesystem::path& jobFolder,
                                        const std::stop_token& stop, TProgressBoard& board, int line) {
  const std::string label = DisplayName(file) + ": " + Text(TText::Analysing);
  const TSongAnalysis analysis = AnalyseAnySong(
      file, TAnalysisOptions{}, stop, [&](double f) { board.Update(line, PercentOf(f), label); }, jobFolder);
  std::optional<TFailure> failure;
  switch (analysis.Outcome) {
    case TAnalysisOutcome::Done: return SuggestVoiceSettings(analysis.Histograms);
    case TAnalysisOutcome::Stopped: failure = TFailure{TFailureKind::Cancelled, file, {}}; break;
    case TAnalysisOutcome::MonoSource: failure = TFailure{TFailureKind::MonoSource, file, {}}; break;
    case TAnalysisOutcome::Unreadable:
      failure = TFailure{analysis.Reason ? TFailureKind::SourceUnreadable : TFailureKind::SourceUnsupported, file,
                         analysis.Reason};
      break;
  }
  board.Error(file.string(), TTerminalProgress::FailureLine(file, *failure));
  return std::nullopt;
}

bool ProcessOne(const TCommandLine& cmd, const std::filesystem::path& file, const std::filesystem::path& jobFolder,
                const std::stop_token& stop, TProgressBoard& board) {
  const int line = board.AddLine(file.filename().string());
  const TSongJob job{file, cmd.OutputDir, cmd.KeyShift, jobFolder, PassThreads, cmd.KeyMethod, cmd.Result};
  // A resumed run: the songs a stopped run finished are done already; a result that is cut short
  // (or is no file at all) is not.
  const auto outputs = SongOutputs(job, cmd.Settings);
  const int waveBits = cmd.Result.Format == TResultFormat::Wav24 ? 24 : 0;
  const auto complete = [waveBits](const std::filesystem::path& output) { return CompleteResult(output, waveBits); };
  if (cmd.SkipExisting && !cmd.Suggest && std::all_of(outputs.begin(), outputs.end(), complete)) {
    board.Update(line, 100, Format(Text(TText::Skipped), {DisplayName(file)}));
    board.Finish(line, true);
    return true;
  }
  TSettings settings = cmd.Settings;
  if (cmd.Suggest || cmd.Auto) {
    const auto suggestion = Suggest(file, jobFolder, stop, board, line);
    if (!suggestion) {
      board.Finish(line, false);
      return false;
    }
    if (cmd.Suggest) {
      {
        std::lock_guard lock(StdoutLock);
        std::printf("%s: %s  %s\n", file.c_str(), SuggestedOptions(*suggestion, settings.Mode).c_str(),
                    SuggestionNoteText(Summarise(*suggestion)).c_str());
        std::fflush(stdout);
      }
      board.Finish(line, true);
      return true;
    }
    settings = ApplySuggestion(settings, *suggestion);
  }
  TTerminalProgress progress(board, line, file, settings.Mode);
  TBoardLog log(board);
  const TSongOutcome outcome = ProcessSong(job, settings, progress, stop, log);
  if (outcome.Failure) board.Error(file.string(), TTerminalProgress::FailureLine(file, *outcome.Failure));
  for (const TWarning& warning : outcome.Warnings)
    board.Error(file.string(), std::string(Text(TText::Warning)) + ": " + WarningText(warning));
  board.Finish(line, outcome.Ok());
  return outcome.Ok();
}

}  // namespace

int main(int argc, char** argv) {
  TParseResult parsed = ParseCommandLine(argc, argv);
  if (!parsed.Run) {
    std::fprintf(parsed.ExitCode == 0 ? stdout : stderr, "%s\n", parsed.Text.c_str());
    return parsed.ExitCode;
  }
  const TCommandLine& cmd = parsed.Command;

  // Without SA_RESTART, so that a system call caught waiting by the signal returns rather than
  // waiting on.
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);

  TRunFolder runFolder;
  std::string error;
  if (!runFolder.Make(error)) {
    std::fprintf(stderr, "hushwave-cli: %s\n", Format(Text(TText::TempFolderFailed), {error}).c_str());
    return 1;
  }

  // What runs of this host that have ended left in the folders this run writes to.
  std::set<std::filesystem::path> outputFolders;
  for (const auto& file : cmd.Files)
    for (const auto& output :
         SongOutputs({file, cmd.OutputDir, cmd.KeyShift, {}, 1, cmd.KeyMethod, cmd.Result}, cmd.Settings))
      outputFolders.insert(output.parent_path());
  for (const auto& folder : outputFolders) SweepLeftovers(folder);

  TProgressBoard board(stderr, !cmd.Quiet && ::isatty(STDERR_FILENO));
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(cmd.Jobs), cmd.Files.size());
  std::atomic<std::size_t> next{0};
  PassThreads = std::clamp(static_cast<int>(std::thread::hardware_concurrency() / workers), 1, 2);
  std::atomic<bool> anyFailed{false};

  // Signal handlers may touch nothing but lock-free atomics, so the flag is handed on to the songs'
  // stop source by a watcher thread rather than from the handler.
  std::stop_source stop;
  std::jthread watcher([&stop](const std::stop_token& done) {
    while (!done.stop_requested()) {
      if (BreakFlag.load()) {
        stop.request_stop();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  auto work = [&](std::size_t worker) {
    const auto jobFolder = runFolder.Path() / std::to_string(worker);
    std::error_code ec;
    std::filesystem::create_directory(jobFolder, ec);
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= cmd.Files.size()) return;
      // After Ctrl-C no further file is started; the running one stops at its next block.
      if (BreakFlag.load() || !ProcessOne(cmd, cmd.Files[i], jobFolder, stop.get_token(), board)) anyFailed.store(true);
    }
  };

  std::vector<std::thread> threads;
  for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(work, w);
  work(0);
  for (auto& t : threads) t.join();
  watcher.request_stop();
  watcher.join();
  if (const int signal = StopSignal.load(); signal != 0) return 128 + signal;
  return anyFailed.load() ? 1 : 0;
}
