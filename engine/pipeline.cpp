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

// Replaces `to` by a copy of `from`. An old file at `to` is removed first, so that a copy that
// fails can never leave a stale file behind for the next stage to read.
std::error_code CopyReplacing(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::remove(to, ec);
  ec.clear();
  if (fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec) return {};
  return ec ? ec : std::make_error_code(std::errc::io_error);
}

void RemoveQuietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Why a result cannot take the name `path`: something that is not a regular file (a folder, a
// FIFO, a device, also behind a link) stands there. Nothing when the name is free or a file.
std::error_code InTheWay(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  if (S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::is_a_directory);
  if (!S_ISREG(info.st_mode)) return TFileFailure::NotRegularFile;
  return {};
}

// A result while it is being written: a file of its own in the result's folder (".name.XXXXXX",
// made exclusively, so nothing else can stand there), which takes the result's name only once it
// is complete and on the disk. Removed by the destructor unless it was committed.
class TPartialResult {
public:
  explicit TPartialResult(fs::path result) : Result(std::move(result)) {}
  ~TPartialResult() {
    if (!Path.empty()) RemoveQuietly(Path);
  }
  TPartialResult(const TPartialResult&) = delete;
  TPartialResult& operator=(const TPartialResult&) = delete;

  std::error_code Make() {
    std::string name(1, '.');
    name.append(Result.filename().string()).append(".XXXXXX");
    std::string pattern = (Result.parent_path() / name).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return LastSystemError();
    // Results are ordinary user files: the mode the user's umask gives, not mkstemp's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    Path = pattern;
    return {};
  }

  // Flushes the file to the disk and gives it the result's name. A result name that is a link
  // keeps the link: the file it leads to is replaced.
  std::error_code Commit() {
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return LastSystemError();
    const bool synced = ::fsync(fd) == 0;
    const std::error_code syncError = synced ? std::error_code{} : LastSystemError();
    ::close(fd);
    if (!synced) return syncError;
    std::error_code ec;
    fs::path target = Result;
    if (fs::is_symlink(fs::symlink_status(Result, ec))) {
      target = fs::weakly_canonical(Result, ec);
      if (ec) return ec;
    }
    if (::rename(Path.c_str(), target.c_str()) != 0) return LastSystemError();
    Path.clear();
    return {};
  }

  const fs::path& File() const { return Path; }
  const fs::path& ResultPath() const { return Result; }

private:
  fs::path Result;
  fs::path Path;
};

}  // namespace

bool TEngine::ProcessSingleFile(const fs::path& source, const fs::path& destinationFolder, int keyShift) {
  const TMode mode = Settings.Mode;
  const bool writeMidi = mode == TMode::ExtractVocal && Settings.WriteMidi;
  TPartialResult wave(OutputWavePath(source, destinationFolder, mode, keyShift));
  std::optional<TPartialResult> midi;
  if (writeMidi) midi.emplace(MidiPath(source, destinationFolder));

  for (const TPartialResult* partial : {&wave, midi ? &*midi : nullptr}) {
    if (partial == nullptr) continue;
    if (const auto problem = InTheWay(partial->ResultPath())) {
      Host.Fail({TFailureKind::OutputNotWritable, partial->ResultPath(), problem});
      return false;
    }
  }
  for (TPartialResult* partial : {&wave, midi ? &*midi : nullptr}) {
    if (partial == nullptr) continue;
    if (const auto problem = partial->Make()) {
      Host.Fail(CreateFailure(partial->ResultPath(), problem));
      return false;
    }
  }

  const fs::path& output = wave.File();
  const fs::path processTemp = TempFolder / ProcessTempName;
  // Runs one stage between BeginStage and EndStage.
  auto stage = [&](TStage which, auto&& run) {
    Host.BeginStage(which);
    const bool ok = run();
    Host.EndStage();
    return ok;
  };
  // The pipeline's temporary copy of the result so far, for a stage that reads and rewrites it. A
  // copy that cannot be made ends the file as failed: going on would hand the user an unshifted or
  // unnormalised file as if all had gone well.
  auto copyToTemp = [&] {
    const auto problem = CopyReplacing(output, processTemp);
    if (problem) Host.Fail(WriteFailure(processTemp, problem));
    return !problem;
  };

  fs::path work = source;
  if (mode != TMode::KeyOnly) {
    if (!stage(TStage::SpectralPass, [&] { return VocalCancel(source, output); })) return false;
    work = output;
  }

  if (midi && !stage(TStage::Transcription, [&] { return ConvertToSMF(work, midi->File()); })) return false;

  if (keyShift != 0) {
    if (mode != TMode::KeyOnly && !copyToTemp()) return false;
    const fs::path& shiftFrom = mode == TMode::KeyOnly ? source : processTemp;
    const bool shifted = stage(TStage::KeyChange, [&] { return KeyChange(shiftFrom, output, keyShift); });
    RemoveQuietly(processTemp);
    if (!shifted) return false;
  } else if (mode == TMode::KeyOnly) {
    // Key change only, without a shift: the output is the source, byte for byte.
    if (const auto problem = CopyReplacing(source, output)) {
      Host.Fail(WriteFailure(wave.ResultPath(), problem));
      return false;
    }
  }

  if (Settings.Normalize) {
    if (!copyToTemp()) return false;
    const bool normalized = stage(TStage::Normalize, [&] { return Normalize(processTemp, output); });
    RemoveQuietly(processTemp);
    if (!normalized) return false;
  }

  // A stop that came during a stage which does not look for it (the transcription) or after the
  // last look still costs the results: what the user stopped is never handed out.
  if (Host.BreakRequested()) return false;
  for (TPartialResult* partial : {&wave, midi ? &*midi : nullptr}) {
    if (partial == nullptr) continue;
    if (const auto problem = partial->Commit()) {
      Host.Fail(WriteFailure(partial->ResultPath(), problem));
      return false;
    }
  }
  return true;
}
