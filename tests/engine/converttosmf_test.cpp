#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "recordinghost.h"
#include "testfiles.h"

namespace {
using Bytes = std::vector<std::uint8_t>;

bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}
}  // namespace

// The transcription takes tempo, quantize and threshold for the analysis and the other four
// settings for the file. It reports no progress; a song it cannot read is its one failure.
TEST(ConvertToSMFTest, UsesTheTranscriptionSettings) {
  TTempDir dir;
  std::vector<double> tone(44100, 0.0);
  for (std::size_t i = 0; i < tone.size(); ++i)
    for (int h = 1; h <= 4; ++h) tone[i] += 0.2 / h * std::sin(2.0 * std::numbers::pi * h * 440.0 * i / 44100);
  WriteWave(dir / "a4.wav", 44100, 16, 2, tone, tone);

  TRecordingHost host;
  TEngine engine(host);
  engine.Settings.Transcription.tempo = 120.0;
  engine.Settings.Transcription.quantize = 2;  // 480 ticks a step, 4 steps a second
  engine.Settings.Transcription.beats = 3;
  engine.Settings.Transcription.base = 3;
  engine.Settings.Transcription.program = 0;
  engine.Settings.Transcription.velocity = 77;
  ASSERT_TRUE(engine.ConvertToSMF(dir / "a4.wav", dir / "a4.mid"));
  const Bytes file = ReadBytes(dir / "a4.mid");
  EXPECT_TRUE(Contains(file, {0xFF, 0x04, 0x07, 'P', 'i', 'a', 'n', 'o', ' ', '1', 0x00, 0xC0, 0x00}));
  EXPECT_TRUE(Contains(file, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));
  EXPECT_TRUE(Contains(file, {0xFF, 0x58, 0x04, 0x03, 0x03, 0x18, 0x08}));
  // One A4 through the whole second: on at 0, off one tick before the end of step 4 (1919 = 8E 7F).
  EXPECT_TRUE(Contains(file, {0x00, 0x90, 0x45, 0x4D, 0x8E, 0x7F, 0x80, 0x45, 0x00, 0x01, 0xFF, 0x2F, 0x00}));

  // Above the tone's level the file holds no note at all.
  engine.Settings.Transcription.threshold = 0.0;
  ASSERT_TRUE(engine.ConvertToSMF(dir / "a4.wav", dir / "quiet.mid"));
  EXPECT_FALSE(Contains(ReadBytes(dir / "quiet.mid"), {0x90}));

  // A song it cannot read is one failure, with the system's reason where there is one.
  WriteBytes(dir / "broken.wav", {'R', 'I', 'F', 'F'});
  const struct {
    const char* name;
    TFailureKind kind;
    std::error_code reason;
  } unreadable[] = {
      {"missing.wav", TFailureKind::SourceUnreadable, std::make_error_code(std::errc::no_such_file_or_directory)},
      {"broken.wav", TFailureKind::SourceUnsupported, {}},
  };
  for (const auto& c : unreadable) {
    SCOPED_TRACE(c.name);
    TRecordingHost failing;
    TEngine failingEngine(failing);
    EXPECT_EQ(failingEngine.ConvertToSMF(dir / c.name, dir / "none.mid").FailureIfAny(),
              (TFailure{c.kind, dir / c.name, c.reason}));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.mid"));
    EXPECT_TRUE(failing.Progress.empty());
    EXPECT_TRUE(failing.Begun.empty());
  }

  // A MIDI file that cannot be created is a failure to write it, with the system's reason.
  std::filesystem::create_directory(dir / "taken.mid");
  EXPECT_EQ(engine.ConvertToSMF(dir / "a4.wav", dir / "taken.mid").FailureIfAny(),
            (TFailure{TFailureKind::WriteFailed, dir / "taken.mid", std::make_error_code(std::errc::is_a_directory)}));
}
