#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

#include "audio/filefailure.h"
#include "engine/engine.h"
#include "engine/outputnames.h"
#include "engine/tempfolder.h"

namespace fs = std::filesystem;

namespace {

std::error_code LastSystemError() { return {errno, std::generic_category()}; }

// Why a result cannot take the name `path`: something that is not a regular file (a folder, a
// FIFO, a device, also behind a link) stands there. Nothing when the name is free or a file.
std::error_code InTheWay(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  if (S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  if (!S_ISREG(info.st_mode)) return TFileFailure::NotRegularFile;
  return {};
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Copies the whole of `source` into the file `fd` holds, emptied first: the result of the key
// change without a shift. The source's failures are reported as the source's, the rest as the
// result's.
bool CopyInto(const fs::path& source, int fd, const fs::path& shown, TStageHost& host) {
  const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) {
    host.Fail({TFailureKind::SourceUnreadable, source, LastSystemError()});
    return false;
  }
  if (::ftruncate(fd, 0) != 0) {
    host.Fail(WriteFailure(shown, LastSystemError()));
    ::close(in);
    return false;
  }
  std::vector<char> block(1 << 20);
  off_t at = 0;
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(in, block.data(), block.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      host.Fail({TFailureKind::SourceUnreadable, source, LastSystemError()});
      ok = false;
      break;
    }
    for (ssize_t done = 0; ok && done < got;) {
      const ssize_t put = ::pwrite(fd, block.data() + done, static_cast<std::size_t>(got - done), at);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        host.Fail(WriteFailure(shown, put < 0 ? LastSystemError() : std::make_error_code(std::errc::io_error)));
        ok = false;
        break;
      }
      done += put;
      at += put;
    }
    if (!ok) break;
  }
  ::close(in);
  return ok;
}

// A result while it is being written: a hidden file of its own in the result's folder (made
// exclusively, see PartialResultPattern), held open from its making to its commit. Every stage
// writes it (and reads it back) through that descriptor, so that nothing put at its name in the
// meantime (a link into someone else's file) is ever written through. It takes the result's name
// only once it is complete and on the disk, and only while its name still leads to it. The
// destructor removes it unless it was committed.
class TPartialResult {
public:
  explicit TPartialResult(fs::path result) : Result(std::move(result)) {}
  ~TPartialResult() {
    if (!Path.empty() && StillNamed()) ::unlink(Path.c_str());
    if (Fd >= 0) ::close(Fd);
  }
  TPartialResult(const TPartialResult&) = delete;
  TPartialResult& operator=(const TPartialResult&) = delete;

  std::error_code Make() {
    std::string pattern = (Result.parent_path() / PartialResultPattern(Result.filename().string())).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return LastSystemError();
    // Results are ordinary user files: the mode the user's umask gives, not mkstemp's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    Fd = fd;
    Path = pattern;
    return {};
  }

  // Flushes the file to the disk and gives it the result's name. A result name that is a link
  // keeps the link: the file it leads to is replaced.
  std::error_code Commit() {
    if (::fsync(Fd) != 0) return LastSystemError();
    if (const auto problem = NameProblem()) return problem;
    std::error_code ec;
    fs::path target = Result;
    if (fs::is_symlink(fs::symlink_status(Result, ec))) {
      target = fs::weakly_canonical(Result, ec);
      if (ec) return ec;
    }
    if (::rename(Path.c_str(), target.c_str()) != 0) return LastSystemError();
    Path.clear();
    // What was renamed is what the name held a moment before; had it been swapped in that moment,
    // the stranger's file is not left as the result.
    struct stat mine {
    }, there{};
    if (::fstat(Fd, &mine) != 0 || ::lstat(target.c_str(), &there) != 0 || !SameFile(mine, there)) {
      if (S_ISLNK(there.st_mode)) ::unlink(target.c_str());
      return TFileFailure::Replaced;
    }
    return {};
  }

  TStageFile File() const { return {Fd, Result}; }
  const fs::path& ResultPath() const { return Result; }

private:
  // Why the hidden name no longer leads to the file we hold: gone (its folder, say, was removed)
  // or replaced by something else. Nothing while it does.
  std::error_code NameProblem() const {
    struct stat mine {
    }, there{};
    if (::fstat(Fd, &mine) != 0 || ::lstat(Path.c_str(), &there) != 0) return LastSystemError();
    if (!SameFile(mine, there)) return TFileFailure::Replaced;
    return {};
  }
  bool StillNamed() const { return !NameProblem(); }

  fs::path Result;
  fs::path Path;
  int Fd = -1;
};

// A failure to make or commit the partial result of `result`: a folder that has gone away is
// named as the folder, anything else is the result's.
TFailure ResultFailure(const fs::path& result, std::error_code reason, bool making) {
  const fs::path folder = result.parent_path();
  std::error_code ec;
  if (reason == std::errc::no_such_file_or_directory && !fs::is_directory(folder, ec))
    return {TFailureKind::OutputFolderGone, folder, reason};
  return making ? CreateFailure(result, reason) : WriteFailure(result, reason);
}

}  // namespace

bool TEngine::ProcessSingleFile(const fs::path& source, const fs::path& destinationFolder, int keyShift) {
  const TMode mode = Settings.Mode;
  const bool writeMidi = mode == TMode::ExtractVocal && Settings.WriteMidi;
  const fs::path resultPath = OutputPath(source, destinationFolder, mode, keyShift, ResultFormat);
  // An encoded result is made from a finished WAV file: a partial result of its own beside the
  // result, which never takes a name.
  const bool separate = Finish && !FinishInPlace;
  TPartialResult result(resultPath);
  std::optional<TPartialResult> separateWave;
  if (separate) separateWave.emplace(resultPath);
  TPartialResult& wave = separate ? *separateWave : result;
  std::optional<TPartialResult> midi;
  if (writeMidi) midi.emplace(MidiPath(source, destinationFolder));
  // The spectral pass's output on its way to the key change: a second partial result beside the
  // first, never a copy elsewhere.
  std::optional<TPartialResult> spectral;
  if (mode != TMode::KeyOnly && keyShift != 0) spectral.emplace(resultPath);

  for (const TPartialResult* partial : {&result, midi ? &*midi : nullptr}) {
    if (partial == nullptr) continue;
    if (const auto problem = InTheWay(partial->ResultPath())) {
      Host.Fail({TFailureKind::OutputNotWritable, partial->ResultPath(), problem});
      return false;
    }
  }
  for (TPartialResult* partial :
       {&result, separate ? &wave : nullptr, midi ? &*midi : nullptr, spectral ? &*spectral : nullptr}) {
    if (partial == nullptr) continue;
    if (const auto problem = partial->Make()) {
      Host.Fail(ResultFailure(partial->ResultPath(), problem, true));
      return false;
    }
  }

  const TStageFile output = wave.File();
  // Runs one stage between BeginStage and EndStage.
  auto stage = [&](TStage which, auto&& run) {
    Host.BeginStage(which);
    const bool ok = run();
    Host.EndStage();
    return ok;
  };

  if (mode != TMode::KeyOnly) {
    const TStageFile passOutput = spectral ? spectral->File() : output;
    if (!stage(TStage::SpectralPass, [&] { return VocalCancel(source, passOutput); })) return false;
    if (midi && !stage(TStage::Transcription, [&] { return ConvertToSMF(passOutput, midi->File(), keyShift); }))
      return false;
    if (spectral) {
      if (!stage(TStage::KeyChange, [&] { return KeyChange(passOutput, output, keyShift); })) return false;
      spectral.reset();
    }
    if (Settings.Normalize && !stage(TStage::Normalize, [&] { return Normalize(output, output); })) return false;
  } else if (keyShift != 0) {
    if (!stage(TStage::KeyChange, [&] { return KeyChange(source, output, keyShift); })) return false;
    if (Settings.Normalize && !stage(TStage::Normalize, [&] { return Normalize(output, output); })) return false;
  } else if (Settings.Normalize) {
    // Key change only, without a shift: the output is the source, normalised ...
    if (!stage(TStage::Normalize, [&] { return Normalize(source, output); })) return false;
  } else if (!CopyInto(source, output.Fd, output.Shown, Host)) {
    // ... or byte for byte.
    return false;
  }

  if (Finish && !stage(TStage::Encode, [&] { return Finish(output, result.File()); })) return false;

  // A stop that came during a stage which does not look for it (the transcription) or after the
  // last look still costs the results: what the user stopped is never handed out.
  if (Host.BreakRequested()) return false;
  for (TPartialResult* partial : {&result, midi ? &*midi : nullptr}) {
    if (partial == nullptr) continue;
    if (const auto problem = partial->Commit()) {
      Host.Fail(ResultFailure(partial->ResultPath(), problem, false));
      return false;
    }
  }
  return true;
}
