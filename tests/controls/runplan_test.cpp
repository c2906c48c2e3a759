#include "ui/controls/runplan.h"

#include <gtest/gtest.h>

#include "song/processsong.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

// The results a song of the plan would write into `folder` with `settings`.
std::vector<fs::path> ResultsOf(const fs::path& song, const fs::path& folder, const TSettings& settings) {
  TSongJob job;
  job.Source = song;
  job.OutputFolder = folder;
  return SongOutputs(job, settings);
}

std::vector<TRunSong> Songs(const std::vector<fs::path>& paths) {
  std::vector<TRunSong> songs;
  songs.reserve(paths.size());
  std::uint64_t id = 100;
  for (const fs::path& path : paths) songs.push_back({path, 0, id++, std::nullopt});
  return songs;
}

}  // namespace

// Two songs that would write one result, or a result that would replace a song of the run, stop
// the run before anything is looked at in the folder; songs that write apart do not.
TEST(RunPlan, ResultsThatCollideRefuseTheRun) {
  TTempDir dir;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  const TSettings settings;
  const fs::path out = dir / "out";
  // A song named as another's result, in the folder the run writes to.
  const fs::path replaced = ResultsOf(dir / "x.wav", dir.Path(), settings).front();
  struct TCase {
    const char* name;
    std::vector<fs::path> songs;
    fs::path folder;
    bool conflict;
    std::size_t writer, other;
    bool replacesSource;
  };
  const TCase cases[] = {
      {"same name from two folders", {dir / "a" / "song.wav", dir / "b" / "song.wav"}, out, true, 1, 0, false},
      {"a result over a song of the run", {dir / "x.wav", replaced}, dir.Path(), true, 0, 1, true},
      {"names apart", {dir / "a" / "one.wav", dir / "b" / "two.wav"}, out, false, 0, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(c.folder);
    // A result of an earlier run is there too: a refused run does not count it.
    for (const fs::path& result : ResultsOf(c.songs[0], c.folder, settings))
      if (!fs::exists(result)) WriteBytes(result, {'o', 'l', 'd'});
    const TRunPlan plan = PlanRun(Songs(c.songs), c.folder, settings, {});
    ASSERT_EQ(plan.Conflict.has_value(), c.conflict);
    if (c.conflict) {
      EXPECT_EQ(plan.Conflict->Writer, c.writer);
      EXPECT_EQ(plan.Conflict->Other, c.other);
      EXPECT_EQ(plan.Conflict->ReplacesSource, c.replacesSource);
      EXPECT_EQ(plan.Existing, 0);
      EXPECT_TRUE(plan.WithResults.empty());
    } else {
      EXPECT_EQ(plan.Existing, 1);
      EXPECT_EQ(plan.WithResults, std::vector<std::uint64_t>{100});
    }
    for (const fs::path& result : ResultsOf(c.songs[0], c.folder, settings)) fs::remove(result);
  }
}

// Existing results are counted one by one (a song may have several) and belong to their songs;
// the answer to the one question decides which songs are left alone, or that nothing runs.
TEST(RunPlan, TheAnswerAboutExistingResultsDecidesWhatIsSkipped) {
  TTempDir dir;
  TSettings settings;
  settings.Mode = TMode::ExtractVocal;
  settings.WriteMidi = true;  // two results a song
  const fs::path out = dir / "out";
  fs::create_directories(out);
  const std::vector<fs::path> paths{dir / "one.wav", dir / "two.wav", dir / "three.wav"};
  const std::vector<fs::path> first = ResultsOf(paths[0], out, settings);
  ASSERT_EQ(first.size(), 2u);
  for (const fs::path& result : first) WriteBytes(result, {'o', 'l', 'd'});
  WriteBytes(ResultsOf(paths[2], out, settings).back(), {'o', 'l', 'd'});

  std::vector<TRunSong> songs = Songs(paths);
  TSettings own = settings;
  own.WriteMidi = false;
  songs[1].Own = own;
  const TRunPlan plan = PlanRun(songs, out, settings, {});
  ASSERT_FALSE(plan.Conflict);
  EXPECT_EQ(plan.Existing, 3);
  EXPECT_EQ(plan.WithResults, (std::vector<std::uint64_t>{100, 102}));
  // The songs keep their order and their own settings; the others take the plan's.
  ASSERT_EQ(plan.Songs.size(), 3u);
  EXPECT_EQ(plan.Songs[1].Own, own);
  EXPECT_FALSE(plan.Songs[0].Own);
  EXPECT_EQ(plan.Settings, settings);

  EXPECT_EQ(SkippedAfter(plan, TExistingAnswer::Replace), std::vector<std::uint64_t>{});
  EXPECT_EQ(SkippedAfter(plan, TExistingAnswer::Skip), (std::vector<std::uint64_t>{100, 102}));
  EXPECT_EQ(SkippedAfter(plan, TExistingAnswer::Cancel), std::nullopt);
}

// Each way a song ends is counted under its own heading; only a failure makes the summary a warning.
TEST(RunPlan, CountsTallyEachEndAndWarnOnlyOfFailures) {
  TRunCounts counts;
  for (TSongEnd end : {TSongEnd::Done, TSongEnd::Skipped, TSongEnd::Done, TSongEnd::Stopped}) counts.Add(end);
  EXPECT_EQ(counts, (TRunCounts{2, 0, 1, 1}));
  EXPECT_EQ(counts.Total(), 4);
  EXPECT_FALSE(counts.Warns());
  counts.Add(TSongEnd::Failed);
  EXPECT_EQ(counts, (TRunCounts{2, 1, 1, 1}));
  EXPECT_TRUE(counts.Warns());
}
