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

// The session manager's part that a desktop session's audio needs: every node gets its ports, the
// sink of highest priority becomes the default, and streams are linked to their target or to it.
// No device monitors, no stored state, no D-Bus.
constexpr const char* SessionConf = R"(
context.properties = { wireplumber.script-engine = lua-scripting log.level = 2 }
context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert support.* = support/libspa-support }
context.modules = [
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-metadata }
]
wireplumber.components = [
  { name = libwireplumber-module-lua-scripting, type = module }
  { name = session.lua, type = config/lua }
]
)";
constexpr const char* SessionScript = R"(
components = {
  { "libwireplumber-module-metadata", type = "module" },
  { "libwireplumber-module-default-nodes", type = "module", args = { ["use-persistent-storage"] = false } },
  { "libwireplumber-module-default-nodes-api", type = "module" },
  { "libwireplumber-module-si-node", type = "module" },
  { "libwireplumber-module-si-audio-adapter", type = "module" },
  { "libwireplumber-module-si-standard-link", type = "module" },
  { "libwireplumber-module-si-audio-endpoint", type = "module" },
  { "create-item.lua", type = "script/lua", args = {} },
  { "policy-node.lua", type = "script/lua", args = { move = true, follow = true } },
}
)";

// A private PipeWire: its own socket in a scratch folder, a driver and a null sink standing for
// the sound card (of the highest session priority, so the default output), WirePlumber as its
// session manager, and the karaoke output started from its configuration as the README says.
// Every program it starts sees only the scratch folder as its runtime, configuration, data and
// state folder.
class KaraokeOutput : public testing::Test {
protected:
  void SetUp() override {
    const std::string dir = ShellQuote(Dir.Path().string());
    Env = "PIPEWIRE_RUNTIME_DIR=" + dir + " XDG_RUNTIME_DIR=" + dir + " XDG_CONFIG_HOME=" + dir +
          " XDG_DATA_HOME=" + dir + " XDG_STATE_HOME=" + dir + " LV2_PATH=" + ShellQuote(LvFolder) + " ";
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
             audio.position = [ FL FR ] audio.rate = 48000 priority.session = 2000 } }
]
)";
    Daemon = std::make_unique<TChild>(Env + "pipewire -c " + ShellQuote((Dir / "daemon.conf").string()),
                                      Dir / "daemon.log");
    Up = WaitFor([&] { return std::filesystem::exists(Dir / "pipewire-0"); }, [&] { return Daemon->Running(); });
    if (!Up) return;
    std::filesystem::create_directory(Dir / "wireplumber");
    std::ofstream(Dir / "wireplumber" / "wireplumber.conf") << SessionConf;
    std::ofstream(Dir / "wireplumber" / "session.lua") << SessionScript;
    Session = std::make_unique<TChild>(
        Env + "WIREPLUMBER_CONFIG_DIR=" + ShellQuote((Dir / "wireplumber").string()) + " wireplumber",
        Dir / "session.log");
    Karaoke = std::make_unique<TChild>(Env + "pipewire -c " + ShellQuote(Config.string()), Dir / "karaoke.log");
    Id = -1;
    WaitFor([&] { return (Id = NodeId("hushwave_karaoke")) >= 0; }, [&] { return Karaoke->Running(); });
  }
  void TearDown() override {
    Karaoke.reset();
    Session.reset();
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
  // Whether both channels of `from` are linked to those of `to` (node names), from pw-link's list:
  // a port at the start of a line, then "  |-> port" for each port it feeds.
  bool Linked(const std::string& from, const std::string& to) {
    std::istringstream list(Tool("pw-link -l"));
    std::string line, port;
    int links = 0;
    while (std::getline(list, line)) {
      if (!line.empty() && line[0] != ' ')
        port = line;
      else
        for (const std::string side : {"FL", "FR"})
          links += port.starts_with(from + ":") && port.ends_with("_" + side) &&
                   line.find("|-> " + to + ":") != std::string::npos && line.ends_with("_" + side);
    }
    return links == 2;
  }

  TTempDir Dir;
  std::string Env;
  std::unique_ptr<TChild> Daemon, Session, Karaoke;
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
  // The karaoke output feeds the default sink, as the session manager links it on its own.
  const auto outputLinked = [&] { return Linked("hushwave_karaoke.output", "test_sink"); };
  if (!WaitFor(outputLinked, [&] { return Session->Running(); }) && !Session->Running())
    GTEST_SKIP() << "WirePlumber, the session manager that gives PipeWire's nodes their ports and links them, "
                    "did not run here (exit status "
                 << Session->Status << "): " << Session->Output();
  ASSERT_TRUE(outputLinked()) << Session->Output() << Karaoke->Output();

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

  // What the sound card plays is recorded from its monitor, from before the song starts.
  TChild record(Env + "pw-record --target test_sink -P '{ node.name = test_capture stream.capture.sink = true }' " +
                    "--rate 48000 --channels 2 --format s16 " + ShellQuote((Dir / "heard.wav").string()),
                Dir / "record.log");
  ASSERT_TRUE(WaitFor([&] { return Linked("test_sink", "test_capture"); }, [&] { return record.Running(); }))
      << record.Output();
  // The song is played into the karaoke output as a player chooses it by name.
  TChild play(Env + "pw-cat --playback --target hushwave_karaoke -P '{ node.name = test_player }' " +
                  ShellQuote((Dir / "song.wav").string()),
              Dir / "play.log");
  ASSERT_TRUE(WaitFor([&] { return !play.Running(); }, [] { return true; }));
  EXPECT_EQ(play.Status, 0) << play.Output();
  // The player ends once its stream is drained; what it played has been heard once the recording
  // has grown by half a second beyond that, well past the delay of the plugins.
  const auto recordedSize = [&] {
    std::error_code error;
    const auto size = std::filesystem::file_size(Dir / "heard.wav", error);
    return error ? std::uintmax_t{0} : size;
  };
  const std::uintmax_t wanted = recordedSize() + 4 * Rate / 2;
  ASSERT_TRUE(WaitFor([&] { return recordedSize() >= wanted; }, [&] { return record.Running(); })) << record.Output();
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
