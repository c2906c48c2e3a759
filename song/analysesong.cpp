/*
 * Analyses where the voice sits in a song of any format. A plain WAV file goes straight to
 * AnalyseSong. Any other song is first decoded to a WAV file, and that copy is analysed. The copy
 * comes from a shared TDecodedCopies when one is given; otherwise DecodeToWave writes it into a
 * scratch folder made for this call. Progress is split so that decoding fills 0 … 0.5 and the
 * analysis 0.5 … 1. ApplySuggestion copies a voice suggestion's values into the settings.
 */
#include "song/analysesong.h"

#include <string>
#include <system_error>

#include "decode/audiodecode.h"
#include "engine/stagehost.h"
#include "engine/tempfolder.h"

namespace fs = std::filesystem;

namespace {

// The decoder's host: its progress is the first half of the whole.
class TDecodeHost final : public TStageHost {
public:
  TDecodeHost(const std::function<void(double)>& progress, const std::stop_token& stop)
      : ProgressOut(progress), Stop(stop) {}
  void BeginStage(TStage) override {}
  void EndStage() override {}
  void SetProgress(double fraction) override {
    // Maps the decoder's 0 … 1 onto the first half of the whole, so a decoder at 0.6 shows 0.3.
    if (ProgressOut) ProgressOut(fraction / 2.0);
  }
  bool BreakRequested() const override { return Stop.stop_requested(); }

private:
  // Held by reference, so the host must not outlive the caller's function; here it lives only as
  // long as the DecodeToWave call.
  const std::function<void(double)>& ProgressOut;
  std::stop_token Stop;
};

}  // namespace

TSongAnalysis AnalyseAnySong(const fs::path& source, const TAnalysisOptions& options, const std::stop_token& stop,
                             const std::function<void(double)>& progress, const fs::path& tempParent,
                             TDecodedCopies* copies) {
  // No decoding is needed here, so the analysis's progress passes through unchanged over 0 … 1.
  if (IsPlainWave(source)) return AnalyseSong(source, options, stop, progress);

  // The answer for every way decoding can fail: Unreadable with the source's path. A stop turns it
  // into Stopped, and a decoder failure adds its reason.
  TSongAnalysis refused;
  refused.Path = source;
  refused.Outcome = TAnalysisOutcome::Unreadable;
  const auto analyseDecoded = [&](const fs::path& decoded) {
    TSongAnalysis result = AnalyseSong(decoded, options, stop, [&](double f) {
      // Maps the analysis onto the second half, so f = 0.2 shows 0.6.
      if (progress) progress(0.5 + f / 2.0);
    });
    // The result names the song the user chose, not the temporary decoded file.
    result.Path = source;
    return result;
  };
  if (copies) {
    // The decoder's bar goes back to 0 as it ends; the whole's share does not.
    const auto copy = copies->Take(source, tempParent, stop, [&progress](double fraction) {
      if (progress && fraction > 0) progress(fraction / 2.0);
    });
    // `copy` keeps the shared decoded file held while it is analysed.
    if (copy.File) return analyseDecoded(copy.File->Wave());
    // After a stop, TDecodedCopies gives no Failure, so the outcome is Stopped with no reason.
    if (stop.stop_requested()) refused.Outcome = TAnalysisOutcome::Stopped;
    if (copy.Failure) refused.Reason = copy.Failure->Reason;
    return refused;
  }
  const auto parent = TempParentOr(tempParent);
  const auto dir = parent ? MakeUniqueFolder(*parent, TempNames::AnalysisFolder) : std::nullopt;
  // With no usable temporary parent, or no folder made in it, the result is Unreadable without a
  // reason.
  if (!dir) return refused;
  const TScratchFolder scratch(*dir);
  const fs::path decoded = scratch.Path() / TempNames::DecodedWave;
  TDecodeHost host(progress, stop);
  const TStageResult done = DecodeToWave(source, decoded, host);
  if (done) return analyseDecoded(decoded);
  if (stop.stop_requested()) refused.Outcome = TAnalysisOutcome::Stopped;
  // A reason is given only when the decoder failed on its own, not when it was stopped.
  if (!WasStopped(done)) refused.Reason = done.Failure().Reason;
  return refused;
}

TSettings ApplySuggestion(TSettings settings, const TVoiceSuggestion& suggestion) {
  const TVoiceSettings& v = suggestion.Settings;
  settings.Balance = v.Balance();
  settings.PhaseCorrectionDeg = v.PhaseCorrectionDegrees;
  if (settings.Mode == TMode::RemoveVocal) {
    // Rounded to one decimal place, so 3.14 dB becomes 3.1.
    settings.AmpToleranceDb = std::round(v.AmpToleranceDb * 10.0) * 0.1;
    settings.PhaseToleranceDeg = v.PhaseToleranceDegrees;
    settings.FrameLength = v.FrameLength;
  }
  return settings;
}
