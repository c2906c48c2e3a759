#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>

// The sound device of the preview: SDL's default audio output playing 16-bit stereo at the
// source's rate from a ring of three buffers, in the order they were queued.
//
// Threading contract:
// - Open/Close/AllocWaveBuf/FreeWaveBuf/StopPlayWave: the owning (GUI) thread, never while a
//   producer is using the buffers. SetPaused: any thread.
// - WaitForFreeBuffer/FillBuffer/QueueBuffer/StartDevice/SetSourceDone: the one producer thread.
// - SDL's audio thread runs the callback, which only copies queued blocks out (silence when none
//   is queued), hands finished buffers back and counts; it never blocks, allocates or reads a file.
// - The counters may be read from any thread.
// SDL's audio is initialised by Open (audio only, SDL's signal handlers left out) and shut down
// by Close, so nothing touches the sound system while no preview plays.
class TWaveOut {
public:
  static constexpr int BufferCount = 3;
  static constexpr int SwitchFadeFrames = 256;  // 5.8 ms at 44.1 kHz

  TWaveOut() = default;
  ~TWaveOut();
  TWaveOut(const TWaveOut&) = delete;
  TWaveOut& operator=(const TWaveOut&) = delete;

  // Whether 16-bit stereo at this rate can be played: SDL resamples any positive rate up to
  // 384 kHz to what the hardware takes. Opens nothing.
  static bool QueryWaveOutDevice(int sampleRate);
  // Opens the default output, paused; false when one is open already or no device can be opened.
  bool OpenWaveOutDevice(int sampleRate);
  // Closes the device if open; afterwards the callback never runs again.
  bool CloseWaveOutDevice();
  // (Re)creates the three zeroed buffers of 4 × frames bytes, none queued; resets the counters and
  // the pause.
  void AllocWaveBuf(int frames);
  void FreeWaveBuf();

  bool IsPlaying() const { return Device != 0; }
  bool IsPlayDone() const { return QueuedCount() == 0; }
  // Buffers handed to the device and not yet played out.
  int QueuedCount() const;

  // Producer: waits until a buffer is free to fill (one never queued, or one the device has played
  // out); false on time-out or after WakeProducer.
  bool WaitForFreeBuffer(std::chrono::milliseconds timeout);
  // The buffer to fill after a successful wait; QueueBuffer hands it to the device. A buffer that
  // is not queued stays out of the rotation, as a wave-out buffer that is not requeued does.
  std::uint8_t* FillBuffer();
  // The original form of the same block (as many bytes), played instead while PlayOriginal holds.
  std::uint8_t* FillOriginalBuffer();
  // Any thread: which form of the queued blocks the device plays. It takes effect at the next
  // callback, mid-block included, so a switch reaches SDL's buffer within one device buffer
  // (DeviceFrames, ≤ 25 ms) however many blocks are queued ahead; the two forms are cross-faded
  // over SwitchFadeFrames so that the switch does not click.
  void SetPlayOriginal(bool original) { PlayOriginal.store(original, std::memory_order_relaxed); }
  bool PlaysOriginal() const { return PlayOriginal.load(std::memory_order_relaxed); }
  void QueueBuffer();
  // Starts the device after priming (it stays silent while paused).
  void StartDevice();
  // Holds the device where it is, or lets it go on: a paused device asks for nothing, so the
  // queued buffers wait, and the producer with them.
  void SetPaused(bool paused);
  bool Paused() const { return PausedFlag.load(std::memory_order_relaxed); }
  // Producer: whether the source has run out, so that an empty ring is a drain and not an underrun.
  void SetSourceDone(bool done) { SourceDone.store(done, std::memory_order_release); }
  // Any thread: lets a waiting WaitForFreeBuffer return at once.
  void WakeProducer();

  // Pauses the device (the callback has returned and will not run again) and takes back every
  // queued buffer: the queued count is 0 afterwards.
  void StopPlayWave();

  // Callbacks that found no finished block while the source still had audio.
  std::uint64_t Underruns() const { return UnderrunCount.load(std::memory_order_relaxed); }
  // Blocks played out completely, and frames of blocks copied to the device, since AllocWaveBuf.
  std::uint64_t PlayedBlocks() const { return Played.load(std::memory_order_acquire); }
  std::uint64_t PlayedFrames() const { return FramesCopied.load(std::memory_order_relaxed); }
  std::uint64_t Callbacks() const { return CallbackCount.load(std::memory_order_acquire); }
  // Frames per buffer, as allocated.
  int BufferFrames() const { return BlockBytes / 4; }
  // Frames SDL asks for per callback: its own buffer, in front of the three blocks.
  int DeviceFrames() const { return DeviceBufferFrames; }
  // The rate the open device plays at, as SDL granted it.
  int DeviceRate() const { return DeviceSampleRate; }

private:
  static void Callback(void* self, std::uint8_t* stream, int length);
  // Copies `frames` frames from offset `at` of block `index`, fading from the other form into the
  // one playing while FadeLeft lasts.
  void CopyFrames(std::uint8_t* stream, std::uint64_t index, std::size_t at, std::size_t frames);
  void Fill(std::uint8_t* stream, int length);

  std::uint32_t Device = 0;  // SDL_AudioDeviceID; 0 when closed
  int DeviceBufferFrames = 0;
  int DeviceSampleRate = 0;
  int BlockBytes = 0;
  std::array<std::unique_ptr<std::uint8_t[]>, BufferCount> Buffers;
  std::array<std::unique_ptr<std::uint8_t[]>, BufferCount> Originals;  // each block's original form
  std::atomic<bool> PlayOriginal{false};
  // Whether the device has been started and whether it is held; the device runs when both say so.
  std::mutex PlayStateMutex;
  bool Started = false;  // under PlayStateMutex
  std::atomic<bool> PausedFlag{false};

  // Blocks queued (written by the producer only) and blocks played out (written by the callback
  // only, or by StopPlayWave while the device is paused): buffer k % 3 holds block k.
  std::atomic<std::uint64_t> Queued{0};
  std::atomic<std::uint64_t> Played{0};
  // Free buffers: released by the callback for each block played out, taken by the producer.
  std::unique_ptr<std::counting_semaphore<>> FreeBuffers;
  std::atomic<bool> SourceDone{false};
  std::size_t ReadOffset = 0;  // callback only: bytes of block Played already copied out
  // Callback only (and AllocWaveBuf while no callback runs): the form being played, and the frames
  // of the fade into it still to go.
  bool PlayingOriginal = false;
  int FadeLeft = 0;

  std::atomic<std::uint64_t> UnderrunCount{0};
  std::atomic<std::uint64_t> FramesCopied{0};
  std::atomic<std::uint64_t> CallbackCount{0};
};
