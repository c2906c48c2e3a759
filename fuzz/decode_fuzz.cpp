// libFuzzer target: arbitrary bytes as a song file through DecodeToWave.
//
// Besides the sanitizers' own checks it traps on broken promises: a success must leave a 24-bit
// WAV file of one or two channels with sound in it that the WAV reader opens; a failure names the
// song or the output and leaves no file; a stop comes back as one (Cancelled) only when it was
// asked for, and leaves no file; progress stays within 0 … 1 and ends at 0.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "audio/waveread.h"
#include "decode/audiodecode.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::filesystem::path ScratchPath(const char* what) {
  const char* dir = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  return std::filesystem::path(dir) / ("hushwave-decode-fuzz-" + std::to_string(getpid()) + "-" + what);
}

bool WriteFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

class TFuzzHost : public TStageHost {
public:
  explicit TFuzzHost(int breakAfter) : BreakAfter(breakAfter) {}
  void BeginStage(TStage) override {}
  void EndStage() override {}
  void SetProgress(double fraction) override {
    Check(fraction >= 0.0 && fraction <= 1.0);
    Last = fraction;
  }
  // The stop is requested after the decoder has looked BreakAfter times, and stays requested.
  bool BreakRequested() const override { return BreakAfter >= 0 && ++Polls > BreakAfter; }
  bool Stopped() const { return BreakAfter >= 0 && Polls > BreakAfter; }

  int BreakAfter;
  mutable int Polls = 0;
  double Last = 0.0;
};

void DecodeOnce(const std::filesystem::path& input, int breakAfter) {
  static const auto output = ScratchPath("out.wav");
  TFuzzHost host(breakAfter);
  const TStageResult done = DecodeToWave(input, output, host);
  Check(host.Last == 0.0);
  if (!done) {
    Check(!std::filesystem::exists(output));
    // A stop is reported as one, and only when it was asked for; a failure names a file of ours.
    Check(WasStopped(done) == host.Stopped());
    Check(WasStopped(done) || done.Failure().Path == input || done.Failure().Path == output);
    return;
  }
  TWaveRead reader;
  Check(reader.Open(output));
  Check(reader.Format.wBitsPerSample == 24);
  Check(reader.Format.nChannels == 1 || reader.Format.nChannels == 2);
  Check(reader.Format.nSamplesPerSec > 0);
  Check(reader.SampleCount > 0);
  reader.Close();
  std::filesystem::remove(output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto input = ScratchPath("input");
  if (!WriteFile(input, data, size)) return 0;
  DecodeOnce(input, -1);
  // The last byte picks a packet after which the run is cancelled.
  if (size > 0) DecodeOnce(input, data[size - 1] % 8);
  return 0;
}
