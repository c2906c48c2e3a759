#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/waveread.h"
#include "audio/wavewrite.h"
#include "engine/engine.h"

namespace {
// 65536 frames = 1.5 s at 44.1 kHz: one progress step and one cancel test per block.
constexpr std::uint32_t NormalizeBlock = 65536;
}  // namespace

bool TEngine::Normalize(const TStageFile& input, const TStageFile& output) {
  TWaveRead reader;
  if (!reader.Open(input.ReadPath())) {
    Host.Fail(
        {reader.Error ? TFailureKind::SourceUnreadable : TFailureKind::SourceUnsupported, input.Shown, reader.Error});
    return false;
  }
  // In place, each block is read before it is overwritten with the same number of bytes at the
  // same offset, so the reader never meets a block already written; that holds only for a file
  // whose data starts where the writer's does.
  const bool inPlace = input.Held() && output.Held() && input.Fd == output.Fd;
  if (inPlace && reader.DataOffset != TWaveWrite{}.DataOffset) {
    Host.Fail({TFailureKind::SourceUnsupported, input.Shown, {}});
    return false;
  }

  std::vector<double> inL(NormalizeBlock), inR(NormalizeBlock), outL(NormalizeBlock), outR(NormalizeBlock);

  TWaveWrite writer;
  if (!OpenWriter(writer, output, static_cast<int>(reader.Format.nSamplesPerSec), reader.Format.wBitsPerSample,
                  reader.Format.nChannels, inPlace ? TWaveWrite::TStart::Overwrite : TWaveWrite::TStart::Fresh)) {
    Host.Fail(CreateFailure(output.Shown, writer.Error));
    return false;
  }

  Host.SetProgress(0);
  bool result = false;
  [&] {
    // First pass: the loudest sample of either channel.
    double peakL = 0.0, peakR = 0.0;
    for (;;) {
      const std::uint32_t n = reader.ReadAsDoubleStereo(inL.data(), inR.data(), NormalizeBlock);
      if (n == 0) break;
      for (std::uint32_t i = 0; i < n; ++i) {
        peakL = std::max(peakL, std::fabs(inL[i]));
        peakR = std::max(peakR, std::fabs(inR[i]));
      }
      if (Host.BreakRequested()) return;
      Host.SetProgress(static_cast<int>(50.0 * reader.GetPosition() + 0.5));
    }
    if (reader.Error) {
      Host.Fail({TFailureKind::SourceUnreadable, input.Shown, reader.Error});
      return;
    }
    double peak = std::max(peakL, peakR);
    if (peak == 0.0) peak = 1.0;  // digital silence is copied unchanged

    // Second pass: one common gain keeps the stereo balance. Dividing by the peak (rather than
    // multiplying by its reciprocal) makes the loudest sample exactly ±1.0.
    reader.Rewind();
    for (;;) {
      const std::uint32_t n = reader.ReadAsDoubleStereo(inL.data(), inR.data(), NormalizeBlock);
      if (n == 0) {
        if (reader.Error) {
          Host.Fail({TFailureKind::SourceUnreadable, input.Shown, reader.Error});
          return;
        }
        result = true;
        return;
      }
      for (std::uint32_t i = 0; i < n; ++i) {
        outL[i] = inL[i] / peak;
        outR[i] = inR[i] / peak;
      }
      if (!writer.WriteInDoubleStereo(outL.data(), outR.data(), n)) {
        Host.Fail(WriteFailure(output.Shown, writer.Error));
        return;
      }
      if (Host.BreakRequested()) return;
      Host.SetProgress(static_cast<int>(50.0 * reader.GetPosition() + 50.0 + 0.5));
    }
  }();

  // A file whose header cannot be finalised (full disk) is not a finished output.
  if (!writer.Close() && result) {
    Host.Fail(WriteFailure(output.Shown, writer.Error));
    result = false;
  }
  Host.SetProgress(0);
  return result;
}
