#include "ui/runcontroller.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "song/processsong.h"
#include "ui/sourcelistmodel.h"
#include "uitesting.h"

namespace fs = std::filesystem;

namespace {

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// A run over a list of its own, with the user's answers and what they were asked recorded: no
// window and no box.
class RunController : public ::testing::Test {
protected:
  RunController() {
    TRunController::TSources sources;
    sources.PanelSettings = [this] { return Panel; };
    sources.OwnSettings = [this](int row) {
      AskedRows.push_back(row);
      return row == OwnRow ? std::optional<TSettings>(Own) : std::nullopt;
    };
    sources.Result = [] { return TResultOptions{}; };
    sources.BandReversed = [] { return false; };
    sources.SuggestPerSong = [] { return false; };
    TRunController::TQuestions questions;
    questions.Tell = [this](TMessageKind kind, const QString& text) { Told.push_back({kind, text}); };
    questions.ChooseFolder = [this](const QString&, const QString&) { return std::optional<QString>(Q(Out)); };
    questions.AskExisting = [this](const QString& question) {
      Questions << question;
      return Answer;
    };
    questions.Summary = [this](const QString&, bool warns, const QString& line, const QString& details) {
      Summaries.push_back({warns, line, details});
    };
    Run = std::make_unique<TRunController>(List, std::move(sources), std::move(questions));
    fs::create_directories(Out);
  }

  // Starts a run and waits until it has ended, whether it ran or gave up.
  bool RunToEnd() {
    QSignalSpy ended(Run.get(), &TRunController::Ended);
    Run->Start({}, Q(Dir.Path()), 1);
    return WaitFor([&] { return !ended.isEmpty(); });
  }

  fs::path ResultOf(const fs::path& song, const TSettings& settings) const {
    TSongJob job;
    job.Source = song;
    job.OutputFolder = Out;
    return SongOutputs(job, settings).front();
  }

  struct TSummaryShown {
    bool Warns;
    QString Line, Details;
  };
  TTempDir Dir;
  fs::path Out = Dir / "out";
  TSourceListModel List;
  TSettings Panel, Own;
  int OwnRow = -1;
  std::vector<int> AskedRows;
  std::vector<std::pair<TMessageKind, QString>> Told;
  QStringList Questions;
  TExistingAnswer Answer = TExistingAnswer::Cancel;
  std::vector<TSummaryShown> Summaries;
  std::unique_ptr<TRunController> Run;
};

}  // namespace

// The run takes the checked songs only, each with the settings it has at the start: a song's own
// settings give it the results those settings write, the others the panel's.
TEST_F(RunController, EachCheckedSongRunsWithItsOwnSettingsOrThePanels) {
  for (const char* name : {"one.wav", "two.wav", "three.wav"}) MakeRunSong(Dir / name, 20000);
  for (const char* name : {"one.wav", "two.wav", "three.wav"}) List.Append(Dir / name);
  List.SetChecked(1, false);
  OwnRow = 2;
  Own.Mode = TMode::ExtractVocal;
  Own.WriteMidi = true;
  ASSERT_TRUE(RunToEnd());

  EXPECT_EQ(AskedRows, (std::vector<int>{0, 2}));
  EXPECT_TRUE(fs::exists(ResultOf(Dir / "one.wav", Panel)));
  EXPECT_FALSE(fs::exists(ResultOf(Dir / "two.wav", Panel)));
  TSongJob own;
  own.Source = Dir / "three.wav";
  own.OutputFolder = Out;
  const std::vector<fs::path> results = SongOutputs(own, Own);
  ASSERT_EQ(results.size(), 2u);  // the sound and the MIDI file
  for (const fs::path& result : results) EXPECT_TRUE(fs::exists(result)) << result;
  EXPECT_FALSE(fs::exists(ResultOf(Dir / "three.wav", Panel)));
  ASSERT_EQ(Summaries.size(), 1u);
  EXPECT_EQ(Summaries[0].Line, TRunController::SummaryLine(TRunCounts{2, 0, 0, 0}));
  EXPECT_EQ(Run->LastSummary(), Summaries[0].Line);
}

// Results in the way: one question with their count; the answer replaces them, skips their songs
// (counted as skipped) or ends the run before it starts.
TEST_F(RunController, TheAnswerAboutExistingResultsIsFollowed) {
  MakeRunSong(Dir / "old.wav", 20000, 440.0);
  MakeRunSong(Dir / "new.wav", 20000, 330.0);
  List.Append(Dir / "old.wav");
  List.Append(Dir / "new.wav");
  const std::vector<std::uint8_t> earlier = {'o', 'l', 'd'};
  struct TCase {
    TExistingAnswer answer;
    bool replaced, ran;
    TRunCounts counts;
  };
  const TCase cases[] = {{TExistingAnswer::Replace, true, true, {2, 0, 0, 0}},
                         {TExistingAnswer::Skip, false, true, {1, 0, 0, 1}},
                         {TExistingAnswer::Cancel, false, false, {}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    fs::remove(ResultOf(Dir / "new.wav", Panel));
    WriteBytes(ResultOf(Dir / "old.wav", Panel), earlier);
    Questions.clear();
    Summaries.clear();
    Answer = c.answer;
    QSignalSpy started(Run.get(), &TRunController::Started);
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(Questions.size(), 1);
    EXPECT_TRUE(Questions[0].contains(QLatin1String("1")));
    EXPECT_EQ(ReadBytes(ResultOf(Dir / "old.wav", Panel)) != earlier, c.replaced);
    EXPECT_EQ(fs::exists(ResultOf(Dir / "new.wav", Panel)), c.ran);
    EXPECT_EQ(started.size(), c.ran ? 1 : 0);
    ASSERT_EQ(Summaries.size(), c.ran ? 1u : 0u);
    if (c.ran) EXPECT_EQ(Summaries[0].Line, TRunController::SummaryLine(c.counts));
  }
}

// Two songs that would write the same result: the run is refused with both names and the result's,
// and nothing is asked about existing results or written.
TEST_F(RunController, SongsThatWouldWriteOneResultAreRefused) {
  fs::create_directories(Dir / "a");
  fs::create_directories(Dir / "b");
  MakeRunSong(Dir / "a" / "song.wav", 20000);
  MakeRunSong(Dir / "b" / "song.wav", 20000);
  List.Append(Dir / "a" / "song.wav");
  List.Append(Dir / "b" / "song.wav");
  WriteBytes(ResultOf(Dir / "a" / "song.wav", Panel), {'o', 'l', 'd'});
  QSignalSpy ended(Run.get(), &TRunController::Ended);
  Run->Start({}, Q(Dir.Path()), 1);

  ASSERT_EQ(ended.size(), 1);
  EXPECT_FALSE(ended[0][1].toBool());
  ASSERT_EQ(Told.size(), 1u);
  EXPECT_EQ(Told[0].first, TMessageKind::Error);
  for (const fs::path& name : {Dir / "a" / "song.wav", Dir / "b" / "song.wav", ResultOf(Dir / "a" / "song.wav", Panel)})
    EXPECT_TRUE(Told[0].second.contains(Q(name))) << name;
  EXPECT_TRUE(Questions.isEmpty());
  EXPECT_EQ(FolderNames(Out).size(), 1u);  // the earlier result only
}

// How songs ended, in the summary: a song that cannot be read fails (a warning, with its reason),
// and a run stopped before its songs start counts them as stopped.
TEST_F(RunController, TheSummaryCountsFailedAndStoppedSongs) {
  MakeRunSong(Dir / "good.wav", 441000);  // long enough that the stop comes while it is processed
  WriteBytes(Dir / "bad.mp3", {'t', 'e', 'x', 't'});
  List.Append(Dir / "good.wav");
  List.Append(Dir / "bad.mp3");
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(Summaries.size(), 1u);
  EXPECT_TRUE(Summaries[0].Warns);
  EXPECT_EQ(Summaries[0].Line, TRunController::SummaryLine(TRunCounts{1, 1, 0, 0}));
  EXPECT_TRUE(Summaries[0].Details.contains(QLatin1String("bad.mp3")));
  EXPECT_EQ(List.Outcome(1), TSourceListModel::TOutcome::Failed);

  Summaries.clear();
  Answer = TExistingAnswer::Replace;
  QSignalSpy ended(Run.get(), &TRunController::Ended);
  Run->Start({}, Q(Dir.Path()), 1);
  Run->Stop();
  ASSERT_TRUE(WaitFor([&] { return !ended.isEmpty(); }));
  ASSERT_EQ(Summaries.size(), 1u);
  EXPECT_EQ(Summaries[0].Line, TRunController::SummaryLine(TRunCounts{0, 0, 2, 0}));
}
