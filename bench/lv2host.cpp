// A lean LV2 host for run-lv2.sh: loads the bundle's module, runs one of its plugins over a WAV file
// in host periods of a given length, and prints the processor and wall seconds its run() calls
// took together. Reading the song, instantiating the plugin and keeping its output all happen
// outside the timed part, so the figures are the plugin's own work.
//
// Usage: lv2host MODULE vocal|key|copy SONG.wav PERIOD [SYMBOL=VALUE ...]
//   MODULE is the bundle's hushwave.so; the symbols are the ports' (mode, frame_size, band_low,
//   band_high, full_range, wet, key); the other controls keep the Turtle's defaults. "copy" runs
//   instead a plugin of the host's own that copies its input to its output: the host's floor, what
//   any plugin costs in these periods before it does anything.
// Prints: "<cpu seconds> <wall seconds> <calls>".

#include <dlfcn.h>
#include <lv2/core/lv2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "audio/waveread.h"
#include "lv2/pluginports.h"

namespace {

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct TPort {
  const char* Symbol;
  std::uint32_t Index;
};

constexpr TPort VocalSymbols[] = {
    {"mode", VocalPorts::Mode},          {"frame_size", VocalPorts::FrameSize}, {"band_low", VocalPorts::BandLow},
    {"band_high", VocalPorts::BandHigh}, {"full_range", VocalPorts::FullRange}, {"wet", VocalPorts::Wet}};
constexpr TPort KeySymbols[] = {{"key", KeyPorts::Key}};

int Usage() {
  std::fprintf(stderr, "usage: lv2host MODULE vocal|key|copy SONG.wav PERIOD [SYMBOL=VALUE ...]\n");
  return 2;
}

// The floor: a stereo plugin that copies its input.
struct TCopy {
  float* Ports[4] = {};
};
LV2_Handle CopyInstantiate(const LV2_Descriptor*, double, const char*, const LV2_Feature* const*) { return new TCopy; }
void CopyConnect(LV2_Handle handle, std::uint32_t port, void* data) {
  if (port < 4) static_cast<TCopy*>(handle)->Ports[port] = static_cast<float*>(data);
}
void CopyRun(LV2_Handle handle, std::uint32_t frames) {
  float* const* p = static_cast<TCopy*>(handle)->Ports;
  for (std::uint32_t i = 0; i < frames; ++i) {
    const float left = p[0][i], right = p[1][i];
    p[2][i] = left;
    p[3][i] = right;
  }
}
void CopyCleanup(LV2_Handle handle) { delete static_cast<TCopy*>(handle); }
const LV2_Descriptor CopyDescriptor{
    "urn:hushwave:bench:copy", CopyInstantiate, CopyConnect, nullptr, CopyRun, nullptr, CopyCleanup, nullptr};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return Usage();
  const bool vocal = std::strcmp(argv[2], "vocal") == 0;
  const bool copy = std::strcmp(argv[2], "copy") == 0;
  if (!vocal && !copy && std::strcmp(argv[2], "key") != 0) return Usage();
  const long period = std::strtol(argv[4], nullptr, 10);
  if (period < 1) return Usage();

  TWaveRead reader;
  if (!reader.Open(argv[3])) {
    std::fprintf(stderr, "lv2host: cannot read %s\n", argv[3]);
    return 1;
  }
  const std::uint32_t frames = reader.SampleCount;
  std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames);
  if (reader.ReadAsFloatStereo(inL.data(), inR.data(), frames) != frames) {
    std::fprintf(stderr, "lv2host: %s ends early\n", argv[3]);
    return 1;
  }

  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  using TDescriptorOf = const LV2_Descriptor* (*)(std::uint32_t);
  const auto descriptorOf = module ? reinterpret_cast<TDescriptorOf>(dlsym(module, "lv2_descriptor")) : nullptr;
  if (descriptorOf == nullptr) {
    std::fprintf(stderr, "lv2host: %s\n", dlerror());
    return 1;
  }
  const char* uri = vocal ? VocalRemoverUri : KeyChangeUri;
  const LV2_Descriptor* descriptor = nullptr;
  for (std::uint32_t i = 0; (descriptor = descriptorOf(i)) != nullptr; ++i)
    if (std::strcmp(descriptor->URI, uri) == 0) break;
  if (copy) descriptor = &CopyDescriptor;
  if (descriptor == nullptr) {
    std::fprintf(stderr, "lv2host: no %s in the module\n", uri);
    return 1;
  }

  // Every control port at the Turtle's default, then the ones named on the command line.
  std::vector<float> controls(vocal ? std::size_t{VocalPorts::Count} : std::size_t{KeyPorts::Count}, 0.0f);
  if (vocal) {
    const TVocalDefaults& d = VocalDefaults;
    const float defaults[] = {d.Mode,    d.AmpTolerance, d.PhaseTolerance, d.Balance,   d.PhaseCorrection,
                              d.BandLow, d.BandHigh,     d.FullRange,      d.FrameSize, d.Wet};
    std::copy(std::begin(defaults), std::end(defaults), controls.begin() + VocalPorts::Mode);
  }
  for (int i = 5; i < argc; ++i) {
    const std::string setting = argv[i];
    const std::size_t equals = setting.find('=');
    bool known = false;
    for (const TPort& port : vocal ? std::vector<TPort>(std::begin(VocalSymbols), std::end(VocalSymbols))
                                   : std::vector<TPort>(std::begin(KeySymbols), std::end(KeySymbols)))
      if (equals != std::string::npos && setting.compare(0, equals, port.Symbol) == 0 &&
          std::strlen(port.Symbol) == equals) {
        controls[port.Index] = std::strtof(setting.c_str() + equals + 1, nullptr);
        known = true;
      }
    if (!known) {
      std::fprintf(stderr, "lv2host: no port %s\n", setting.c_str());
      return 2;
    }
  }

  LV2_Handle plugin = descriptor->instantiate(descriptor, reader.Format.nSamplesPerSec, argv[1], nullptr);
  if (plugin == nullptr) {
    std::fprintf(stderr, "lv2host: the plugin could not be made\n");
    return 1;
  }
  const std::uint32_t audio[4] = {0, 1, 2, 3};  // in left, in right, out left, out right
  for (std::uint32_t port = 4; port < controls.size(); ++port) descriptor->connect_port(plugin, port, &controls[port]);
  if (descriptor->activate) descriptor->activate(plugin);

  // The output's pages are the host's, made before the timed part.
  std::fill(outL.begin(), outL.end(), 1.0f);
  std::fill(outR.begin(), outR.end(), 1.0f);
  std::uint64_t calls = 0;
  const double cpuStart = ThreadSeconds();
  const auto wallStart = std::chrono::steady_clock::now();
  for (std::uint32_t at = 0; at < frames; at += static_cast<std::uint32_t>(period)) {
    const auto n = static_cast<std::uint32_t>(std::min<long>(period, frames - at));
    // A host hands over its buffers anew each period.
    descriptor->connect_port(plugin, audio[0], inL.data() + at);
    descriptor->connect_port(plugin, audio[1], inR.data() + at);
    descriptor->connect_port(plugin, audio[2], outL.data() + at);
    descriptor->connect_port(plugin, audio[3], outR.data() + at);
    descriptor->run(plugin, n);
    ++calls;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double cpu = ThreadSeconds() - cpuStart;

  if (descriptor->deactivate) descriptor->deactivate(plugin);
  descriptor->cleanup(plugin);
  // The output is looked at, so that no part of the work can be left out.
  double sum = 0.0;
  for (std::uint32_t i = 0; i < frames; i += 997) sum += outL[i] + outR[i];
  std::printf("%.4f %.4f %llu%s\n", cpu, wall, static_cast<unsigned long long>(calls), sum == 1e300 ? " " : "");
  return 0;
}
