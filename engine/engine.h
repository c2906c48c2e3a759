#pragma once

#include <filesystem>

#include "engine/processhost.h"
#include "engine/processparams.h"
#include "midi/wavetomidiparam.h"

class TComplexFFT;

// The processing engine: the stages of one file and the per-file pipeline that chains them.
//
// Contract:
// - Every stage runs on the calling thread (the key change adds two workers it joins itself),
//   reports progress, status and errors only through the host, tests the host's cancel flag after
//   each block, and returns false on failure or cancel. A stage shows at most one message.
// - Params and MidiParam are read as they stand when a stage starts; front ends fill them.
// - No stage deletes what it wrote: an output cut short is a valid WAV file of what was written.
// - One engine runs one file at a time; run several files at once with several engines, each
//   with its own ProcessTempPath.
class TEngine {
public:
  explicit TEngine(TProcessHost& host) : Host(host) {}

  TProcessParams Params;
  TWaveToMidiParam MidiParam;
  // The one temporary file the pipeline chains its stages through; it lives in a private folder.
  std::filesystem::path ProcessTempPath;

  bool ProcessSingleFile(const std::filesystem::path& source, const std::filesystem::path& destinationFolder,
                         int keyShift);

  bool VocalCancel(const std::filesystem::path& source, const std::filesystem::path& output);
  void ProcessTwoFrames(TComplexFFT& fftL, TComplexFFT& fftR, const double* inL, const double* inR,
                        double* outL, double* outR);
  bool Normalize(const std::filesystem::path& input, const std::filesystem::path& output);
  bool KeyChange(const std::filesystem::path& source, const std::filesystem::path& dest, int shift);
  bool ConvertToSMF(const std::filesystem::path& wavPath, const std::filesystem::path& midPath);

  TProcessHost& Host;
};
