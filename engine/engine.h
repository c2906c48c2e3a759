#pragma once

#include <filesystem>

#include "engine/keyshift.h"
#include "engine/settings.h"
#include "engine/stagefile.h"
#include "engine/stagehost.h"

class TComplexFFT;

// The stages of one WAV file and the pipeline that chains them. Front ends call ProcessSong
// (song/processsong.h), which decodes what needs decoding and runs this.
//
// Contract:
// - Every stage runs on the calling thread (the key change adds two workers it joins itself),
//   reports progress and its failure only through the host, tests the stop request after each
//   block, and returns false on failure or stop. A stage reports at most one failure.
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

  // The results of `source` in `destinationFolder`, or false with the failure reported. The
  // names the results are given are those of `resultSource`, which is `source` unless a decoded
  // copy stands in for the song the user chose.
  bool ProcessSingleFile(const std::filesystem::path& source, const std::filesystem::path& destinationFolder,
                         int keyShift);

  bool VocalCancel(const std::filesystem::path& source, const TStageFile& output);
  void ProcessTwoFrames(TComplexFFT& fftL, TComplexFFT& fftR, const double* inL, const double* inR, double* outL,
                        double* outR);
  // Normalises `input` into `output`; the same held file for both rewrites it in place, which
  // takes a file in the writer's own layout (the 46-byte header).
  bool Normalize(const TStageFile& input, const TStageFile& output);
  bool KeyChange(const TStageFile& source, const TStageFile& dest, int shift);
  bool ConvertToSMF(const TStageFile& wavPath, const TStageFile& midPath);

  TStageHost& Host;

private:
  TBinRange Bins{1, 0};  // of the running spectral pass
};
