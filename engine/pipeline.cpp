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

// Writes all of `bytes` at `at` in the file `fd` holds.
std::error_code PutAll(int fd, const char* bytes, std::size_t size, off_t at) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t put = ::pwrite(fd, bytes + done, size - done, at + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return put < 0 ? LastSystemError() : std::make_error_code(std::errc::io_error);
    done += static_cast<std::size_t>(put);
  }
  return {};
}

// Copies the whole of `source` into the file `fd` holds, emptied first: the result of the key
// change without a shift. The source's failures are the source's, the rest the result's.
TStageResult CopyInto(const fs::path& source, int fd, const fs::path& shown) {
  const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return TFailure{TFailureKind::SourceUnreadable, source, LastSystemError()};
  std::optional<TFailure> failure;
  if (::ftruncate(fd, 0) != 0) failure = WriteFailure(shown, LastSystemError());
  std::vector<char> block(1 << 20);
  for (off_t at = 0; !failure;) {
    const ssize_t got = ::read(in, block.data(), block.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno != EINTR) failure = TFailure{TFailureKind::SourceUnreadable, source, LastSystemError()};
      continue;
    }
    if (const auto problem = PutAll(fd, block.data(), static_cast<std::size_t>(got), at)) {
      failure = WriteFailure(shown, problem);
    }
    at += got;
  }
  ::close(in);
  if (failure) return *failure;
  return {};
}

// A result while it is being written: a hidden file of its own in the result's folder (made
// exclusively, see PartialResultPattern), held open from its making to its commit. Every stage
// writes it (and reads it back) through that descriptor, so that nothing put at its name in the
// meantime (a link into someone else's file) is ever written through. It takes the result's name
// only once it is complete and on the disk, and only while its name still leads to it. The
// destructor removes it unless it was committed.
class TPartialResult {
public:
  TPartialResult(fs::path result, TLogger& log) : Result(std::move(result)), Log(log) {}
  ~TPartialResult() {
    if (!Path.empty() && StillNamed() && ::unlink(Path.c_str()) != 0)
      Log.Warning("cannot remove the partial result " + Path.string() + ": " + LastSystemError().message());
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
    if (::fchmod(fd, 0666 & ~mask) != 0)
      Log.Warning("cannot give " + pattern + " the mode of a user file: " + LastSystemError().message());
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
  TLogger& Log;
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

// The files one song's results are written under until they are complete: the result, the
// finished WAV file it is encoded from when that is a file of its own, the MIDI file, and the
// spectral pass's output on its way to the key change (a second partial result beside the first,
// never a copy elsewhere).
struct TPartials {
  TPartials(const TSongResultPaths& paths, bool separateWave, bool spectral, TLogger& log) : Result(paths.Sound, log) {
    if (separateWave) SeparateWave.emplace(paths.Sound, log);
    if (!paths.Midi.empty()) Midi.emplace(paths.Midi, log);
    if (spectral) Spectral.emplace(paths.Sound, log);
  }
  TPartialResult& Wave() { return SeparateWave ? *SeparateWave : Result; }
  // The partials that take a name at the end.
  std::vector<TPartialResult*> Named() {
    std::vector<TPartialResult*> named{&Result};
    if (Midi) named.push_back(&*Midi);
    return named;
  }

  // Every name free for a result, then every partial made.
  TStageResult Make() {
    for (const TPartialResult* partial : Named()) {
      if (const auto problem = InTheWay(partial->ResultPath()))
        return TFailure{TFailureKind::OutputNotWritable, partial->ResultPath(), problem};
    }
    for (TPartialResult* partial :
         {&Result, SeparateWave ? &*SeparateWave : nullptr, Midi ? &*Midi : nullptr, Spectral ? &*Spectral : nullptr}) {
      if (partial == nullptr) continue;
      if (const auto problem = partial->Make()) return ResultFailure(partial->ResultPath(), problem, true);
    }
    return {};
  }

  // The results take their names.
  TStageResult Commit() {
    for (TPartialResult* partial : Named()) {
      if (const auto problem = partial->Commit()) return ResultFailure(partial->ResultPath(), problem, false);
    }
    return {};
  }

  TPartialResult Result;
  std::optional<TPartialResult> SeparateWave;
  std::optional<TPartialResult> Midi;
  std::optional<TPartialResult> Spectral;
};

// Runs one stage between BeginStage and EndStage.
template <typename Run>
TStageResult RunStage(TStageHost& host, TStage stage, Run&& run) {
  host.BeginStage(stage);
  TStageResult result = run();
  host.EndStage();
  return result;
}

// The stages of a spectral mode: the pass, the transcription, the key change and the
// normalisation, each as the settings ask. The pass's output on its way to the key change goes
// once the key change is done.
TStageResult SpectralStages(TEngine& engine, const fs::path& source, TPartials& partials, int keyShift) {
  TStageHost& host = engine.Host;
  const TStageFile output = partials.Wave().File();
  const TStageFile passOutput = partials.Spectral ? partials.Spectral->File() : output;
  if (auto done = RunStage(host, TStage::SpectralPass, [&] { return engine.VocalCancel(source, passOutput); }); !done)
    return done;
  if (partials.Midi) {
    const TStageFile midi = partials.Midi->File();
    if (auto done = RunStage(host, TStage::Transcription,
                             [&] { return engine.ConvertToSMF(passOutput, midi, keyShift); });
        !done)
      return done;
  }
  if (partials.Spectral) {
    if (auto done = RunStage(host, TStage::KeyChange, [&] { return engine.KeyChange(passOutput, output, keyShift); });
        !done)
      return done;
    partials.Spectral.reset();
  }
  if (!engine.Settings.Normalize) return {};
  return RunStage(host, TStage::Normalize, [&] { return engine.Normalize(output, output); });
}

// The stages of the key change alone. Without a shift the output is the source, normalised or
// byte for byte.
TStageResult KeyStages(TEngine& engine, const fs::path& source, const TStageFile& output, int keyShift) {
  TStageHost& host = engine.Host;
  if (keyShift != 0) {
    if (auto done = RunStage(host, TStage::KeyChange, [&] { return engine.KeyChange(source, output, keyShift); });
        !done)
      return done;
    if (!engine.Settings.Normalize) return {};
    return RunStage(host, TStage::Normalize, [&] { return engine.Normalize(output, output); });
  }
  if (engine.Settings.Normalize)
    return RunStage(host, TStage::Normalize, [&] { return engine.Normalize(source, output); });
  return CopyInto(source, output.Fd, output.Shown);
}

}  // namespace

TStageResult TEngine::ProcessSingleFile(const fs::path& source, const fs::path& destinationFolder, int keyShift) {
  const TMode mode = Settings.Mode;
  // An encoded result is made from a finished WAV file: a partial result of its own beside the
  // result, which never takes a name.
  TPartials partials(SongResultPaths(source, destinationFolder, Settings, keyShift, ResultFormat),
                     Finish && !FinishInPlace, mode != TMode::KeyOnly && keyShift != 0, Host.Log());
  if (auto made = partials.Make(); !made) return made;

  const TStageFile output = partials.Wave().File();
  if (auto done = mode != TMode::KeyOnly ? SpectralStages(*this, source, partials, keyShift)
                                         : KeyStages(*this, source, output, keyShift);
      !done)
    return done;

  if (Finish) {
    if (auto done = RunStage(Host, TStage::Encode, [&] { return Finish(output, partials.Result.File()); }); !done)
      return done;
  }

  // A stop that came during a stage which does not look for it (the transcription) or after the
  // last look still costs the results: what the user stopped is never handed out.
  if (Host.BreakRequested()) return Stopped(source);
  return partials.Commit();
}
