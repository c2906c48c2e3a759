#include "midi/wavetomidi.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/cepstrum.h"
#include "midi/midievent.h"
#include "midi/smfwrite.h"
#include "midi/wavetomidiparam.h"

namespace {
constexpr int MinFrameSize = 1024;
constexpr int MaxFrameSize = 8192;
constexpr int HammingWindow = 2;
constexpr int TicksPerQuarter = 960;
// A frame further than this many deviations (of the log pitch) from the mean is an outlier.
constexpr double OutlierDeviations = 3.0;

// A bin index from a band edge, held to lowest … highest; an edge that is not a number gives lowest.
int BinWithin(double bin, int lowest, int highest) {
  return bin >= lowest ? static_cast<int>(std::min(bin, static_cast<double>(highest))) : lowest;
}
}  // namespace

TWaveToMidi::TWaveToMidi(const std::filesystem::path& fileName, double tempo, int quantize, double threshold,
                         double lowFreq, double highFreq) {
  if (!Reader.Open(fileName)) return;
  // A header without a usable rate is read at 44100 Hz, as the vocal-cancel pass reads it.
  const std::uint32_t rate = Reader.Format.nSamplesPerSec;
  SampleRate = rate > 0 && rate <= static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ? static_cast<int>(rate)
                                                                                               : 44100;
  FrameSize = FrameSizeFor(SampleRate, tempo, quantize);
  Analyze(threshold, lowFreq, highFreq);
  RemoveIrregular();
  Quantize(tempo, quantize);
}

TWaveToMidi::TWaveToMidi(int sampleRate, int frameSize, std::vector<double> pitchTrack)
    : SampleRate(sampleRate), FrameSize(frameSize), PitchTrack(std::move(pitchTrack)) {}

int TWaveToMidi::FrameSizeFor(int sampleRate, double tempo, int quantize) {
  // A step lasts 60 / (tempo × quantize) s, so x is a third of its samples: 44100 Hz at tempo 100,
  // quantize 4 gives x = 2205 and N = 2048.
  const double x = sampleRate * 20.0 / tempo / quantize;
  const double e = std::trunc(std::log(x) / 0.6931471805599453);
  if (!(e >= 10.0)) return MinFrameSize;  // also a rate of 0, whose log is not a number
  if (e >= 14.0) return MaxFrameSize;
  return 1 << static_cast<int>(e);
}

int TWaveToMidi::FreqToNote(double f) {
  if (!(f > 0.0) || std::isinf(f)) return -1;
  return static_cast<int>(12.0 * std::log2(f / 440.0) + 69.0 + 0.5);
}

double TWaveToMidi::FreqToNoteReal(double f) {
  if (!(f > 0.0)) return -1.0;
  return 12.0 * std::log2(f / 440.0) + 69.0;
}

void TWaveToMidi::Analyze(double threshold, double lowFreq, double highFreq) {
  if (!Reader.IsOpen()) return;
  const int n = FrameSize;
  const int half = n / 2;
  const std::uint32_t samples = Reader.SampleCount;
  const std::uint32_t frames = samples / n + (samples % n != 0 ? 1 : 0);
  PitchTrack.emplace(frames, 0.0);
  std::vector<double>& pitch = *PitchTrack;

  std::vector<double> input(n);
  std::vector<double> cepstrum(n);
  std::vector<double> spectrum(half + 1);
  TCepstrum analyser(n, HammingWindow);

  // The level is judged on the bins of the vocal band only: at 44100 Hz and N = 2048,
  // 95 … 990 Hz are bins 5 … 45.
  const double rate = SampleRate;
  int lowBin = BinWithin(std::ceil(n * lowFreq / rate), 0, half);
  if (lowBin >= half) lowBin = half - 1;
  int highBin = BinWithin(std::trunc(n * highFreq / rate), -1, half);
  if (highBin >= half) highBin = half - 1;
  // The shortest period looked for: 44100 / 990 Hz gives 44 samples, at most 1002.27 Hz. The
  // longest is always N/2 - 1, so lowFreq bounds the level band but not the pitch. A shortest
  // period at or past the end of the search (50 Hz at N = 1024 asks for 882) is taken as it is;
  // the bounds only keep a nonsensical limit (0, above the rate) defined.
  const double shortest = std::trunc(rate / highFreq);
  const int minLag = shortest >= 1.0 ? static_cast<int>(std::min(shortest, 1e9)) : 1;

  for (std::uint32_t i = 0; i < frames; ++i) {
    const std::uint32_t got = Reader.ReadAsDoubleMono(input.data(), static_cast<std::uint32_t>(n));
    if (got == 0) break;
    std::fill(input.begin() + got, input.end(), 0.0);
    analyser.Calc(input.data(), cepstrum.data(), spectrum.data());

    double peak = spectrum[lowBin];
    for (int k = lowBin + 1; k <= highBin; ++k)
      if (spectrum[k] > peak) peak = spectrum[k];
    if (!(peak >= threshold)) continue;  // silent, or a level that is not a number

    // Only a strictly larger value moves the lag, so the first (shortest) of equal peaks wins.
    int lag = minLag;
    for (int q = minLag + 1; q < half; ++q)
      if (cepstrum[q] > cepstrum[lag]) lag = q;
    pitch[i] = rate / lag;
  }
  Reader.Close();
}

void TWaveToMidi::RemoveIrregular() {
  if (!PitchTrack || PitchTrack->empty()) return;
  std::vector<double>& pitch = *PitchTrack;

  // Pitch is judged in octaves, not Hz: a natural log makes 200 Hz and 800 Hz equally far from 400.
  double sum = 0.0;
  std::size_t voiced = 0;
  for (const double p : pitch)
    if (p > 0.0) {
      sum += std::log(p);
      ++voiced;
    }
  if (voiced == 0) return;
  const double mean = sum / voiced;
  double squares = 0.0;
  for (const double p : pitch)
    if (p > 0.0) squares += (std::log(p) - mean) * (std::log(p) - mean);
  const double limit = OutlierDeviations * std::sqrt(squares / voiced);

  // One walk in place: a repaired frame is already the left neighbour of the next one.
  const std::size_t last = pitch.size() - 1;
  for (std::size_t i = 0; i <= last; ++i) {
    if (!(pitch[i] > 0.0) || !(std::fabs(std::log(pitch[i]) - mean) > limit)) continue;
    double logs = 0.0;
    int count = 0;
    if (i > 0 && pitch[i - 1] > 0.0) {
      logs += std::log(pitch[i - 1]);
      ++count;
    }
    if (i < last && pitch[i + 1] > 0.0) {
      logs += std::log(pitch[i + 1]);
      ++count;
    }
    pitch[i] = count == 0 ? 0.0 : std::exp(logs / count);
  }
}

void TWaveToMidi::Quantize(double tempo, int quantize) {
  if (!PitchTrack) return;
  NoteTrack.reset();
  // A grid needs a positive tempo and step; the settings never give anything else.
  if (!(tempo > 0.0) || !std::isfinite(tempo) || quantize < 1 || SampleRate <= 0) return;
  Tempo = tempo;
  StepTicks = TicksPerQuarter / quantize;  // 960, 480, 320, 240, 160, 120 for 1, 2, 3, 4, 6, 8

  const std::vector<double>& pitch = *PitchTrack;
  const std::uint32_t frames = FrameCount();
  const double stepSeconds = 60.0 / tempo / quantize;
  const double frameSeconds = static_cast<double>(FrameSize) / SampleRate;
  // A last, incomplete step is dropped.
  const auto steps = static_cast<std::uint32_t>(frames * frameSeconds / stepSeconds);
  NoteTrack.emplace(steps, -1);
  std::vector<int>& note = *NoteTrack;
  if (steps == 0) return;

  // Tempo 120, quantize 4 at 44100 Hz: 5.3833 frames per step, so steps take 5, 5, 6, … frames.
  const double framesPerStep = stepSeconds / frameSeconds;
  for (std::uint32_t s = 0; s < steps; ++s) {
    const auto start = std::min(static_cast<std::uint32_t>(s * framesPerStep), frames - 1);
    if (framesPerStep <= 1.0) {
      note[s] = pitch[start] > 0.0 ? FreqToNote(pitch[start]) : -1;
      continue;
    }
    std::uint32_t end = static_cast<std::uint32_t>((s + 1) * framesPerStep) - 1;
    if (end >= frames) end = frames - 1;
    if (end < start + 2) {
      note[s] = FreqToNote(pitch[start]);
      continue;
    }

    int voiced = 0;
    double sum = 0.0;
    for (std::uint32_t i = start; i <= end; ++i)
      if (pitch[i] > 0.0) {
        sum += FreqToNoteReal(pitch[i]);
        ++voiced;
      }
    // A step sounds when at least half of its frames are voiced: two of four is enough.
    if (static_cast<double>(voiced) / (end - start + 1) < 0.5) {
      note[s] = -1;
      continue;
    }
    // The note is that of one real frame, the one nearest the window's mean, never an average.
    const double mean = sum / voiced;
    double bestDistance = 3.4e38;
    std::uint32_t best = start;
    for (std::uint32_t i = start; i <= end; ++i) {
      if (!(pitch[i] > 0.0)) continue;
      const double distance = std::fabs(FreqToNoteReal(pitch[i]) - mean);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    note[s] = FreqToNote(pitch[best]);
  }
}

void TWaveToMidi::Transpose(int semitones) {
  if (!NoteTrack || semitones == 0) return;
  constexpr int HighestNote = 127;
  for (int& n : *NoteTrack) {
    if (n < 0) continue;
    const long moved = static_cast<long>(n) + semitones;
    n = moved >= 0 && moved <= HighestNote ? static_cast<int>(moved) : -1;
  }
}

bool TWaveToMidi::WriteToSMF(const std::filesystem::path& fileName, int beats, int base, int program, int velocity) {
  if (!NoteTrack) return false;
  TSMFWrite writer;
  return WriteTo(writer, writer.Open(fileName, 0), beats, base, program, velocity);
}

bool TWaveToMidi::WriteToSMF(int fd, int beats, int base, int program, int velocity) {
  if (!NoteTrack) return false;
  TSMFWrite writer;
  return WriteTo(writer, writer.Open(fd, 0), beats, base, program, velocity);
}

bool TWaveToMidi::WriteTo(TSMFWrite& writer, bool opened, int beats, int base, int program, int velocity) const {
  if (!opened) {
    writer.Close();
    return false;
  }

  // The programme byte is masked to 7 bits, so the instrument name is that of the programme written.
  const auto programByte = static_cast<std::uint8_t>(program & 0x7F);
  TMidiEventList list(0, "Melody", ProgramNames[programByte]);
  list.AddProgramChange(0, programByte);
  // The grid used the exact tempo; the file says the whole number (96.5 BPM is written as 96).
  list.AddTempoChange(0, static_cast<std::uint32_t>(Tempo));
  list.AddTimeSignature(0, static_cast<std::uint8_t>(beats), static_cast<std::uint8_t>(base), 24);

  // Equal consecutive steps make one long note; a note ends one tick before the step that ends it.
  const auto velocityByte = static_cast<std::uint8_t>(velocity);
  constexpr int None = -1;
  int sounding = None;
  int previous = None;  // a rest counts as different from every note
  const std::vector<int>& note = *NoteTrack;
  for (std::uint32_t s = 0; s < note.size(); ++s) {
    const std::uint32_t tick = s * static_cast<std::uint32_t>(StepTicks);
    const int n = note[s];
    if (n < 0 || n != previous) {
      if (sounding != None) list.AddNoteOff(tick - 1, static_cast<std::uint8_t>(sounding));
      sounding = None;
      if (n >= 0) {
        list.AddNoteOn(tick, static_cast<std::uint8_t>(n), velocityByte);
        sounding = n;
      }
    }
    previous = n;
  }
  const std::uint32_t endTick = StepCount() * static_cast<std::uint32_t>(StepTicks);
  if (sounding != None) list.AddNoteOff(endTick - 1, static_cast<std::uint8_t>(sounding));
  list.AddEndOfTrack(endTick);

  const bool written = writer.WriteMidiTrack(list);
  const bool closed = writer.Close();
  return written && closed;
}
