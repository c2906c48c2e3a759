#include "cli/commandline.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <map>
#include <optional>
#include <sstream>

#include "engine/messages.h"

namespace {

const std::map<std::string, unsigned> ModeNames = {
    {"remove", 0}, {"extract", 1}, {"band-remove", 2}, {"band-extract", 3}, {"key", 4}};

// Grid steps per quarter note → the index of the dialog's quantise list.
const std::map<int, int> QuantizeIndex = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {3, 4}, {6, 5}};
// Time-signature denominator → the index of the dialog's base list.
const std::map<int, int> BaseIndex = {{2, 0}, {4, 1}, {8, 2}, {16, 3}};

struct TRawOptions {
  std::string Mode = "remove";
  std::optional<double> AmpTolerance;
  std::optional<int> PhaseTolerance;
  std::optional<std::string> Band;
  bool FullRange = false;
  int Balance = 50;
  int PhaseCorrection = 0;
  int Frame = 16384;
  bool NoNormalize = false;
  bool Midi = false;
  std::optional<std::string> Tempo, Threshold, Velocity, Program;
  std::optional<int> Quantize, Beats, Base;
};

TParseResult Usage(const std::string& text) {
  TParseResult r;
  r.ExitCode = 2;
  r.Text = text;
  return r;
}

// "150:10000" → two numbers; false when the text is not of that form.
bool SplitBand(const std::string& text, double& low, double& high) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return false;
  try {
    std::size_t used = 0;
    const std::string a = text.substr(0, colon), b = text.substr(colon + 1);
    low = std::stod(a, &used);
    if (used != a.size()) return false;
    high = std::stod(b, &used);
    if (used != b.size()) return false;
  } catch (const std::exception&) {
    return false;
  }
  return std::isfinite(low) && std::isfinite(high) && low > 0.0 && high > 0.0;
}

std::optional<int> ProgramIndex(const std::string& text) {
  try {
    std::size_t used = 0;
    const int number = std::stoi(text, &used);
    if (used == text.size()) return (number >= 0 && number <= 127) ? std::optional<int>(number) : std::nullopt;
  } catch (const std::exception&) {
  }
  const int found = FindProgramByName(text);
  return found >= 0 ? std::optional<int>(found) : std::nullopt;
}

}  // namespace

TParseResult ParseCommandLine(int argc, char** argv) {
  CLI::App app{"Hushwave: removes or extracts the lead vocal of stereo WAV songs, removes or extracts a band,\n"
               "shifts the key and writes the sung melody as a MIDI file.",
               "hushwave-cli"};
  TRawOptions raw;
  TParseResult result;
  TCommandLine& cmd = result.Command;

  app.add_option("files", cmd.Files, "WAV files to process, each like one checked list entry")->required();
  app.add_option("-m,--mode", raw.Mode, "remove|extract|band-remove|band-extract|key")
      ->check(CLI::IsMember({"remove", "extract", "band-remove", "band-extract", "key"}))
      ->capture_default_str();
  app.add_option("-o,--output-dir", cmd.OutputDir, "folder for the results (default: the current folder)");
  app.add_option("-k,--key", cmd.KeyShift, "key shift in semitones for every file")
      ->check(CLI::Range(-7, 7))
      ->capture_default_str();
  app.add_option("--amp-tolerance", raw.AmpTolerance, "amplitude tolerance in dB, 0.1..6.0 (default: the mode's)")
      ->check(CLI::Range(0.1, 6.0));
  app.add_option("--phase-tolerance", raw.PhaseTolerance, "phase tolerance in degrees, 1..60 (default: the mode's)")
      ->check(CLI::Range(ToleranceMin, ToleranceMax));
  app.add_option("--band", raw.Band, "band edges in Hz, LOW:HIGH (default: the mode's band)");
  app.add_flag("--full-range", raw.FullRange, "switch the band limit off (vocal modes process the whole spectrum)");
  app.add_option("--balance", raw.Balance, "balance position 1..99, 50 = centre")
      ->check(CLI::Range(BalanceBarMin, BalanceBarMax))
      ->capture_default_str();
  app.add_option("--phase-correction", raw.PhaseCorrection, "phase correction in degrees, -45..45")
      ->check(CLI::Range(PhaseBarMin, PhaseBarMax))
      ->capture_default_str();
  app.add_option("--frame", raw.Frame, "FFT frame length")
      ->check(CLI::IsMember({2048, 4096, 8192, 16384, 32768}))
      ->capture_default_str();
  app.add_flag("--no-normalize", raw.NoNormalize, "leave the level as it comes out");
  app.add_flag("--midi", raw.Midi, "with --mode extract: also write <name>.mid from the extracted vocal");
  auto* midiGroup = app.add_option_group("transcription", "settings of the MIDI transcription (with --midi)");
  midiGroup->add_option("--tempo", raw.Tempo, "quarter notes per minute, 24..240 (default 100)");
  midiGroup->add_option("--quantize", raw.Quantize, "grid steps per quarter note: 1|2|3|4|6|8 (default 4)")
      ->check(CLI::IsMember({1, 2, 3, 4, 6, 8}));
  midiGroup->add_option("--threshold", raw.Threshold, "input sensitivity in dB, -100..0 (default -45)");
  midiGroup->add_option("--beats", raw.Beats, "beats per bar, 1..16 (default 4)")->check(CLI::Range(1, 16));
  midiGroup->add_option("--base", raw.Base, "the time signature's denominator: 2|4|8|16 (default 4)")
      ->check(CLI::IsMember({2, 4, 8, 16}));
  midiGroup->add_option("--program", raw.Program, "General MIDI programme, 0..127 or a name (default 48, Strings)");
  midiGroup->add_option("--velocity", raw.Velocity, "velocity of every note, 0..127 (default 96)");
  app.add_option("-j,--jobs", cmd.Jobs, "files processed at once")->check(CLI::Range(1, 64))->capture_default_str();
  app.add_flag("-q,--quiet", cmd.Quiet, "print nothing but errors");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    result.ExitCode = 0;
    result.Text = app.help();
    return result;
  } catch (const CLI::ParseError& e) {
    std::ostringstream out;
    out << e.what() << "\nRun with --help for the options.";
    return Usage(out.str());
  }

  TProcessParams& p = cmd.Params;
  // The desktop program starts in vocal removal with its defaults; choosing vocal removal or
  // extraction applies that mode's defaults, the other modes keep what was there.
  TProcessParams start;
  start.ProcessMode = 0;
  ApplyModeDefaults(start);
  p = start;
  p.ProcessMode = ModeNames.at(raw.Mode);
  ApplyModeDefaults(p);

  if (raw.AmpTolerance) p.AmpTolerance = static_cast<int>(std::lround(*raw.AmpTolerance * 10.0));
  if (raw.PhaseTolerance) p.PhaseTolerance = *raw.PhaseTolerance;
  if (raw.Band) {
    double low = 0.0, high = 0.0;
    if (!SplitBand(*raw.Band, low, high)) return Usage("--band: expected LOW:HIGH in Hz, for example 150:10000");
    p.LowFreq = BarPositionToFreq(FreqToBarPosition(low));
    p.HighFreq = BarPositionToFreq(FreqToBarPosition(high));
  }
  if (p.LowFreq > p.HighFreq) return Usage(Messages::ReversedBand);
  p.FullRange = raw.FullRange;
  p.Balance = GetBalance(raw.Balance);
  p.PhaseCorrection = GetPhase(raw.PhaseCorrection);
  p.FrameLength = raw.Frame;
  p.NormalizeOn = !raw.NoNormalize;
  p.OutputSMF = raw.Midi;
  if (raw.Midi && p.ProcessMode != 1) return Usage("--midi works with --mode extract only");

  // The transcription settings go through the very checks of the settings dialog.
  TWaveToMidiEntries entries = SetProperty(cmd.MidiParam);
  if (raw.Threshold) entries.threshold = *raw.Threshold;
  if (raw.Tempo) entries.tempo = *raw.Tempo;
  if (raw.Velocity) entries.velocity = *raw.Velocity;
  if (raw.Quantize) entries.quantizeIndex = QuantizeIndex.at(*raw.Quantize);
  if (raw.Beats) entries.beatsIndex = *raw.Beats - 1;
  if (raw.Base) entries.baseIndex = BaseIndex.at(*raw.Base);
  if (raw.Program) {
    const auto index = ProgramIndex(*raw.Program);
    if (!index) return Usage("--program: expected 0..127 or a programme name such as \"Strings\"");
    entries.programIndex = *index;
  }
  const std::string problem = GetProperty(entries, cmd.MidiParam);
  if (!problem.empty()) return Usage(problem);

  for (const auto& file : cmd.Files) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return Usage(file.string() + ": no such file");
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(cmd.OutputDir, ec))
    return Usage(cmd.OutputDir.string() + ": the output folder does not exist");

  result.Run = true;
  return result;
}
