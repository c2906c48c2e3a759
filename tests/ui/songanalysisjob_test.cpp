/*
 * Checks a job that analyses a song file off the calling thread, reporting progress fractions
 * through Progress and a single shared result through Finished. TReports records both signals so
 * each test can wait on them with WaitFor and then inspect what arrived. The fixture writes its
 * song files once per suite into a temporary folder shared by every test, which also reuses the
 * same file across jobs. Tests cover a finished analysis, songs the job turns down, stopping,
 * restarting, destruction mid-run and decoded copies shared between jobs.
 */
#include "ui/songanalysisjob.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "song/decodedcopy.h"
#include "tests/decode/songfiles.h"
#include "testfiles.h"
#include "uitesting.h"

namespace {

constexpr int Rate = 44100;

// Records what a job reports.
struct TReports {
  // Connects before any Start, so no report is lost; the lambdas capture this, so a TReports must
  // not outlive or move away from its job.
  explicit TReports(TSongAnalysisJob& job) {
    QObject::connect(&job, &TSongAnalysisJob::Progress, [this](double f) { Progress.push_back(f); });
    QObject::connect(&job, &TSongAnalysisJob::Finished,
                     [this](std::shared_ptr<const TSongAnalysisResult> r) { Results.push_back(std::move(r)); });
  }
  std::vector<double> Progress;
  std::vector<std::shared_ptr<const TSongAnalysisResult>> Results;
};

class SongAnalysisJob : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // Built once for the whole suite; the files are only read afterwards, so tests may share them
    // in any order.
    Dir = std::make_unique<TTempDir>();
    WritePannedSong(*Dir / "panned.wav", 20.0);
    WritePannedSong(*Dir / "short.wav", 4.0);
    WriteWave(*Dir / "mono.wav", Rate, 16, 1, std::vector<double>(Rate, 0.1), {});
  }
  static void TearDownTestSuite() { Dir.reset(); }
  static std::unique_ptr<TTempDir> Dir;
};
// Static storage for the suite's folder; it stays null between TearDownTestSuite and the next
// SetUpTestSuite.
std::unique_ptr<TTempDir> SongAnalysisJob::Dir;

TEST_F(SongAnalysisJob, FindsWhereTheSongsEnergySitsAndSuggestsSettings) {
  TSongAnalysisJob job;
  TReports reports(job);
  job.Start(*Dir / "panned.wav");
  EXPECT_TRUE(job.IsRunning());
  ASSERT_TRUE(WaitFor([&] { return !reports.Results.empty(); }));
  EXPECT_FALSE(job.IsRunning());
  // Gives a second Finished time to arrive, so the size check below catches a job that reports
  // twice.
  QTest::qWait(20);
  ASSERT_EQ(reports.Results.size(), 1u);

  const TSongAnalysisResult& r = *reports.Results[0];
  EXPECT_EQ(r.Analysis.Outcome, TAnalysisOutcome::Done);
  EXPECT_EQ(r.Analysis.Path, *Dir / "panned.wav");
  EXPECT_EQ(r.Analysis.SampleRate, Rate);
  ASSERT_EQ(r.Analysis.Histograms.size(), TAnalysisOptions{}.Views.size());
  for (const TViewHistogram& view : r.Analysis.Histograms) {
    const std::vector<double>& cells = view.Histogram.AllCells();
    // The cells are a flat row-major grid: the index divided by Columns is the row and the
    // remainder the column, so with Columns = 10 an index of 23 means row 2, column 3.
    const auto peak = static_cast<int>(std::max_element(cells.begin(), cells.end()) - cells.begin());
    EXPECT_NEAR(TStereoHistogram::ColumnLevel(peak % TStereoHistogram::Columns), 6.0, 0.3) << view.View.FrameLength;
    EXPECT_NEAR(TStereoHistogram::RowPhase(peak / TStereoHistogram::Columns), 0.0, 2.0) << view.View.FrameLength;
  }
  ASSERT_TRUE(r.Suggestion.Voice.Found);
  EXPECT_NEAR(r.Suggestion.Voice.LevelDb, 6.0, 1.0);
  // A position above the middle value of 50 counts as leaning left.
  EXPECT_GT(r.Suggestion.Settings.BalancePosition, 50);  // aimed at the louder left channel

  ASSERT_FALSE(reports.Progress.empty());
  // Progress must never go backwards and stays within 0 to 1.
  EXPECT_TRUE(std::is_sorted(reports.Progress.begin(), reports.Progress.end()));
  EXPECT_GE(reports.Progress.front(), 0.0);
  EXPECT_LE(reports.Progress.back(), 1.0);
}

TEST_F(SongAnalysisJob, SongsItCannotTakeFinishWithTheirOutcome) {
  const struct {
    const char* name;
    TAnalysisOutcome outcome;
  } cases[] = {{"missing.wav", TAnalysisOutcome::Unreadable}, {"mono.wav", TAnalysisOutcome::MonoSource}};
  TSongAnalysisJob job;
  TReports reports(job);
  for (const auto& c : cases) {
    // Cleared per case, because the same job and recorder are reused.
    reports.Results.clear();
    job.Start(*Dir / c.name);
    ASSERT_TRUE(WaitFor([&] { return !reports.Results.empty(); })) << c.name;
    EXPECT_EQ(reports.Results[0]->Analysis.Outcome, c.outcome) << c.name;
    EXPECT_FALSE(reports.Results[0]->Suggestion.Voice.Found) << c.name;
  }
}

TEST_F(SongAnalysisJob, AStoppedRunReportsNothingMore) {
  TSongAnalysisJob job;
  TReports reports(job);
  job.Start(*Dir / "panned.wav");
  // Stops only once the run has reported at least once.
  ASSERT_TRUE(WaitFor([&] { return !reports.Progress.empty() || !reports.Results.empty(); }));
  job.Stop();
  EXPECT_FALSE(job.IsRunning());
  const std::size_t progressSeen = reports.Progress.size();
  QTest::qWait(300);  // anything the worker had posted is delivered now, and must be dropped
  EXPECT_TRUE(reports.Results.empty());
  EXPECT_EQ(reports.Progress.size(), progressSeen);
}

TEST_F(SongAnalysisJob, StartingAnotherSongReplacesTheRunInProgress) {
  TSongAnalysisJob job;
  TReports reports(job);
  job.Start(*Dir / "panned.wav");
  // Replaces the first run at once; Song() must name the newer file.
  job.Start(*Dir / "short.wav");
  EXPECT_EQ(job.Song(), *Dir / "short.wav");
  ASSERT_TRUE(WaitFor([&] { return !reports.Results.empty(); }));
  // Leaves time for a late result from the replaced run, which must not arrive.
  QTest::qWait(100);
  ASSERT_EQ(reports.Results.size(), 1u);
  EXPECT_EQ(reports.Results[0]->Analysis.Path, *Dir / "short.wav");
  EXPECT_EQ(reports.Results[0]->Analysis.Outcome, TAnalysisOutcome::Done);

  // And the job runs again after a run has ended.
  reports.Results.clear();
  job.Start(*Dir / "short.wav");
  ASSERT_TRUE(WaitFor([&] { return !reports.Results.empty(); }));
  EXPECT_EQ(reports.Results[0]->Analysis.Outcome, TAnalysisOutcome::Done);
}

TEST_F(SongAnalysisJob, MayBeDestroyedMidRun) {
  int finished = 0;
  {
    auto job = std::make_unique<TSongAnalysisJob>();
    QObject::connect(job.get(), &TSongAnalysisJob::Finished, [&] { ++finished; });
    job->Start(*Dir / "panned.wav");
    // Lets the worker begin before the job is destroyed at the end of this block.
    QTest::qWait(10);
  }
  QTest::qWait(200);  // nothing posted by the worker reaches a destroyed job
  EXPECT_EQ(finished, 0);
}

}  // namespace

// Jobs that share the window's decoded copies analyse a compressed song from one decoding, and
// find what a job that decodes the song for itself finds.
TEST_F(SongAnalysisJob, JobsSharingTheDecodedCopiesDecodeASongOnce) {
  const std::filesystem::path flac = *Dir / "panned.flac";
  // A compressed copy is needed so the songs must actually be decoded before analysis.
  ASSERT_TRUE(
      songfiles::Ffmpeg("-i " + songfiles::Quote(*Dir / "panned.wav") + " -c:a flac " + songfiles::Quote(flac)));
  auto copies = std::make_shared<TDecodedCopies>();
  TSongAnalysisJob alone, first, second;
  first.SetDecodedCopies(copies);
  second.SetDecodedCopies(copies);
  TReports own(alone), one(first), two(second);
  alone.Start(flac, {}, Dir->Path());
  first.Start(flac, {}, Dir->Path());
  second.Start(flac, {}, Dir->Path());
  ASSERT_TRUE(WaitFor([&] { return !own.Results.empty() && !one.Results.empty() && !two.Results.empty(); }));
  // Only first and second share the copies; alone decodes for itself, so one decoding in the
  // shared store means the two shared jobs used a single decoding.
  EXPECT_EQ(copies->Decodings(), 1);
  for (const TReports* shared : {&one, &two}) {
    const TSongAnalysis& a = shared->Results[0]->Analysis;
    const TSongAnalysis& b = own.Results[0]->Analysis;
    EXPECT_EQ(a.Outcome, TAnalysisOutcome::Done);
    EXPECT_EQ(a.Path, flac);
    EXPECT_EQ(a.Frames, b.Frames);
    ASSERT_EQ(a.Histograms.size(), b.Histograms.size());
    // Identical decoded input must give identical histograms, cell for cell, so exact equality is
    // expected.
    for (std::size_t i = 0; i < a.Histograms.size(); ++i)
      EXPECT_EQ(a.Histograms[i].Histogram.AllCells(), b.Histograms[i].Histogram.AllCells());
    EXPECT_TRUE(std::is_sorted(shared->Progress.begin(), shared->Progress.end()))
        << ::testing::PrintToString(shared->Progress);
  }
}
