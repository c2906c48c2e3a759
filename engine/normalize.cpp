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

// The blocks both passes read into and the second writes from, and where their failures point.
struct TNormalizeRun {
  TNormalizeRun(TWaveRead& reader, TStageHost& host, const TStageFile& input, const TStageFile& output)
      : Reader(reader), Host(host), Input(input), Output(output) {}

  // The loudest sample of either channel, read to the end, or the failure or stop that came first.
  TResult<double> Peak() {
    double peakL = 0.0, peakR = 0.0;
    for (;;) {
      const std::uint32_t n = Reader.ReadAsDoubleStereo(InL.data(), InR.data(), NormalizeBlock);
      if (n == 0) break;
      for (std::uint32_t i = 0; i < n; ++i) {
        peakL = std::max(peakL, std::fabs(InL[i]));
        peakR = std::max(peakR, std::fabs(InR[i]));
      }
      if (Host.BreakRequested()) return Stopped(Input.Shown);
      Host.SetProgress(0.5 * Reader.GetPosition());
    }
    if (Reader.Error) return TFailure{TFailureKind::SourceUnreadable, Input.Shown, Reader.Error};
    return std::max(peakL, peakR);
  }

  // Everything again, divided by `peak`. Dividing (rather than multiplying by the reciprocal)
  // makes the loudest sample exactly ±1.0; one common gain keeps the stereo balance.
  TStageResult Scale(TWaveWrite& writer, double peak) {
    Reader.Rewind();
    for (;;) {
      const std::uint32_t n = Reader.ReadAsDoubleStereo(InL.data(), InR.data(), NormalizeBlock);
      if (n == 0) {
        if (Reader.Error) return TFailure{TFailureKind::SourceUnreadable, Input.Shown, Reader.Error};
        return {};
      }
      for (std::uint32_t i = 0; i < n; ++i) {
        OutL[i] = InL[i] / peak;
        OutR[i] = InR[i] / peak;
      }
      if (!writer.WriteInDoubleStereo(OutL.data(), OutR.data(), n)) return WriteFailure(Output.Shown, writer.Error);
      if (Host.BreakRequested()) return Stopped(Input.Shown);
      Host.SetProgress(0.5 + 0.5 * Reader.GetPosition());
    }
  }

  // The first pass, then the second.
  TStageResult Run(TWaveWrite& writer) {
    const TResult<double> peak = Peak();
    if (!peak) return peak.Failure();
    return Scale(writer, *peak == 0.0 ? 1.0 : *peak);  // digital silence is copied unchanged
  }

  TWaveRead& Reader;
  TStageHost& Host;
  const TStageFile& Input;
  const TStageFile& Output;
  std::vector<double> InL = std::vector<double>(NormalizeBlock), InR = std::vector<double>(NormalizeBlock);
  std::vector<double> OutL = std::vector<double>(NormalizeBlock), OutR = std::vector<double>(NormalizeBlock);
};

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

  TNormalizeRun run(reader, Host, input, output);
  TWaveWrite writer;
  if (!OpenWriter(writer, output, static_cast<int>(reader.Format.nSamplesPerSec), reader.Format.wBitsPerSample,
                  reader.Format.nChannels, inPlace ? TWaveWrite::TStart::Overwrite : TWaveWrite::TStart::Fresh))
    return CreateFailure(output.Shown, writer.Error);

  Host.SetProgress(0);
  TStageResult result = run.Run(writer);
  // A file whose header cannot be finalised (full disk) is not a finished output.
  const bool closed = writer.Close();
  Host.SetProgress(0);
  if (!closed && result) return WriteFailure(output.Shown, writer.Error);
  return result;
}
