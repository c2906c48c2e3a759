#include "preview/waveout.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr int MaxSampleRate = 384000;
constexpr int BytesPerFrame = 4;  // 16-bit stereo

// SDL's own buffer in front of ours: the largest power of two up to 25 ms, so 1024 frames
// (23 ms) at 44.1 kHz. It adds to the latency but not to what is played.
int DeviceBufferFor(int sampleRate) {
  int frames = 256;
  while (frames * 2 <= sampleRate / 40) frames *= 2;
  return frames;
}

}  // namespace

TWaveOut::~TWaveOut() { CloseWaveOutDevice(); }

bool TWaveOut::QueryWaveOutDevice(int sampleRate) {
  // A rate of 0 would make SDL pick its own default and play the file at the wrong speed.
  return sampleRate > 0 && sampleRate <= MaxSampleRate;
}

bool TWaveOut::OpenWaveOutDevice(int sampleRate) {
  if (Device != 0) return false;
  // The program installs no handlers of its own for SIGINT/SIGTERM and SDL must not either.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Hushwave");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;

  SDL_AudioSpec want{};
  want.freq = sampleRate;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = static_cast<Uint16>(DeviceBufferFor(sampleRate));
  want.callback = [](void* self, Uint8* stream, int length) { Callback(self, stream, length); };
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the hardware takes, so the callback always sees
  // exactly the format of our buffers.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Device = device;
  DeviceBufferFrames = have.samples;
  DeviceSampleRate = have.freq;
  return true;
}

bool TWaveOut::CloseWaveOutDevice() {
  {
    std::lock_guard lock(PlayStateMutex);
    Started = false;
  }
  if (Device == 0) return true;
  SDL_CloseAudioDevice(Device);
  Device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return true;
}

void TWaveOut::AllocWaveBuf(int frames) {
  FreeWaveBuf();
  BlockBytes = frames * BytesPerFrame;
  PausedFlag.store(false);
  for (auto* ring : {&Buffers, &Originals}) {
    for (auto& buffer : *ring) buffer = std::make_unique<std::uint8_t[]>(BlockBytes);
  }
  FreeBuffers = std::make_unique<std::counting_semaphore<>>(BufferCount);
  Queued.store(0);
  Played.store(0);
  ReadOffset = 0;
  PlayingOriginal = PlayOriginal.load();
  FadeLeft = 0;
  SourceDone.store(false);
  UnderrunCount.store(0);
  FramesCopied.store(0);
  CallbackCount.store(0);
}

void TWaveOut::FreeWaveBuf() {
  for (auto* ring : {&Buffers, &Originals}) {
    for (auto& buffer : *ring) buffer.reset();
  }
  FreeBuffers.reset();
  Queued.store(Played.load());
}

int TWaveOut::QueuedCount() const {
  const std::uint64_t played = Played.load(std::memory_order_acquire);
  return static_cast<int>(Queued.load(std::memory_order_acquire) - played);
}

bool TWaveOut::WaitForFreeBuffer(std::chrono::milliseconds timeout) {
  return FreeBuffers && FreeBuffers->try_acquire_for(timeout);
}

std::uint8_t* TWaveOut::FillBuffer() { return Buffers[Queued.load(std::memory_order_relaxed) % BufferCount].get(); }

std::uint8_t* TWaveOut::FillOriginalBuffer() {
  return Originals[Queued.load(std::memory_order_relaxed) % BufferCount].get();
}

void TWaveOut::QueueBuffer() { Queued.fetch_add(1, std::memory_order_release); }

void TWaveOut::StartDevice() {
  std::lock_guard lock(PlayStateMutex);
  Started = true;
  if (Device != 0) SDL_PauseAudioDevice(Device, PausedFlag.load() ? 1 : 0);
}

void TWaveOut::SetPaused(bool paused) {
  std::lock_guard lock(PlayStateMutex);
  PausedFlag.store(paused);
  if (Device != 0 && Started) SDL_PauseAudioDevice(Device, paused ? 1 : 0);
}

void TWaveOut::WakeProducer() {
  if (FreeBuffers) FreeBuffers->release();
}

void TWaveOut::StopPlayWave() {
  if (Device == 0) return;
  {
    std::lock_guard lock(PlayStateMutex);
    Started = false;
  }
  // Pausing takes SDL's device lock, which the callback holds while it runs: once this returns the
  // callback is not running and will not be called again until the device is started.
  SDL_PauseAudioDevice(Device, 1);
  Played.store(Queued.load());
  ReadOffset = 0;
}

void TWaveOut::Callback(void* self, std::uint8_t* stream, int length) {
  static_cast<TWaveOut*>(self)->Fill(stream, length);
}

// The device takes AUDIO_S16LSB, which the fade reads and writes as the host's own integers.
static_assert(std::endian::native == std::endian::little);

void TWaveOut::CopyFrames(std::uint8_t* stream, std::uint64_t index, std::size_t at, std::size_t frames) {
  const std::uint8_t* to = (PlayingOriginal ? Originals : Buffers)[index % BufferCount].get() + at;
  const std::uint8_t* from = (PlayingOriginal ? Buffers : Originals)[index % BufferCount].get() + at;
  const std::size_t fading = std::min(frames, static_cast<std::size_t>(FadeLeft));
  for (std::size_t i = 0; i < 2 * fading; ++i) {
    // Frame by frame the weight of the new form grows from 1/256 to 1.
    const double weight = static_cast<double>(SwitchFadeFrames - FadeLeft + 1 + static_cast<int>(i / 2)) /
                          SwitchFadeFrames;
    std::int16_t a = 0, b = 0;
    std::memcpy(&a, from + 2 * i, 2);
    std::memcpy(&b, to + 2 * i, 2);
    const auto mixed = static_cast<std::int16_t>(std::lround(a + (b - a) * weight));
    std::memcpy(stream + 2 * i, &mixed, 2);
  }
  FadeLeft -= static_cast<int>(fading);
  const std::size_t done = fading * BytesPerFrame;
  std::memcpy(stream + done, to + done, frames * BytesPerFrame - done);
}

void TWaveOut::Fill(std::uint8_t* stream, int length) {
  std::size_t left = static_cast<std::size_t>(length);
  std::uint64_t played = Played.load(std::memory_order_relaxed);
  bool underrun = false;
  // A switch starts a fade at the callback after it; one asked for mid-fade turns the fade back
  // from where it has got to.
  if (const bool wanted = PlayOriginal.load(std::memory_order_relaxed); wanted != PlayingOriginal) {
    PlayingOriginal = wanted;
    FadeLeft = SwitchFadeFrames - FadeLeft;
  }
  while (left > 0) {
    if (played == Queued.load(std::memory_order_acquire)) {
      std::memset(stream, 0, left);
      underrun = !SourceDone.load(std::memory_order_acquire);
      break;
    }
    const std::size_t piece = std::min(left, static_cast<std::size_t>(BlockBytes) - ReadOffset);
    CopyFrames(stream, played, ReadOffset, piece / BytesPerFrame);
    stream += piece;
    left -= piece;
    ReadOffset += piece;
    FramesCopied.fetch_add(piece / BytesPerFrame, std::memory_order_relaxed);
    if (ReadOffset == static_cast<std::size_t>(BlockBytes)) {
      ReadOffset = 0;
      Played.store(++played, std::memory_order_release);
      FreeBuffers->release();
    }
  }
  if (underrun) UnderrunCount.fetch_add(1, std::memory_order_relaxed);
  CallbackCount.fetch_add(1, std::memory_order_release);
}
