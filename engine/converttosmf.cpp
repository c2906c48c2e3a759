#include <cerrno>

#include "engine/engine.h"
#include "midi/wavetomidi.h"

namespace {
// The vocal band: its level decides whether a frame sounds, its top bounds the pitch found.
constexpr double LowestVoiceHz = 95.0;
constexpr double HighestVoiceHz = 990.0;
}  // namespace

TStageResult TEngine::ConvertToSMF(const TStageFile& wavPath, const TStageFile& midPath, int keyShift) {
  const TWaveToMidiParam& p = Settings.Transcription;
  TWaveToMidi transcription(wavPath.ReadPath(), p.tempo, p.quantize, p.threshold, LowestVoiceHz, HighestVoiceHz);
  if (!transcription.HasNotes()) {
    const std::error_code reason = transcription.Reader.Error;
    return TFailure{reason ? TFailureKind::SourceUnreadable : TFailureKind::SourceUnsupported, wavPath.Shown, reason};
  }
  transcription.Transpose(keyShift);
  errno = 0;
  const bool written = midPath.Held() ? transcription.WriteToSMF(midPath.Fd, p.beats, p.base, p.program, p.velocity)
                                      : transcription.WriteToSMF(midPath.Path, p.beats, p.base, p.program, p.velocity);
  if (written) return {};
  // The writer keeps no reason of its own; the last system call's is the one that failed.
  return WriteFailure(midPath.Shown, std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
}
