#pragma once

#include <filesystem>
#include <functional>

#include "engine/keyshift.h"
#include "engine/result.h"
#include "engine/resultformat.h"
#include "engine/settings.h"
#include "engine/stagefile.h"
#include "engine/stagehost.h"

class TComplexFFT;

// The stages of one WAV file and the pipeline that chains them. Front ends call ProcessSong
// (song/processsong.h), which decodes what needs decoding and runs this.
//
// Contract:
// - Every stage runs on the calling thread (the key change adds two workers it joins itself),
//   reports progress only through the host, tests the stop request after each block, and returns
//   its one failure, or a Cancelled one when it was stopped (engine/result.h).
// - Settings are read as they stand when a stage starts.
// - A stage writes its output where it is told; the pipeline writes every result under a
//   temporary name in the output folder, through the descriptor it made it with, and gives it the
//   result's name only once all of the song's results are complete, so a stop or a failure never
//   leaves a result cut short, nor touches an earlier result of the same name. It keeps nothing
//   in a temporary folder: each stage that reads a result in the making reads it from there.
// - One engine runs one file at a time; run several files at once with several engines.
class TEngine {
public:
  explicit TEngine(TStageHost& host) : Host(host) {}

  TSettings Settings;
  // Threads the spectral pass may use, 1 or 2: two split its frames between them, with results
  // bit for bit those of one.
  int PassThreads = 1;
  // How the key change shifts: Linked, or Classic for the command line's --classic-key alone.
  TKeyMethod KeyMethod = TKeyMethod::Linked;
  // Bits per sample of the spectral pass's output, 16 or 24; the key change and the normalisation
  // keep the width of what they are given, so 24 here carries 24 bits to the result.
  int ResultBits = 16;
  // The format the result is named for (its extension).
  TResultFormat ResultFormat = TResultFormat::Wav;
  // The last stage, TStage::Encode, when the result is not the WAV file the stages write: it makes
  // `result` from the finished WAV `wave`. With FinishInPlace both are the same held file (a WAV
  // that only gains a chunk); otherwise `result` is a fresh held file of its own and `wave` a
  // partial result beside it that goes once the song is done. Returns its failure like any stage.
  // Empty: the WAV file is the result.
  std::function<TStageResult(const TStageFile& wave, const TStageFile& result)> Finish;
  bool FinishInPlace = false;

  // The results of `source` in `destinationFolder`, or the failure that kept them from being
  // written; nothing of them is left then.
  TStageResult ProcessSingleFile(const std::filesystem::path& source, const std::filesystem::path& destinationFolder,
                                 int keyShift);

  TStageResult VocalCancel(const std::filesystem::path& source, const TStageFile& output);
  void ProcessTwoFrames(TComplexFFT& fftL, TComplexFFT& fftR, const double* inL, const double* inR, double* outL,
                        double* outR);
  // Normalises `input` into `output`; the same held file for both rewrites it in place, which
  // takes a file in the writer's own layout (the 46-byte header).
  TStageResult Normalize(const TStageFile& input, const TStageFile& output);
  TStageResult KeyChange(const TStageFile& source, const TStageFile& dest, int shift);
  // The melody of `wavPath` as a MIDI file, its notes moved by `keyShift` semitones: the
  // transcription reads the audio before its key change, and the file follows the result's key.
  TStageResult ConvertToSMF(const TStageFile& wavPath, const TStageFile& midPath, int keyShift = 0);

  TStageHost& Host;

private:
  TBinRange Bins{1, 0};  // of the running spectral pass
};
