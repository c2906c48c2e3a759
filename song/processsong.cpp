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
// token, the warnings kept for the outcome, and the caller's log.
class TSongHost final : public TStageHost {
public:
  TSongHost(TProgressSink& sink, std::stop_token stop, TLogger& log) : Sink(sink), Stop(std::move(stop)), Log_(log) {}

  void BeginStage(TStage stage) override {
    EndStage();
    Current = stage;
    Last = 0.0;
    Sink.Progress(stage, 0.0);
  }
  void EndStage() override {
    if (!Current) return;
    const TStage ended = *Current;
    Current.reset();
    Sink.StageEnded(ended);
  }
  void SetProgress(double fraction) override {
    if (!Current || fraction == Last) return;
    Last = fraction;
    Sink.Progress(*Current, fraction);
  }
  bool BreakRequested() const override { return Stop.stop_requested(); }
  void Warn(const TWarning& warning) override {
    if (std::find(Warnings.begin(), Warnings.end(), warning) == Warnings.end()) Warnings.push_back(warning);
  }
  TLogger& Log() override { return Log_; }

  std::vector<TWarning> Warnings;

private:
  TProgressSink& Sink;
  std::stop_token Stop;
  TLogger& Log_;
  std::optional<TStage> Current;
  double Last = 0.0;
};

// The bits of the WAV file the stages write: 24 for every format but a plain WAV file and a
// 16-bit FLAC file.
int StageBits(const TSongJob& job) {
  switch (job.Result.Format) {
    case TResultFormat::Flac: return SourcePrecision(job.Source);
    case TResultFormat::Wav: return 16;
    default: return 24;
  }
}

// The song through the engine: as it is when the WAV reader takes it, else decoded first into
// the work folder. The decoded copy carries the original's file name, so the results are named
// after the file the user chose; it sits in a folder of its own so that no name can meet the
// pipeline's own files.
TStageResult RunSong(const TSongJob& job, TEngine& engine, TSongHost& host, const fs::path& decoded) {
  TWaveRead probe;
  if (probe.Open(job.Source)) {
    if (probe.CutShort) host.Warn({TWarningKind::CutShort, job.Source});
    probe.Close();
    return engine.ProcessSingleFile(job.Source, job.OutputFolder, job.KeyShift);
  }
  // A WAV file in every other respect: no decoder would make it playable.
  if (probe.RateRefused) return OpenFailure(probe, job.Source);
  std::error_code ec;
  fs::create_directory(decoded.parent_path(), ec);
  host.BeginStage(TStage::Decode);
  TStageResult decodedOk = ec ? TStageResult(TFailure{TFailureKind::TempFolder, decoded.parent_path(), ec})
                              : DecodeToWave(job.Source, decoded, host);
  host.EndStage();
  if (!decodedOk) return decodedOk;
  return engine.ProcessSingleFile(decoded, job.OutputFolder, job.KeyShift);
}

// What the user is told of a failure: nothing inside our work folder is named, as it is gone and
// the user never saw it. `tempParent` is the temporary folder the user can see.
TFailure ShownFailure(TFailure failure, const fs::path& workFolder, const fs::path& tempParent, const fs::path& decoded,
                      const fs::path& source) {
  fs::path& path = failure.Path;
  const bool ours = InsideFolder(path, workFolder);
  if (failure.Kind == TFailureKind::DiskFull) {
    // A full disk is the folder's: the output folder for a result, the temporary folder the
    // user can see (not our work folder inside it) for the decoded copy.
    path = ours ? tempParent : path.parent_path();
  } else if (path == decoded) {
    // What is wrong with the decoded copy is wrong with the song the user chose; the copy is gone.
    path = source;
  } else if (ours) {
    path = tempParent;
  }
  return failure;
}

}  // namespace

std::vector<fs::path> SongOutputs(const TSongJob& job, const TSettings& settings) {
  const TSongResultPaths paths = SongResultPaths(job.Source, job.OutputFolder, settings, job.KeyShift,
                                                 job.Result.Format);
  std::vector<fs::path> outputs{paths.Sound};
  if (!paths.Midi.empty()) outputs.push_back(paths.Midi);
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
                         const std::stop_token& stop, TLogger& log) {
  TSongOutcome outcome;
  const auto parent = TempParentOr(job.TempParent);
  if (!parent) {
    outcome.Failure = TFailure{TFailureKind::TempFolder, {}, std::make_error_code(std::errc::permission_denied)};
    return outcome;
  }
  const auto dir = MakeUniqueFolder(*parent, TempNames::SongFolder);
  if (!dir) {
    outcome.Failure = TFailure{TFailureKind::TempFolder, *parent, {errno, std::generic_category()}};
    return outcome;
  }
  const TScratchFolder scratch(*dir, log);

  TSongHost host(progress, stop, log);
  TEngine engine(host);
  engine.Settings = settings;
  engine.PassThreads = job.Threads;
  engine.KeyMethod = job.KeyMethod;

  // The result's format: the stages write a WAV file, and the last stage makes the result of it.
  const TResultOptions& format = job.Result;
  const int bits = StageBits(job);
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

  const fs::path decoded = scratch.Path() / TempNames::DecodedCopyFolder / job.Source.filename();
  const TStageResult done = RunSong(job, engine, host, decoded);
  host.EndStage();

  if (done) {
    outcome.Outputs = SongOutputs(job, settings);
    outcome.Warnings = host.Warnings;
  } else if (stop.stop_requested() || WasStopped(done)) {
    // A stage that ended without saying why, though nobody asked it to stop, leaves the song
    // refused; this is only the net under the rule that every failing stage says why.
    outcome.Failure = stop.stop_requested() ? TFailure{TFailureKind::Cancelled, job.Source, {}}
                                            : TFailure{TFailureKind::SourceUnsupported, job.Source, {}};
  } else {
    outcome.Failure = ShownFailure(done.Failure(), scratch.Path(), *parent, decoded, job.Source);
  }
  return outcome;
}
