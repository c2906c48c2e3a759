#include "preview/previewstream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "audio/wavewrite.h"
#include "engine/keyshift.h"

namespace {
constexpr std::uint64_t RingMask = TPreviewStream::RingFrames - 1;
// A 16-bit sample as the file pass's key change reads it back.
constexpr double Sample16 = 1.0 / 32768.0;
}  // namespace

// A shifter and where its input has got to in the stream.
struct TPreviewStream::TLane {
  std::unique_ptr<TStereoKeyShift> Shift;
  std::uint64_t Read = 0;  // the stream frame its source hands over next
};

TPreviewStream::TPreviewStream(std::unique_ptr<TPreviewBlock> block, TStreamFeed& feed)
    : Block(std::move(block)),
      Feed(feed),
      N(Block->FrameLength()),
      SL(RingFrames),
      SR(RingFrames),
      DL(RingFrames),
      DR(RingFrames),
      Tags(RingFrames),
      AL(MaxPiece),
      AR(MaxPiece),
      BL(MaxPiece),
      BR(MaxPiece),
      FL(MaxPiece),
      FR(MaxPiece),
      Quantized(4 * std::size_t{MaxPiece}) {}

TPreviewStream::~TPreviewStream() = default;

bool TPreviewStream::Fill(std::uint64_t upTo) {
  while (Produced < upTo && !Ended) {
    if (BlockAt == BlockLen) {
      const TBlockOrders orders = Feed.NextBlock(BlockCount++, Produced);
      if (orders.Seek >= 0.0) Block->Seek(orders.Seek);
      Block->SetLoop(orders.Loop);
      const bool got = Block->Next(orders.Controls, orders.Histogram);
      Mode = orders.Controls.Settings.Mode;
      // The block whose read gives nothing still carries the one read before it, the song's last;
      // the block after that ends the stream.
      if (!got && !LastGot) {
        Ended = true;
        EndAt = Produced;
        break;
      }
      LastGot = got;
      BlockAt = 0;
      BlockLen = N;
    }
    const auto n = static_cast<int>(std::min<std::uint64_t>(BlockLen - BlockAt, upTo - Produced));
    const double* from[4] = {Block->ProcessedLeft(), Block->ProcessedRight(), Block->OriginalLeft(),
                             Block->OriginalRight()};
    std::vector<double>* to[4] = {&SL, &SR, &DL, &DR};
    const std::int64_t* tags = Block->SourceFrames();
    for (int i = 0; i < n; ++i) {
      const std::uint64_t slot = (Produced + i) & RingMask;
      for (int c = 0; c < 4; ++c) (*to[c])[slot] = from[c][BlockAt + i];
      Tags[slot] = tags[BlockAt + i];
    }
    BlockAt += n;
    Produced += n;
  }
  return Produced >= upTo;
}

std::int64_t TPreviewStream::NextSourceFrame() {
  if (Fill(Out + 1)) return TagAt(Out);
  return Produced > 0 ? TagAt(Produced - 1) + 1 : 0;
}

// The length of the song as the file pass hands it to the key change: the spectral pass writes
// whole blocks, the key-change-only mode reads the source as it is.
std::uint64_t TPreviewStream::SongLength() const {
  const std::uint64_t frames = Block->Reader.SampleCount;
  if (Mode == TMode::KeyOnly) return frames;
  const auto n = static_cast<std::uint64_t>(N);
  return (frames + n - 1) / n * n;
}

std::uint32_t TPreviewStream::ShifterInput(TLane& lane, float* left, float* right, std::uint32_t count) {
  Fill(lane.Read + count);
  std::uint32_t done = 0;
  while (done < count) {
    const std::uint32_t piece = std::min(count - done, MaxPiece);
    double* l = AL.data();  // free while a shifter pulls: LaneFrames fills them only afterwards
    double* r = AR.data();
    for (std::uint32_t i = 0; i < piece; ++i) {
      const std::uint64_t at = lane.Read + done + i;
      const bool inside = at < Produced;
      l[i] = inside ? SL[at & RingMask] : 0.0;
      r[i] = inside ? SR[at & RingMask] : 0.0;
    }
    // The spectral pass's result reaches the file pass's key change as 16-bit samples.
    DoubleTo16bitStereo(Quantized.data(), l, r, piece);
    for (std::uint32_t i = 0; i < piece; ++i) {
      std::int16_t s[2];
      std::memcpy(s, &Quantized[4 * std::size_t{i}], sizeof s);
      left[done + i] = static_cast<float>(s[0] * Sample16);
      right[done + i] = static_cast<float>(s[1] * Sample16);
    }
    done += piece;
  }
  lane.Read += count;
  return count;
}

// A shifter for `key` whose output frame 0 is stream frame `at` minus its warm-up, run on to `at`.
// At the song's first frame it starts there, cold, as the file pass's does.
std::unique_ptr<TPreviewStream::TLane> TPreviewStream::StartLane(int key, std::uint64_t at) {
  if (key == 0) return nullptr;
  Fill(at + 1);
  const std::int64_t tag = TagAt(at);
  const std::uint64_t oldest = Produced > RingFrames ? Produced - RingFrames : 0;
  std::uint64_t back = std::min<std::uint64_t>({WarmUpFrames, at - oldest, at});
  // Within the warm-up of the song's start, and played straight from there: start at the start.
  if (tag >= 0 && static_cast<std::uint64_t>(tag) <= back && TagAt(at - tag) == 0)
    back = static_cast<std::uint64_t>(tag);
  const std::uint64_t from = at - back;
  const std::int64_t first = TagAt(from);
  const auto length = static_cast<std::int64_t>(SongLength()) - first;
  auto lane = std::make_unique<TLane>();
  lane->Read = from;
  TLane* self = lane.get();
  lane->Shift = std::make_unique<TStereoKeyShift>(
      key, static_cast<std::uint32_t>(Block->SampleRate()),
      static_cast<std::uint64_t>(std::max<std::int64_t>(length, static_cast<std::int64_t>(back) + 1)),
      [this, self](float* left, float* right, std::uint32_t count) { return ShifterInput(*self, left, right, count); });
  for (std::uint64_t skipped = 0; skipped < back;) {
    const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(back - skipped, MaxPiece));
    if (lane->Shift->Pull(FL.data(), FR.data(), piece) < piece) break;
    skipped += piece;
  }
  return lane;
}

void TPreviewStream::LaneFrames(TLane* lane, double* left, double* right, std::uint32_t count) {
  if (!lane) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t slot = (Out + i) & RingMask;
      left[i] = SL[slot];
      right[i] = SR[slot];
    }
    return;
  }
  // Past its length (the song's end) a shifter has nothing more: silence.
  const std::uint32_t made = lane->Shift->Pull(FL.data(), FR.data(), count);
  for (std::uint32_t i = 0; i < count; ++i) {
    left[i] = i < made ? FL[i] : 0.0;
    right[i] = i < made ? FR[i] : 0.0;
  }
}

std::uint32_t TPreviewStream::Render(std::uint8_t* processed, std::uint8_t* original, std::uint32_t frames,
                                     double volume, int key) {
  frames = std::min(frames, MaxPiece);
  std::uint32_t done = 0;
  while (done < frames) {
    if (!Fill(Out + 1)) break;
    Fill(Out + (frames - done));
    auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames - done, Produced - Out));
    const std::int64_t tag = TagAt(Out);
    if (key != Key) {
      // A new key, heard from here: faded in from what was playing.
      Fading = std::move(Lane);
      FadeDone = 0;
      Key = key;
      Lane = tag >= 0 ? StartLane(key, Out) : nullptr;
    } else if (Key != 0 && !Lane && tag >= 0) {
      // The song starts under a key set before it: the shifter starts with it, as the file pass's.
      Lane = StartLane(Key, Out);
    } else if (Lane && Lane->Shift->Made() + KeyFadeFrames >= Lane->Shift->Length()) {
      // A shifter made for the song's remaining length that is about to run out while the stream
      // goes on (a loop, a seek back) is followed by a new one from here.
      const std::uint64_t laneEnd = Out + (Lane->Shift->Length() - Lane->Shift->Made());
      const bool songGoesOn = Fill(laneEnd + 1) && TagAt(laneEnd) < static_cast<std::int64_t>(SongLength());
      if (songGoesOn && FadeDone >= KeyFadeFrames) {
        Fading = std::move(Lane);
        FadeDone = 0;
        Lane = StartLane(Key, Out);
      }
    }
    // Pieces end where the lead-in does under a key, and where a shifter would run short.
    if (Key != 0 && !Lane && tag < 0) piece = std::min<std::uint32_t>(piece, static_cast<std::uint32_t>(-tag));
    if (Lane) {
      const std::uint64_t left = Lane->Shift->Length() - Lane->Shift->Made();
      if (left > KeyFadeFrames)
        piece = static_cast<std::uint32_t>(std::min<std::uint64_t>(piece, left - KeyFadeFrames));
    }

    LaneFrames(Lane.get(), BL.data(), BR.data(), piece);
    if (FadeDone < KeyFadeFrames) {
      const auto fading = static_cast<std::uint32_t>(std::min<int>(KeyFadeFrames - FadeDone, static_cast<int>(piece)));
      LaneFrames(Fading.get(), AL.data(), AR.data(), fading);
      // Equal power: the two keys' sounds are unrelated, so their powers add.
      for (std::uint32_t i = 0; i < fading; ++i) {
        const double x = static_cast<double>(FadeDone + 1 + static_cast<int>(i)) / (KeyFadeFrames + 1);
        const double in = std::sin(std::numbers::pi / 2 * x), out = std::cos(std::numbers::pi / 2 * x);
        BL[i] = AL[i] * out + BL[i] * in;
        BR[i] = AR[i] * out + BR[i] * in;
      }
      FadeDone += static_cast<int>(fading);
      if (FadeDone >= KeyFadeFrames) Fading.reset();
    }
    for (std::uint32_t i = 0; i < piece; ++i) {
      BL[i] *= volume;
      BR[i] *= volume;
      const std::uint64_t slot = (Out + i) & RingMask;
      AL[i] = DL[slot] * volume;
      AR[i] = DR[slot] * volume;
    }
    DoubleTo16bitStereo(processed + 4 * std::size_t{done}, BL.data(), BR.data(), piece);
    DoubleTo16bitStereo(original + 4 * std::size_t{done}, AL.data(), AR.data(), piece);
    Out += piece;
    done += piece;
  }
  std::memset(processed + 4 * std::size_t{done}, 0, 4 * std::size_t{frames - done});
  std::memset(original + 4 * std::size_t{done}, 0, 4 * std::size_t{frames - done});
  return done;
}
