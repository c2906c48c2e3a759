/*
 * Runs the engine's normalising stage on WAV files written by each test and checks one common gain
 * for both channels that brings the largest magnitude to full scale. The tests also check that the
 * input's format is kept, that silence is copied byte for byte, that a stop is told apart from
 * failures, and that failures carry their kind, path and error code. The host records every
 * progress report for comparison.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "audio/filefailure.h"
#include "audio/waveread.h"
#include "engine/engine.h"
#include "recordinghost.h"
#include "testfiles.h"

namespace {

struct TStereo {
  std::vector<double> L, R;
};

// Reads every frame as doubles on two channels and trims both vectors to the count actually read;
// the format is copied out only when a pointer is given.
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

// Left peaks near 0.1 and right near 0.2, but one right sample of -0.25 has the largest magnitude,
// so the common gain is 1 / 0.25 = 4.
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
  // -0.25 times 4 is -1.0, which 16 bits hold exactly.
  EXPECT_EQ(out.R[Frames / 2], -1.0);  // exactly full scale
  // Every 997th frame is checked; the tolerance is one 16-bit step, since both files are
  // quantised.
  for (std::size_t i = 0; i < Frames; i += 997) {
    EXPECT_NEAR(out.L[i], in.L[i] * 4.0, 1.0 / 32768) << i;
    EXPECT_NEAR(out.R[i], in.R[i] * 4.0, 1.0 / 32768) << i;
  }
  // 65536 / 150000 of the file per block: 22, 44, 50 in the first pass, 72, 94, 100 in the second.
  EXPECT_EQ(host.Progress, (std::vector<int>{0, 22, 44, 50, 72, 94, 100, 0}));
  // The stage's bracket belongs to whoever runs it.
  EXPECT_TRUE(host.Begun.empty());
}

TEST(Normalize, KeepsTheInputFormatAndCopiesSilence) {
  struct TCase {
    int bits, channels;
    double level;
  };
  // These are nonzero levels in 8-bit mono and 24-bit stereo, and silence in 16- and 24-bit mono,
  // which has no peak to scale by.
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
      // With no peak, no gain is applied, so even the header must match.
      EXPECT_EQ(ReadBytes(dir / "out.wav"), ReadBytes(dir / "in.wav"));
    } else {
      double peak = 0.0;
      for (double v : out.L) peak = std::max(peak, std::fabs(v));
      // The peak must reach full scale within one 24-bit step, the finest format tried.
      EXPECT_GE(peak, 1.0 - 1.0 / 8388608.0);
    }
  }
}

TEST(Normalize, AStopIsSeenAfterTheBlockInHandAndIsNoFailure) {
  TTempDir dir;
  const TStereo song = QuietSong();
  WriteWave(dir / "in.wav", 44100, 16, 2, song.L, song.R);

  // Raised with the n-th report after the opening 0: in the first pass, or after the first block
  // of the second.
  for (std::size_t stopAfterReports : {1u, 4u}) {
    SCOPED_TRACE(stopAfterReports);
    TRecordingHost host;
    // Break is raised once the list holds more than stopAfterReports entries: with 1 at the report
    // of 22, with 4 at 72.
    host.OnProgress = [&](int) { host.Break = host.Progress.size() > stopAfterReports; };
    TEngine engine(host);
    EXPECT_EQ(engine.Normalize(dir / "in.wav", dir / "out.wav").FailureIfAny(), Stopped(dir / "in.wav"));
    // The reports up to the stop plus the closing 0, e.g. {0, 22, 0} for 1.
    EXPECT_EQ(host.Progress.size(), stopAfterReports + 2);
    EXPECT_EQ(host.Progress.back(), 0);
    // What the stage had written when it stopped; the pipeline discards it.
    const auto frames = ReadAll(dir / "out.wav").L.size();
    // At 1 the stop falls in the first pass, which wrote no frames; at 4 the output holds two full
    // blocks.
    EXPECT_EQ(frames, stopAfterReports == 1 ? 0u : 2u * 65536u);
  }
}

TEST(Normalize, FailuresAreReportedWithTheirKindPathAndReason) {
  TTempDir dir;
  std::vector<double> x(70000, 0.5);
  WriteWave(dir / "in.wav", 44100, 16, 2, x, x);
  WriteBytes(dir / "broken.wav", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
  TTinyDisk disk(64 * 1024);

  const struct {
    const char* what;
    std::filesystem::path input, output;
    TFailure failure;
  } cases[] = {
      {"the input is missing",
       dir / "missing.wav",
       dir / "out.wav",
       {TFailureKind::SourceUnreadable, dir / "missing.wav",
        std::make_error_code(std::errc::no_such_file_or_directory)}},
      {"the input is no WAV file",
       dir / "broken.wav",
       dir / "out.wav",
       {TFailureKind::SourceUnsupported, dir / "broken.wav", {}}},
      {"the output's folder is missing",
       dir / "in.wav",
       dir / "no-such-folder" / "out.wav",
       {TFailureKind::OutputNotWritable, dir / "no-such-folder" / "out.wav",
        std::make_error_code(std::errc::no_such_file_or_directory)}},
      {"the output is a device",
       dir / "in.wav",
       "/dev/full",
       {TFailureKind::OutputNotWritable, "/dev/full", make_error_code(TFileFailure::NotRegularFile)}},
      {"the disk fills up",
       dir / "in.wav",
       disk.Path() / "out.wav",
       {TFailureKind::DiskFull, disk.Path() / "out.wav", std::make_error_code(std::errc::no_space_on_device)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The full-disk case runs only when the small disk could be mounted.
    if (!disk.Mounted() && c.failure.Kind == TFailureKind::DiskFull) continue;
    std::filesystem::remove(dir / "out.wav");
    TRecordingHost host;
    TEngine engine(host);
    EXPECT_EQ(engine.Normalize(c.input, c.output).FailureIfAny(), c.failure);
    // A failure may come before any report; if one came, the bar ends at 0.
    if (!host.Progress.empty()) {
      EXPECT_EQ(host.Progress.back(), 0);
    }
  }
}
