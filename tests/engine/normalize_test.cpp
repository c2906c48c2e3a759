#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "audio/waveread.h"
#include "engine/engine.h"
#include "engine/messages.h"
#include "recordinghost.h"
#include "testfiles.h"

namespace {

struct TStereo {
  std::vector<double> L, R;
};

TStereo ReadAll(const std::filesystem::path& path, TWaveFormat* format = nullptr) {
  TWaveRead reader;
  EXPECT_TRUE(reader.Open(path));
  if (format) *format = reader.Format;
  TStereo s{std::vector<double>(reader.SampleCount), std::vector<double>(reader.SampleCount)};
  const auto n = reader.ReadAsDoubleStereo(s.L.data(), s.R.data(), reader.SampleCount);
  s.L.resize(n);
  s.R.resize(n);
  return s;
}

// 150000 frames = three blocks of up to 65536 per pass.
constexpr std::size_t Frames = 150000;

TStereo QuietSong() {
  TStereo s{std::vector<double>(Frames), std::vector<double>(Frames)};
  for (std::size_t i = 0; i < Frames; ++i) {
    s.L[i] = 0.1 * std::sin(0.01 * static_cast<double>(i));
    s.R[i] = 0.2 * std::sin(0.013 * static_cast<double>(i));
  }
  s.R[Frames / 2] = -0.25;  // the loudest sample of the file, negative, on the right
  return s;
}

}  // namespace

TEST(Normalize, ScalesBothChannelsByTheCommonPeakWithTheProgressRule) {
  TTempDir dir;
  const TStereo song = QuietSong();
  WriteWave(dir / "in.wav", 44100, 16, 2, song.L, song.R);
  const TStereo in = ReadAll(dir / "in.wav");

  TRecordingHost host;
  TEngine engine(host);
  ASSERT_TRUE(engine.Normalize(dir / "in.wav", dir / "out.wav"));

  const TStereo out = ReadAll(dir / "out.wav");
  ASSERT_EQ(out.L.size(), Frames);
  EXPECT_EQ(out.R[Frames / 2], -1.0);  // exactly full scale
  for (std::size_t i = 0; i < Frames; i += 997) {
    EXPECT_NEAR(out.L[i], in.L[i] * 4.0, 1.0 / 32768) << i;
    EXPECT_NEAR(out.R[i], in.R[i] * 4.0, 1.0 / 32768) << i;
  }
  // 65536 / 150000 of the file per block: 22, 44, 50 in the first pass, 72, 94, 100 in the second.
  EXPECT_EQ(host.Progress, (std::vector<int>{0, 22, 44, 50, 72, 94, 100, 0}));
  EXPECT_EQ(host.Pumps, 6);
  EXPECT_EQ(host.Waits, std::vector<int>{200});
  EXPECT_TRUE(host.Errors.empty());
}

TEST(Normalize, KeepsTheInputFormatAndCopiesSilence) {
  struct TCase {
    int bits, channels;
    double level;
  };
  for (const TCase c : {TCase{8, 1, 0.5}, TCase{24, 2, 0.25}, TCase{16, 1, 0.0}, TCase{24, 1, 0.0}}) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.channels << " ch, level " << c.level);
    TTempDir dir;
    std::vector<double> x(1000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = c.level * std::sin(0.05 * static_cast<double>(i));
    WriteWave(dir / "in.wav", 22050, c.bits, c.channels, x, x);

    TRecordingHost host;
    TEngine engine(host);
    ASSERT_TRUE(engine.Normalize(dir / "in.wav", dir / "out.wav"));
    TWaveFormat format;
    const TStereo out = ReadAll(dir / "out.wav", &format);
    EXPECT_EQ(format.wBitsPerSample, c.bits);
    EXPECT_EQ(format.nChannels, c.channels);
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
    if (c.level == 0.0) {
      EXPECT_EQ(ReadBytes(dir / "out.wav"), ReadBytes(dir / "in.wav"));
    } else {
      double peak = 0.0;
      for (double v : out.L) peak = std::max(peak, std::fabs(v));
      EXPECT_GE(peak, 1.0 - 1.0 / 8388608.0);
    }
  }
}

TEST(Normalize, CancelLeavesWhatWasWrittenAndReturnsFalse) {
  TTempDir dir;
  const TStereo song = QuietSong();
  WriteWave(dir / "in.wav", 44100, 16, 2, song.L, song.R);

  for (int cancelAfterPump : {1, 4}) {  // in the first pass; after the first block of the second
    SCOPED_TRACE(cancelAfterPump);
    TRecordingHost host;
    host.OnPump = [&](int pumps) { host.Break = pumps >= cancelAfterPump; };
    TEngine engine(host);
    EXPECT_FALSE(engine.Normalize(dir / "in.wav", dir / "out.wav"));
    EXPECT_TRUE(host.Errors.empty());
    EXPECT_EQ(host.Progress.back(), 0);
    const auto frames = ReadAll(dir / "out.wav").L.size();
    if (cancelAfterPump == 1) {
      EXPECT_EQ(ReadBytes(dir / "out.wav").size(), 46u);
    } else {
      EXPECT_EQ(frames, 2u * 65536u);  // the block being written when the flag was found stays
    }
  }
}

TEST(Normalize, FailuresReturnFalseWithTheRightMessage) {
  TTempDir dir;
  std::vector<double> x(70000, 0.5);
  WriteWave(dir / "in.wav", 44100, 16, 2, x, x);

  {  // the input is missing: no message
    TRecordingHost host;
    TEngine engine(host);
    EXPECT_FALSE(engine.Normalize(dir / "missing.wav", dir / "out.wav"));
    EXPECT_TRUE(host.Errors.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
  }
  {  // the output cannot be created
    TRecordingHost host;
    TEngine engine(host);
    EXPECT_FALSE(engine.Normalize(dir / "in.wav", dir / "no-such-folder" / "out.wav"));
    EXPECT_EQ(host.Errors, std::vector<std::string>{Messages::OutputLocked});
  }
  {  // every write fails: false, no crash, no message
    TRecordingHost host;
    TEngine engine(host);
    EXPECT_FALSE(engine.Normalize(dir / "in.wav", "/dev/full"));
    EXPECT_TRUE(host.Errors.empty());
    EXPECT_EQ(host.Progress.back(), 0);
  }
}
