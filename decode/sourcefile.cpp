#include "decode/sourcefile.h"

#include <optional>
#include <string>
#include <system_error>

#include "audio/filefailure.h"
#include "audio/waveread.h"
#include "decode/audiodecode.h"
#include "decode/decodemessages.h"
#include "engine/engine.h"
#include "engine/outputnames.h"
#include "engine/tempfolder.h"

namespace fs = std::filesystem;

namespace {

// Removes a folder and everything in it when the file is done, on every way out.
class TScratchFolder {
public:
  explicit TScratchFolder(fs::path dir) : Dir(std::move(dir)) {}
  ~TScratchFolder() {
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;
  const fs::path& Path() const { return Dir; }

private:
  fs::path Dir;
};

// A fresh folder for one decoded copy, beside the engine's temporary file (a private folder the
// front end made), or in the user's private temporary folder when the engine has none yet.
std::optional<fs::path> DecodeFolder(const TEngine& engine) {
  fs::path parent = engine.ProcessTempPath.parent_path();
  if (parent.empty()) {
    std::string error;
    const auto base = PrivateTempFolder(error);
    if (!base) return std::nullopt;
    parent = *base;
  }
  return MakeUniqueFolder(parent, "decode-");
}

}  // namespace

bool IsPlainWave(const fs::path& path) {
  TWaveRead reader;
  return reader.Open(path);
}

bool ProcessSourceFile(TEngine& engine, const fs::path& source, const fs::path& destinationFolder, int keyShift) {
  if (IsPlainWave(source)) return engine.ProcessSingleFile(source, destinationFolder, keyShift);

  const auto dir = DecodeFolder(engine);
  if (!dir) {
    engine.Host.ErrorDialog(DecodeMessages::TempWriteFailed);
    return false;
  }
  const TScratchFolder scratch(*dir);
  // The decoded copy carries the original's file name, so the engine names the outputs and the
  // status lines after the file the user chose; the reader goes by content, not by extension.
  const fs::path decoded = scratch.Path() / source.filename();

  engine.Host.SetStatus(DisplayName(source) + "：" + DecodeMessages::StageText);
  ClearFileFailure();
  if (!DecodeToWave(source, decoded, engine.Host)) {
    engine.Host.SetStatus("");
    // The system's reason, where a file operation was the cause (a folder, a full disk).
    if (LastFileFailure()) engine.Host.FailureReason(LastFileFailure());
    return false;
  }
  return engine.ProcessSingleFile(decoded, destinationFolder, keyShift);
}
