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
  void SetProgress(int position) override {
    if (ProgressOut) ProgressOut(position / 200.0);
  }
  bool BreakRequested() const override { return Stop.stop_requested(); }
  void Fail(const TFailure& failure) override {
    if (!Failure) Failure = failure;
  }
  std::optional<TFailure> Failure;

private:
  const std::function<void(double)>& ProgressOut;
  std::stop_token Stop;
};

}  // namespace

TSongAnalysis AnalyseAnySong(const fs::path& source, const TAnalysisOptions& options, const std::stop_token& stop,
                             const std::function<void(double)>& progress, const fs::path& tempParent,
                             TDecodedCopies* copies) {
  if (IsPlainWave(source)) return AnalyseSong(source, options, stop, progress);

  TSongAnalysis refused;
  refused.Path = source;
  refused.Outcome = TAnalysisOutcome::Unreadable;
  const auto analyseDecoded = [&](const fs::path& decoded) {
    TSongAnalysis result = AnalyseSong(decoded, options, stop, [&](double f) {
      if (progress) progress(0.5 + f / 2.0);
    });
    result.Path = source;
    return result;
  };
  if (copies) {
    // The decoder's bar goes back to 0 as it ends; the whole's share does not.
    const auto copy = copies->Take(source, tempParent, stop, [&progress](int position) {
      if (progress && position > 0) progress(position / 200.0);
    });
    if (copy.File) return analyseDecoded(copy.File->Wave());
    if (stop.stop_requested()) refused.Outcome = TAnalysisOutcome::Stopped;
    if (copy.Failure) refused.Reason = copy.Failure->Reason;
    return refused;
  }
  const auto parent = TempParentOr(tempParent);
  const auto dir = parent ? MakeUniqueFolder(*parent, "analyse-") : std::nullopt;
  if (!dir) return refused;
  const TScratchFolder scratch(*dir);
  const fs::path decoded = scratch.Path() / "song.wav";
  TDecodeHost host(progress, stop);
  TSongAnalysis result;
  if (DecodeToWave(source, decoded, host)) {
    result = analyseDecoded(decoded);
  } else {
    result = refused;
    if (stop.stop_requested()) result.Outcome = TAnalysisOutcome::Stopped;
    if (host.Failure) result.Reason = host.Failure->Reason;
  }
  return result;
}

TSettings ApplySuggestion(TSettings settings, const TVoiceSuggestion& suggestion) {
  const TVoiceSettings& v = suggestion.Settings;
  settings.Balance = v.Balance();
  settings.PhaseCorrectionDeg = v.PhaseCorrectionDegrees;
  if (settings.Mode == TMode::RemoveVocal) {
    settings.AmpToleranceDb = std::round(v.AmpToleranceDb * 10.0) * 0.1;
    settings.PhaseToleranceDeg = v.PhaseToleranceDegrees;
    settings.FrameLength = v.FrameLength;
  }
  return settings;
}
