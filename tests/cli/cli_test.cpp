// End-to-end runs of the real hushwave-cli binary on generated files.

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio/waveread.h"
#include "engine/tempfolder.h"
#include "ui/controls/messages.h"
#include "testfiles.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct TCliResult {
  int Exit = -1;
  std::string Err;
  std::string Out;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The argument vector posix_spawn takes: the words, then a null pointer. It points into `words`.
std::vector<char*> SpawnArguments(std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return argv;
}

// `prefix` goes before the program on the shell's line: the locale's variables (the tool speaks
// Japanese under a Japanese locale, which the older cases here expect) or a wrapper command.
TCliResult RunCli(const TTempDir& dir, const std::vector<std::string>& args,
                  const std::string& prefix = "LC_ALL=ja_JP.UTF-8") {
  std::string command = prefix + " " + ShellQuote(HUSHWAVE_CLI);
  for (const auto& a : args) command.append(" ").append(ShellQuote(a));
  const fs::path err = dir / "stderr.txt", out = dir / "stdout.txt";
  command.append(" >").append(ShellQuote(out.string())).append(" 2>").append(ShellQuote(err.string()));
  command.append(" </dev/null");
  const int status = std::system(command.c_str());
  TCliResult r;
  r.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.Err = ReadText(err);
  r.Out = ReadText(out);
  fs::remove(err);
  fs::remove(out);
  return r;
}

std::vector<double> Tone(std::size_t frames, double amplitude, double step) {
  std::vector<double> x(frames);
  for (std::size_t i = 0; i < frames; ++i) x[i] = amplitude * std::sin(step * static_cast<double>(i));
  return x;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::string Reason(std::errc e) { return std::make_error_code(e).message(); }
// The reason as the end of an error line shows it, "(Permission denied)".
std::string InParentheses(std::errc e) {
  std::string text(1, '(');
  return text.append(Reason(e)).append(")");
}

// A tmpfs of 64 KiB mounted over `folder` for the test's life: a file system that fills up.
class TSmallFileSystem {
public:
  explicit TSmallFileSystem(const fs::path& folder) : Folder(folder) {
    Mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~TSmallFileSystem() {
    if (Mounted) ::umount(Folder.c_str());
  }
  bool Mounted = false;

private:
  fs::path Folder;
};

// Sets an environment variable (which the spawned tool inherits) for the object's life.
class TEnvironment {
public:
  TEnvironment(const char* name, const std::string& value) : Name(name) {
    if (const char* old = std::getenv(name)) Old = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~TEnvironment() {
    if (Old) {
      ::setenv(Name, Old->c_str(), 1);
    } else {
      ::unsetenv(Name);
    }
  }
  TEnvironment(const TEnvironment&) = delete;
  TEnvironment& operator=(const TEnvironment&) = delete;

private:
  const char* Name;
  std::optional<std::string> Old;
};

// The header of a WAV file as the writer leaves it: both sizes agree with the file's length.

}  // namespace

TEST(Cli, KeyOnlyWithoutShiftCopiesOrNormalises) {
  TTempDir dir;
  const auto l = Tone(30000, 0.3, 0.02), r = Tone(30000, 0.2, 0.03);
  WriteWave(dir / "song.wav", 44100, 16, 2, l, r);
  fs::create_directory(dir / "copy");
  fs::create_directory(dir / "norm");

  const auto copy = RunCli(dir,
                           {"-m", "key", "--no-normalize", "-o", (dir / "copy").string(), (dir / "song.wav").string()});
  EXPECT_EQ(copy.Exit, 0) << copy.Err;
  EXPECT_EQ(ReadBytes(dir / "copy" / "song_trs.wav"), ReadBytes(dir / "song.wav"));

  const auto norm = RunCli(dir, {"-m", "key", "-o", (dir / "norm").string(), (dir / "song.wav").string()});
  EXPECT_EQ(norm.Exit, 0) << norm.Err;
  TWaveRead out;
  ASSERT_TRUE(out.Open(dir / "norm" / "song_trs.wav"));
  std::vector<double> ol(out.SampleCount), orr(out.SampleCount);
  ASSERT_EQ(out.ReadAsDoubleStereo(ol.data(), orr.data(), out.SampleCount), 30000u);
  double peak = 0.0;
  for (std::size_t i = 0; i < ol.size(); ++i) peak = std::max({peak, std::fabs(ol[i]), std::fabs(orr[i])});
  EXPECT_GE(peak, 32767.0 / 32768.0);  // the loudest sample sits at the top code
}

TEST(Cli, RefusedInputsLeaveNoOutput) {
  TTempDir dir;
  WriteBytes(dir / "noise.wav", {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v', 'e'});
  const auto mono = Tone(30000, 0.3, 0.02);
  WriteWave(dir / "mono.wav", 44100, 16, 1, mono, mono);

  const auto broken = RunCli(dir, {"-m", "key", "-o", dir.Path().string(), (dir / "noise.wav").string()});
  EXPECT_EQ(broken.Exit, 1);
  EXPECT_NE(broken.Err.find("noise.wav"), std::string::npos) << broken.Err;
  EXPECT_NE(broken.Err.find("WAVファイルが壊れているか、未対応のフォーマットです。"), std::string::npos) << broken.Err;
  EXPECT_FALSE(fs::exists(dir / "noise_trs.wav"));

  const auto refused = RunCli(dir, {"-m", "remove", "-o", dir.Path().string(), (dir / "mono.wav").string()});
  EXPECT_EQ(refused.Exit, 1);
  EXPECT_NE(refused.Err.find(Messages::MonoSource.Japanese), std::string::npos) << refused.Err;
  EXPECT_FALSE(fs::exists(dir / "mono_rem.wav"));
}

TEST(Cli, UsageErrorsExitTwoBeforeAnyFileIsTouched) {
  TTempDir dir;
  const auto x = Tone(10000, 0.3, 0.02);
  WriteWave(dir / "song.wav", 44100, 16, 2, x, x);
  const std::string song = (dir / "song.wav").string(), out = dir.Path().string();
  struct TCase {
    std::vector<std::string> args;
    const char* message;  // a piece of the text stderr must carry
  };
  const std::vector<TCase> cases = {
      {{"-k", "8", song}, "key"},
      {{"--band", "10000:150", song}, Messages::ReversedBand.Japanese},
      {{"--band", "150-10000", song}, "下限:上限"},
      {{"--frame", "1000", song}, "frame"},
      {{"--balance", "0", song}, "balance"},
      {{"--amp-tolerance", "7", song}, "amp-tolerance"},
      {{"-m", "extract", "--midi", "--tempo", "241", song}, "テンポは24～240の範囲で入力して下さい。"},
      {{"-m", "extract", "--midi", "--threshold", "abc", song}, "--threshold"},
      {{"--amp-tolerance", "nan", song}, "--amp-tolerance"},
      {{"--band", "0:30000", song}, "20～21929.6 Hz"},
      {{"-m", "extract", "--midi", "--velocity", "128", song}, "ベロシティーは0～127の範囲で入力して下さい。"},
      {{"-m", "extract", "--midi", "--program", "Kazoo", song}, "program"},
      {{"-m", "remove", "--midi", song}, "extract"},
      {{"--no-such-option", song}, "no-such-option"},
      {{(dir / "missing.wav").string()}, "missing.wav"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = {"-o", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunCli(dir, args);
    EXPECT_EQ(r.Exit, 2) << c.message << "\n" << r.Err;
    EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
  }
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    const auto name = entry.path().filename().string();
    EXPECT_TRUE(name == "song.wav" || name == "stderr.txt") << "unexpected output " << name;
  }
}

TEST(Cli, SeveralFilesGoThroughEveryStageAtOnce) {
  TTempDir dir;
  const auto l = Tone(30000, 0.3, 0.02), r = Tone(30000, 0.2, 0.03);
  WriteWave(dir / "one.wav", 44100, 16, 2, l, r);
  WriteWave(dir / "two.v1.wav", 44100, 24, 2, r, l);
  fs::create_directory(dir / "out");

  const auto run = RunCli(dir, {"-q", "-m", "extract", "--midi", "-k", "2", "--frame", "2048", "-j", "2", "-o",
                                (dir / "out").string(), (dir / "one.wav").string(), (dir / "two.v1.wav").string()});
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  for (const char* stem : {"one", "two.v1"}) {
    SCOPED_TRACE(stem);
    TWaveRead out;
    ASSERT_TRUE(out.Open(dir / "out" / (std::string(stem) + "_ext_s2.wav")));
    EXPECT_EQ(out.Format.wBitsPerSample, 16);  // the cancel pass writes 16-bit stereo
    EXPECT_EQ(out.Format.nChannels, 2);
    EXPECT_EQ(out.SampleCount, 30720u);  // whole frames of 2048; the key change keeps the length
    const auto midi = ReadBytes(dir / "out" / (std::string(stem) + ".mid"));
    ASSERT_GE(midi.size(), 14u);
    EXPECT_EQ(std::string(midi.begin(), midi.begin() + 4), "MThd");
  }
  // Nothing but the results is left in the output folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 4);
}

TEST(Cli, TwoInputsWithOneResultAreRefusedBeforeAnythingIsWritten) {
  TTempDir dir;
  const auto x = Tone(10000, 0.3, 0.02);
  for (const char* folder : {"a", "b", "out"}) fs::create_directory(dir / folder);
  WriteWave(dir / "a" / "song.wav", 44100, 16, 2, x, x);
  WriteWave(dir / "b" / "song.wav", 44100, 16, 2, x, x);
  WriteWave(dir / "a" / "one.wav", 44100, 16, 2, x, x);
  WriteWave(dir / "a" / "two.wav", 44100, 16, 2, x, x);
  WriteWave(dir / "a" / "tune_trs.wav", 44100, 16, 2, x, x);
  WriteWave(dir / "b" / "tune.wav", 44100, 16, 2, x, x);
  // Results of an earlier run, one of them replaced by a link: one.mid leads to the vocal file of two.
  WriteBytes(dir / "out" / "two_ext.wav", {'o', 'l', 'd'});
  fs::create_symlink(dir / "out" / "two_ext.wav", dir / "out" / "one.mid");
  const std::string a = (dir / "a").string(), b = (dir / "b").string(), out = (dir / "out").string();

  struct TCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> named;  // what the message must name
  };
  const std::vector<TCase> cases = {
      {"same name in two folders", {"-o", out, a + "/song.wav", b + "/song.wav"}, {a + "/song.wav", b + "/song.wav"}},
      {"the same file twice", {"-o", out, a + "/song.wav", a + "/../a/song.wav"}, {a + "/song.wav", "song_rem.wav"}},
      {"a MIDI file onto a vocal file",
       {"-m", "extract", "--midi", "-o", out, a + "/two.wav", a + "/one.wav"},
       {a + "/two.wav", a + "/one.wav", "one.mid"}},
      {"a result onto another input",
       {"-m", "key", "-o", a, a + "/tune_trs.wav", b + "/tune.wav"},
       {a + "/tune_trs.wav", b + "/tune.wav"}},
  };
  for (const TCase& c : cases) {
    for (const char* jobs : {"1", "2"}) {
      SCOPED_TRACE(std::string(c.name) + ", -j " + jobs);
      std::vector<std::string> args = {"-j", jobs};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const auto before = std::make_pair(Names(dir / "a"), Names(dir / "out"));
      const auto r = RunCli(dir, args, "LC_ALL=C");
      EXPECT_EQ(r.Exit, 2) << r.Err;
      for (const auto& piece : c.named) EXPECT_NE(r.Err.find(piece), std::string::npos) << piece << "\n" << r.Err;
      EXPECT_EQ(std::make_pair(Names(dir / "a"), Names(dir / "out")), before);
      EXPECT_EQ(ReadBytes(dir / "out" / "two_ext.wav").size(), 3u);
    }
  }
}

TEST(Cli, InputsThatAreNoFilesSayWhatTheyAre) {
  TTempDir dir;
  fs::create_directory(dir / "folder.wav");
  ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
  const std::pair<fs::path, std::string> cases[] = {
      {dir / "folder.wav", Reason(std::errc::is_a_directory)},
      {dir / "pipe.wav", "not a regular file"},  // and the run does not wait for a writer
      {dir / "absent.wav", Reason(std::errc::no_such_file_or_directory)},
  };
  for (const auto& [input, reason] : cases) {
    const auto r = RunCli(dir, {"-m", "key", "-o", dir.Path().string(), input.string()}, "LC_ALL=C");
    EXPECT_EQ(r.Exit, 2) << r.Err;
    EXPECT_NE(r.Err.find(input.string() + ": " + reason), std::string::npos) << r.Err;
  }
}

// Results appear whole or not at all: a disk that fills up part way leaves no result and no
// piece of one, and an earlier result of the same name stays as it was.
TEST(Cli, AFullDiskSaysSoAndLeavesNoResult) {
  TTempDir dir;
  const auto x = Tone(30000, 0.3, 0.02);
  WriteWave(dir / "song.wav", 44100, 16, 2, x, x);
  fs::create_directory(dir / "out");
  // A small file system where we may mount one, else a device that is always full standing in for
  // the pipeline's temporary copy... which a link cannot reach; then the test has nothing to fill.
  TSmallFileSystem small(dir / "out");
  if (!small.Mounted) GTEST_SKIP() << "no small file system can be mounted here";
  WriteBytes(dir / "out" / "song_rem.wav", {'o', 'l', 'd'});

  const auto r = RunCli(dir, {"-o", (dir / "out").string(), (dir / "song.wav").string()}, "LC_ALL=C");
  EXPECT_EQ(r.Exit, 1);
  EXPECT_NE(r.Err.find("song.wav: The disk is full."), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find(InParentheses(std::errc::no_space_on_device)), std::string::npos) << r.Err;
  EXPECT_EQ(Names(dir / "out"), std::set<std::string>{"song_rem.wav"});
  EXPECT_EQ(ReadBytes(dir / "out" / "song_rem.wav").size(), 3u);
}

// A FIFO (or a device) standing where a result goes is refused at once: opening it would wait for
// a reader that never comes, and the run could not even be stopped.
TEST(Cli, AResultNameThatIsNoFileIsRefusedWithoutWaiting) {
  TTempDir dir;
  const auto x = Tone(10000, 0.3, 0.02);
  WriteWave(dir / "song.wav", 44100, 16, 2, x, x);
  fs::create_directory(dir / "out");
  ASSERT_EQ(::mkfifo((dir / "out" / "song_rem.wav").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "out" / "song.mid").c_str(), 0600), 0);
  for (const std::vector<std::string>& mode : {std::vector<std::string>{}, {"-m", "extract", "--midi"}}) {
    std::vector<std::string> args = mode;
    args.insert(args.end(), {"-o", (dir / "out").string(), (dir / "song.wav").string()});
    // The shell's timeout turns a hang into a failure of this test rather than of the suite.
    const auto r = RunCli(dir, args, "LC_ALL=C timeout 20");
    EXPECT_EQ(r.Exit, 1) << r.Err;
    EXPECT_NE(r.Err.find("The output file cannot be created."), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("(not a regular file)"), std::string::npos) << r.Err;
  }
  EXPECT_EQ(Names(dir / "out"), (std::set<std::string>{"song.mid", "song_rem.wav"}));
}

TEST(Cli, AFolderWithoutWritePermissionSaysSo) {
  TTempDir dir;
  const auto x = Tone(30000, 0.3, 0.02);
  WriteWave(dir / "song.wav", 44100, 16, 2, x, x);
  fs::create_directory(dir / "locked");
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Root writes anywhere; without the capabilities that let it, root obeys the mode bits too.
  std::string prefix = "LC_ALL=C";
  if (::geteuid() == 0) {
    const std::string drop = "setpriv --bounding-set -dac_override,-dac_read_search";
    if (std::system((drop + " true 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "running as root and setpriv cannot drop the capability to ignore permissions";
    prefix += " " + drop;
  }
  for (const char* mode : {"remove", "key"}) {  // the cancel pass's writer, and the key change's
    const auto r = RunCli(dir, {"-m", mode, "-k", "2", "-o", (dir / "locked").string(), (dir / "song.wav").string()},
                          prefix);
    EXPECT_EQ(r.Exit, 1) << mode;
    EXPECT_NE(r.Err.find("song.wav: The output file cannot be created. [" + (dir / "locked").string()),
              std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find(InParentheses(std::errc::permission_denied)), std::string::npos) << r.Err;
  }
  EXPECT_TRUE(fs::is_empty(dir / "locked"));
}

// Ctrl-C (or a SIGTERM from a service manager, or the SIGHUP of a closed terminal) stops the run
// at the next block; the result being written is dropped, an earlier result of the same name stays
// as it was, nothing is left in the temporary folder, and the exit status is the shell's 128 +
// signal number.
TEST(Cli, StopSignalsExitWithTheShellsStatusAndKeepTheEarlierResult) {
  TTempDir dir;
  constexpr std::size_t Frames = 44100 * 60;
  const auto l = Tone(Frames, 0.3, 0.02), r = Tone(Frames, 0.2, 0.03);
  WriteWave(dir / "song.wav", 44100, 16, 2, l, r);
  fs::create_directory(dir / "runtime");
  TEnvironment runtime("XDG_RUNTIME_DIR", (dir / "runtime").string());

  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const fs::path out = dir / ("out" + std::to_string(signal));
    fs::create_directory(out);
    const fs::path result = out / "song_rem.wav";
    WriteBytes(result, {'o', 'l', 'd'});
    std::vector<std::string> words = {HUSHWAVE_CLI, "-q", "--no-normalize", "--frame",
                                      "2048",       "-o", out.string(),     (dir / "song.wav").string()};
    std::vector<char*> argv = SpawnArguments(words);
    posix_spawn_file_actions_t quiet;  // "cancelled" is not for the test's log
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, HUSHWAVE_CLI, &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    ASSERT_EQ(spawned, 0);

    // Let it run in slices of a millisecond until some frames are out, then signal it while it
    // is stopped, so that the signal lands mid-file however fast or loaded the machine is.
    int status = 0;
    bool exited = false;
    for (;;) {
      ::kill(pid, SIGSTOP);
      ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
      if (!WIFSTOPPED(status)) {
        exited = true;
        break;
      }
      // The result in the making: ".song_rem.wav.XXXXXX" beside the earlier one.
      std::uintmax_t size = 0;
      for (const auto& entry : fs::directory_iterator(out)) {
        std::error_code ec;
        if (entry.path().filename().string().starts_with(".song_rem.wav.")) size = fs::file_size(entry.path(), ec);
      }
      if (size > 46 + 65536) break;
      ::kill(pid, SIGCONT);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(exited) << "the run ended before it could be stopped";
    ::kill(pid, signal);
    ::kill(pid, SIGCONT);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);

    EXPECT_EQ(Names(out), std::set<std::string>{"song_rem.wav"});
    EXPECT_EQ(ReadBytes(result).size(), 3u);
    EXPECT_TRUE(fs::is_empty(dir / "runtime" / "Hushwave"));
  }
}

// What a run that was killed left (its hidden result in the making, its temporary folder) is
// removed by the next run, which keeps what a running process of the same host made.
TEST(Cli, ARunRemovesWhatEndedRunsLeftBehind) {
  TTempDir dir;
  const auto x = Tone(10000, 0.3, 0.02);
  WriteWave(dir / "song.wav", 44100, 16, 2, x, x);
  fs::create_directory(dir / "out");
  fs::create_directory(dir / "runtime");
  TEnvironment runtime("XDG_RUNTIME_DIR", (dir / "runtime").string());
  const fs::path temp = dir / "runtime" / "Hushwave";
  fs::create_directory(temp);
  ::chmod(temp.c_str(), 0700);

  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::string tag = ProcessTag(), host = tag.substr(0, tag.rfind('-'));
  const std::string dead = host + "-" + std::to_string(child);
  const std::vector<fs::path> stale = {dir / "out" / (".other_rem.wav." + dead + "-AbC123"),
                                       temp / ("cli-" + dead + "-AbC123")};
  const std::vector<fs::path> live = {dir / "out" / (".other_rem.wav." + tag + "-AbC123"),
                                      temp / ("song-" + tag + "-AbC123")};
  for (const auto& p : {stale[0], live[0]}) WriteBytes(p, {'x'});
  for (const auto& p : {stale[1], live[1]}) fs::create_directory(p);

  const auto r = RunCli(dir, {"-q", "-o", (dir / "out").string(), (dir / "song.wav").string()});
  EXPECT_EQ(r.Exit, 0) << r.Err;
  for (const auto& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& p : live) EXPECT_TRUE(fs::exists(p)) << p;
  EXPECT_TRUE(fs::exists(dir / "out" / "song_rem.wav"));
}

// A song that someone else cuts while the tool reads it ends as any song cut short: the result
// holds what was read, a warning names the song, and the exit status is 0. The tool is stopped
// once it has written part of the result, the song is cut well past where its reading stands, and
// the tool goes on.
TEST(Cli, ASongCutWhileItIsReadEndsWithTheWarningAndExitZero) {
  TTempDir dir;
  constexpr std::size_t Frames = 44100 * 60;
  const auto l = Tone(Frames, 0.3, 0.02), r = Tone(Frames, 0.2, 0.03);
  const fs::path song = dir / "song.wav";
  WriteWave(song, 44100, 16, 2, l, r);
  std::int64_t dataOffset = 0;
  {
    TWaveRead layout;
    ASSERT_TRUE(layout.Open(song));
    dataOffset = layout.DataOffset;
  }
  const fs::path out = dir / "out";
  fs::create_directory(out);
  std::vector<std::string> words = {HUSHWAVE_CLI, "--no-normalize", "--frame",    "2048",
                                    "-o",         out.string(),     song.string()};
  std::vector<char*> argv = SpawnArguments(words);
  std::vector<std::string> variables = {"LC_ALL=C"};
  for (char** v = environ; *v != nullptr; ++v)
    if (!std::string(*v).starts_with("LC_ALL=")) variables.emplace_back(*v);
  std::vector<char*> envp = SpawnArguments(variables);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, (dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, HUSHWAVE_CLI, &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  ASSERT_EQ(spawned, 0);

  // Where the tool's reading of the song stands, from its open descriptor; -1 while it has none.
  const auto readingAt = [&]() -> std::int64_t {
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fds, ec)) {
      if (fs::read_symlink(entry.path(), ec) != song) continue;
      std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry.path().filename().string());
      std::string key;
      std::int64_t pos = -1;
      info >> key >> pos;
      return key == "pos:" ? pos : -1;
    }
    return -1;
  };
  int status = 0;
  std::int64_t reading = -1;
  for (;;) {
    ::kill(pid, SIGSTOP);
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the run ended before the song could be cut";
    std::uintmax_t size = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
      std::error_code ec;
      if (entry.path().filename().string().starts_with(".song_rem.wav.")) size = fs::file_size(entry.path(), ec);
    }
    reading = readingAt();
    if (size > 46 + 65536 && reading > 0) break;
    ::kill(pid, SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Half of what is left to read stays.
  const std::int64_t end = dataOffset + 4 * static_cast<std::int64_t>(Frames);
  const std::int64_t kept = (reading + (end - reading) / 2 - dataOffset) / 4;
  ASSERT_LT(reading, dataOffset + 4 * kept);
  fs::resize_file(song, static_cast<std::uintmax_t>(dataOffset + 4 * kept));
  ::kill(pid, SIGCONT);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  const std::string err = ReadText(dir / "stderr.txt");
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
  EXPECT_NE(err.find("song.wav"), std::string::npos) << err;
  EXPECT_NE(err.find("The song is cut short"), std::string::npos) << err;
  TWaveRead result;
  ASSERT_TRUE(result.Open(out / "song_rem.wav"));
  // The spectral pass completes its last block of 2048 frames, as for every song.
  EXPECT_EQ(result.SampleCount, static_cast<std::uint32_t>((kept + 2047) / 2048 * 2048));
}

// The locale picks the language of everything the tool says, the engine's messages included.
TEST(Cli, TheLocaleChoosesTheLanguage) {
  TTempDir dir;
  const auto x = Tone(10000, 0.3, 0.02);
  WriteWave(dir / "song.wav", 44100, 16, 2, x, x);
  const std::string english = "The lower and upper frequencies are reversed.";
  const std::pair<const char*, std::string> cases[] = {
      {"LANG=ja_JP.UTF-8", Messages::ReversedBand.Japanese},
      {"LANG=en_US.UTF-8", english},
      {"LC_ALL=C LANG=ja_JP.UTF-8", english},
      {"LC_ALL= LC_MESSAGES=ja_JP.UTF-8 LANG=C", Messages::ReversedBand.Japanese},
      {"LC_ALL= LC_MESSAGES= LANG=", english},
  };
  for (const auto& [locale, message] : cases) {
    const auto r = RunCli(dir, {"--band", "5000:200", (dir / "song.wav").string()},
                          std::string("unset LC_ALL LC_MESSAGES LANG; ") + locale);
    EXPECT_EQ(r.Exit, 2);
    EXPECT_NE(r.Err.find(message), std::string::npos) << locale << "\n" << r.Err;
  }
}

// A long batch stopped part way is taken up again with --skip-existing: the songs finished before
// the stop are left as they are and count as done, the rest are processed.
TEST(Cli, SkipExistingResumesAStoppedRun) {
  TTempDir dir;
  const auto x = Tone(20000, 0.3, 0.02);
  WriteWave(dir / "first.wav", 44100, 16, 2, x, x);
  constexpr std::size_t Frames = 44100 * 60;
  const auto l = Tone(Frames, 0.3, 0.02), r = Tone(Frames, 0.2, 0.03);
  WriteWave(dir / "second.wav", 44100, 16, 2, l, r);
  const fs::path out = dir / "out";
  fs::create_directory(out);

  std::vector<std::string> words = {HUSHWAVE_CLI,
                                    "-q",
                                    "-j",
                                    "1",
                                    "--frame",
                                    "2048",
                                    "-o",
                                    out.string(),
                                    (dir / "first.wav").string(),
                                    (dir / "second.wav").string()};
  std::vector<char*> argv = SpawnArguments(words);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, HUSHWAVE_CLI, nullptr, nullptr, argv.data(), environ), 0);
  // Stopped once the second song is under way, that is once its result is being written.
  const auto secondStarted = [&] {
    for (const auto& entry : fs::directory_iterator(out))
      if (entry.path().filename().string().starts_with(".second_rem.wav.")) return true;
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!secondStarted() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ::kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) != 130) GTEST_SKIP() << "the run ended before it could be stopped";
  ASSERT_EQ(Names(out), std::set<std::string>{"first_rem.wav"});
  const auto firstResult = ReadBytes(out / "first_rem.wav");
  // Marks the file with a complete WAV file of other samples: it must stay untouched.
  const auto quiet = Tone(100, 0.01, 0.5);
  WriteWave(out / "first_rem.wav", 44100, 16, 2, quiet, quiet);
  const auto kept = ReadBytes(out / "first_rem.wav");

  const auto resumed = RunCli(dir, {"-q", "--skip-existing", "--frame", "2048", "-o", out.string(),
                                    (dir / "first.wav").string(), (dir / "second.wav").string()});
  EXPECT_EQ(resumed.Exit, 0) << resumed.Err;
  EXPECT_EQ(ReadBytes(out / "first_rem.wav"), kept);
  EXPECT_TRUE(fs::exists(out / "second_rem.wav"));
  EXPECT_EQ(Names(out), (std::set<std::string>{"first_rem.wav", "second_rem.wav"}));

  // Without the option, earlier results are replaced.
  const auto again = RunCli(dir, {"-q", "--frame", "2048", "-o", out.string(), (dir / "first.wav").string()});
  EXPECT_EQ(again.Exit, 0) << again.Err;
  EXPECT_EQ(ReadBytes(out / "first_rem.wav"), firstResult);
}

// --skip-existing takes only a complete result as done: one cut short by a killed run, or an empty
// one, is processed again, and what is no file at all is refused exactly as without the option.
TEST(Cli, SkipExistingRedoesAResultThatIsNotComplete) {
  TTempDir dir;
  const auto x = Tone(20000, 0.3, 0.02);
  WriteWave(dir / "song.wav", 44100, 16, 2, x, x);
  const fs::path out = dir / "out";
  fs::create_directory(out);
  const std::vector<std::string> extract = {"-q", "-m", "extract", "--midi", "--frame", "2048", "-o", out.string()};
  auto args = extract;
  args.push_back((dir / "song.wav").string());
  ASSERT_EQ(RunCli(dir, args).Exit, 0);
  const auto wave = ReadBytes(out / "song_ext.wav"), midi = ReadBytes(out / "song.mid");
  auto skipping = args;
  skipping.insert(skipping.begin(), "--skip-existing");

  const struct {
    const char* what;
    const char* name;
    std::function<void(const fs::path&)> spoil;
    int exit;
  } cases[] = {
      {"an empty WAV file", "song_ext.wav", [](const fs::path& p) { WriteBytes(p, {}); }, 0},
      {"a WAV file cut short", "song_ext.wav", [&](const fs::path& p) { fs::resize_file(p, wave.size() - 1000); }, 0},
      {"a MIDI file cut short", "song.mid", [&](const fs::path& p) { fs::resize_file(p, midi.size() - 3); }, 0},
      {"a folder", "song_ext.wav", [](const fs::path& p) { fs::remove(p), fs::create_directory(p); }, 1},
      {"a FIFO", "song.mid", [](const fs::path& p) { fs::remove(p), ::mkfifo(p.c_str(), 0600); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil(out / c.name);
    const auto r = RunCli(dir, skipping, "LC_ALL=C timeout 20");
    EXPECT_EQ(r.Exit, c.exit) << r.Err;
    if (c.exit == 0) {
      EXPECT_EQ(ReadBytes(out / "song_ext.wav"), wave);
      EXPECT_EQ(ReadBytes(out / "song.mid"), midi);
    } else {
      EXPECT_NE(r.Err.find("The output file cannot be created."), std::string::npos) << r.Err;
      fs::remove_all(out / c.name);
      ASSERT_EQ(RunCli(dir, args).Exit, 0);
    }
  }
  EXPECT_EQ(Names(out), (std::set<std::string>{"song.mid", "song_ext.wav"}));
}

// --suggest prints the options that apply each song's suggestion, and how sure it is, and writes
// nothing; --auto processes with them, as giving those options by hand would.
TEST(Cli, SuggestPrintsTheOptionsThatAutoApplies) {
  TTempDir dir;
  // A "voice" 3 dB louder on the left over a wide accompaniment.
  constexpr std::size_t Frames = 44100 * 4;
  std::vector<double> l(Frames), r(Frames);
  std::uint32_t seed = 7;
  for (std::size_t i = 0; i < Frames; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double a = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 0.2;
    seed = seed * 1664525u + 1013904223u;
    const double b = (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * 0.2;
    const double voice = 0.3 * std::sin(0.05 * static_cast<double>(i)) * (1.0 + 0.3 * std::sin(0.0003 * i));
    l[i] = voice * 1.4125 + a;
    r[i] = voice + b;
  }
  WriteWave(dir / "song.wav", 44100, 16, 2, l, r);
  for (const char* folder : {"auto", "byhand"}) fs::create_directory(dir / folder);

  const auto suggested = RunCli(dir, {"--suggest", (dir / "song.wav").string()}, "LC_ALL=C");
  ASSERT_EQ(suggested.Exit, 0) << suggested.Err;
  const std::string prefix = (dir / "song.wav").string() + ": ";
  ASSERT_EQ(suggested.Out.rfind(prefix, 0), 0u) << suggested.Out;
  EXPECT_TRUE(fs::is_empty(dir / "auto"));
  // The options, then how sure the suggestion is as a comment a shell ignores, on one line.
  const std::string line = suggested.Out.substr(prefix.size(), suggested.Out.find('\n') - prefix.size());
  EXPECT_EQ(suggested.Out.size(), prefix.size() + line.size() + 1) << suggested.Out;
  const auto note = line.find("  # confidence ");
  ASSERT_NE(note, std::string::npos) << suggested.Out;
  EXPECT_NE(line.find(": voice ", note), std::string::npos) << suggested.Out;
  EXPECT_NE(line.find(" dB left", note), std::string::npos) << suggested.Out;
  std::vector<std::string> options;
  std::istringstream words(line.substr(0, note));
  for (std::string w; words >> w;) options.push_back(w);
  ASSERT_EQ(options.size(), 10u) << suggested.Out;
  EXPECT_EQ(options[0], "--balance");
  // Balance p multiplies |L| / |R| by (100 − p) / p: a voice 3 dB louder on the left wants
  // p = 100 / (1 + 10^(−3/20)) = 58.5.
  EXPECT_NEAR(std::stoi(options[1]), 58.5, 2.0) << suggested.Out;

  const auto automatic = RunCli(dir, {"-q", "--auto", "-o", (dir / "auto").string(), (dir / "song.wav").string()});
  ASSERT_EQ(automatic.Exit, 0) << automatic.Err;
  options.insert(options.end(), {"-q", "-o", (dir / "byhand").string(), (dir / "song.wav").string()});
  const auto byHand = RunCli(dir, options);
  ASSERT_EQ(byHand.Exit, 0) << byHand.Err;
  EXPECT_EQ(ReadBytes(dir / "auto" / "song_rem.wav"), ReadBytes(dir / "byhand" / "song_rem.wav"));

  const auto refused = RunCli(dir, {"--auto", "-m", "key", (dir / "song.wav").string()}, "LC_ALL=C");
  EXPECT_EQ(refused.Exit, 2);
}
