/*
 * Runs the command-line program in a child shell on a set of songs and checks its exit status, its
 * standard error and the files it writes. RunCli builds the command from a locale, the options and
 * quoted paths, sends standard error to a file in the temporary folder and reads that file back.
 * Names lists a folder's entries so they can be compared as a set. The test encodes one song into
 * several compressed copies, adds a text file named as an MP3, and runs the program once per
 * locale.
 */
#include <sys/wait.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/waveread.h"
#include "songfiles.h"
#include "testfiles.h"

namespace fs = std::filesystem;
using namespace songfiles;

namespace {

struct TCliResult {
  int Exit = -1;
  std::string Err;
};

TCliResult RunCli(const TTempDir& dir, const std::string& locale, const std::vector<fs::path>& files,
                  const std::string& options) {
  std::string command = "LC_ALL=" + locale;
  command.append(" ").append(Quote(HUSHWAVE_CLI)).append(" ").append(options);
  for (const auto& f : files) command.append(" ").append(Quote(f));
  // Standard input comes from /dev/null, so the program never waits on the terminal. Each run's
  // redirect overwrites stderr.txt.
  command.append(" >/dev/null 2>").append(Quote(dir / "stderr.txt")).append(" </dev/null");
  const int status = std::system(command.c_str());
  TCliResult r;
  // A shell killed by a signal gives -1, so a crash never matches an expected exit code such as 1.
  r.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(dir / "stderr.txt");
  std::stringstream text;
  text << in.rdbuf();
  r.Err = text.str();
  return r;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace

// Compressed songs go wherever WAV files go; a bad one fails alone with its message in the
// locale's language, the others are processed, and the run exits 1.
TEST(CliDecode, CompressedFilesAreProcessedAndABadOneFailsAlone) {
  TTempDir dir;
  const TSong song = MakeSong(44100, 2, 1.0);
  WriteSong(dir / "source.wav", song);
  // The upper-case extension is still taken as a compressed song, and the result is named
  // first_rem.wav.
  for (const char* name : {"first.MP3", "second.flac", "third.m4a"})
    ASSERT_TRUE(Ffmpeg("-i " + Quote(dir / "source.wav") + " " + Quote(dir / name)));
  // Plain text that no decoder accepts, whatever its extension.
  WriteBytes(dir / "notes.mp3", {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});

  struct TCase {
    const char* Locale;
    const char* Message;  // a piece of the bad file's message
  };
  for (const TCase& c : {TCase{"C", "not supported"}, TCase{"ja_JP.UTF-8", "未対応のフォーマット"}}) {
    SCOPED_TRACE(c.Locale);
    // Each locale gets its own output folder, so Names sees only that run's results.
    const fs::path out = dir / (std::string("out-") + c.Locale);
    fs::create_directory(out);
    const auto r = RunCli(dir, c.Locale, {dir / "first.MP3", dir / "notes.mp3", dir / "second.flac", dir / "third.m4a"},
                          "-q -m remove --frame 2048 -j 2 -o " + Quote(out));
    EXPECT_EQ(r.Exit, 1) << r.Err;
    EXPECT_NE(r.Err.find("notes.mp3"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    EXPECT_EQ(Names(out), (std::set<std::string>{"first_rem.wav", "second_rem.wav", "third_rem.wav"}));
    TWaveRead result;
    ASSERT_TRUE(result.Open(out / "second_rem.wav"));
    EXPECT_EQ(result.Format.nSamplesPerSec, 44100u);
    EXPECT_GE(result.SampleCount, song.Left.size());  // the vocal pass writes whole blocks
  }
}
