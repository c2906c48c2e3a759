// The decoded copies the window's analysis and preview share: one decoding for everyone who asks
// while it runs, a copy that lasts as long as someone holds it, and a decoding nobody waits for
// any more stops and leaves nothing.
#include "song/decodedcopy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/decode/songfiles.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

// A compressed song of `seconds`, made by ffmpeg from our own WAV.
fs::path MakeFlac(const TTempDir& dir, const char* name, double seconds) {
  const fs::path wav = dir / "source.wav";
  fs::path flac = dir / name;
  songfiles::WriteSong(wav, songfiles::MakeSong(44100, 2, seconds));
  EXPECT_TRUE(songfiles::Ffmpeg("-i " + songfiles::Quote(wav) + " -c:a flac " + songfiles::Quote(flac)));
  return flac;
}

// What one request heard, waited for without a time limit other than the test's own.
struct TAnswer {
  std::mutex Mutex;
  std::condition_variable Arrived;
  std::optional<TDecodedCopies::TResult> Result;
  TDecodedCopies::TDone Done() {
    return [this](const TDecodedCopies::TResult& result) {
      const std::lock_guard guard(Mutex);
      Result = result;
      Arrived.notify_all();
    };
  }
  TDecodedCopies::TResult Wait() {
    std::unique_lock lock(Mutex);
    Arrived.wait(lock, [this] { return Result.has_value(); });
    return *Result;
  }
};

bool Empty(const fs::path& folder) { return fs::is_empty(folder); }

}  // namespace

TEST(DecodedCopies, EveryoneWhoAsksWhileItIsMadeSharesOneDecoding) {
  TTempDir dir;
  const fs::path temp = dir / "temp";
  fs::create_directories(temp);
  const fs::path flac = MakeFlac(dir, "song.flac", 20.0);
  TDecodedCopies copies;
  TAnswer first, second;
  std::atomic<int> progressCalls{0};
  copies.Request(
      flac, temp, [&](double) { ++progressCalls; }, first.Done());
  copies.Request(flac, temp, {}, second.Done());
  // A worker thread that waits for it, as the analysis does.
  TDecodedCopies::TResult taken;
  std::thread worker([&] { taken = copies.Take(flac, temp, {}); });
  worker.join();
  auto a = first.Wait(), b = second.Wait();
  ASSERT_TRUE(a.File);
  EXPECT_EQ(a.File, b.File);
  EXPECT_EQ(a.File, taken.File);
  EXPECT_EQ(copies.Decodings(), 1);
  EXPECT_GT(progressCalls.load(), 0);
  EXPECT_TRUE(fs::is_regular_file(a.File->Wave()));
  EXPECT_EQ(a.File->Source(), flac);

  // Held by someone, the copy is given out again without a decoding; let go by all, it is gone and
  // the next to ask decodes anew.
  TAnswer again;
  copies.Request(flac, temp, {}, again.Done());
  EXPECT_EQ(again.Wait().File, a.File);
  EXPECT_EQ(copies.Decodings(), 1);
  const fs::path wave = a.File->Wave();
  a = {}, b = {}, taken = {};
  first.Result.reset(), second.Result.reset(), again.Result.reset();
  EXPECT_FALSE(fs::exists(wave));
  EXPECT_TRUE(Empty(temp));
  TAnswer later;
  copies.Request(flac, temp, {}, later.Done());
  EXPECT_TRUE(later.Wait().File);
  EXPECT_EQ(copies.Decodings(), 2);
}

TEST(DecodedCopies, ADecodingNobodyWaitsForStopsAndLeavesNothing) {
  TTempDir dir;
  const fs::path temp = dir / "temp";
  fs::create_directories(temp);
  const fs::path flac = MakeFlac(dir, "long.flac", 120.0);
  auto copies = std::make_unique<TDecodedCopies>();
  // One of two withdraws: the decoding goes on for the other.
  TAnswer kept;
  bool called = false;
  const auto ticket = copies->Request(flac, temp, {}, [&](const TDecodedCopies::TResult&) { called = true; });
  copies->Request(flac, temp, {}, kept.Done());
  copies->Withdraw(ticket);
  EXPECT_TRUE(kept.Wait().File);
  EXPECT_FALSE(called);
  EXPECT_EQ(copies->Decodings(), 1);  // (which also waits for the decoding's last locked step)
  kept.Result.reset();
  EXPECT_TRUE(Empty(temp));

  // A worker that stops waiting withdraws; with nobody else, the decoding stops where it is.
  std::stop_source stop;
  TDecodedCopies::TResult taken;
  std::atomic<bool> started{false};
  std::thread worker([&] {
    taken = copies->Take(flac, temp, stop.get_token(), [&](double fraction) {
      if (fraction > 0) started = true;
    });
  });
  while (!started) std::this_thread::yield();  // the decoding is under way
  stop.request_stop();
  worker.join();
  EXPECT_FALSE(taken.File);
  EXPECT_FALSE(taken.Failure);  // a stop is no failure
  copies.reset();               // waits for the stopped decoding
  EXPECT_TRUE(Empty(temp));
}

TEST(DecodedCopies, AFailedDecodingSaysWhy) {
  TTempDir dir;
  const fs::path text = dir / "notes.flac";
  WriteBytes(text, std::vector<std::uint8_t>(4000, 'a'));
  TDecodedCopies copies;
  const auto result = copies.Take(text, dir.Path(), {});
  EXPECT_FALSE(result.File);
  ASSERT_TRUE(result.Failure);
  EXPECT_EQ(copies.Decodings(), 1);
}
