// hushwave-cli: the command-line front end over the same engine as the desktop program.

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

#include "audio/waveread.h"
#include "cli/commandline.h"
#include "cli/progressboard.h"
#include "cli/terminalhost.h"
#include "engine/engine.h"
#include "engine/messages.h"
#include "engine/tempfolder.h"

namespace {

std::atomic<bool> BreakFlag{false};

extern "C" void OnInterrupt(int) { BreakFlag.store(true); }

// The temporary folder of this run: a fresh folder inside the user's private one, so that two
// runs at the same time (or two jobs of one run) never share the pipeline's temporary file.
class TRunFolder {
public:
  bool Make(std::string& error) {
    const auto base = PrivateTempFolder(error);
    if (!base) return false;
    const auto dir = MakeUniqueFolder(*base, "cli-");
    if (!dir) {
      error = "cannot create a temporary folder in " + base->string();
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
  const std::string name = file.string();
  const int line = board.AddLine(file.filename().string());
  TTerminalHost host(board, line, name, BreakFlag);

  // Refuse what no stage can read before any output exists: the key-change-only mode would
  // otherwise copy an unreadable file to its output first.
  {
    TWaveRead probe;
    if (!probe.Open(file)) {
      host.ErrorDialog(Messages::BrokenWave);
      board.Finish(line, false);
      return false;
    }
  }

  TEngine engine(host);
  engine.Params = cmd.Params;
  engine.MidiParam = cmd.MidiParam;
  engine.ProcessTempPath = jobFolder / ProcessTempName;
  const bool ok = engine.ProcessSingleFile(file, cmd.OutputDir, cmd.KeyShift);
  if (!ok && !host.ShowedError())
    board.Error(name, BreakFlag.load() ? "cancelled" : "processing failed");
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

  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);

  TRunFolder runFolder;
  std::string error;
  if (!runFolder.Make(error)) {
    std::fprintf(stderr, "hushwave-cli: %s\n", error.c_str());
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
  return anyFailed.load() ? 1 : 0;
}
