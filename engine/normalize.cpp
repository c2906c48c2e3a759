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

namespace {

// The loudest sample of either channel of what `reader` holds, read to its end, or the failure
// or stop that came first.
TResult<double> Peak(TWaveRead& reader, TStageHost& host, const TStageFile& input, std::vector<double>& inL,
                     std::vector<double>& inR) {
  double peakL = 0.0, peakR = 0.0;
  for (;;) {
    const std::uint32_t n = reader.ReadAsDoubleStereo(inL.data(), inR.data(), NormalizeBlock);
    if (n == 0) break;
    for (std::uint32_t i = 0; i < n; ++i) {
      peakL = std::max(peakL, std::fabs(inL[i]));
      peakR = std::max(peakR, std::fabs(inR[i]));
    }
    if (host.BreakRequested()) return Stopped(input.Shown);
    host.SetProgress(0.5 * reader.GetPosition());
  }
  if (reader.Error) return TFailure{TFailureKind::SourceUnreadable, input.Shown, reader.Error};
  return std::max(peakL, peakR);
}

}  // namespace

TStageResult TEngine::Normalize(const TStageFile& input, const TStageFile& output) {
  TWaveRead reader;
  if (!reader.Open(input.ReadPath()))
    return TFailure{reader.Error ? TFailureKind::SourceUnreadable : TFailureKind::SourceUnsupported, input.Shown,
                    reader.Error};
  // In place, each block is read before it is overwritten with the same number of bytes at the
  // same offset, so the reader never meets a block already written; that holds only for a file
  // whose data starts where the writer's does.
  const bool inPlace = input.Held() && output.Held() && input.Fd == output.Fd;
  if (inPlace && reader.DataOffset != TWaveWrite{}.DataOffset)
    return TFailure{TFailureKind::SourceUnsupported, input.Shown, {}};

  std::vector<double> inL(NormalizeBlock), inR(NormalizeBlock), outL(NormalizeBlock), outR(NormalizeBlock);

  TWaveWrite writer;
  if (!OpenWriter(writer, output, static_cast<int>(reader.Format.nSamplesPerSec), reader.Format.wBitsPerSample,
                  reader.Format.nChannels, inPlace ? TWaveWrite::TStart::Overwrite : TWaveWrite::TStart::Fresh))
    return CreateFailure(output.Shown, writer.Error);

  Host.SetProgress(0);
  const TStageResult result = [&]() -> TStageResult {
    // First pass: the loudest sample of either channel.
    TResult<double> peak = Peak(reader, Host, input, inL, inR);
    if (!peak) return peak.Failure();
    if (*peak == 0.0) *peak = 1.0;  // digital silence is copied unchanged

    // Second pass: one common gain keeps the stereo balance. Dividing by the peak (rather than
    // multiplying by its reciprocal) makes the loudest sample exactly ±1.0.
    reader.Rewind();
    for (;;) {
      const std::uint32_t n = reader.ReadAsDoubleStereo(inL.data(), inR.data(), NormalizeBlock);
      if (n == 0) {
        if (reader.Error) return TFailure{TFailureKind::SourceUnreadable, input.Shown, reader.Error};
        return {};
      }
      for (std::uint32_t i = 0; i < n; ++i) {
        outL[i] = inL[i] / *peak;
        outR[i] = inR[i] / *peak;
      }
      if (!writer.WriteInDoubleStereo(outL.data(), outR.data(), n)) return WriteFailure(output.Shown, writer.Error);
      if (Host.BreakRequested()) return Stopped(input.Shown);
      Host.SetProgress(0.5 + 0.5 * reader.GetPosition());
    }
  }();

  // A file whose header cannot be finalised (full disk) is not a finished output.
  const bool closed = writer.Close();
  Host.SetProgress(0);
  if (!closed && result) return WriteFailure(output.Shown, writer.Error);
  return result;
}
