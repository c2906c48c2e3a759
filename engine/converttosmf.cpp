#include <cerrno>

#include "engine/engine.h"
#include "midi/wavetomidi.h"

namespace {
// The vocal band: its level decides whether a frame sounds, its top bounds the pitch found.
constexpr double LowestVoiceHz = 95.0;
constexpr double HighestVoiceHz = 990.0;
}  // namespace

bool TEngine::ConvertToSMF(const std::filesystem::path& wavPath, const std::filesystem::path& midPath) {
  const TWaveToMidiParam& p = Settings.Transcription;
  TWaveToMidi transcription(wavPath, p.tempo, p.quantize, p.threshold, LowestVoiceHz, HighestVoiceHz);
  if (!transcription.HasNotes()) {
    const std::error_code reason = transcription.Reader.Error;
    Host.Fail({reason ? TFailureKind::SourceUnreadable : TFailureKind::SourceUnsupported, wavPath, reason});
    return false;
  }
  errno = 0;
  if (transcription.WriteToSMF(midPath, p.beats, p.base, p.program, p.velocity)) return true;
  // The writer keeps no reason of its own; the last system call's is the one that failed.
  Host.Fail(WriteFailure(midPath, std::error_code(errno != 0 ? errno : EIO, std::generic_category())));
  return false;
}
