#include "analysis/songanalysis.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "audio/waveread.h"
#include "dsp/complexfft.h"

namespace {

constexpr std::uint32_t BlockFrames = 16384;  // frames per read: 0.37 s at 44.1 kHz

// One view's frame and the position of its next frame in the song.
struct TViewPass {
  TComplexFFT Frame;
  std::uint64_t NextStart = 0;
  explicit TViewPass(int n) : Frame(n) { Frame.MakeHanningWindow(); }
};

void CheckView(const TAnalysisView& v) {
  const int n = v.FrameLength;
  if (n < 2048 || n > 32768 || (n & (n - 1)) != 0 || v.FrameStride < 1) {
    throw std::invalid_argument("analysis view: frame length 2048 … 32768 (a power of two), stride 1 or more");
  }
}

}  // namespace

TSongAnalysis AnalyseSong(const std::filesystem::path& source, const TAnalysisOptions& options,
                          const std::stop_token& stop, const std::function<void(double)>& progress) {
  int longest = 0;
  for (const auto& v : options.Views) {
    CheckView(v);
    longest = std::max(longest, v.FrameLength);
  }

  TSongAnalysis result;
  result.Path = source;
  TWaveRead reader;
  if (!reader.Open(source)) {
    result.Outcome = TAnalysisOutcome::Unreadable;
    result.Reason = reader.Error;
    return result;
  }
  if (reader.Format.nChannels != 2) {
    result.Outcome = TAnalysisOutcome::MonoSource;
    return result;
  }
  // The header's rate is unsigned on disk; a value beyond the int range counts as negative.
  const auto headerRate = static_cast<std::int32_t>(reader.Format.nSamplesPerSec);
  result.SampleRate = headerRate > 0 ? headerRate : 44100;
  result.Frames = reader.SampleCount;
  result.Overview = TWaveformOverview(result.Frames);

  std::vector<std::unique_ptr<TViewPass>> passes;
  for (TAnalysisView v : options.Views) {
    const auto wanted = static_cast<std::uint64_t>(std::max(options.MinimumFrames, 1));
    const auto fits = static_cast<int>(
        std::min<std::uint64_t>(result.Frames / wanted, static_cast<std::uint64_t>(v.FrameStride)));
    v.FrameStride = std::max(fits, std::min(v.FrameStride, v.FrameLength / 2));
    result.Histograms.push_back({v, BandBins(options.LowFreq, options.HighFreq, v.FrameLength, result.SampleRate),
                                 TStereoHistogram(v.FrameLength)});
    passes.push_back(std::make_unique<TViewPass>(v.FrameLength));
  }

  // The samples from `held` on. Frames are taken from here as soon as they are complete, and what
  // no view needs any more is dropped before the next read, so less than the longest frame stays
  // behind; a block comes on top, and the final frames of the song may reach one frame beyond.
  const std::size_t capacity = 2 * static_cast<std::size_t>(longest) + BlockFrames;
  std::vector<double> left(capacity, 0.0), right(capacity, 0.0);
  std::uint64_t held = 0;  // song frame of left[0]
  std::uint64_t read = 0;  // song frames read so far

  // Runs every frame of every view that lies within the samples read (or, at the end, that starts
  // within them, the rest zero).
  const auto runFrames = [&](bool atEnd) {
    for (std::size_t i = 0; i < passes.size(); ++i) {
      TViewPass& pass = *passes[i];
      TViewHistogram& h = result.Histograms[i];
      const auto n = static_cast<std::uint64_t>(h.View.FrameLength);
      while (atEnd ? pass.NextStart < read : pass.NextStart + n <= read) {
        const std::size_t at = static_cast<std::size_t>(pass.NextStart - held);
        AddFrame(h.Histogram, pass.Frame, left.data() + at, right.data() + at, h.Band);
        pass.NextStart += static_cast<std::uint64_t>(h.View.FrameStride);
      }
    }
  };

  for (;;) {
    std::uint64_t keep = read;
    for (const auto& pass : passes) keep = std::min(keep, pass->NextStart);
    const auto drop = static_cast<std::ptrdiff_t>(keep - held);
    const auto filled = static_cast<std::ptrdiff_t>(read - held);
    std::copy(left.begin() + drop, left.begin() + filled, left.begin());
    std::copy(right.begin() + drop, right.begin() + filled, right.begin());
    held = keep;

    const std::ptrdiff_t at = filled - drop;
    // Zeros beyond the samples, for the final frames that run past the end of the song.
    std::fill(left.begin() + at, left.end(), 0.0);
    std::fill(right.begin() + at, right.end(), 0.0);
    const std::uint32_t got = reader.ReadAsDoubleStereo(left.data() + at, right.data() + at, BlockFrames);
    if (got == 0) break;
    result.Overview.Add(left.data() + at, right.data() + at, got);
    read += got;
    runFrames(false);
    if (progress) progress(reader.GetPosition());
    if (stop.stop_requested()) {
      result.Outcome = TAnalysisOutcome::Stopped;
      return result;
    }
  }
  runFrames(true);
  result.Overview.Flush();
  if (progress) progress(1.0);
  return result;
}
