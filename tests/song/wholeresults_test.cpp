#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/filefailure.h"
#include "recordinghost.h"  // how a failure prints
#include "recordingsink.h"
#include "song/processsong.h"
#include "songtesting.h"
#include "testfiles.h"

namespace fs = std::filesystem;
using namespace songtesting;

// A result is whole or not there at all: whatever ends a song early leaves no result behind, and an
// earlier result of the same name keeps every byte.
class WholeResults : public testing::Test {
protected:
  void SetUp() override {
    fs::create_directory(Dir / "out");
    fs::create_directory(Dir / "tmp");
    WriteMix(Song, 44100, 66150);  // 1.5 s
  }

  // Earlier results under the names this run would write, each with bytes of its own.
  void PlaceEarlierResults(const fs::path& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) WriteBytes(folder / name, Earlier(name));
  }
  static std::vector<std::uint8_t> Earlier(const std::string& name) {
    const std::string text = "earlier " + name;
    return {text.begin(), text.end()};
  }
  void ExpectOnlyEarlierResults(const fs::path& folder, const std::vector<std::string>& names) {
    EXPECT_EQ(FolderNames(folder), names) << "no result, and no half-written one under another name";
    for (const std::string& name : names) EXPECT_EQ(ReadBytes(folder / name), Earlier(name)) << name;
    EXPECT_TRUE(fs::is_empty(Dir / "tmp"));
  }

  TTempDir Dir;
  fs::path Song = Dir / "song.wav";
};

TEST_F(WholeResults, AStopDuringAnyStageLeavesNoResultAndTheEarlierOneAsItWas) {
  const struct {
    TStage stage;
    TMode mode;
    int key;
    bool normalize, midi;
    double seconds;   // the song's length
    bool atTheStart;  // stop as the stage begins, else at its first report of progress
    std::vector<std::string> results;
    TResultFormat format = TResultFormat::Wav;
  } cases[] = {
      {TStage::SpectralPass, TMode::RemoveVocal, 2, true, false, 1.5, false, {"song_rem_s2.wav"}},
      // The transcription reports no progress; a stop as it begins must still cost the results.
      {TStage::Transcription, TMode::ExtractVocal, 0, false, true, 1.5, true, {"song.mid", "song_ext.wav"}},
      // Long enough for the key change to be at work when it first looks at the stop request.
      {TStage::KeyChange, TMode::KeyOnly, 5, false, false, 120.0, true, {"song_trs_s5.wav"}},
      {TStage::Normalize, TMode::ExtractBand, 0, true, false, 1.5, false, {"song_BPF.wav"}},
      // The encoding of a result that is no plain WAV file, after every other stage.
      {TStage::Encode, TMode::RemoveVocal, 2, true, false, 1.5, false, {"song_rem_s2.flac"}, TResultFormat::Flac},
      {TStage::Encode,
       TMode::ExtractVocal,
       0,
       false,
       true,
       1.5,
       false,
       {"song.mid", "song_ext.mp3"},
       TResultFormat::Mp3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.stage));
    if (c.seconds != 1.5) WriteMix(Dir / "long.wav", 44100, static_cast<std::size_t>(c.seconds * 44100));
    const fs::path song = c.seconds != 1.5 ? Dir / "long.wav" : Song;
    std::vector<std::string> names = c.results;
    if (c.seconds != 1.5)
      for (std::string& name : names) name.replace(0, 4, "long");
    PlaceEarlierResults(Dir / "out", names);

    TSettings settings;
    settings.Mode = c.mode;
    settings.Normalize = c.normalize;
    settings.WriteMidi = c.midi;
    std::stop_source stop;
    TRecordingSink sink;
    sink.OnProgress = [&](TStage stage, double fraction) {
      if (stage == c.stage && (c.atTheStart || fraction > 0.0)) stop.request_stop();
    };
    TSongJob job{song, Dir / "out", c.key, Dir / "tmp"};
    job.Result.Format = c.format;
    const TSongOutcome outcome = ProcessSong(job, settings, sink, stop.get_token());
    ASSERT_FALSE(outcome.Ok());
    EXPECT_EQ(*outcome.Failure, (TFailure{TFailureKind::Cancelled, song, {}}));
    EXPECT_TRUE(outcome.Outputs.empty());
    ASSERT_FALSE(sink.Begun.empty());
    EXPECT_EQ(sink.Begun.back(), c.stage) << "the stages after the stop were skipped";
    ExpectOnlyEarlierResults(Dir / "out", names);
    for (const std::string& name : names) fs::remove(Dir / "out" / name);
  }
}

namespace {
// Runs `check` in a child process that an alarm ends after 20 s: a call that hangs fails the test
// instead of the suite. The child's exit status is check's result.
void ExpectInTime(const std::function<int()>& check) {
  EXPECT_EXIT(
      {
        ::alarm(20);
        std::_Exit(check());
      },
      testing::ExitedWithCode(0), "");
}
}  // namespace

TEST_F(WholeResults, ANameTakenByAFifoOrAFolderIsRefusedAtOnce) {
  const struct {
    const char* what;
    TMode mode;
    bool midi;
    const char* name;
    bool fifo;  // else a folder
    std::error_code reason;
  } cases[] = {
      {"a FIFO named like the result", TMode::RemoveVocal, false, "song_rem.wav", true,
       make_error_code(TFileFailure::NotRegularFile)},
      {"a FIFO named like the MIDI file", TMode::ExtractVocal, true, "song.mid", true,
       make_error_code(TFileFailure::NotRegularFile)},
      {"a folder named like the result", TMode::RemoveBand, false, "song_BRF.wav", false,
       std::make_error_code(std::errc::is_a_directory)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path taken = Dir / "out" / c.name;
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(taken.c_str(), 0600), 0);
    } else {
      fs::create_directory(taken);
    }
    TSettings settings;
    settings.Mode = c.mode;
    settings.WriteMidi = c.midi;
    ExpectInTime([&] {
      TQuietSink sink;
      const TSongOutcome outcome = ProcessSong({Song, Dir / "out", 0, Dir / "tmp"}, settings, sink);
      if (outcome.Ok()) return 1;
      if (outcome.Failure->Kind != TFailureKind::OutputNotWritable) return 2;
      if (outcome.Failure->Path != taken) return 3;
      if (outcome.Failure->Reason != c.reason) return 4;
      return 0;
    });
    EXPECT_EQ(FolderNames(Dir / "out"), std::vector<std::string>{c.name}) << "nothing was written beside it";
    struct stat info {};
    ASSERT_EQ(::lstat(taken.c_str(), &info), 0);
    EXPECT_EQ(S_ISFIFO(info.st_mode), c.fifo);
    EXPECT_TRUE(fs::is_empty(Dir / "tmp"));
    fs::remove(taken);
  }
}

namespace {
// In a child process: every file may grow to 100 kB, and no more.
int UnderAFileSizeLimit(const std::function<int()>& run) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{100000, 100000};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
  return run();
}
}  // namespace

TEST_F(WholeResults, AFailedWriteLeavesNoResultAndNoTemporaryFile) {
  const fs::path result = "song_rem.wav";
  // The result is some 320 kB; either the disk or the file size limit stops it on the way, also
  // when the spectral pass writes not the result but the file the key change reads, beside it.
  TTinyDisk disk(128 * 1024);
  const struct {
    const char* what;
    fs::path folder;
    bool limitFileSize;
    std::error_code reason;
    int key = 0;
  } cases[] = {
      {"the disk fills up", disk.Path(), false, std::make_error_code(std::errc::no_space_on_device)},
      {"the file size limit is reached", Dir / "out", true, std::make_error_code(std::errc::file_too_large)},
      {"the file size limit is reached before a key change", Dir / "out", true,
       std::make_error_code(std::errc::file_too_large), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.limitFileSize && !disk.Mounted()) {
      std::printf("no right to mount a small file system: the full disk is not tried\n");
      continue;
    }
    const fs::path name = c.key == 0 ? result : fs::path("song_rem_s3.wav");
    PlaceEarlierResults(c.folder, {name});
    const auto run = [&] {
      TQuietSink sink;
      const TSongOutcome outcome = ProcessSong({Song, c.folder, c.key, Dir / "tmp"}, TSettings{}, sink);
      if (outcome.Ok()) return 1;
      if (outcome.Failure->Kind != TFailureKind::DiskFull) return 2;
      if (outcome.Failure->Reason != c.reason) return 3;
      // The failure names the folder that is full, not a file, least of all one of our own.
      if (outcome.Failure->Path != c.folder) return 4;
      return 0;
    };
    if (c.limitFileSize) {
      EXPECT_EXIT(std::_Exit(UnderAFileSizeLimit(run)), testing::ExitedWithCode(0), "");
    } else {
      EXPECT_EQ(run(), 0);
    }
    ExpectOnlyEarlierResults(c.folder, {name});
    fs::remove(c.folder / name);
  }
}

// A WAV song needs no room in the temporary folder, whatever its stages: the key change reads the
// spectral pass's output beside the result and the normalisation rewrites the result in place. A
// temporary folder far smaller than the result (a small tmpfs as $XDG_RUNTIME_DIR) is no matter.
TEST_F(WholeResults, ATemporaryFolderSmallerThanTheResultIsNoMatter) {
  TTinyDisk disk(64 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small file system";
  for (const TMode mode : {TMode::RemoveVocal, TMode::KeyOnly}) {
    TSettings settings;
    settings.Mode = mode;
    TQuietSink sink;
    const TSongOutcome outcome = ProcessSong({Song, Dir / "out", 2, disk.Path()}, settings, sink);
    EXPECT_TRUE(outcome.Ok()) << testing::PrintToString(outcome.Failure);
    EXPECT_TRUE(fs::is_empty(disk.Path()));
  }
  EXPECT_EQ(FolderNames(Dir / "out"), (std::vector<std::string>{"song_rem_s2.wav", "song_trs_s2.wav"}));
}

// A song that must be decoded first fills the temporary folder, not the output folder; the failure
// names the temporary folder the user gave (or has), not the copy inside our work folder.
TEST_F(WholeResults, AFullTemporaryFolderIsNamedAsSuch) {
  const fs::path flac = Dir / "song.flac";
  if (std::system(
          ("ffmpeg -nostdin -v error -y -i " + ShellQuote(Song.string()) + " " + ShellQuote(flac.string())).c_str()) !=
      0)
    GTEST_SKIP() << "no ffmpeg tool to make a FLAC file";
  const auto run = [&] {
    TQuietSink sink;
    const TSongOutcome outcome = ProcessSong({flac, Dir / "out", 0, Dir / "tmp"}, TSettings{}, sink);
    if (outcome.Ok()) return 1;
    if (outcome.Failure->Kind != TFailureKind::DiskFull) return 2;
    if (outcome.Failure->Path != Dir / "tmp") return 4;
    return 0;
  };
  EXPECT_EXIT(std::_Exit(UnderAFileSizeLimit(run)), testing::ExitedWithCode(0), "");
  ExpectOnlyEarlierResults(Dir / "out", {});
}

// The output folder is removed while the song is processed: the results have nowhere to go, and the
// failure says so of the output folder, whichever stage was at work, never of a file of our own.
TEST_F(WholeResults, AnOutputFolderThatVanishesIsNamedAsTheOutputFolder) {
  const struct {
    TStage stage;
    TMode mode;
    int key;
    bool normalize, midi;
  } cases[] = {
      {TStage::SpectralPass, TMode::RemoveVocal, 0, false, false},
      {TStage::SpectralPass, TMode::ExtractVocal, 2, true, true},
      {TStage::KeyChange, TMode::KeyOnly, -4, true, false},
      {TStage::Normalize, TMode::KeyOnly, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.stage));
    const fs::path out = Dir / "gone";
    fs::create_directory(out);
    TSettings settings;
    settings.Mode = c.mode;
    settings.Normalize = c.normalize;
    settings.WriteMidi = c.midi;
    TRecordingSink sink;
    sink.OnProgress = [&](TStage stage, double) {
      if (stage == c.stage) fs::remove_all(out);
    };
    const TSongOutcome outcome = ProcessSong({Song, out, c.key, Dir / "tmp"}, settings, sink);
    ASSERT_FALSE(outcome.Ok());
    EXPECT_EQ(*outcome.Failure, (TFailure{TFailureKind::OutputFolderGone, out,
                                          std::make_error_code(std::errc::no_such_file_or_directory)}));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(fs::is_empty(Dir / "tmp"));
  }
}
