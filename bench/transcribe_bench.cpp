// Transcription of an extracted vocal against aubio's `aubionotes` on the same file, in one run.
//
//   transcribe_bench [--song-seconds=N] [benchmark options]
//
// Makes a song of N seconds (default 240) at 44.1 kHz: a centre voice singing a melody of
// sixteenth-note-grid notes at 100 BPM with vibrato, over a bass and chords on the left and an
// arpeggio on the right. Its vocal is extracted once with the engine's vocal-extraction pass (not
// timed). Then the timed part: TEngine::ConvertToSMF on the extracted vocal (read, pitch track,
// clean-up, quantiser, MIDI file) and `aubionotes -i <vocal>` with its defaults, as a child
// process, output discarded. Both are wall-clock times; the last lines give the medians and the
// ratio ours / aubionotes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/wavewrite.h"
#include "bench/silenthost.h"
#include "engine/engine.h"
#include "ui/controls/controlscale.h"

namespace fs = std::filesystem;

namespace {

constexpr int Rate = 44100;
constexpr int StepSamples = Rate * 3 / 20;  // a sixteenth note at 100 BPM, 0.15 s

double Hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Writes the song block by block, so that a long song never sits in memory whole.
bool WriteSong(const fs::path& path, int seconds) {
  const std::uint32_t total = static_cast<std::uint32_t>(seconds) * Rate;
  const std::uint32_t steps = total / StepSamples + 1;
  // The melody: a walk over the C major scale, two or four steps a note, now and then a rest.
  const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72, 74, 76};
  std::mt19937 rng(2024);
  std::vector<int> melody;
  int degree = 4;
  while (melody.size() < steps) {
    const int length = (rng() % 2 + 1) * 2;
    degree = std::clamp(degree + static_cast<int>(rng() % 5) - 2, 0, 9);
    const int note = rng() % 8 == 0 ? -1 : scale[degree];
    melody.insert(melody.end(), length, note);
  }
  const int bass[] = {36, 41, 43, 36};
  const int arpeggio[] = {72, 76, 79, 76};

  TWaveWrite writer;
  if (!writer.Open(path, Rate, 16, 2)) return false;
  std::vector<double> left(StepSamples), right(StepSamples);
  double voicePhase = 0.0;
  for (std::uint32_t s = 0; s * StepSamples < total; ++s) {
    const int note = melody[s];
    const int bar = (s / 16) % 4;
    const std::uint32_t count = std::min<std::uint32_t>(StepSamples, total - s * StepSamples);
    for (std::uint32_t i = 0; i < count; ++i) {
      const double t = static_cast<double>(s * StepSamples + i) / Rate;
      double voice = 0.0;
      if (note >= 0) {
        voicePhase += 2.0 * std::numbers::pi * Hz(note) *
                      std::pow(2.0, 0.02 * std::sin(2.0 * std::numbers::pi * 5.5 * t)) / Rate;
        for (int h = 1; h <= 8; ++h) voice += 0.3 / h * std::sin(h * voicePhase);
      }
      // Plucked parts restart their decay on every bar quarter (bass) and every step (arpeggio).
      const double sinceBeat = static_cast<double>((s % 4) * StepSamples + i) / Rate;
      const double sinceStep = static_cast<double>(i) / Rate;
      double low = 0.0, high = 0.0;
      for (int h = 1; h <= 5; ++h) {
        low += 0.25 / h * std::sin(2.0 * std::numbers::pi * h * Hz(bass[bar]) * sinceBeat);
        high += 0.15 / h * std::sin(2.0 * std::numbers::pi * h * Hz(arpeggio[s % 4]) * sinceStep);
      }
      low *= std::exp(-3.0 * sinceBeat);
      high *= std::exp(-3.0 * sinceStep);
      left[i] = 0.4 * voice + low + 0.2 * high;
      right[i] = 0.4 * voice + high + 0.2 * low;
    }
    if (!writer.WriteInDoubleStereo(left.data(), right.data(), count)) return false;
  }
  return writer.Close();
}

fs::path Vocal;
fs::path Midi;
std::vector<double> OurSeconds, PeerSeconds;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_HushwaveConvertToSMF(benchmark::State& state) {
  TSilentHost host;
  TEngine engine(host);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!engine.ConvertToSMF(Vocal, Midi)) state.SkipWithError("ConvertToSMF failed");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    OurSeconds.push_back(took.count());
    state.SetIterationTime(took.count());
  }
}

void BM_Aubionotes(benchmark::State& state) {
  const std::string command = "aubionotes -i '" + Vocal.string() + "' > /dev/null 2>&1";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("aubionotes failed");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    PeerSeconds.push_back(took.count());
    state.SetIterationTime(took.count());
  }
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 240;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--song-seconds=", 15) == 0)
      seconds = std::max(1, std::atoi(argv[i] + 15));
    else
      args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());

  if (std::system("command -v aubionotes > /dev/null 2>&1") != 0) {
    std::fprintf(stderr, "aubionotes not found (Debian package aubio-tools)\n");
    return 1;
  }
  const fs::path dir = fs::temp_directory_path() / ("hushwave-transcribe-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path song = dir / "song.wav";
  Vocal = dir / "song_ext.wav";
  Midi = dir / "song.mid";

  TSilentHost host;
  TEngine engine(host);
  TControlPositions extraction;
  extraction.Mode = static_cast<int>(TMode::ExtractVocal);
  ApplyModeDefaults(extraction);
  engine.Settings = SettingsFromPositions(extraction);
  if (!WriteSong(song, seconds) || !Succeeded(engine.VocalCancel(song, Vocal))) {
    std::fprintf(stderr, "could not make the extracted vocal in %s\n", dir.c_str());
    fs::remove_all(dir);
    return 1;
  }
  fs::remove(song);

  benchmark::RegisterBenchmark("HushwaveConvertToSMF", BM_HushwaveConvertToSMF)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5)
      ->Repetitions(1);
  benchmark::RegisterBenchmark("Aubionotes", BM_Aubionotes)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5)
      ->Repetitions(1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double ours = Median(OurSeconds);
  const double peer = Median(PeerSeconds);
  std::printf("transcription of the extracted vocal of a %d s song (median of %zu and %zu runs)\n", seconds,
              OurSeconds.size(), PeerSeconds.size());
  std::printf("  hushwave ConvertToSMF  %8.3f s\n", ours);
  std::printf("  aubionotes             %8.3f s\n", peer);
  if (peer > 0.0) std::printf("  ratio ours/aubionotes: %.3f\n", ours / peer);
  fs::remove_all(dir);
  return 0;
}
