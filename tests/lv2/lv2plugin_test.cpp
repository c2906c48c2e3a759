#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>
#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>

#include "lv2/livekey.h"
#include "lv2/livevocal.h"
#include "lv2/pluginports.h"

// The hook: this program's malloc family, mutex lock and file opening count their calls while a
// test has armed them, and then hand over to the C library's own. The plugin module's allocations
// (operator new included) and locks come here, as every shared object's do.
namespace {
std::atomic<bool> Armed{false};
std::atomic<long> Allocations{0}, Locks{0}, Opens{0};
void CountIf(std::atomic<long>& counter) {
  if (Armed.load(std::memory_order_relaxed)) counter.fetch_add(1, std::memory_order_relaxed);
}
template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" {
// glibc's own allocator, which the hook hands over to.
void* __libc_malloc(std::size_t);                 // NOLINT(bugprone-reserved-identifier)
void* __libc_calloc(std::size_t, std::size_t);    // NOLINT(bugprone-reserved-identifier)
void* __libc_realloc(void*, std::size_t);         // NOLINT(bugprone-reserved-identifier)
void* __libc_memalign(std::size_t, std::size_t);  // NOLINT(bugprone-reserved-identifier)

void* malloc(std::size_t size) {
  CountIf(Allocations);
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  CountIf(Allocations);
  return __libc_calloc(count, size);
}
void* realloc(void* old, std::size_t size) {
  CountIf(Allocations);
  return __libc_realloc(old, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  CountIf(Allocations);
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  CountIf(Allocations);
  *out = __libc_memalign(alignment, size);
  return *out ? 0 : ENOMEM;
}
int pthread_mutex_lock(pthread_mutex_t* mutex) {
  CountIf(Locks);
  static const auto next = Next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
  return next(mutex);
}
int open(const char* path, int flags, ...) {
  CountIf(Opens);
  va_list args;
  va_start(args, flags);
  const auto mode = static_cast<mode_t>(va_arg(args, int));
  va_end(args);
  static const auto next = Next<int (*)(const char*, int, ...)>("open");
  return next(path, flags, mode);
}
FILE* fopen(const char* path, const char* mode) {
  CountIf(Opens);
  static const auto next = Next<FILE* (*)(const char*, const char*)>("fopen");
  return next(path, mode);
}
}

namespace {

constexpr double Rate = 48000;
constexpr std::uint32_t Period = 256;

struct THooked {
  THooked() {
    Allocations = Locks = Opens = 0;
    Armed = true;
  }
  ~THooked() { Armed = false; }
};

// The module as a host loads it.
class TModule {
public:
  TModule() {
    Handle = dlopen((std::string(HUSHWAVE_LV2_BUNDLE) + "/hushwave.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) return;
    Descriptor = reinterpret_cast<LV2_Descriptor_Function>(dlsym(Handle, "lv2_descriptor"));
  }
  ~TModule() {
    if (Handle) dlclose(Handle);
  }
  void* Handle = nullptr;
  LV2_Descriptor_Function Descriptor = nullptr;
};

// A plugin instance with every port connected to buffers of one period.
struct TInstance {
  TInstance(const LV2_Descriptor& d, std::uint32_t ports) : D(d), Controls(ports, 0.0f) {
    const LV2_Feature* none[] = {nullptr};
    Handle = D.instantiate(&D, Rate, HUSHWAVE_LV2_BUNDLE, none);
    for (auto& buffer : Audio) buffer.assign(Period, 0.0f);
    for (std::uint32_t port = 0; port < ports; ++port)
      D.connect_port(Handle, port, port < 4 ? Audio[port].data() : &Controls[port]);
  }
  ~TInstance() { D.cleanup(Handle); }
  // Fills the inputs with the next period of a stereo tone and runs.
  void Run() {
    for (std::uint32_t i = 0; i < Period; ++i, ++Frame) {
      Audio[0][i] = static_cast<float>(0.3 * std::sin(0.031 * static_cast<double>(Frame)));
      Audio[1][i] = static_cast<float>(0.3 * std::sin(0.029 * static_cast<double>(Frame)));
    }
    D.run(Handle, Period);
  }
  const LV2_Descriptor& D;
  LV2_Handle Handle = nullptr;
  std::vector<float> Audio[4];
  std::vector<float> Controls;
  std::uint64_t Frame = 0;
};

TEST(Lv2Plugin, TheHookCountsWhatItShould) {
  void* block = nullptr;
  {
    THooked hook;
    block = std::malloc(64);
    asm volatile("" : : "r"(block) : "memory");
  }
  std::free(block);
  EXPECT_EQ(Allocations.load(), 1);
}

TEST(Lv2Plugin, ListsBothPluginsAndRunsWithoutAllocatingLockingOrOpening) {
  TModule module;
  ASSERT_NE(module.Handle, nullptr) << dlerror();
  ASSERT_NE(module.Descriptor, nullptr);
  const LV2_Descriptor* vocal = module.Descriptor(0);
  const LV2_Descriptor* key = module.Descriptor(1);
  ASSERT_TRUE(vocal && key);
  EXPECT_STREQ(vocal->URI, VocalRemoverUri);
  EXPECT_STREQ(key->URI, KeyChangeUri);
  EXPECT_EQ(module.Descriptor(2), nullptr);

  {
    Armed = true;
    TInstance plugin(*vocal, VocalPorts::Count);
    Armed = false;
    // The hook sees the module's own allocations: instantiate() makes everything.
    EXPECT_GT(Allocations.load(), 0);
    ASSERT_NE(plugin.Handle, nullptr);
    auto& c = plugin.Controls;
    c[VocalPorts::AmpTolerance] = 3.0f;
    c[VocalPorts::PhaseTolerance] = 24.0f;
    c[VocalPorts::Balance] = 50.0f;
    c[VocalPorts::BandLow] = 150.0f;
    c[VocalPorts::BandHigh] = 10000.0f;
    c[VocalPorts::FrameSize] = 2048.0f;
    c[VocalPorts::Wet] = 100.0f;
    plugin.D.activate(plugin.Handle);
    const THooked hook;
    // Every control moved while it runs: each mode, each frame size (the largest included), the
    // band, the tolerances, the balance, the correction and the mix.
    for (int period = 0; period < 1200; ++period) {
      const int step = period / 60;
      c[VocalPorts::Mode] = static_cast<float>(step % 4);
      c[VocalPorts::FrameSize] = static_cast<float>(2048 << (step % 5));
      c[VocalPorts::FullRange] = static_cast<float>(step % 3 == 0);
      c[VocalPorts::AmpTolerance] = 0.1f + static_cast<float>(step % 7);
      c[VocalPorts::PhaseTolerance] = 1.0f + static_cast<float>(step * 7 % 60);
      c[VocalPorts::Balance] = 1.0f + static_cast<float>(step * 13 % 99);
      c[VocalPorts::PhaseCorrection] = static_cast<float>(step * 11 % 91 - 45);
      c[VocalPorts::BandLow] = 20.0f * static_cast<float>(1 + step);
      c[VocalPorts::Wet] = static_cast<float>(period % 101);
      plugin.Run();
    }
    Armed = false;
    EXPECT_EQ(Allocations.load(), 0);
    EXPECT_EQ(Locks.load(), 0);
    EXPECT_EQ(Opens.load(), 0);
    EXPECT_EQ(c[VocalPorts::Latency], 2048.0f * static_cast<float>(1 << (1199 / 60 % 5)));
  }
  {
    TInstance plugin(*key, KeyPorts::Count);
    ASSERT_NE(plugin.Handle, nullptr);
    plugin.D.activate(plugin.Handle);
    const THooked hook;
    for (int period = 0; period < 1500; ++period) {
      plugin.Controls[KeyPorts::Key] = static_cast<float>(period / 50 % 15 - 7);
      plugin.Run();
    }
    Armed = false;
    EXPECT_EQ(Allocations.load(), 0);
    EXPECT_EQ(Locks.load(), 0);
    EXPECT_EQ(Opens.load(), 0);
    EXPECT_EQ(plugin.Controls[KeyPorts::Latency], static_cast<float>(TLiveKeyShift(Rate).Latency()));
  }
}

// The vocal remover reads its controls only where the stream makes a frame and keeps the settings
// made from them while they stay; in calls of 1 to 7 frames, with every control moving now and then
// between frames, it gives sample for sample what the stream gives when handed settings made anew
// from the controls on every call.
TEST(Lv2Plugin, VocalRemoverTakesEachControlAsTheStreamDoes) {
  TModule module;
  ASSERT_NE(module.Descriptor, nullptr) << dlerror();
  const LV2_Descriptor& d = *module.Descriptor(0);
  const LV2_Feature* none[] = {nullptr};
  LV2_Handle handle = d.instantiate(&d, Rate, HUSHWAVE_LV2_BUNDLE, none);
  ASSERT_NE(handle, nullptr);
  const TVocalDefaults& v = VocalDefaults;
  std::vector<float> c(VocalPorts::Count, 0.0f);
  const float defaults[] = {v.Mode,    v.AmpTolerance, v.PhaseTolerance, v.Balance, v.PhaseCorrection,
                            v.BandLow, v.BandHigh,     v.FullRange,      2048.0f,   v.Wet};
  std::copy(std::begin(defaults), std::end(defaults), c.begin() + VocalPorts::Mode);
  for (std::uint32_t port = VocalPorts::Mode; port < VocalPorts::Count; ++port) d.connect_port(handle, port, &c[port]);
  d.activate(handle);
  TLiveVocalRemover reference(Rate);

  const std::size_t frames = 2 * static_cast<std::size_t>(Rate);
  std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames), refL(frames), refR(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    inL[i] = static_cast<float>(0.3 * std::sin(0.031 * static_cast<double>(i)) + 0.2 * std::sin(0.0071 * i));
    inR[i] = static_cast<float>(0.3 * std::sin(0.029 * static_cast<double>(i)) + 0.2 * std::sin(0.0071 * i));
  }
  std::size_t call = 0;
  for (std::size_t at = 0; at < frames; ++call) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(1 + call % 7, frames - at));
    if (call % 389 == 0) {
      const auto step = static_cast<int>(call / 389);
      c[VocalPorts::Mode] = static_cast<float>(step % 4);
      c[VocalPorts::FrameSize] = step % 5 == 4 ? 4096.0f : 2048.0f;
      c[VocalPorts::Balance] = 1.0f + static_cast<float>(step * 13 % 99);
      c[VocalPorts::PhaseTolerance] = 1.0f + static_cast<float>(step * 7 % 60);
      c[VocalPorts::BandLow] = 20.0f * static_cast<float>(1 + step);
      c[VocalPorts::Wet] = step % 3 == 2 ? 40.0f : 100.0f;
    }
    d.connect_port(handle, VocalPorts::InLeft, &inL[at]);
    d.connect_port(handle, VocalPorts::InRight, &inR[at]);
    d.connect_port(handle, VocalPorts::OutLeft, &outL[at]);
    d.connect_port(handle, VocalPorts::OutRight, &outR[at]);
    d.run(handle, n);
    const TSettings settings = VocalSettings(TVocalControls{c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], c[12]});
    reference.Process(&inL[at], &inR[at], &refL[at], &refR[at], n, settings,
                      std::clamp(c[VocalPorts::Wet], 0.0f, 100.0f) / 100.0);
    at += n;
  }
  d.cleanup(handle);
  EXPECT_TRUE(outL == refL);
  EXPECT_TRUE(outR == refR);
}

}  // namespace
