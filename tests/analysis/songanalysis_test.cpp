/*
 * Tests AnalyseSong on 16-bit stereo files made by WriteSong. WriteSong mixes a synthetic sung
 * voice with PlaceVoice and returns its samples quantised as the file holds them, so expected
 * values come from exactly what is read back. One test rebuilds each view's histogram frame by
 * frame with AddFrame and requires exact equality. Others cover the strides chosen for short
 * songs, where the default views find the voice, progress up to 1, stopping, unreadable and mono
 * files, and views the framing refuses.
 */
#include <cmath>
#include <stop_token>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/songanalysis.h"
#include "dsp/complexfft.h"
#include "synthmix.h"
#include "testfiles.h"

namespace {

constexpr int Rate = 44100;

// A stereo song as the 16-bit file holds it (the analysis reads the quantised samples).
struct TSong {
  std::vector<double> Left, Right;
};

TSong WriteSong(const std::filesystem::path& path, std::size_t frames, double pan, double turn, int rate = Rate) {
  const TStereoSignal s = PlaceVoice(SungVoice(3, frames, rate), pan, turn);
  WriteWave(path, rate, 16, 2, s.Left, s.Right);
  TSong song{s.Left, s.Right};
  for (auto* channel : {&song.Left, &song.Right}) {
    // Mirrors 16-bit quantisation: 0.5 becomes 16384 and reads back as 0.5, while 1.0 becomes
    // 32768, is clamped to 32767 and reads back as about 0.99997.
    for (double& x : *channel) x = std::clamp(std::round(x * 32768.0), -32768.0, 32767.0) / 32768.0;
  }
  return song;
}

class SongAnalysis : public ::testing::Test {
protected:
  TTempDir Dir;
  std::filesystem::path Song = Dir / "song.wav";
};

TEST_F(SongAnalysis, OneReadGivesEveryViewTheFramesItWouldTakeAlone) {
  // Lengths that end on a frame, inside one, and shorter than the longest frame; strides of a
  // whole and of half a frame. Each histogram must equal the frames added one by one.
  const std::size_t lengths[] = {16384 * 5, 16384 * 5 + 1234, 6000};
  // Each view is {frame length, stride}; {2048, 1024} is the half-frame stride.
  const std::vector<TAnalysisView> views = {{4096, 4096}, {16384, 16384}, {2048, 1024}, {8192, 8192}};
  for (const std::size_t frames : lengths) {
    SCOPED_TRACE(testing::Message() << frames << " frames");
    const TSong song = WriteSong(Song, frames, 2.0, 20.0);
    TAnalysisOptions options;
    options.Views = views;
    options.MinimumFrames = 1;  // the strides as given, unless the song is shorter than one
    const TSongAnalysis a = AnalyseSong(Song, options);
    ASSERT_EQ(a.Outcome, TAnalysisOutcome::Done);
    EXPECT_EQ(a.Frames, frames);
    EXPECT_EQ(a.SampleRate, Rate);
    ASSERT_EQ(a.Histograms.size(), views.size());
    for (std::size_t v = 0; v < views.size(); ++v) {
      // A song shorter than a stride is taken at a shorter one (still one frame).
      const int n = views[v].FrameLength, stride = a.Histograms[v].View.FrameStride;
      // A song at least one stride long keeps that stride; a shorter one gets max(frames,
      // min(stride, n/2)). With 6000 frames, {8192, 8192} gives max(6000, 4096) = 6000 and {16384,
      // 16384} gives max(6000, 8192) = 8192, while {4096, 4096} keeps 4096.
      EXPECT_EQ(stride, frames >= static_cast<std::size_t>(views[v].FrameStride)
                            ? views[v].FrameStride
                            : std::max(static_cast<int>(frames), std::min(views[v].FrameStride, n / 2)));
      SCOPED_TRACE(testing::Message() << "frame " << n << ", stride " << stride);
      EXPECT_EQ(a.Histograms[v].View.FrameLength, n);
      const TBinRange band = BandBins(options.LowFreq, options.HighFreq, n, Rate);
      EXPECT_EQ(a.Histograms[v].Band.Low, band.Low);
      EXPECT_EQ(a.Histograms[v].Band.High, band.High);
      TStereoHistogram want(n);
      TComplexFFT frame(n);
      frame.MakeHanningWindow();
      std::vector<double> l(static_cast<std::size_t>(n)), r(static_cast<std::size_t>(n));
      // Frames start at every stride up to the song's end. Any part of a frame past the end is
      // zero-filled, as the analysis is expected to do.
      for (std::size_t start = 0; start < frames; start += static_cast<std::size_t>(stride)) {
        for (std::size_t i = 0; i < l.size(); ++i) {
          l[i] = start + i < frames ? song.Left[start + i] : 0.0;
          r[i] = start + i < frames ? song.Right[start + i] : 0.0;
        }
        AddFrame(want, frame, l.data(), r.data(), band);
      }
      const TStereoHistogram& got = a.Histograms[v].Histogram;
      // Exact equality, not a tolerance: the analysis must add the same frames in the same order
      // as this loop.
      EXPECT_EQ(got.Spectra, want.Spectra);
      EXPECT_EQ(got.AllCells(), want.AllCells());
      EXPECT_EQ(got.LeftBeyond, want.LeftBeyond);
    }
    const auto& fine = a.Overview.Level(TWaveformOverview::Levels - 1);
    EXPECT_EQ(a.Overview.FramesAdded(), frames);
    // The first column of the finest overview level must hold the largest left sample among the
    // frames before the second column starts.
    EXPECT_EQ(fine.MaxLeft[0],
              static_cast<float>(*std::max_element(
                  song.Left.begin(), song.Left.begin() + static_cast<long>(a.Overview.ColumnStart(4096, 1)))));
  }
}

TEST_F(SongAnalysis, AShortSongIsAnalysedAtAShorterStride) {
  // Long songs get the views' strides; shorter ones enough frames for MinimumFrames, down to
  // half a frame.
  const struct {
    std::size_t frames;
    int stride4096, stride16384;
  } cases[] = {{200 * 32768 + 5, 8192, 32768},
               {200 * 10000, 8192, 10000},
               {200 * 5000, 5000, 8192},
               {200 * 1000, 2048, 8192},
               {3000, 2048, 8192}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames");
    WriteWave(Song, Rate, 16, 2, std::vector<double>(c.frames, 0.0), std::vector<double>(c.frames, 0.0));
    const TSongAnalysis a = AnalyseSong(Song, TAnalysisOptions{});
    ASSERT_EQ(a.Histograms.size(), 2u);
    EXPECT_EQ(a.Histograms[0].View.FrameStride, c.stride4096);
    EXPECT_EQ(a.Histograms[1].View.FrameStride, c.stride16384);
    // One spectrum per stride, rounded up: 3000 frames at stride 2048 give 2.
    const auto expectedSpectra = [&](int stride) { return static_cast<long long>((c.frames + stride - 1) / stride); };
    EXPECT_EQ(a.Histograms[0].Histogram.Spectra, expectedSpectra(c.stride4096));
    EXPECT_EQ(a.Histograms[1].Histogram.Spectra, expectedSpectra(c.stride16384));
  }
}

TEST_F(SongAnalysis, TheDefaultViewsSeeTheVoiceWhereItWasMixed) {
  WriteSong(Song, 6 * Rate, -3.0, -40.0);
  const TSongAnalysis a = AnalyseSong(Song, TAnalysisOptions{});
  ASSERT_EQ(a.Outcome, TAnalysisOutcome::Done);
  ASSERT_FALSE(a.Histograms.empty());
  for (const auto& h : a.Histograms) {
    SCOPED_TRACE(h.View.FrameLength);
    // The voice was mixed with -3 and -40; at least 95% of the energy must fall in the 5 × 5 block
    // of cells around column LevelColumn(-3.0) and row PhaseRow(40.0).
    const int column = TStereoHistogram::LevelColumn(-3.0), row = TStereoHistogram::PhaseRow(40.0);
    double near = 0.0;
    for (int c = column - 2; c <= column + 2; ++c) {
      for (int r = row - 2; r <= row + 2; ++r) near += h.Histogram.Cell(c, r);
    }
    EXPECT_GT(near, 0.95 * h.Histogram.TotalEnergy());
  }
}

TEST_F(SongAnalysis, ReportsProgressUpToTheEnd) {
  WriteSong(Song, 200000, 0, 0);
  std::vector<double> seen;
  const TSongAnalysis a = AnalyseSong(Song, TAnalysisOptions{}, {}, [&](double f) { seen.push_back(f); });
  ASSERT_EQ(a.Outcome, TAnalysisOutcome::Done);
  // 200000 / 16384 makes at least 12 progress calls.
  ASSERT_GE(seen.size(), 200000u / 16384);  // at least once per block of 16384 frames
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GT(seen.front(), 0.0);
  EXPECT_EQ(seen.back(), 1.0);
}

TEST_F(SongAnalysis, StopsWhenAsked) {
  WriteSong(Song, 400000, 0, 0);
  std::stop_source stop;
  int calls = 0;
  const TSongAnalysis a = AnalyseSong(Song, TAnalysisOptions{}, stop.get_token(), [&](double) {
    // Stop is requested inside the third progress call. No call may follow it, and only part of
    // the song may have been taken.
    if (++calls == 3) stop.request_stop();
  });
  EXPECT_EQ(a.Outcome, TAnalysisOutcome::Stopped);
  EXPECT_EQ(calls, 3);
  EXPECT_LT(a.Overview.FramesAdded(), 400000u);
  EXPECT_GT(a.Overview.FramesAdded(), 0u);
}

TEST_F(SongAnalysis, FilesItCannotTakeAreOutcomesWithTheirReason) {
  const auto missing = Dir / "missing.wav";
  TSongAnalysis a = AnalyseSong(missing, TAnalysisOptions{});
  EXPECT_EQ(a.Outcome, TAnalysisOutcome::Unreadable);
  EXPECT_EQ(a.Path, missing);
  EXPECT_EQ(a.Reason, std::errc::no_such_file_or_directory);

  // Ten bytes of text with no RIFF header.
  WriteBytes(Song, {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'});
  a = AnalyseSong(Song, TAnalysisOptions{});
  EXPECT_EQ(a.Outcome, TAnalysisOutcome::Unreadable);

  // A mono file is refused as MonoSource before any histogram is made.
  WriteWave(Song, Rate, 16, 1, std::vector<double>(50000, 0.1), {});
  a = AnalyseSong(Song, TAnalysisOptions{});
  EXPECT_EQ(a.Outcome, TAnalysisOutcome::MonoSource);
  EXPECT_TRUE(a.Histograms.empty());
}

TEST_F(SongAnalysis, AViewTheFramingCannotTakeIsRefused) {
  WriteSong(Song, 20000, 0, 0);
  // A frame length of 3000, 1024 or 65536, and a stride of zero or below, each make AnalyseSong
  // throw std::invalid_argument.
  for (const TAnalysisView bad : {TAnalysisView{3000, 3000}, TAnalysisView{1024, 1024}, TAnalysisView{65536, 65536},
                                  TAnalysisView{4096, 0}, TAnalysisView{4096, -4096}}) {
    TAnalysisOptions options;
    options.Views = {bad};
    EXPECT_THROW(AnalyseSong(Song, options), std::invalid_argument);
  }
}

}  // namespace
