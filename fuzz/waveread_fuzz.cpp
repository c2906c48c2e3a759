// libFuzzer target: arbitrary bytes as a WAV file through every TWaveRead operation.
//
// Besides the sanitizers' own checks it traps on broken promises: a read returning more frames
// than asked or than the data holds, a position outside 0…1 or past SampleCount, a sample outside
// full scale, and a file that does not survive a trip through the writer and back unchanged.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/waveread.h"
#include "audio/wavewrite.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Shared memory keeps the per-input file off the disk; one name per process, so parallel fuzzing
// jobs do not share a file.
std::filesystem::path ScratchPath(const char* what) {
  const char* dir = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  return std::filesystem::path(dir) / ("hushwave-fuzz-" + std::to_string(getpid()) + "-" + what + ".wav");
}

bool WriteFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// Lowest value a read may deliver: the mono read maps the 24-bit code 0x800000 a hair below −1.
constexpr double Lowest = -1.0000001192092896 - 1e-12;

void CheckPosition(const TWaveRead& reader) {
  const double pos = reader.GetPosition();
  Check(pos >= 0.0 && pos <= 1.0);
  Check(reader.GetSamplePosition() <= reader.SampleCount);
}

// Reads `count` frames into arrays of exactly that size, so that a write past them is seen.
std::uint32_t ReadStereo(TWaveRead& reader, std::uint32_t count, bool asFloat) {
  const std::uint32_t before = reader.GetSamplePosition();
  std::uint32_t n = 0;
  if (asFloat) {
    std::vector<float> left(count), right(count);
    n = reader.ReadAsFloatStereo(left.data(), right.data(), count);
    for (std::uint32_t i = 0; i < n; ++i)
      Check(left[i] >= Lowest && left[i] <= 1.0f && right[i] >= Lowest && right[i] <= 1.0f);
  } else {
    std::vector<double> left(count), right(count);
    n = reader.ReadAsDoubleStereo(left.data(), right.data(), count);
    for (std::uint32_t i = 0; i < n; ++i) Check(left[i] >= -1.0 && left[i] < 1.0 && right[i] >= -1.0 && right[i] < 1.0);
    if (reader.Format.nChannels == 1) {
      for (std::uint32_t i = 0; i < n; ++i) Check(left[i] == right[i]);
    }
  }
  Check(n <= count);
  Check(before + n <= reader.SampleCount);
  if (n > 0) Check(reader.GetSamplePosition() == before + n);
  CheckPosition(reader);
  return n;
}

std::uint32_t ReadMono(TWaveRead& reader, std::uint32_t count) {
  std::vector<double> out(count);
  const std::uint32_t n = reader.ReadAsDoubleMono(out.data(), count);
  Check(n <= count);
  for (std::uint32_t i = 0; i < n; ++i) Check(out[i] >= Lowest && out[i] <= 1.0);
  CheckPosition(reader);
  return n;
}

// Every frame the reader delivers must come back unchanged after the writer packs it in the same
// format and the reader reads that file.
void CheckRoundTrip(TWaveRead& reader) {
  constexpr std::uint32_t Limit = 4096;
  reader.Rewind();
  std::vector<double> left(Limit), right(Limit);
  const std::uint32_t n = reader.ReadAsDoubleStereo(left.data(), right.data(), Limit);

  const auto path = ScratchPath("copy");
  {
    TWaveWrite writer;
    Check(writer.Open(path, static_cast<int>(reader.Format.nSamplesPerSec), reader.Format.wBitsPerSample,
                      reader.Format.nChannels));
    Check(writer.WriteInDoubleStereo(left.data(), right.data(), n));
    Check(writer.Close());
  }
  TWaveRead copy;
  Check(copy.Open(path));
  Check(copy.SampleCount == n);
  Check(copy.Format.nChannels == reader.Format.nChannels);
  Check(copy.Format.wBitsPerSample == reader.Format.wBitsPerSample);
  std::vector<double> left2(n + 1), right2(n + 1);
  Check(copy.ReadAsDoubleStereo(left2.data(), right2.data(), n + 1) == n);
  for (std::uint32_t i = 0; i < n; ++i) Check(left2[i] == left[i] && right2[i] == right[i]);
  copy.Close();
  std::filesystem::remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto path = ScratchPath("input");
  if (!WriteFile(path, data, size)) return 0;

  TWaveRead reader;
  if (!reader.Open(path)) {
    Check(!reader.IsOpen());
    CheckPosition(reader);
    return 0;
  }
  Check(reader.Format.nBlockAlign != 0);
  Check(reader.SampleCount == reader.DataSize / reader.Format.nBlockAlign);
  Check(reader.GetPosition() == 0.0 && reader.GetSamplePosition() == 0);

  // The last byte picks a block size, so the fuzzer can steer how reads split the data.
  const std::uint32_t steered = size > 0 ? data[size - 1] % 97 + 1 : 1;
  for (const std::uint32_t count : {0u, 1u, 2u, steered, 7u, 4096u}) {
    ReadStereo(reader, count, false);
    ReadStereo(reader, count, true);
    ReadMono(reader, count);
  }
  while (ReadStereo(reader, steered, false) > 0) {
  }
  Check(ReadMono(reader, 3) == 0);

  for (const double pos : {0.0, 0.5, 1.0, 0.25, 0.999999, 1e-9}) {
    reader.SetPosition(pos);
    Check(reader.GetSamplePosition() == static_cast<std::uint32_t>(std::trunc(reader.SampleCount * pos)));
    ReadStereo(reader, steered, true);
    ReadMono(reader, 2);
  }
  reader.SetPosition(1.0);
  Check(ReadStereo(reader, 5, false) == 0);

  reader.Rewind();
  const std::uint32_t at = [&] {
    ReadMono(reader, steered);
    return reader.GetSamplePosition();
  }();
  constexpr double Inf = std::numeric_limits<double>::infinity();
  for (const double pos : {std::nan(""), -0.0001, 1.0001, -Inf, Inf, 2.0, -1.0}) {
    reader.SetPosition(pos);
    Check(reader.GetSamplePosition() == at);
  }

  CheckRoundTrip(reader);
  reader.Close();
  CheckPosition(reader);
  Check(reader.ReadAsDoubleMono(nullptr, 0) == 0);
  return 0;
}
