// hushwave-cli: the command-line front end over the same engine as the desktop program.

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

#include "audio/filefailure.h"
#include "audio/waveread.h"
#include "cli/commandline.h"
#include "cli/progressboard.h"
#include "cli/terminalhost.h"
#include "cli/texts.h"
#include "decode/sourcefile.h"
#include "engine/engine.h"
#include "engine/messages.h"
#include "engine/tempfolder.h"

namespace {

std::atomic<bool> BreakFlag{false};
// The signal that stopped the run, 0 if none: the exit status is then 128 + its number, as a
// shell reports a command that a signal ended.
std::atomic<int> StopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler may touch only lock-free atomics");

// The stages test the flag after every block and close their files as valid WAV files of what
// they wrote, so stopping is left to them rather than done here.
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
    const auto dir = MakeUniqueFolder(*base, "cli-");
    if (!dir) {
      error = base->string();
      return false;
    }
    Dir = *dir;
    return true;
  }
  ~TRunFolder() {
    std::error_code ec;
    if (!Dir.empty()) std::filesystem::remove_all(Dir, ec);
  }
  const std::filesystem::path& Path() const { return Dir; }

private:
  std::filesystem::path Dir;
};

bool ProcessOne(const TCommandLine& cmd, const std::filesystem::path& file, const std::filesystem::path& jobFolder,
                TProgressBoard& board) {
  const int line = board.AddLine(file.filename().string());
  TTerminalHost host(board, line, file, BreakFlag);

  // Refuse what cannot even be opened before any output exists. A file the WAV reader refuses for
  // its format goes on to be decoded, which refuses it with its own message if it must.
  {
    ClearFileFailure();
    TWaveRead probe;
    if (!probe.Open(file) && LastFileFailure()) {
      host.ErrorDialog(Messages::BrokenWave);
      if (LastFileFailure()) host.FailureReason(LastFileFailure());
      host.ReportFailure();
      board.Finish(line, false);
      return false;
    }
  }

  TEngine engine(host);
  engine.Params = cmd.Params;
  engine.MidiParam = cmd.MidiParam;
  engine.ProcessTempPath = jobFolder / ProcessTempName;
  const bool ok = ProcessSourceFile(engine, file, cmd.OutputDir, cmd.KeyShift);
  if (!ok) host.ReportFailure();
  board.Finish(line, ok);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  TParseResult parsed = ParseCommandLine(argc, argv);
  if (!parsed.Run) {
    std::fprintf(parsed.ExitCode == 0 ? stdout : stderr, "%s\n", parsed.Text.c_str());
    return parsed.ExitCode;
  }
  const TCommandLine& cmd = parsed.Command;

  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);

  TRunFolder runFolder;
  std::string error;
  if (!runFolder.Make(error)) {
    std::fprintf(stderr, "hushwave-cli: %s\n", Format(Text(TText::TempFolderFailed), {error}).c_str());
    return 1;
  }

  TProgressBoard board(stderr, !cmd.Quiet && ::isatty(STDERR_FILENO));
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(cmd.Jobs), cmd.Files.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> anyFailed{false};

  auto work = [&](std::size_t worker) {
    const auto jobFolder = runFolder.Path() / std::to_string(worker);
    std::error_code ec;
    std::filesystem::create_directory(jobFolder, ec);
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= cmd.Files.size()) return;
      // After Ctrl-C no further file is started; the running one stops at its next block.
      if (BreakFlag.load() || !ProcessOne(cmd, cmd.Files[i], jobFolder, board)) anyFailed.store(true);
    }
  };

  std::vector<std::thread> threads;
  for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(work, w);
  work(0);
  for (auto& t : threads) t.join();
  if (const int signal = StopSignal.load(); signal != 0) return 128 + signal;
  return anyFailed.load() ? 1 : 0;
}
