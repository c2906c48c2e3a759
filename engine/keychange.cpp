#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "audio/waveread.h"
#include "audio/wavewrite.h"
#include "engine/engine.h"
#include "engine/keychangeoutput.h"
#include "engine/keychangethread.h"
#include "engine/keyshift.h"
#include "engine/outputnames.h"

namespace {
// Between two looks at the host: the bar moves and a stop click is answered within this time plus
// one splice.
constexpr std::chrono::milliseconds PollInterval{20};
// Finished samples held per channel between a worker and the file: 65536 samples, 1.5 s of sound
// at 44.1 kHz and 256 KiB, many times what the workers make between two polls.
constexpr std::uint32_t QueueCapacity = 65536;
// Frames per read of a worker's own reader.
constexpr std::uint32_t ReadPiece = 16384;
// The linked method: stretched samples per channel between its two threads, handed over in pieces
// (128 KiB in all), and output frames per block.
constexpr std::uint32_t StretchedCapacity = 16384;
constexpr std::uint32_t StretchedPiece = 4096;
constexpr std::uint32_t OutputBlock = 1024;

// The frames the reader will deliver: what the header declares, unless the file ends sooner
// (a cut-off recording). The workers need the count before they have read to the end.
std::uint32_t FramesInFile(const TWaveRead& reader) {
  struct stat status {};
  if (fstat(fileno(reader.File), &status) != 0 || !S_ISREG(status.st_mode)) return reader.SampleCount;
  const std::int64_t bytes = std::max<std::int64_t>(0, std::int64_t(status.st_size) - reader.DataOffset);
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(reader.SampleCount, std::uint64_t(bytes) / reader.Format.nBlockAlign));
}

// One channel: a reader of its own, so that neither channel ever waits for the other's input (they
// splice at their own pitch periods, and the distance between them in the input is unbounded).
struct TChannel {
  TWaveRead Reader;
  std::vector<float> Other;  // the other channel of every read, not used
  TKeyChangeThread Worker;
  std::uint64_t Handed = 0;  // frames handed to the worker
  // Where the file ended when it was cut short while this channel read it; NotCut until then. Set
  // on the worker's thread before any output that depends on a frame past it.
  static constexpr std::uint64_t NotCut = ~std::uint64_t{0};
  std::atomic<std::uint64_t> CutAt{NotCut};

  std::uint32_t Read(int channel, float* dst, std::uint32_t count) {
    std::uint32_t done = 0;
    while (done < count) {
      const auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(count - done, Other.size()));
      const std::uint32_t got = channel == 0 ? Reader.ReadAsFloatStereo(dst + done, Other.data(), piece)
                                             : Reader.ReadAsFloatStereo(Other.data(), dst + done, piece);
      done += got;
      if (got < piece) break;
    }
    return Delivered(done, count, {dst});
  }

  // Both channels, for the linked method, which reads the file once.
  std::uint32_t ReadBoth(float* left, float* right, std::uint32_t count) {
    std::uint32_t done = 0;
    while (done < count) {
      const std::uint32_t got = Reader.ReadAsFloatStereo(left + done, right + done, count - done);
      if (got == 0) break;
      done += got;
    }
    return Delivered(done, count, {left, right});
  }

private:
  // The file held every frame asked for when it was opened: it has been cut since. Silence
  // stands in for the rest, so that the worker finishes, and the result ends where the file did.
  std::uint32_t Delivered(std::uint32_t done, std::uint32_t count, std::initializer_list<float*> channels) {
    if (done < count && !Reader.Error && Reader.CutShort) {
      if (CutAt.load(std::memory_order_relaxed) == NotCut) CutAt.store(Handed + done, std::memory_order_release);
      for (float* dst : channels) std::fill(dst + done, dst + count, 0.0f);
      done = count;
    }
    Handed += done;
    return done;
  }
};

// Everything the workers touch, released in an order that never leaves one blocked: the queues
// are aborted (which frees a worker waiting for room or for samples) before the workers are joined.
struct TRun {
  TRun() = default;
  TRun(const TRun&) = delete;
  TRun& operator=(const TRun&) = delete;
  ~TRun() { Stop(); }

  void Stop() {
    Terminated.store(true, std::memory_order_relaxed);
    if (Output) Output->Abort();
    if (Stretched) Stretched->Abort();
    for (std::thread& thread : Linked)
      if (thread.joinable()) thread.join();
    for (TChannel& channel : Channels) {
      channel.Worker.Terminate();
      channel.Worker.WaitFor();
    }
  }

  // The linked method: the splicing of both channels on one thread, their resampling on the other.
  void StartLinked(std::uint64_t frames) {
    Linked[0] = std::thread([this] { SpliceAll(); });
    Linked[1] = std::thread([this, frames] { ResampleAll(frames); });
  }

  // Hands the resampling as much of the stretched signal as the whole output reads.
  void SpliceAll() {
    const std::uint64_t reach = Resampler->Reach();
    std::uint64_t handed = 0;
    bool complete = true;
    while (complete && handed < reach) {
      const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(StretchedPiece, reach - handed));
      const std::uint32_t got = Splicer->Produce(SpliceLeft.data(), SpliceRight.data(), count);
      complete = got == count && Stretched->Put(0, SpliceLeft.data(), got) &&
                 Stretched->Put(1, SpliceRight.data(), got) && !Terminated.load(std::memory_order_relaxed);
      handed += got;
    }
    Stretched->Finish(0, complete);
    Stretched->Finish(1, complete);
  }

  // The resampling's source: what the splicing has handed over, 0 once it has ended or stopped.
  std::uint32_t TakeStretched(float* left, float* right, std::uint32_t count) {
    for (;;) {
      if (Stretched->WasAborted()) return 0;
      const bool finished = Stretched->BothFinished();  // before Take: nothing put before it is missed
      if (const std::uint32_t got = Stretched->Take(left, right, count)) return got;
      if (finished) return 0;
      Stretched->WaitUntil(std::chrono::steady_clock::now() + PollInterval);
    }
  }

  void ResampleAll(std::uint64_t frames) {
    std::uint64_t made = 0;
    while (made < frames && !Terminated.load(std::memory_order_relaxed)) {
      const std::uint32_t got = Resampler->Pull(ResampledLeft.data(), ResampledRight.data(), OutputBlock);
      if (got > 0 && !(Output->Put(0, ResampledLeft.data(), got) && Output->Put(1, ResampledRight.data(), got))) break;
      made += got;
      if (got < OutputBlock) break;
    }
    Stretched->Abort();  // releases the splicing if it still waits for room
    Output->Finish(0, made == frames);
    Output->Finish(1, made == frames);
  }

  std::unique_ptr<TKeyChangeOutput> Output;
  std::vector<float> Left, Right;  // frames on their way to the writer
  TChannel Channels[2];

  std::atomic<bool> Terminated{false};
  std::unique_ptr<TLinkedSplicer> Splicer;
  std::unique_ptr<TKeyResampler> Resampler;
  std::unique_ptr<TKeyChangeOutput> Stretched;  // from the splicing to the resampling
  std::vector<float> SpliceLeft, SpliceRight, ResampledLeft, ResampledRight;
  std::thread Linked[2];
};

// The classic method: each channel spliced at its own periods by a worker with a reader of its own.
TStageResult StartClassic(TRun& run, const TStageFile& source, std::uint32_t n, const TKeyChangeSetup& setup) {
  if (!run.Channels[1].Reader.Open(source.ReadPath()))
    return TFailure{TFailureKind::SourceUnreadable, source.Shown, run.Channels[1].Reader.Error};
  const std::uint64_t stretchedCount = StretchedCountFor(run.Channels[0].Reader.SampleCount, setup.Ratio);
  for (int c = 0; c < 2; ++c) {
    TChannel& channel = run.Channels[c];
    channel.Other.assign(ReadPiece, 0.0f);
    channel.Worker.SetParam([&channel, c](float* dst, std::uint32_t count) { return channel.Read(c, dst, count); },
                            [output = run.Output.get(), c](const float* samples, std::uint32_t count) {
                              return output->Put(c, samples, count);
                            },
                            n, stretchedCount, setup.MinPeriod, setup.MaxPeriod, setup.CorrLength, setup.Ratio);
  }
  for (int c = 0; c < 2; ++c) {
    TKeyChangeThread& worker = run.Channels[c].Worker;
    worker.Start([output = run.Output.get(), &worker, c] { output->Finish(c, worker.Complete()); });
  }
  return {};
}

// What the workers finish, written to the result in the song's order, with the stage's progress
// and its look at the stop request between writes.
class TKeyWriter {
public:
  TKeyWriter(TRun& run, TWaveWrite& writer, std::uint32_t frames, const TStageFile& dest)
      : Run(run), Output(*run.Output), Writer(writer), Frames(frames), Dest(dest) {}

  // The frames the result holds: the song's, or as many as the file held when a read found it cut.
  std::uint64_t ResultFrames() const {
    return std::min<std::uint64_t>({Frames, Run.Channels[0].CutAt.load(std::memory_order_acquire),
                                    Run.Channels[1].CutAt.load(std::memory_order_acquire)});
  }

  // Writes until both workers have finished and all they made is written (true), or until the
  // file takes no more, a worker stops short or a stop is requested (false).
  bool WriteAll(TStageHost& host) {
    host.SetProgress(0);
    auto poll = std::chrono::steady_clock::now() + PollInterval;
    for (;;) {
      if (Output.BothFinished()) {
        host.SetProgress(0);
        host.EndStage();
        host.BeginStage(TStage::WritingWave);
        return Drain(std::chrono::steady_clock::time_point::max()) && Written == ResultFrames();
      }
      // Asleep until a worker finishes, both queues are half full, or the poll is due: the workers
      // have both cores to themselves, whatever the host's Wait does.
      Output.WaitUntil(poll);
      if (!Drain(poll)) return false;
      // A worker that stopped short (its input ended early) ends the stage; the other is stopped
      // too.
      if (Output.WasAborted()) Run.Stop();
      if (std::chrono::steady_clock::now() < poll) continue;
      if (host.BreakRequested()) return false;
      host.SetProgress(double(Written) / double(Frames));
      poll = std::chrono::steady_clock::now() + PollInterval;
    }
  }

  std::optional<TFailure> Failure;  // the file took no more

private:
  // Writes what both channels have finished, until the deadline; false when the file takes no more.
  bool Drain(std::chrono::steady_clock::time_point deadline) {
    while (std::uint32_t frames = Output.Take(Run.Left.data(), Run.Right.data(), QueueCapacity)) {
      // Frames past a cut are the silence that stood in for the missing input.
      const std::uint64_t limit = ResultFrames();
      frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, limit > Written ? limit - Written : 0));
      if (frames == 0) continue;
      if (!Writer.WriteInFloatStereo(Run.Left.data(), Run.Right.data(), frames)) {
        Failure = WriteFailure(Dest.Shown, Writer.Error);
        return false;
      }
      Written += frames;
      if (std::chrono::steady_clock::now() >= deadline) break;
    }
    return true;
  }

  TRun& Run;
  TKeyChangeOutput& Output;
  TWaveWrite& Writer;
  std::uint64_t Frames;
  const TStageFile& Dest;
  std::uint64_t Written = 0;
};

// The linked method: both channels spliced together on one worker, resampled on the other.
void StartLinked(TRun& run, int shift, std::uint32_t rate, std::uint32_t n, const TKeyChangeSetup& setup) {
  TChannel& channel = run.Channels[0];
  run.Splicer = std::make_unique<TLinkedSplicer>(
      shift, rate, n,
      [&channel](float* left, float* right, std::uint32_t count) { return channel.ReadBoth(left, right, count); });
  run.Resampler = std::make_unique<TKeyResampler>(
      setup.Ratio, n,
      [&run](float* left, float* right, std::uint32_t count) { return run.TakeStretched(left, right, count); });
  run.Stretched = std::make_unique<TKeyChangeOutput>(StretchedCapacity);
  for (auto* buffer : {&run.SpliceLeft, &run.SpliceRight}) buffer->assign(StretchedPiece, 0.0f);
  for (auto* buffer : {&run.ResampledLeft, &run.ResampledRight}) buffer->assign(OutputBlock, 0.0f);
  run.StartLinked(n);
}

// The workers of either method, with the queues to the writer; their memory is all taken here.
TStageResult StartWorkers(TRun& run, TKeyMethod method, const TStageFile& source, int shift, std::uint32_t n,
                          const TKeyChangeSetup& setup) {
  try {
    run.Output = std::make_unique<TKeyChangeOutput>(QueueCapacity);
    run.Left.assign(QueueCapacity, 0.0f);
    run.Right.assign(QueueCapacity, 0.0f);
    if (method == TKeyMethod::Classic) return StartClassic(run, source, n, setup);
    StartLinked(run, shift, run.Channels[0].Reader.Format.nSamplesPerSec, n, setup);
    return {};
  } catch (const std::bad_alloc&) {
    return TFailure{TFailureKind::OutOfMemory, source.Shown, std::make_error_code(std::errc::not_enough_memory)};
  } catch (...) {
    return TFailure{TFailureKind::OutOfMemory, source.Shown, {}};
  }
}
}  // namespace

TStageResult TEngine::KeyChange(const TStageFile& source, const TStageFile& dest, int shift) {
  if (shift == 0) return {};

  TRun run;
  TWaveRead& reader = run.Channels[0].Reader;
  if (!reader.Open(source.ReadPath())) return OpenFailure(reader, source.Shown);
  const TWaveFormat format = reader.Format;
  // The windows are sized from the rate: only a taken one (the reader lets 0 through, which has no
  // pitch period at all).
  if (!IsTakenSampleRate(format.nSamplesPerSec)) return TFailure{TFailureKind::RateUnsupported, source.Shown, {}};
  const TKeyChangeSetup setup = KeyChangeSetup(shift, format.nSamplesPerSec);

  TWaveWrite writer;
  if (!OpenWriter(writer, dest, static_cast<int>(format.nSamplesPerSec), format.wBitsPerSample, format.nChannels))
    return CreateFailure(dest.Shown, writer.Error);
  // Every return below leaves dest a valid WAV file of the frames written so far, closed by the
  // writer's destructor at the latest; the workers are stopped and joined by the run's.
  auto fail = [&](const TFailure& failure) {
    run.Stop();
    writer.Close();
    return failure;
  };

  // Memory: a few hundred kilobytes per channel for the windows of the splicing and the resampling,
  // and the queues to the writer, however long the song.
  const std::uint32_t n = FramesInFile(reader);
  if (n == 0) return fail({TFailureKind::NoAudio, source.Shown, {}});
  if (auto started = StartWorkers(run, KeyMethod, source, shift, n, setup); !started) return fail(started.Failure());

  TKeyWriter out(run, writer, n, dest);
  const bool result = out.WriteAll(Host);
  run.Stop();
  Host.SetProgress(0);
  // The song was cut while it was read: the result holds what was there, and the user is told.
  if (result && out.ResultFrames() < n) Host.Warn({TWarningKind::CutShort, source.Shown});
  std::optional<TFailure> failure = out.Failure;
  // The workers stopped short of the song's end: its data ended before its header said.
  if (!result && !failure)
    failure = Host.BreakRequested()
                  ? Stopped(source.Shown)
                  : TFailure{TFailureKind::SourceUnreadable, source.Shown, run.Channels[0].Reader.Error};
  // A file whose header cannot be finalised (full disk) is not a finished output.
  if (!writer.Close() && !failure) failure = WriteFailure(dest.Shown, writer.Error);
  if (failure) return *failure;
  return {};
}
