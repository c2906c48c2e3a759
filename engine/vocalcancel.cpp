#include <algorithm>
#include <cstdint>
#include <vector>

#include "audio/waveread.h"
#include "audio/wavewrite.h"
#include "dsp/complexfft.h"
#include "engine/engine.h"
#include "engine/vocalcore.h"

void TEngine::ProcessTwoFrames(TComplexFFT& fftL, TComplexFFT& fftR, const double* inL, const double* inR,
                               double* outL, double* outR) {
  ::ProcessTwoFrames(Settings, Bins, fftL, fftR, inL, inR, outL, outR);
}

namespace {

// Moves the window on by one block. The input's upper half comes down; the next read refills it
// (and zeros what a short read leaves, see below). Of the output's upper half the core writes
// only N … 3N/2 − 1, the tail of the second frame: that comes down, the rest becomes zero.
void SlideDown(std::vector<double>& input, std::vector<double>& output, std::size_t n) {
  std::copy(input.begin() + n, input.end(), input.begin());
  std::copy(output.begin() + n, output.begin() + n + n / 2, output.begin());
  std::fill(output.begin() + n / 2, output.begin() + n + n / 2, 0.0);
}

// Reads up to n frames into the upper halves; the part a short read leaves is zeroed.
std::uint32_t ReadUpperHalf(TWaveRead& reader, std::vector<double>& left, std::vector<double>& right,
                            std::uint32_t n) {
  const std::uint32_t got = reader.ReadAsDoubleStereo(left.data() + n, right.data() + n, n);
  std::fill(left.begin() + n + got, left.end(), 0.0);
  std::fill(right.begin() + n + got, right.end(), 0.0);
  return got;
}

}  // namespace

// Memory is fixed by N whatever the file length: four arrays of 2N doubles (2 MiB at N = 32768)
// and two frames. Each block of N frames read completes N output frames, so a file of T frames
// comes out N × ceil(T / N) frames long, with no delay; a file shorter than one frame is padded
// with silence to one frame, as the last block of every file is.
bool TEngine::VocalCancel(const std::filesystem::path& source, const std::filesystem::path& output) {
  const int n = Settings.FrameLength;
  const auto blockFrames = static_cast<std::uint32_t>(n);
  TComplexFFT fftL(n), fftR(n);

  TWaveRead reader;
  if (!reader.Open(source)) {
    Host.Fail({reader.Error ? TFailureKind::SourceUnreadable : TFailureKind::SourceUnsupported, source, reader.Error});
    return false;
  }
  if (reader.Format.nChannels != 2) {
    Host.Fail({TFailureKind::MonoSource, source, {}});
    return false;
  }
  if (reader.SampleCount == 0) {
    Host.Fail({TFailureKind::NoAudio, source, {}});
    return false;
  }

  std::vector<double> inL(2 * blockFrames), inR(2 * blockFrames), outL(2 * blockFrames), outR(2 * blockFrames);
  // The header's rate is unsigned on disk; a value beyond the int range counts as negative.
  const auto headerRate = static_cast<std::int32_t>(reader.Format.nSamplesPerSec);
  const int rate = headerRate > 0 ? headerRate : SettingLimits::FallbackSampleRate;
  fftL.MakeHanningWindow();
  fftR.MakeHanningWindow();

  TWaveWrite writer;
  if (!writer.Open(output, rate, 16, 2)) {
    Host.Fail(CreateFailure(output, writer.Error));
    Host.SetProgress(0);
    return false;
  }

  Bins = BandBins(Settings, rate);

  const auto processBlock = [&] {
    ::ProcessTwoFrames(Settings, Bins, fftL, fftR, inL.data(), inR.data(), outL.data(), outR.data());
    if (writer.WriteInDoubleStereo(outL.data(), outR.data(), blockFrames)) return true;
    Host.Fail(WriteFailure(output, writer.Error));
    return false;
  };

  Host.SetProgress(0);
  // The first block: whatever the file holds of it, the rest silence.
  const std::uint32_t first = reader.ReadAsDoubleStereo(inL.data(), inR.data(), blockFrames);
  std::fill(inL.begin() + first, inL.begin() + blockFrames, 0.0);
  std::fill(inR.begin() + first, inR.begin() + blockFrames, 0.0);
  bool result = first > 0 && [&] {
    for (;;) {
      if (ReadUpperHalf(reader, inL, inR, blockFrames) == 0) break;
      if (!processBlock()) return false;
      SlideDown(inL, outL, blockFrames);
      SlideDown(inR, outR, blockFrames);
      if (Host.BreakRequested()) return false;
      Host.SetProgress(static_cast<int>(100.0 * reader.GetPosition() + 0.5));
    }
    // A read that failed (rather than reaching the end) must not pass for the end of the song.
    if (reader.Error) {
      Host.Fail({TFailureKind::SourceUnreadable, source, reader.Error});
      return false;
    }
    // The tail: the second frame of the last call still overlaps N/2 samples of output.
    return processBlock();
  }();
  if (first == 0) Host.Fail({TFailureKind::SourceUnreadable, source, reader.Error});

  // A header that cannot be finished (a full disk) makes the file unusable: not a success.
  if (!writer.Close() && result) {
    Host.Fail(WriteFailure(output, writer.Error));
    result = false;
  }
  reader.Close();
  Host.SetProgress(0);
  return result;
}
