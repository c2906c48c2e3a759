/*
 * Checks the LV2 bundle with outside tools run through a shell. sord_validate checks the Turtle
 * against the installed schemas. PortsOf turns lv2info's listing into symbol-to-field maps, which
 * are compared with the code's limits and defaults. lv2apply renders a generated song through each
 * plugin; the command-line tool renders the same song with matching options, and the two are
 * compared once the plugin's latency is skipped. Shell returns the exit status and the captured
 * output of every command, and ReadWave and OnlyWave bring the written WAV files back as doubles.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "audio/waveread.h"
#include "engine/settings.h"
#include "lv2/livekey.h"
#include "lv2/pluginports.h"
#include "testfiles.h"

namespace {

const std::string Bundle = HUSHWAVE_LV2_BUNDLE;
// Prefixed to the lv2info and lv2apply commands so they search the folder that holds the bundle;
// the folder is shell-quoted so a path with spaces stays one word.
const std::string LvPath = "LV2_PATH=" + ShellQuote(std::filesystem::path(Bundle).parent_path().string()) + " ";

struct TRun {
  int Status;
  std::string Output;  // stdout and stderr
};

TRun Shell(const std::string& command) {
  // Status stays -1 when popen fails or when the child did not exit normally. The appended "2>&1"
  // folds stderr into Output, so a failing assertion shows both streams.
  TRun run{-1, {}};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer;
  // fread returns 0 at the end of the pipe, which ends the loop; only the bytes actually read are
  // appended, since the buffer is not null-terminated.
  while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
    run.Output.append(buffer.data(), got);
  const int status = pclose(pipe);
  // pclose gives a wait status, and WEXITSTATUS is meaningful only when WIFEXITED holds.
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

struct TStereo {
  std::vector<double> L, R;
};

TStereo ReadWave(const std::filesystem::path& path) {
  TWaveRead reader;
  EXPECT_TRUE(reader.Open(path)) << path;
  TStereo s{std::vector<double>(reader.SampleCount), std::vector<double>(reader.SampleCount)};
  // The buffers are sized from SampleCount and then cut to the count ReadAsDoubleStereo returns,
  // so a short read leaves no trailing zeros; R takes L's size.
  s.L.resize(reader.ReadAsDoubleStereo(s.L.data(), s.R.data(), static_cast<std::uint32_t>(reader.SampleCount)));
  s.R.resize(s.L.size());
  return s;
}

// A song of a few seconds: a voice in the middle over accompaniment that differs between the
// channels, written as 16-bit stereo at 44.1 kHz.
void WriteSong(const std::filesystem::path& path, std::size_t frames) {
  // A fixed seed makes the song the same on every run. The voice term is identical in both
  // channels, while the 98 Hz and 131 Hz tones and the separately drawn noise differ between them.
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0.0, 0.05);
  std::vector<double> l(frames), r(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / 44100;
    const double voice = 0.3 * std::sin(2 * M_PI * (220 + 40 * std::sin(3 * t)) * t);
    l[i] = voice + 0.2 * std::sin(2 * M_PI * 98 * t) + noise(random);
    r[i] = voice + 0.2 * std::sin(2 * M_PI * 131 * t + 0.5) + noise(random);
  }
  WriteWave(path, 44100, 16, 2, l, r);
}

// The one WAV file a run of the command-line tool left in a folder.
std::filesystem::path OnlyWave(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".wav") found.push_back(entry.path());
  // With no WAV the empty path is returned, and the Open expectation in ReadWave fails; with
  // several, the first in directory order is used.
  EXPECT_EQ(found.size(), 1u) << folder;
  return found.empty() ? std::filesystem::path() : found.front();
}

// The largest difference, in steps of a 16-bit sample, between the plugin's output after its
// delay and the tool's, over the frames both have.
double LargestDifference(const TStereo& plugin, const TStereo& tool, std::size_t delay) {
  EXPECT_GT(plugin.L.size(), delay);
  double largest = 0.0;
  // The plugin's sample i + delay is paired with the tool's sample i, stopping at the end of
  // either signal. If the plugin output is no longer than the delay, the loop never runs and the
  // EXPECT_GT above reports it.
  for (std::size_t i = 0; i + delay < plugin.L.size() && i < tool.L.size(); ++i)
    largest = std::max(
        {largest, std::fabs(plugin.L[i + delay] - tool.L[i]), std::fabs(plugin.R[i + delay] - tool.R[i])});
  // Full scale is 1.0, so one 16-bit step of 1/32768 comes out as 1.0.
  return largest * 32768.0;
}

TEST(Lv2Tools, TheTurtlePassesTheSchemas) {
  // The schemas lv2-dev installs: LV2's own vocabularies and the RDF, OWL, DOAP and FOAF ones.
  const TRun run = Shell("sord_validate $(find /usr/lib/lv2 -name '*.ttl') " + ShellQuote(Bundle + "/manifest.ttl") +
                         " " + ShellQuote(Bundle + "/hushwave.ttl"));
  EXPECT_EQ(run.Status, 0) << run.Output;
  EXPECT_NE(run.Output.find("Found 0 errors"), std::string::npos) << run.Output;
}

// lv2info's account of one plugin's ports: symbol → (field → value).
std::map<std::string, std::map<std::string, std::string>> PortsOf(const std::string& uri) {
  const TRun run = Shell(LvPath + "lv2info " + ShellQuote(uri));
  EXPECT_EQ(run.Status, 0) << run.Output;
  std::map<std::string, std::map<std::string, std::string>> ports;
  std::istringstream lines(run.Output);
  std::string line, symbol;
  std::map<std::string, std::string> fields;
  // A line whose first non-blank text is "Port " and that holds a colon starts a new port. Any
  // other line with a colon is a field, with its name and value stripped of leading blanks. Fields
  // seen before the first port header are dropped at that header, because no symbol is set yet. A
  // port with no Symbol line is dropped too, and a repeated symbol overwrites the earlier one.
  while (std::getline(lines, line)) {
    const auto colon = line.find(':');
    if (line.find("Port ") != std::string::npos && colon != std::string::npos &&
        line.find_first_not_of(" \t") == line.find("Port ")) {
      if (!symbol.empty()) ports[symbol] = fields;
      symbol.clear();
      fields.clear();
      continue;
    }
    if (colon == std::string::npos) continue;
    const std::string name = line.substr(line.find_first_not_of(" \t"), colon - line.find_first_not_of(" \t"));
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    if (name == "Symbol") symbol = value;
    fields[name] = value;
  }
  // The last port has no following header, so it is stored here.
  if (!symbol.empty()) ports[symbol] = fields;
  return ports;
}

TEST(Lv2Tools, Lv2infoListsEveryPortWithItsRangeAndDefault) {
  struct TPort {
    const char* Symbol;
    double Minimum, Maximum, Default;
  };
  const auto& d = VocalDefaults;
  const TPort vocal[] = {
      {"mode", 0, 3, d.Mode},
      {"amp_tolerance", SettingLimits::AmpToleranceMinDb, SettingLimits::AmpToleranceMaxDb, d.AmpTolerance},
      {"phase_tolerance", SettingLimits::PhaseToleranceMinDeg, SettingLimits::PhaseToleranceMaxDeg, d.PhaseTolerance},
      {"balance", 1, 99, d.Balance},
      {"phase_correction", -SettingLimits::PhaseCorrectionMaxDeg, SettingLimits::PhaseCorrectionMaxDeg,
       d.PhaseCorrection},
      {"band_low", SettingLimits::BandMinHz, SettingLimits::BandMaxHz, d.BandLow},
      {"band_high", SettingLimits::BandMinHz, SettingLimits::BandMaxHz, d.BandHigh},
      {"full_range", 0, 1, d.FullRange},
      {"frame_size", SettingLimits::FrameLengths.front(), SettingLimits::FrameLengths.back(), d.FrameSize},
      {"wet", 0, 100, d.Wet},
  };
  // The key plugin has one control, with a default of 0.
  const TPort key[] = {{"key", TLiveKeyShift::MinKey, TLiveKeyShift::MaxKey, 0}};
  // Each tuple holds the URI, its control table, the table's length and the plugin's total port
  // count. The total includes the four audio ports and latency, so the size check catches any
  // extra port.
  for (const auto& [uri, controls, count, all] :
       {std::tuple{VocalRemoverUri, vocal, std::size(vocal), std::size_t{VocalPorts::Count}},
        std::tuple{KeyChangeUri, key, std::size(key), std::size_t{KeyPorts::Count}}}) {
    SCOPED_TRACE(uri);
    const auto ports = PortsOf(uri);
    EXPECT_EQ(ports.size(), all);
    for (const char* audio : {"in_l", "in_r", "out_l", "out_r"}) EXPECT_TRUE(ports.count(audio)) << audio;
    ASSERT_TRUE(ports.count("latency"));
    for (std::size_t i = 0; i < count; ++i) {
      const TPort& port = controls[i];
      SCOPED_TRACE(port.Symbol);
      ASSERT_TRUE(ports.count(port.Symbol));
      const auto& fields = ports.at(port.Symbol);
      for (const auto& [field, value] : {std::pair{"Minimum", port.Minimum}, std::pair{"Maximum", port.Maximum},
                                         std::pair{"Default", port.Default}}) {
        ASSERT_TRUE(fields.count(field)) << field;
        // lv2info prints six decimals; the Turtle's values are those of the code to that.
        EXPECT_NEAR(std::stod(fields.at(field)), value, 0.06) << field;
      }
    }
  }
}

TEST(Lv2Tools, Lv2applyGivesWhatTheCommandLineToolWritesAfterTheLatency) {
  const TTempDir dir;
  const auto song = dir / "song.wav";
  WriteSong(song, 5 * 44100);
  struct TCase {
    const char* Name;
    std::string Uri;
    std::vector<std::string> Controls;  // lv2apply's -c pairs
    std::string Options;                // hushwave-cli's
    std::size_t Latency;
  };
  // The vocal cases expect a delay equal to the frame size. The extract case names no frame size
  // on either side, so both use their defaults, and it expects 16384. The key case asks
  // TLiveKeyShift for its latency at the song's rate of 44100.
  const TCase cases[] = {
      {"remove", VocalRemoverUri, {"frame_size 4096"}, "-m remove --frame 4096", 4096},
      {"extract",
       VocalRemoverUri,
       {"mode 1", "amp_tolerance 2.5", "phase_tolerance 30", "band_low 200", "band_high 8000", "balance 40",
        "phase_correction 5"},
       "-m extract --amp-tolerance 2.5 --phase-tolerance 30 --band 200:8000 --balance 40 --phase-correction 5",
       16384},
      {"band",
       VocalRemoverUri,
       {"mode 2", "frame_size 2048", "band_low 500", "band_high 2000"},
       "-m band-remove --frame 2048 --band 500:2000",
       2048},
      {"key", KeyChangeUri, {"key 3"}, "-m key -k 3", TLiveKeyShift(44100).Latency()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto out = dir / c.Name;
    std::filesystem::create_directory(out);
    // Each run writes into a folder of its own, so OnlyWave finds exactly that run's output.
    const TRun tool = Shell(ShellQuote(HUSHWAVE_CLI) + " -q --no-normalize " + c.Options + " -o " +
                            ShellQuote(out.string()) + " " + ShellQuote(song.string()));
    ASSERT_EQ(tool.Status, 0) << tool.Output;
    const auto applied = dir / (std::string(c.Name) + "_lv2.wav");
    std::string command = LvPath + "lv2apply -i " + ShellQuote(song.string()) + " -o " + ShellQuote(applied.string());
    for (const std::string& pair : c.Controls) command += " -c " + pair;
    command += " " + ShellQuote(c.Uri);
    const TRun host = Shell(command);
    ASSERT_EQ(host.Status, 0) << host.Output;
    const TStereo plugin = ReadWave(applied);
    const TStereo written = ReadWave(OnlyWave(out));
    EXPECT_LE(LargestDifference(plugin, written, c.Latency), 1.0);
    // The delay is silence, and what follows it is not: the comparison above compared sound.
    double before = 0.0, after = 0.0;
    // The delay must be exact silence, and the rest must be louder than 0.01 on average. For
    // example, with 220500 frames and a latency of 4096, after must exceed about 2164.
    for (std::size_t i = 0; i < plugin.L.size(); ++i) (i < c.Latency ? before : after) += std::fabs(plugin.L[i]);
    EXPECT_EQ(before, 0.0);
    EXPECT_GT(after, 0.01 * static_cast<double>(plugin.L.size() - c.Latency));
  }
}

}  // namespace
