#include "cli/commandline.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>

#include "cli/texts.h"
#include "engine/messages.h"
#include "engine/outputnames.h"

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
  std::optional<double> Tempo, Threshold;
  std::optional<int> Velocity;
  std::optional<std::string> Program;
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

// The transcription numbers are read by the settings dialog's own rules (spaces around, a
// leading '+', '.' as the decimal point), so that a text that is no number gets the dialog's
// message rather than the parser's; the parser is then handed the number as the dialog read it.
CLI::Validator DialogNumber(std::string TWaveToMidiEntries::*box) {
  return CLI::Validator(
      [box](std::string& text) -> std::string {
        TWaveToMidiParam param;
        TWaveToMidiEntries entries = SetProperty(param);
        entries.*box = text;
        // Ranges are checked later with every setting; only the number's form matters here.
        if (GetProperty(entries, param) == WaveToMidiMessages::NumberFormat)
          return Translate(WaveToMidiMessages::NumberFormat);
        text = SetProperty(param).*box;
        return {};
      },
      "", "number");
}

// Why `file` cannot be an input, or the empty text when it is a regular file.
std::string InputProblem(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::error_code(errno, std::generic_category()).message();
  if (S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::is_a_directory).message();
  if (!S_ISREG(info.st_mode)) return Text(TText::NotRegularFile);
  return {};
}

// Two inputs that would write the same result file, or a result that would replace an input,
// are refused before anything runs: with several jobs the two writers would interleave their
// frames, with one the second result would silently replace the first.
std::string OutputConflict(const TCommandLine& cmd) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(cmd.OutputDir, ec);
  std::map<fs::path, const fs::path*> writers;  // every result path → the input that writes it
  std::map<fs::path, const fs::path*> inputs;
  for (const auto& file : cmd.Files) inputs.emplace(fs::weakly_canonical(file, ec), &file);

  for (const auto& file : cmd.Files) {
    std::vector<fs::path> results = {OutputWavePath(file, folder, cmd.Params.ProcessMode, cmd.KeyShift)};
    if (cmd.Params.ProcessMode == 1 && cmd.Params.OutputSMF) results.push_back(MidiPath(file, folder));
    for (const auto& result : results) {
      // A result name may already exist as a link; the file it leads to is what gets written.
      const fs::path target = fs::weakly_canonical(result, ec);
      const auto [at, added] = writers.emplace(target, &file);
      if (!added)
        return Format(Text(TText::OutputCollision), {at->second->string(), file.string(), result.string()});
      if (const auto input = inputs.find(target); input != inputs.end())
        return Format(Text(TText::OutputIsInput), {file.string(), input->second->string()});
    }
  }
  return {};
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
  CLI::App app{Text(TText::Description), "hushwave-cli"};
  app.option_defaults()->group(Text(TText::OptionsGroup));
  app.set_help_flag("-h,--help", Text(TText::HelpOption));
  const auto formatter = app.get_formatter();
  formatter->label("Usage", Text(TText::UsageLabel));
  formatter->label("OPTIONS", Text(TText::OptionsLabel));
  formatter->label("Positionals", Text(TText::PositionalsLabel));
  formatter->label("REQUIRED", Text(TText::RequiredLabel));
  TRawOptions raw;
  TParseResult result;
  TCommandLine& cmd = result.Command;

  app.add_option("files", cmd.Files, Text(TText::FilesOption))->required();
  app.add_option("-m,--mode", raw.Mode, Text(TText::ModeOption))
      ->check(CLI::IsMember({"remove", "extract", "band-remove", "band-extract", "key"}))
      ->capture_default_str();
  app.add_option("-o,--output-dir", cmd.OutputDir, Text(TText::OutputDirOption));
  app.add_option("-k,--key", cmd.KeyShift, Text(TText::KeyOption))
      ->check(CLI::Range(-7, 7))
      ->capture_default_str();
  app.add_option("--amp-tolerance", raw.AmpTolerance, Text(TText::AmpToleranceOption))
      ->check(CLI::Range(0.1, 6.0));
  app.add_option("--phase-tolerance", raw.PhaseTolerance, Text(TText::PhaseToleranceOption))
      ->check(CLI::Range(ToleranceMin, ToleranceMax));
  app.add_option("--band", raw.Band, Text(TText::BandOption));
  app.add_flag("--full-range", raw.FullRange, Text(TText::FullRangeOption));
  app.add_option("--balance", raw.Balance, Text(TText::BalanceOption))
      ->check(CLI::Range(BalanceBarMin, BalanceBarMax))
      ->capture_default_str();
  app.add_option("--phase-correction", raw.PhaseCorrection, Text(TText::PhaseCorrectionOption))
      ->check(CLI::Range(PhaseBarMin, PhaseBarMax))
      ->capture_default_str();
  app.add_option("--frame", raw.Frame, Text(TText::FrameOption))
      ->check(CLI::IsMember({2048, 4096, 8192, 16384, 32768}))
      ->capture_default_str();
  app.add_flag("--no-normalize", raw.NoNormalize, Text(TText::NoNormalizeOption));
  app.add_flag("--midi", raw.Midi, Text(TText::MidiOption));
  // A heading of its own in the help; the options themselves belong to the one command.
  const std::string midiGroup = Text(TText::TranscriptionGroup);
  app.add_option("--tempo", raw.Tempo, Text(TText::TempoOption))->group(midiGroup)->transform(DialogNumber(&TWaveToMidiEntries::tempo));
  app.add_option("--quantize", raw.Quantize, Text(TText::QuantizeOption))->group(midiGroup)
      ->check(CLI::IsMember({1, 2, 3, 4, 6, 8}));
  app.add_option("--threshold", raw.Threshold, Text(TText::ThresholdOption))->group(midiGroup)->transform(DialogNumber(&TWaveToMidiEntries::threshold));
  app.add_option("--beats", raw.Beats, Text(TText::BeatsOption))->group(midiGroup)->check(CLI::Range(1, 16));
  app.add_option("--base", raw.Base, Text(TText::BaseOption))->group(midiGroup)
      ->check(CLI::IsMember({2, 4, 8, 16}));
  app.add_option("--program", raw.Program, Text(TText::ProgramOption))->group(midiGroup)->type_name("INT|NAME");
  app.add_option("--velocity", raw.Velocity, Text(TText::VelocityOption))->group(midiGroup)->transform(DialogNumber(&TWaveToMidiEntries::velocity));
  app.add_option("-j,--jobs", cmd.Jobs, Text(TText::JobsOption))->check(CLI::Range(1, 64))->capture_default_str();
  app.add_flag("-q,--quiet", cmd.Quiet, Text(TText::QuietOption));

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    result.ExitCode = 0;
    result.Text = app.help();
    return result;
  } catch (const CLI::ParseError& e) {
    std::ostringstream out;
    out << e.what() << "\n" << Text(TText::HelpHint);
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
    if (!SplitBand(*raw.Band, low, high)) return Usage(Text(TText::BandFormat));
    p.LowFreq = BarPositionToFreq(FreqToBarPosition(low));
    p.HighFreq = BarPositionToFreq(FreqToBarPosition(high));
  }
  if (p.LowFreq > p.HighFreq) return Usage(Translate(Messages::ReversedBand));
  p.FullRange = raw.FullRange;
  p.Balance = GetBalance(raw.Balance);
  p.PhaseCorrection = GetPhase(raw.PhaseCorrection);
  p.FrameLength = raw.Frame;
  p.NormalizeOn = !raw.NoNormalize;
  p.OutputSMF = raw.Midi;
  if (raw.Midi && p.ProcessMode != 1) return Usage(Text(TText::MidiNeedsExtract));

  // The transcription settings go through the very checks of the settings dialog.
  // The numbers arrive as numbers; the dialog's entries show them as their shortest text, which
  // reads back as the very same value.
  TWaveToMidiParam given = cmd.MidiParam;
  given.threshold = raw.Threshold.value_or(given.threshold);
  given.tempo = raw.Tempo.value_or(given.tempo);
  given.velocity = raw.Velocity.value_or(given.velocity);
  TWaveToMidiEntries entries = SetProperty(given);
  if (raw.Quantize) entries.quantizeIndex = QuantizeIndex.at(*raw.Quantize);
  if (raw.Beats) entries.beatsIndex = *raw.Beats - 1;
  if (raw.Base) entries.baseIndex = BaseIndex.at(*raw.Base);
  if (raw.Program) {
    const auto index = ProgramIndex(*raw.Program);
    if (!index) return Usage(Text(TText::ProgramFormat));
    entries.programIndex = *index;
  }
  const std::string problem = GetProperty(entries, cmd.MidiParam);
  if (!problem.empty()) return Usage(Translate(problem));

  for (const auto& file : cmd.Files) {
    const std::string problem = InputProblem(file);
    if (!problem.empty()) return Usage(file.string() + ": " + problem);
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(cmd.OutputDir, ec))
    return Usage(Format(Text(TText::OutputFolderMissing), {cmd.OutputDir.string()}));
  const std::string conflict = OutputConflict(cmd);
  if (!conflict.empty()) return Usage(conflict);

  result.Run = true;
  return result;
}
