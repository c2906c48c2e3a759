#include <system_error>

#include "audio/filefailure.h"
#include "engine/engine.h"
#include "engine/messages.h"
#include "engine/outputnames.h"

namespace fs = std::filesystem;

namespace {

// Replaces `to` by a copy of `from`. An old file at `to` is removed first, so that a copy that
// fails can never leave a stale file behind for the next stage to read.
bool CopyReplacing(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::remove(to, ec);
  if (fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec && fs::exists(to, ec)) return true;
  if (ec) RecordFileFailure(ec);
  return false;
}

void RemoveQuietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

bool TEngine::ProcessSingleFile(const fs::path& source, const fs::path& destinationFolder, int keyShift) {
  const unsigned mode = Params.ProcessMode;
  const fs::path output = OutputWavePath(source, destinationFolder, mode, keyShift);
  const std::string display = DisplayName(source);
  auto status = [&](const char* stage) { Host.SetStatus(display + "：" + stage); };
  // The stages' readers and writers record why a file operation failed; only this file's count.
  ClearFileFailure();

  const bool result = [&] {
    fs::path work = source;

    if (mode != 4) {
      status(CancelPassText(mode));
      if (!VocalCancel(source, output)) return false;
      work = output;
    }

    std::error_code ec;
    if (mode == 1 && Params.OutputSMF && fs::exists(work, ec)) {
      status(StageText::Transcription);
      Host.PumpMessages();
      if (!ConvertToSMF(work, MidiPath(source, destinationFolder))) return false;
    }

    // A temporary copy that cannot be made ends the file as failed: going on would hand the user
    // an unshifted or unnormalised file (or none at all, in mode 4) as if all had gone well.
    if (keyShift != 0) {
      if (!CopyReplacing(work, ProcessTempPath)) return false;
      status(StageText::KeyChange);
      const bool shifted = KeyChange(ProcessTempPath, output, keyShift);
      RemoveQuietly(ProcessTempPath);
      if (!shifted) return false;
    } else if (mode == 4) {
      // Key change only, without a shift: the output is the source, byte for byte. A copy that
      // fails would otherwise pass for success with no output at all, so it is reported.
      if (!CopyReplacing(source, output)) {
        Host.ErrorDialog(Messages::OutputLocked);
        return false;
      }
    }

    if (Params.NormalizeOn) {
      if (!CopyReplacing(output, ProcessTempPath)) return false;
      status(StageText::Normalize);
      const bool normalized = Normalize(ProcessTempPath, output);
      RemoveQuietly(ProcessTempPath);
      return normalized;
    }
    return true;
  }();

  Host.SetStatus("");
  if (!result && LastFileFailure()) Host.FailureReason(LastFileFailure());
  return result;
}
