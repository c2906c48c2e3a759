#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "audio/waveread.h"
#include "testfiles.h"

extern char** environ;

namespace {

const std::filesystem::path Config = HUSHWAVE_KARAOKE_CONF;
const std::string LvFolder = std::filesystem::path(HUSHWAVE_LV2_BUNDLE).parent_path().string();
constexpr int Rate = 48000;

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A program started in the background with its output in a log file; stopped (SIGTERM, then
// waited for) at scope end if it still runs.
class TChild {
public:
  TChild(const std::string& command, const std::filesystem::path& log) : Log(log) {
    const std::string line = "exec env " + command + " >" + ShellQuote(log.string()) + " 2>&1";
    const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
    if (posix_spawn(&Pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) Pid = -1;
  }
  ~TChild() { Stop(SIGTERM); }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  // True while the program runs; once it has ended, its exit status is in Status.
  bool Running() {
    if (Pid <= 0) return false;
    int status = 0;
    if (waitpid(Pid, &status, WNOHANG) == 0) return true;
    Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    Pid = -1;
    return false;
  }
  void Stop(int signal) {
    if (Pid <= 0) return;
    kill(Pid, signal);
    int status = 0;
    waitpid(Pid, &status, 0);
    Pid = -1;
  }
  std::string Output() const { return Slurp(Log); }
  int Status = -1;

private:
  pid_t Pid = -1;
  std::filesystem::path Log;
};

std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer;
  while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), got);
  pclose(pipe);
  return out;
}

// Polls `ready` until it holds; false when `alive` fails first or after a generous bound that
// only a broken setup reaches (the loop waits for a state; the bound keeps a hang from stalling
// the suite).
template <typename Ready, typename Alive>
bool WaitFor(Ready ready, Alive alive) {
  for (int round = 0; round < 1200; ++round) {
    if (ready()) return true;
    if (!alive()) return false;
    usleep(50000);
  }
  return false;
}

// The amplitude of one frequency in a stretch of a channel (a single-bin DFT).
double Amplitude(const std::vector<double>& x, std::size_t from, std::size_t count, double hz) {
  double re = 0.0, im = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double phase = 2 * M_PI * hz * static_cast<double>(i) / Rate;
    re += x[from + i] * std::cos(phase);
    im += x[from + i] * std::sin(phase);
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(count);
}

// A private PipeWire: its own socket in a scratch folder, a driver and a null sink standing for
// the sound card, and the karaoke output started from its configuration as the README says.
class KaraokeOutput : public testing::Test {
protected:
  void SetUp() override {
    Env = "PIPEWIRE_RUNTIME_DIR=" + ShellQuote(Dir.Path().string()) +
          " XDG_RUNTIME_DIR=" + ShellQuote(Dir.Path().string()) + " LV2_PATH=" + ShellQuote(LvFolder) + " ";
    std::ofstream(Dir / "daemon.conf") << R"(
context.properties = { core.daemon = true core.name = pipewire-0 default.clock.rate = 48000 }
context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert support.* = support/libspa-support }
context.modules = [
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-access }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-spa-node-factory }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-link-factory }
]
context.objects = [
  { factory = spa-node-factory
    args = { factory.name = support.node.driver node.name = test_driver priority.driver = 1 } }
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = test_sink media.class = Audio/Sink
             audio.position = [ FL FR ] audio.rate = 48000 } }
]
)";
    Daemon = std::make_unique<TChild>(Env + "pipewire -c " + ShellQuote((Dir / "daemon.conf").string()),
                                      Dir / "daemon.log");
    Up = WaitFor([&] { return std::filesystem::exists(Dir / "pipewire-0"); }, [&] { return Daemon->Running(); });
    if (!Up) return;
    Karaoke = std::make_unique<TChild>(Env + "pipewire -c " + ShellQuote(Config.string()), Dir / "karaoke.log");
    Id = -1;
    WaitFor([&] { return (Id = NodeId("hushwave_karaoke")) >= 0; }, [&] { return Karaoke->Running(); });
  }
  void TearDown() override {
    Karaoke.reset();
    Daemon.reset();
  }

  std::string Tool(const std::string& command) { return Capture(Env + command); }
  // The id of the node of that name, from pw-dump's JSON; −1 when there is none.
  int NodeId(const std::string& name) {
    const std::string dump = Tool("pw-dump");
    const auto at = dump.find("\"node.name\": \"" + name + "\"");
    if (at == std::string::npos) return -1;
    const auto id = dump.rfind("\"id\": ", at);
    return id == std::string::npos ? -1 : std::stoi(dump.substr(id + 6));
  }

  TTempDir Dir;
  std::string Env;
  std::unique_ptr<TChild> Daemon, Karaoke;
  bool Up = false;
  int Id = -1;
};

// No PipeWire can run here: the configuration is still read by PipeWire's own parser.
void CheckParsed() {
  const std::string parsed = Capture("spa-json-dump " + ShellQuote(Config.string()));
  EXPECT_NE(parsed.find("\"hushwave_karaoke\""), std::string::npos) << parsed;
  EXPECT_NE(parsed.find("\"Karaoke (Hushwave)\""), std::string::npos) << parsed;
  EXPECT_NE(parsed.find("\"https://tallowmere.example/lv2/hushwave#vocal-remover\""), std::string::npos) << parsed;
}

TEST_F(KaraokeOutput, IsAnOutputDeviceWhoseControlsChangeWhileItRuns) {
  if (!Up) {
    CheckParsed();
    GTEST_SKIP() << "a private PipeWire instance did not start here: " << Daemon->Output();
  }
  ASSERT_GE(Id, 0) << "no karaoke node: " << Karaoke->Output();
  const std::string node = Tool("pw-dump " + std::to_string(Id));
  EXPECT_NE(node.find("\"node.description\": \"Karaoke (Hushwave)\""), std::string::npos) << node;
  EXPECT_NE(node.find("\"media.class\": \"Audio/Sink\""), std::string::npos) << node;
  // The controls by the names the README gives, as PipeWire loaded them from the plugins.
  for (const char* control : {"\"key:key\"", "\"vocal:mode\"", "\"vocal:wet\"", "\"vocal:frame_size\""})
    EXPECT_NE(node.find(control), std::string::npos) << control;
  // The key set as the README says, read back as it says.
  const std::string set = Tool("pw-cli set-param " + std::to_string(Id) + " Props '{ params = [ \"key:key\" -2 ] }'");
  // pw-dump lists the values as name, value pairs under Props › params.
  const std::regex keyValue(R"("key:key",\s*(-?[0-9.]+))");
  const auto keyIsSet = [&] {
    const std::string now = Tool("pw-dump " + std::to_string(Id));
    std::smatch value;
    return std::regex_search(now, value, keyValue) && std::stod(value[1]) == -2.0;
  };
  EXPECT_TRUE(WaitFor(keyIsSet, [&] { return Karaoke->Running(); })) << set;
}

TEST_F(KaraokeOutput, RemovesTheVocalOfWhatPlaysIntoIt) {
  if (!Up) {
    CheckParsed();
    GTEST_SKIP() << "a private PipeWire instance did not start here: " << Daemon->Output();
  }
  ASSERT_GE(Id, 0) << "no karaoke node: " << Karaoke->Output();
  // Nodes get their ports from a session manager, which the private instance does not run.
  if (Tool("pw-link -o -i").find("test_sink:playback_FL") == std::string::npos)
    GTEST_SKIP() << "the private PipeWire's nodes have no ports without a session manager, so nothing can be "
                    "played through the karaoke output here";

  // The song: a voice in the middle, an instrument on each side.
  const std::size_t frames = 3 * Rate;
  std::vector<double> l(frames), r(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / Rate;
    const double voice = 0.3 * std::sin(2 * M_PI * 440 * t);
    l[i] = voice + 0.2 * std::sin(2 * M_PI * 220 * t);
    r[i] = voice + 0.2 * std::sin(2 * M_PI * 277 * t);
  }
  WriteWave(Dir / "song.wav", Rate, 16, 2, l, r);

  const auto hasPort = [&](const std::string& port) {
    return [&, port] { return Tool("pw-link -o -i").find(port) != std::string::npos; };
  };
  TChild record(Env + "pw-record --rate 48000 --channels 2 --format s16 -P '{ node.name = test_capture }' " +
                    ShellQuote((Dir / "heard.wav").string()),
                Dir / "record.log");
  ASSERT_TRUE(WaitFor(hasPort("test_capture:input_FL"), [&] { return record.Running(); })) << record.Output();
  TChild play(Env + "pw-cat --playback -P '{ node.name = test_player }' " + ShellQuote((Dir / "song.wav").string()),
              Dir / "play.log");
  ASSERT_TRUE(WaitFor(hasPort("test_player:output_FL"), [&] { return play.Running(); })) << play.Output();
  for (const std::string side : {"FL", "FR"}) {
    for (const auto& [from, to] : {std::pair{"test_player:output_" + side, "hushwave_karaoke:playback_" + side},
                                   std::pair{"hushwave_karaoke.output:output_" + side, "test_sink:playback_" + side},
                                   std::pair{"test_sink:monitor_" + side, "test_capture:input_" + side}}) {
      const std::string linked = Tool("pw-link " + ShellQuote(from) + " " + ShellQuote(to));
      EXPECT_TRUE(linked.empty()) << from << " → " << to << ": " << linked;
    }
  }
  // The song has been played once the player ends; what it played has been heard once the
  // recording holds the song and the delay of the plugins after it.
  ASSERT_TRUE(WaitFor([&] { return !play.Running(); }, [] { return true; }));
  EXPECT_EQ(play.Status, 0) << play.Output();
  const auto wanted = static_cast<std::uintmax_t>(4 * (frames + 2 * Rate));
  const auto recorded = [&] {
    std::error_code error;
    return std::filesystem::file_size(Dir / "heard.wav", error) >= wanted;
  };
  ASSERT_TRUE(WaitFor(recorded, [&] { return record.Running(); })) << record.Output();
  record.Stop(SIGINT);

  TWaveRead heard;
  ASSERT_TRUE(heard.Open(Dir / "heard.wav"));
  std::vector<double> hl(heard.SampleCount), hr(heard.SampleCount);
  hl.resize(heard.ReadAsDoubleStereo(hl.data(), hr.data(), static_cast<std::uint32_t>(heard.SampleCount)));
  // Where the song sounds in the recording: its loudest second.
  std::size_t best = 0;
  double loudest = -1.0;
  for (std::size_t at = 0; at + Rate <= hl.size(); at += Rate / 10) {
    const double a = Amplitude(hl, at, Rate, 220);
    if (a > loudest) {
      loudest = a;
      best = at;
    }
  }
  EXPECT_NEAR(Amplitude(hl, best, Rate, 220), 0.2, 0.03);
  EXPECT_NEAR(Amplitude(hr, best, Rate, 277), 0.2, 0.03);
  // The voice is at least 20 dB down in either channel.
  EXPECT_LT(Amplitude(hl, best, Rate, 440), 0.03);
  EXPECT_LT(Amplitude(hr, best, Rate, 440), 0.03);
}

}  // namespace
