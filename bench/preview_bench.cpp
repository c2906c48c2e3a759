// The live preview.
//
//   preview_bench [benchmark options]   one block of the preview (SetWaveOutData: controls,
//                                       read, spectral core, volume, packing, slide) per frame
//                                       size, beside the spectral core alone; block_share is the
//                                       time of one block over the N frames of 44.1 kHz it plays
//   preview_bench --realtime [SECONDS]  plays a generated song through SDL's disk driver (paced
//                                       like a sound card, writing to /dev/null) at every frame
//                                       size while the "window" stalls for 100 ms every second:
//                                       underruns with blocks made on the preview thread against
//                                       blocks made by the window itself, as a wave-out design
//                                       refilled on the GUI thread does; then the latency from a
//                                       control change to the first sample made with it
//
// bench/run-preview.sh runs both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/wavewrite.h"
#include "engine/vocalcore.h"
#include "preview/previewblock.h"
#include "preview/previewcontroller.h"

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;
constexpr int Rate = 44100;

std::filesystem::path MakeSong(double seconds) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("hushwave-preview-bench-" + std::to_string(getpid()) + ".wav");
  const int frames = static_cast<int>(seconds * Rate);
  std::vector<double> left(frames), right(frames);
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 0.02);
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / Rate;
    double centre = 0;
    for (int h = 1; h <= 3; ++h) centre += 0.25 / h * std::sin(2 * std::numbers::pi * 330 * h * t);
    left[i] = centre + 0.15 * std::sin(2 * std::numbers::pi * 110 * t) + noise(rng);
    right[i] = centre + 0.1 * std::sin(2 * std::numbers::pi * 220 * t + 0.3) + noise(rng);
  }
  TWaveWrite writer;
  if (!writer.Open(path, Rate, 16, 2) || !writer.WriteInDoubleStereo(left.data(), right.data(), frames)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  writer.Close();
  return path;
}

const std::filesystem::path& Song() {
  static const std::filesystem::path path = MakeSong(20.0);
  return path;
}

void BM_PreviewBlock(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TPreviewBlock block(n);
  if (!block.Open(Song())) state.SkipWithError("no song");
  std::vector<std::uint8_t> pcm(4 * n);
  const TPreviewControls controls;
  for (auto _ : state) {
    if (!block.SetWaveOutData(pcm.data(), controls)) block.Seek(0.0);
    benchmark::DoNotOptimize(pcm.data());
  }
  state.counters["block_share"] = benchmark::Counter(
      static_cast<double>(n) / Rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PreviewBlock)->RangeMultiplier(2)->Range(2048, 32768)->Unit(benchmark::kMicrosecond);

// The peer: the spectral core alone on the same frames, what the block adds to is the rest.
void BM_CoreOnly(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TPreviewBlock block(n);
  if (!block.Open(Song())) state.SkipWithError("no song");
  std::vector<double> inL(2 * n), inR(2 * n), outL(2 * n), outR(2 * n);
  block.Reader.ReadAsDoubleStereo(inL.data(), inR.data(), 2 * n);
  const TSettings settings = BlockSettings(TPreviewControls{}, n);
  const TBinRange bins = BandBins(settings, Rate);
  TComplexFFT fftL(n), fftR(n);
  fftL.MakeHanningWindow();
  fftR.MakeHanningWindow();
  for (auto _ : state) {
    ProcessTwoFrames(settings, bins, fftL, fftR, inL.data(), inR.data(), outL.data(), outR.data());
    benchmark::DoNotOptimize(outL.data());
  }
  state.counters["block_share"] = benchmark::Counter(
      static_cast<double>(n) / Rate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CoreOnly)->RangeMultiplier(2)->Range(2048, 32768)->Unit(benchmark::kMicrosecond);

// The window as the preview sees it: posted calls wait in a queue the "GUI thread" empties.
class TBenchView : public TPreviewView {
public:
  void ShowPreviewMessage(const TPreviewMessage& m) override {
    std::fprintf(stderr, "notice %d\n", static_cast<int>(m.Notice));
  }
  void EnablePreviewControls(bool) override {}
  void ShowPlayPosition(double) override {}
  void Post(std::function<void()> call) override {
    std::lock_guard lock(Mutex);
    Queue.push_back(std::move(call));
  }
  void RunPosted() {
    std::deque<std::function<void()>> calls;
    {
      std::lock_guard lock(Mutex);
      calls.swap(Queue);
    }
    for (auto& call : calls) call();
  }

private:
  std::mutex Mutex;
  std::deque<std::function<void()>> Queue;
};

// The GUI thread's loop: an event every millisecond, and a stall of 100 ms at the start of every
// second. `tick` is what the window does with its events; false ends the loop.
void GuiLoop(const std::function<bool()>& tick) {
  const auto start = TClock::now();
  auto nextStall = start + 1s;
  while (tick()) {
    if (TClock::now() >= nextStall) {
      std::this_thread::sleep_for(100ms);
      nextStall += 1s;
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
}

TPreviewStart StartAt(int n) {
  TPreviewStart start;
  start.ListCount = 1;
  start.FirstSource = Song();
  start.FrameLength = n;
  return start;
}

// Blocks made on the preview thread, the window only receiving news.
std::uint64_t UnderrunsOnPreviewThread(int n, double seconds) {
  TBenchView view;
  TPreviewController controller(view);
  if (!controller.Start(StartAt(n))) return ~0ull;
  const auto end = TClock::now() + std::chrono::duration<double>(seconds);
  GuiLoop([&] {
    view.RunPosted();
    return TClock::now() < end && controller.IsPlaying();
  });
  const std::uint64_t underruns = controller.Device().Underruns();
  controller.Stop();
  return underruns;
}

// Blocks made by the window itself when it gets to its events, as wave-out refilled in the
// window procedure does: same device, same buffers, same block processing.
std::uint64_t UnderrunsOnGuiThread(int n, double seconds) {
  TWaveOut device;
  TPreviewBlock block(n);
  if (!block.Open(Song()) || !device.OpenWaveOutDevice(Rate)) return ~0ull;
  device.AllocWaveBuf(n);
  const TPreviewControls controls;
  auto refill = [&] {
    const bool got = block.SetWaveOutData(device.FillBuffer(), controls);
    device.SetSourceDone(!got);
    if (got) device.QueueBuffer();
  };
  for (int i = 0; i < TWaveOut::BufferCount && device.WaitForFreeBuffer(0ms); ++i) refill();
  device.StartDevice();
  const auto end = TClock::now() + std::chrono::duration<double>(seconds);
  GuiLoop([&] {
    while (device.WaitForFreeBuffer(0ms)) refill();
    return TClock::now() < end;
  });
  const std::uint64_t underruns = device.Underruns();
  device.StopPlayWave();
  device.FreeWaveBuf();
  device.CloseWaveOutDevice();
  return underruns;
}

// Records, for every control change, the first block made with it.
class TBlockWatch : public TPreviewListener {
public:
  void PreviewPosition(std::uint64_t, double) override {}
  void PreviewEnded(std::uint64_t) override {}
  void PreviewBlockQueued(std::uint64_t, std::uint64_t block, std::uint64_t blockGeneration,
                          std::uint64_t bufferGeneration) override {
    // The key is read per buffer, the settings per block.
    const std::uint64_t generation = Key ? bufferGeneration : blockGeneration;
    std::lock_guard lock(Mutex);
    if (generation > LastGeneration) {
      LastGeneration = generation;
      FirstBlock[generation] = block;
    }
  }
  std::mutex Mutex;
  std::uint64_t LastGeneration = 0;
  std::uint64_t FirstBlock[64] = {};
  bool Key = false;
};

// Latency from a control change to the first sample made with it leaving the device: the frames
// ahead of the buffer it was first made for when the change was made, plus SDL's own buffer. The
// wave-out design has three blocks of N in flight: the rest of the playing one and the two queued.
// With `key`, the change moves the key (0 and +3 in turn), which the wave-out design never played.
void Latency(int n, int changes, bool key) {
  TBenchView view;
  TPreviewController controller(view);
  TBlockWatch watch;
  watch.Key = key;
  controller.BlockObserver = &watch;
  if (!controller.Start(StartAt(n))) return;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> gap(0.3, 0.3 + 2.0 * n / Rate);
  std::vector<double> ours, design;
  TPreviewControls controls;
  for (int k = 1; k <= changes && controller.IsPlaying(); ++k) {
    const auto until = TClock::now() + std::chrono::duration<double>(gap(rng));
    while (TClock::now() < until) {
      view.RunPosted();
      std::this_thread::sleep_for(1ms);
    }
    if (key) {
      controls.KeyShift = k % 2 == 0 ? 0 : 3;
    } else {
      controls.Settings.Mode = k % 2 == 0 ? TMode::RemoveVocal : TMode::ExtractVocal;
    }
    const std::uint64_t before = controller.Device().PlayedFrames();
    controller.PublishControls(controls);
    const std::uint64_t after = controller.Device().PlayedFrames();
    const std::uint64_t at = (before + after) / 2;
    // The generation of this change: the start published the first.
    const std::uint64_t generation = static_cast<std::uint64_t>(k) + 1;
    for (;;) {
      {
        std::lock_guard lock(watch.Mutex);
        if (watch.LastGeneration >= generation) break;
      }
      std::this_thread::sleep_for(1ms);
      view.RunPosted();
    }
    std::uint64_t block;
    {
      std::lock_guard lock(watch.Mutex);
      block = watch.FirstBlock[generation];
    }
    const double device = controller.Device().DeviceFrames();
    const double buffer = controller.ChunkFrames();
    ours.push_back((static_cast<double>(block) * buffer - static_cast<double>(at) + device) / Rate);
    design.push_back((static_cast<double>(n - at % n) + 2.0 * n) / Rate);
  }
  controller.Stop();
  auto mean = [](const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0.0 : s / static_cast<double>(v.size());
  };
  std::printf(
      "latency of a %-8s N=%-5d changes %zu  ours %.3f s (max %.3f)  wave-out design %.3f s  ours/design %.3f\n",
      key ? "key" : "control", n, ours.size(), mean(ours),
      ours.empty() ? 0.0 : *std::max_element(ours.begin(), ours.end()), mean(design), mean(ours) / mean(design));
}

int Realtime(double seconds) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  std::printf("underruns over %.0f s with the window stalling 100 ms every second\n", seconds);
  std::printf("%-6s %14s %14s\n", "N", "preview thread", "window refills");
  for (int n = 2048; n <= 32768; n *= 2) {
    const std::uint64_t ours = UnderrunsOnPreviewThread(n, seconds);
    const std::uint64_t design = UnderrunsOnGuiThread(n, seconds);
    std::printf("%-6d %14llu %14llu\n", n, static_cast<unsigned long long>(ours),
                static_cast<unsigned long long>(design));
    std::fflush(stdout);
  }
  Latency(2048, 12, false);
  Latency(16384, 6, false);
  for (const int n : {2048, 8192, 32768}) Latency(n, 8, true);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  if (argc >= 2 && std::strcmp(argv[1], "--realtime") == 0) {
    status = Realtime(argc >= 3 ? std::atof(argv[2]) : 8.0);
  } else {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  std::filesystem::remove(Song());
  return status;
}
