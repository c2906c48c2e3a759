#include "song/processsong.h"

#include <algorithm>
#include <string>

#include "audio/waveread.h"
#include "decode/audiodecode.h"
#include "decode/encoderesult.h"
#include "decode/songtags.h"
#include "engine/engine.h"
#include "engine/outputnames.h"
#include "engine/stagehost.h"
#include "engine/tempfolder.h"

namespace fs = std::filesystem;

namespace {

// The stages' host for one song: progress to the caller's sink, the stop request from the caller's
// token, and the first failure kept for the outcome.
class TSongHost final : public TStageHost {
public:
  TSongHost(TProgressSink& sink, std::stop_token stop) : Sink(sink), Stop(std::move(stop)) {}

  void BeginStage(TStage stage) override {
    EndStage();
    Current = stage;
    Last = 0;
    Sink.Progress(stage, 0.0);
  }
  void EndStage() override {
    if (!Current) return;
    const TStage ended = *Current;
    Current.reset();
    Sink.StageEnded(ended);
  }
  void SetProgress(int position) override {
    if (!Current || position == Last) return;
    Last = position;
    Sink.Progress(*Current, position / 100.0);
  }
  bool BreakRequested() const override { return Stop.stop_requested(); }
  void Fail(const TFailure& failure) override {
    if (!Failure) Failure = failure;
  }
  void Warn(const TWarning& warning) override {
    if (std::find(Warnings.begin(), Warnings.end(), warning) == Warnings.end()) Warnings.push_back(warning);
  }

  std::optional<TFailure> Failure;
  std::vector<TWarning> Warnings;

private:
  TProgressSink& Sink;
  std::stop_token Stop;
  std::optional<TStage> Current;
  int Last = 0;
};

}  // namespace

std::vector<fs::path> SongOutputs(const TSongJob& job, const TSettings& settings) {
  std::vector<fs::path> outputs{
      OutputPath(job.Source, job.OutputFolder, settings.Mode, job.KeyShift, job.Result.Format)};
  if (settings.Mode == TMode::ExtractVocal && settings.WriteMidi)
    outputs.push_back(MidiPath(job.Source, job.OutputFolder));
  return outputs;
}

std::vector<fs::path> ExistingOutputs(const TSongJob& job, const TSettings& settings) {
  std::vector<fs::path> existing;
  for (const fs::path& result : SongOutputs(job, settings)) {
    std::error_code ec;
    if (fs::exists(result, ec)) existing.push_back(result);
  }
  return existing;
}

TSongOutcome ProcessSong(const TSongJob& job, const TSettings& settings, TProgressSink& progress,
                         const std::stop_token& stop) {
  TSongOutcome outcome;
  const auto parent = TempParentOr(job.TempParent);
  if (!parent) {
    outcome.Failure = TFailure{TFailureKind::TempFolder, {}, std::make_error_code(std::errc::permission_denied)};
    return outcome;
  }
  const auto dir = MakeUniqueFolder(*parent, "song-");
  if (!dir) {
    outcome.Failure = TFailure{TFailureKind::TempFolder, *parent, {errno, std::generic_category()}};
    return outcome;
  }
  const TScratchFolder scratch(*dir);

  TSongHost host(progress, stop);
  TEngine engine(host);
  engine.Settings = settings;
  engine.PassThreads = job.Threads;
  engine.KeyMethod = job.KeyMethod;

  // The result's format: the stages write a WAV file (24 bits for every format but a plain WAV
  // file and a 16-bit FLAC file), and the last stage makes the result of it.
  const TResultOptions& format = job.Result;
  const int bits = format.Format == TResultFormat::Flac  ? SourcePrecision(job.Source)
                   : format.Format == TResultFormat::Wav ? 16
                                                         : 24;
  engine.ResultBits = bits;
  engine.ResultFormat = format.Format;
  std::optional<TSongTags> tags;
  if (WritesTags(format))
    tags = ResultTags(ReadSongTags(job.Source), job.Source, settings.Mode, job.KeyShift, format.Language);
  if (format.Format != TResultFormat::Wav || tags) {
    engine.FinishInPlace = format.Format == TResultFormat::Wav;
    engine.Finish = [&](const TStageFile& wave, const TStageFile& result) {
      return EncodeResult(wave, result, format, bits, tags ? &*tags : nullptr, host, job.Threads);
    };
  }

  bool ok = false;
  fs::path decoded;  // the decoded copy that stands in for the song, when one is made
  TWaveRead probe;
  if (probe.Open(job.Source)) {
    if (probe.CutShort) host.Warn({TWarningKind::CutShort, job.Source});
    probe.Close();
    ok = engine.ProcessSingleFile(job.Source, job.OutputFolder, job.KeyShift);
  } else if (probe.RateRefused) {
    // A WAV file in every other respect: no decoder would make it playable.
    host.Fail(OpenFailure(probe, job.Source));
  } else {
    // The decoded copy carries the original's file name, so the results are named after the file
    // the user chose; it sits in a folder of its own so that no name can meet the pipeline's own
    // temporary file.
    const fs::path decodedFolder = scratch.Path() / "decoded";
    std::error_code ec;
    fs::create_directory(decodedFolder, ec);
    decoded = decodedFolder / job.Source.filename();
    host.BeginStage(TStage::Decode);
    const bool decodedOk = !ec && DecodeToWave(job.Source, decoded, host);
    host.EndStage();
    if (ec) host.Fail({TFailureKind::TempFolder, decodedFolder, ec});
    ok = decodedOk && engine.ProcessSingleFile(decoded, job.OutputFolder, job.KeyShift);
  }
  host.EndStage();

  if (ok) {
    outcome.Outputs = SongOutputs(job, settings);
    outcome.Warnings = host.Warnings;
  } else if (stop.stop_requested()) {
    outcome.Failure = TFailure{TFailureKind::Cancelled, job.Source, {}};
  } else {
    // Every stage that fails says why; this is only the net under that rule.
    outcome.Failure = host.Failure.value_or(TFailure{TFailureKind::SourceUnsupported, job.Source, {}});
    // Nothing inside our work folder is named: it is gone, and the user never saw it.
    fs::path& path = outcome.Failure->Path;
    const auto inside = path.lexically_relative(scratch.Path());
    const bool ours = !inside.empty() && *inside.begin() != "..";
    if (outcome.Failure->Kind == TFailureKind::DiskFull) {
      // A full disk is the folder's: the output folder for a result, the temporary folder the
      // user can see (not our work folder inside it) for the decoded copy.
      path = ours ? *parent : path.parent_path();
    } else if (!decoded.empty() && path == decoded) {
      // What is wrong with the decoded copy is wrong with the song the user chose; the copy is gone.
      path = job.Source;
    } else if (ours) {
      path = *parent;
    }
  }
  return outcome;
}
