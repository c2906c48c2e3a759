#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <system_error>
#include <vector>

#include "analysis/stereohistogram.h"
#include "analysis/waveformoverview.h"

// One look at a song, in a single read of the file: where its energy sits between the channels
// (a TStereoHistogram over the vocal band, for each analysed frame length) and its waveform
// overview. SuggestVoiceSettings (analysis/voicesettings.h) turns the histograms into settings.
//
// The input is a plain PCM WAV file as TWaveRead reads it. Compressed songs are decoded to WAV
// first by whoever calls this (the decode/ folder does that for the processing runs); the
// analysis itself opens nothing else.

// One short-time view of the song: frames of FrameLength samples (Hann window) starting every
// FrameStride samples. The vocal modes step by half a frame; a stride of two frames looks at one
// in four of their frames, which quarters the cost and leaves the statistics of a song of
// minutes as they are (a 4-minute song still gives 323 frames of 16384).
struct TAnalysisView {
  int FrameLength;  // 2048 … 32768, a power of two
  int FrameStride;  // ≥ 1: the stride for a long song (see TAnalysisOptions::MinimumFrames)
};

struct TAnalysisOptions {
  // The band whose bins are counted, Hz; by default the vocal-removal band as the engine receives
  // it (bar positions 188 and 370).
  double LowFreq = 151.71551500583672;
  double HighFreq = 10023.74467254545;
  // The frame lengths analysed, each into its own histogram. The suggestion weighs the frame
  // lengths it finds here against each other.
  std::vector<TAnalysisView> Views = {{4096, 8192}, {16384, 32768}};
  // A song too short to give a view this many frames at its stride is analysed at a shorter
  // stride, down to half a frame (the vocal modes' own step): the stride used is
  // clamp(song frames / MinimumFrames, min(FrameStride, FrameLength / 2), FrameStride).
  int MinimumFrames = 200;
};

enum class TAnalysisOutcome {
  Done,        // the whole song was read
  Stopped,     // the stop token was raised; the results hold what was read so far
  Unreadable,  // not a WAV file the reader takes (or missing, or unreadable): see Reason
  MonoSource,  // one channel: nothing to tell apart (the vocal modes refuse it too)
};

struct TViewHistogram {
  TAnalysisView View;  // as analysed: the stride is the one used for this song
  TBinRange Band;      // the bins of the band at this frame length
  TStereoHistogram Histogram;
};

struct TSongAnalysis {
  TAnalysisOutcome Outcome = TAnalysisOutcome::Done;
  std::filesystem::path Path;
  std::error_code Reason;                  // the system's reason when the file could not be opened, if any
  int SampleRate = 0;                      // the header's rate (44100 when it gives 0 or less)
  std::uint64_t Frames = 0;                // frames in the data chunk
  std::vector<TViewHistogram> Histograms;  // one per view, in the order of the options
  TWaveformOverview Overview;
};

// Reads `source` once and analyses it.
//
// Threading and cost: runs entirely on the calling thread (never the GUI thread: a 4-minute song
// takes a good fraction of a second) and keeps memory fixed by the frame lengths, whatever the
// song's length, besides the result (about 1.4 MB per histogram and 86 KB of overview). It
// allocates up front, then not per block.
//
// Progress: `progress`, when given, is called on the calling thread after every block read (at
// most every 16384 frames, 0.37 s of audio at 44.1 kHz) with the fraction of the data read,
// 0 … 1, never decreasing; the last call of a complete analysis passes 1.0.
//
// Stopping: `stop` is tested after every block; once it is raised the function returns
// Outcome Stopped with the partial results.
//
// Never throws for file problems (they are outcomes); an invalid view (a frame length that is not
// a power of two from 2048 to 32768, or a stride below 1) is a programming error and throws
// std::invalid_argument.
TSongAnalysis AnalyseSong(const std::filesystem::path& source, const TAnalysisOptions& options,
                          const std::stop_token& stop = {}, const std::function<void(double)>& progress = {});
