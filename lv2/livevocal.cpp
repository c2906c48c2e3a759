#include "lv2/livevocal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/vocalcore.h"

namespace {
// Time over which the mix weight moves most of the way to a new wet setting.
constexpr double GlideSeconds = 0.01;

int FrameSlot(int frameLength) {
  const auto& lengths = SettingLimits::FrameLengths;
  const auto at = std::find(lengths.begin(), lengths.end(), frameLength);
  return at == lengths.end() ? -1 : static_cast<int>(at - lengths.begin());
}
}  // namespace

TLiveVocalRemover::TLiveVocalRemover(double sampleRate)
    : Rate(sampleRate > 0 ? sampleRate : SettingLimits::FallbackSampleRate),
      Glide(1.0 - std::exp(-1.0 / (GlideSeconds * Rate))),
      HistL(HistoryFrames),
      HistR(HistoryFrames),
      FrameL(LargestFrame),
      FrameR(LargestFrame),
      AccL(AccSpan * LargestFrame),
      AccR(AccSpan * LargestFrame),
      DryL(LargestFrame / 2),
      DryR(LargestFrame / 2),
      FadeL(FadeFrames),
      FadeR(FadeFrames),
      FadeIn(FadeFrames),
      FadeOut(FadeFrames) {
  for (std::size_t i = 0; i < Fft.size(); ++i) {
    Fft[i] = std::make_unique<TComplexFFT>(SettingLimits::FrameLengths[i]);
    Spare[i] = std::make_unique<TComplexFFT>(SettingLimits::FrameLengths[i]);
    Fft[i]->MakeHanningWindow();
    Spare[i]->MakeHanningWindow();
  }
  for (int i = 0; i < FadeFrames; ++i) {
    const double x = static_cast<double>(i + 1) / (FadeFrames + 1);
    FadeIn[i] = std::sin(std::numbers::pi / 2 * x);
    FadeOut[i] = std::cos(std::numbers::pi / 2 * x);
  }
  Reset();
}

void TLiveVocalRemover::Reset() {
  std::fill(HistL.begin(), HistL.end(), 0.0);
  std::fill(HistR.begin(), HistR.end(), 0.0);
  Received = 0;
  Fresh = true;
  Start(N);
}

// A pass at frameLength from the stream's start: its first frame is made once N frames are in,
// and until then the output is the silence of the delay.
void TLiveVocalRemover::Start(int frameLength) {
  N = frameLength;
  Hop = N / 2;
  const int slot = FrameSlot(N);
  FftL = Fft[slot].get();
  FftR = Spare[slot].get();
  std::fill_n(AccL.begin(), N, 0.0);
  std::fill_n(AccR.begin(), N, 0.0);
  AccAt = 0;
  Due = N;
  ReadyAt = -N;
}

void TLiveVocalRemover::History(std::int64_t from, int count, double* left, double* right) const {
  // Frames before the stream's first, and any the ring no longer holds, read as silence; the rest
  // is copied in at most two runs, either side of the ring's wrap.
  const std::int64_t first = std::max({from, std::int64_t{0}, Received - HistoryFrames});
  const std::int64_t end = std::min(from + count, Received);
  const auto silent = static_cast<int>(std::clamp<std::int64_t>(first - from, 0, count));
  std::fill_n(left, silent, 0.0);
  std::fill_n(right, silent, 0.0);
  int done = silent;
  for (std::int64_t at = first; at < end;) {
    const auto slot = static_cast<std::size_t>(at & (HistoryFrames - 1));
    const auto run = static_cast<int>(
        std::min<std::int64_t>(end - at, HistoryFrames - static_cast<std::int64_t>(slot)));
    std::copy_n(HistL.begin() + static_cast<std::ptrdiff_t>(slot), run, left + done);
    std::copy_n(HistR.begin() + static_cast<std::ptrdiff_t>(slot), run, right + done);
    done += run;
    at += run;
  }
  std::fill(left + done, left + count, 0.0);
  std::fill(right + done, right + count, 0.0);
}

void TLiveVocalRemover::AddFrame(std::int64_t start, const TSettings& settings) {
  if (start < 0) return;
  History(start, N, FrameL.data(), FrameR.data());
  TSettings frame = settings;
  frame.FrameLength = N;
  const TFrameInput in{{FrameL.data(), FrameL.data() + Hop}, {FrameR.data(), FrameR.data() + Hop}};
  ProcessFrame(frame, BandBins(frame, static_cast<int>(Rate)), *FftL, *FftR, in, AccL.data() + AccAt,
               AccR.data() + AccAt);
}

void TLiveVocalRemover::TakeHop(std::int64_t hopStart) {
  AccAt += static_cast<std::size_t>(Hop);
  const auto n = static_cast<std::size_t>(N), hop = static_cast<std::size_t>(Hop);
  if (AccAt + n > AccSpan * n) {
    // The finished hop and the next frame's first half back to the buffer's start.
    for (auto* acc : {&AccL, &AccR})
      std::copy_n(acc->begin() + static_cast<std::ptrdiff_t>(AccAt - hop), n, acc->begin());
    AccAt = hop;
  }
  ReadyL = AccL.data() + (AccAt - hop);
  ReadyR = AccR.data() + (AccAt - hop);
  // The next frame's second half starts from silence.
  for (auto* acc : {&AccL, &AccR}) std::fill_n(acc->begin() + static_cast<std::ptrdiff_t>(AccAt + hop), hop, 0.0);
  DryFrom = hopStart;
  DryMade = false;
  ReadyAt = 0;
}

void TLiveVocalRemover::MakeDry() {
  if (DryMade) return;
  History(DryFrom, Hop, DryL.data(), DryR.data());
  DryMade = true;
}

// At a frame boundary of the old length: its next hop is made as usual and kept to fade from;
// the new pass is then set up on the kept input as if it had run all along, and its first hop
// fades in over the old one.
void TLiveVocalRemover::ChangeFrameLength(int frameLength, const TSettings& settings) {
  AddFrame(Due - N, settings);
  TakeHop(Due - N);
  MakeDry();
  for (int i = 0; i < FadeFrames; ++i) {
    FadeL[i] = DryL[i] + Mix * (ReadyL[i] - DryL[i]);
    FadeR[i] = DryR[i] + Mix * (ReadyR[i] - DryR[i]);
  }
  Start(frameLength);
  const std::int64_t now = Received;
  const std::int64_t first = now - N;  // the frame whose first hop is played from now on
  AddFrame(first - Hop, settings);
  TakeHop(first - Hop);
  AddFrame(first, settings);
  TakeHop(first);
  MakeDry();
  Due = now + Hop;
  // The fade is applied to the hop now being played, in place: mixed as the output mixes, the old
  // frames weigh out and the new ones in.
  for (int i = 0; i < FadeFrames; ++i) {
    const double newL = DryL[i] + Mix * (ReadyL[i] - DryL[i]);
    const double newR = DryR[i] + Mix * (ReadyR[i] - DryR[i]);
    DryL[i] = ReadyL[i] = FadeL[i] * FadeOut[i] + newL * FadeIn[i];
    DryR[i] = ReadyR[i] = FadeR[i] * FadeOut[i] + newR * FadeIn[i];
  }
}

// Process in pieces that end where a frame of the pass is due.
void TLiveVocalRemover::Pieces(const float* inL, const float* inR, float* outL, float* outR, std::uint32_t count,
                               const TSettings& settings, double target) {
  const int wanted = settings.FrameLength == N || FrameSlot(settings.FrameLength) < 0 ? N : settings.FrameLength;
  if (Fresh) {
    if (wanted != N) Start(wanted);
    Mix = target;
    Fresh = false;
  }
  std::uint32_t done = 0;
  while (done < count) {
    if (Received == Due) NextFrame(wanted, settings);
    const auto piece = static_cast<std::uint32_t>(std::min<std::int64_t>(count - done, Due - Received));
    const bool settled = Mix == target && (Mix == 1.0 || Mix == 0.0);
    if (settled && ReadyAt >= 0)
      Play(inL + done, inR + done, outL + done, outR + done, piece);
    else
      MixPiece(inL + done, inR + done, outL + done, outR + done, piece, target);
    done += piece;
  }
}

// The frame of the pass that is due, at the frame length wanted.
void TLiveVocalRemover::NextFrame(int wanted, const TSettings& settings) {
  if (wanted != N) {
    ChangeFrameLength(wanted, settings);
    return;
  }
  AddFrame(Due - N, settings);
  TakeHop(Due - N);
  Due += Hop;
}

// A piece played while the wet/dry mix glides toward `target` (or before the first hop is ready).
void TLiveVocalRemover::MixPiece(const float* inL, const float* inR, float* outL, float* outR, std::uint32_t piece,
                                 double target) {
  // The input goes to the history first: out may be the same array as in.
  for (std::uint32_t i = 0; i < piece; ++i) {
    const auto slot = static_cast<std::size_t>((Received + i) & (HistoryFrames - 1));
    HistL[slot] = inL[i];
    HistR[slot] = inR[i];
  }
  Received += piece;
  if (ReadyAt >= 0) MakeDry();
  for (std::uint32_t i = 0; i < piece; ++i, ++ReadyAt) {
    double wetL = 0.0, wetR = 0.0, dryL = 0.0, dryR = 0.0;
    if (ReadyAt >= 0) {
      wetL = ReadyL[ReadyAt];
      wetR = ReadyR[ReadyAt];
      dryL = DryL[ReadyAt];
      dryR = DryR[ReadyAt];
    }
    Mix += (target - Mix) * Glide;
    if (std::fabs(target - Mix) < 1e-6) Mix = target;
    // The ends give the pass or the input exactly, not to rounding.
    const double mixL = Mix == 1.0 ? wetL : Mix == 0.0 ? dryL : dryL + Mix * (wetL - dryL);
    const double mixR = Mix == 1.0 ? wetR : Mix == 0.0 ? dryR : dryR + Mix * (wetR - dryR);
    outL[i] = static_cast<float>(mixL);
    outR[i] = static_cast<float>(mixR);
  }
}
