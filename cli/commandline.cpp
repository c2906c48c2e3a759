/*
 * Turns the program's arguments into a checked TCommandLine, or into the text and exit code to
 * print instead. ParseCommandLine declares every option with CLI11. Values that feed the settings
 * are first gathered in a TRawOptions and placed on the same control positions the desktop window
 * uses, then turned into TSettings. The checks then run in order: options that must go together,
 * the result format's options, the input files, the output folder, and finally clashes between
 * output files. Help returns exit code 0, any refusal returns through Usage with code 2, and only
 * a command that passes every check gets Run set.
 */
#include "cli/commandline.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>

#include "cli/texts.h"
#include "engine/outputnames.h"
#include "song/outputconflict.h"
#include "song/processsong.h"
#include "ui/controls/controlscale.h"

namespace {

// The keys must be exactly the words the --mode check accepts, because ParseCommandLine looks the
// chosen word up with at(), which throws on a missing key.
const std::map<std::string, TMode> ModeNames = {{"remove", TMode::RemoveVocal},
                                                {"extract", TMode::ExtractVocal},
                                                {"band-remove", TMode::RemoveBand},
                                                {"band-extract", TMode::ExtractBand},
                                                {"key", TMode::KeyOnly}};

// Time-signature denominator → the power of two the settings keep.
const std::map<int, int> BaseExponent = {{2, 1}, {4, 2}, {8, 3}, {16, 4}};

// Holds options as they were typed, before conversion; an empty optional means the option was not
// given, so the mode or transcription default stays in place.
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
  std::string Format = "wav";
  bool Tags = false;
  // Tags and NoTags cannot both be set because each flag excludes the other; with neither set,
  // tagging is left at its default.
  bool NoTags = false;
};

// Exit code 2 marks a refused command line, apart from help, which exits with 0.
TParseResult Usage(const std::string& text) {
  TParseResult r;
  r.ExitCode = 2;
  r.Text = text;
  return r;
}

// "150:10000" → two numbers; false when the text is not of that form.
bool SplitBand(const std::string& text, double& low, double& high) {
  // Splits at the first colon only, so "150:10000:3" leaves "10000:3" as the high side; stod reads
  // only 10000 of its 7 characters, and the length check below refuses the whole text.
  const auto colon = text.find(':');
  if (colon == std::string::npos) return false;
  try {
    std::size_t used = 0;
    const std::string a = text.substr(0, colon), b = text.substr(colon + 1);
    low = std::stod(a, &used);
    // The used count refuses trailing text such as "150Hz"; an empty side makes stod throw, which
    // is caught below.
    if (used != a.size()) return false;
    high = std::stod(b, &used);
    if (used != b.size()) return false;
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// CLI11's range checks let NaN through (every comparison with it is false), and an infinity is a
// number to the parser: both are refused here, for every option that takes a number.
CLI::Validator Finite() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        double value = 0.0;
        try {
          std::size_t used = 0;
          // stod reads the spellings "nan" and "inf", so those values reach isfinite and are
          // refused; returning an empty text means the value passes.
          value = std::stod(text, &used);
        } catch (const std::exception&) {
          return {};  // not a number at all: the parser says so in its own words
        }
        return std::isfinite(value) ? std::string() : Format(Text(TText::NotFinite), {text});
      },
      "", "finite");
}

// Why `file` cannot be an input, or the empty text when it is a regular file.
std::string InputProblem(const std::filesystem::path& file) {
  struct stat info {};
  // stat follows symbolic links, so a link to a regular file is accepted; a failed stat reports
  // the system's text for errno, such as the one for a missing file.
  if (::stat(file.c_str(), &info) != 0) return std::error_code(errno, std::generic_category()).message();
  if (S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::is_a_directory).message();
  if (!S_ISREG(info.st_mode)) return Say(Messages::NotRegularFile);
  return {};
}

// Two inputs that would write the same result file, or a result that would replace an input,
// are refused before anything runs: with several jobs the two writers would interleave their
// frames, with one the second result would silently replace the first.
std::string OutputConflict(const TCommandLine& cmd) {
  std::error_code ec;
  // The error_code overload keeps a failure from throwing. ParseCommandLine has already confirmed
  // that the folder exists before this runs.
  const std::filesystem::path folder = std::filesystem::weakly_canonical(cmd.OutputDir, ec);
  std::vector<TSongJob> jobs;
  jobs.reserve(cmd.Files.size());
  // Jobs are built in the same order as the input files, so the indexes in the conflict select the
  // two file names directly.
  for (const auto& file : cmd.Files) jobs.push_back({file, folder, cmd.KeyShift, {}, 1, cmd.KeyMethod, cmd.Result});
  const auto conflict = FindOutputConflict(jobs, cmd.Settings);
  if (!conflict) return {};
  const std::string writer = cmd.Files[conflict->Writer].string(), other = cmd.Files[conflict->Other].string();
  if (conflict->ReplacesSource) return Format(Text(TText::OutputIsInput), {writer, other});
  return Format(Text(TText::OutputCollision), {other, writer, conflict->Result.string()});
}

std::optional<int> ProgramIndex(const std::string& text) {
  try {
    std::size_t used = 0;
    const int number = std::stoi(text, &used);
    // A whole number must lie between 0 and 127. "200" is refused at once and not tried as a name,
    // while text such as "1abc", or a number too large for int, falls through to the name lookup.
    if (used == text.size()) return (number >= 0 && number <= 127) ? std::optional<int>(number) : std::nullopt;
  } catch (const std::exception&) {
  }
  const int found = FindProgramByName(text);
  // A negative index from the name lookup means no program has that name.
  return found >= 0 ? std::optional<int>(found) : std::nullopt;
}

// Why the format's options cannot be used, or the empty text.
std::string ResultOptionText(const TResultOptions& options) {
  const std::string name = ResultFormatName(options.Format);
  // Range messages receive the format's lowest and highest allowed values as text; the other
  // messages receive only the format name.
  const auto words = [&](TText id, const std::optional<TValueRange>& range) {
    return range ? Format(Text(id), {name, std::to_string(range->Low), std::to_string(range->High)})
                 : Format(Text(id), {name});
  };
  switch (CheckResultOptions(options)) {
    case TResultOptionProblem::None: return {};
    case TResultOptionProblem::NoQuality: return words(TText::NoQuality, std::nullopt);
    case TResultOptionProblem::QualityRange: return words(TText::QualityRange, QualityRange(options.Format));
    case TResultOptionProblem::NoBitrate: return words(TText::NoBitrate, std::nullopt);
    case TResultOptionProblem::BitrateRange: return words(TText::BitrateRange, BitrateRange(options.Format));
    case TResultOptionProblem::BothQualityAndBitrate: return Text(TText::QualityAndBitrate);
  }
  // Reached only if the check returns a value that no case above handles.
  return {};
}

}  // namespace

TParseResult ParseCommandLine(int argc, char** argv) {
  CLI::App app{Text(TText::Description), "hushwave-cli"};
  // Sets the help group for every option added after this line; the transcription options below
  // move themselves to a heading of their own.
  app.option_defaults()->group(Text(TText::OptionsGroup));
  app.set_help_flag("-h,--help", Text(TText::HelpOption));
  const auto formatter = app.get_formatter();
  formatter->label("Usage", Text(TText::UsageLabel));
  formatter->label("OPTIONS", Text(TText::OptionsLabel));
  formatter->label("Positionals", Text(TText::PositionalsLabel));
  formatter->label("REQUIRED", Text(TText::RequiredLabel));
  TRawOptions raw;
  TParseResult result;
  // Options that need no conversion write straight into the command that is returned.
  TCommandLine& cmd = result.Command;

  // A missing file list raises a ParseError, so it ends as a usage message with exit code 2.
  app.add_option("files", cmd.Files, Text(TText::FilesOption))->required();
  app.add_option("-m,--mode", raw.Mode, Text(TText::ModeOption))
      ->check(CLI::IsMember({"remove", "extract", "band-remove", "band-extract", "key"}))
      ->capture_default_str();
  app.add_option("-o,--output-dir", cmd.OutputDir, Text(TText::OutputDirOption));
  app.add_option("-k,--key", cmd.KeyShift, Text(TText::KeyOption))->check(CLI::Range(-7, 7))->capture_default_str();
  // KeyMethod changes only when the flag appears; otherwise the command's default method stays.
  app.add_flag_callback(
      "--classic-key", [&cmd] { cmd.KeyMethod = TKeyMethod::Classic; }, Text(TText::ClassicKeyOption));
  app.add_option("--amp-tolerance", raw.AmpTolerance, Text(TText::AmpToleranceOption))
      ->check(Finite() & CLI::Range(SettingLimits::AmpToleranceMinDb, SettingLimits::AmpToleranceMaxDb));
  app.add_option("--phase-tolerance", raw.PhaseTolerance, Text(TText::PhaseToleranceOption))
      ->check(CLI::Range(ToleranceBarMin, ToleranceBarMax));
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
  app.add_option("--tempo", raw.Tempo, Text(TText::TempoOption))->group(midiGroup)->check(Finite());
  app.add_option("--quantize", raw.Quantize, Text(TText::QuantizeOption))
      ->group(midiGroup)
      ->check(CLI::IsMember({1, 2, 3, 4, 6, 8}));
  app.add_option("--threshold", raw.Threshold, Text(TText::ThresholdOption))->group(midiGroup)->check(Finite());
  app.add_option("--beats", raw.Beats, Text(TText::BeatsOption))->group(midiGroup)->check(CLI::Range(1, 16));
  app.add_option("--base", raw.Base, Text(TText::BaseOption))->group(midiGroup)->check(CLI::IsMember({2, 4, 8, 16}));
  app.add_option("--program", raw.Program, Text(TText::ProgramOption))->group(midiGroup)->type_name("INT|NAME");
  // Velocity has no range check here; CheckTranscription judges it together with the other
  // transcription values after parsing.
  app.add_option("--velocity", raw.Velocity, Text(TText::VelocityOption))->group(midiGroup);
  app.add_option("-j,--jobs", cmd.Jobs, Text(TText::JobsOption))->check(CLI::Range(1, 64))->capture_default_str();
  app.add_flag("-q,--quiet", cmd.Quiet, Text(TText::QuietOption));
  app.add_flag("--skip-existing", cmd.SkipExisting, Text(TText::SkipExistingOption));
  app.add_option("--format", raw.Format, Text(TText::FormatOption))
      ->check(CLI::IsMember({"wav", "wav24", "flac", "mp3", "ogg", "opus", "m4a"}))
      ->capture_default_str();
  // Quality and bitrate are checked after parsing, against the ranges of the chosen format.
  app.add_option("--quality", cmd.Result.Quality, Text(TText::QualityOption));
  app.add_option("--bitrate", cmd.Result.Bitrate, Text(TText::BitrateOption));
  auto* tags = app.add_flag("--tags", raw.Tags, Text(TText::TagsOption));
  app.add_flag("--no-tags", raw.NoTags, Text(TText::NoTagsOption))->excludes(tags);
  auto* suggest = app.add_flag("--suggest", cmd.Suggest, Text(TText::SuggestOption));
  app.add_flag("--auto", cmd.Auto, Text(TText::AutoOption))->excludes(suggest);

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

  // The desktop program starts in vocal removal with its defaults; choosing vocal removal or
  // extraction applies that mode's defaults, the other modes keep what was there. Every value then
  // goes onto its control's scale, as the window would have it.
  TControlPositions positions;
  ApplyModeDefaults(positions);
  // The lookup cannot throw, because the --mode check already limits the word to the map's keys.
  positions.Mode = static_cast<int>(ModeNames.at(raw.Mode));
  ApplyModeDefaults(positions);

  // The tolerance was range-checked in dB while parsing; only its position on the bar is stored.
  if (raw.AmpTolerance) positions.AmpBar = DbToAmpBar(*raw.AmpTolerance);
  if (raw.PhaseTolerance) positions.PhaseBar = *raw.PhaseTolerance;
  if (raw.Band) {
    double low = 0.0, high = 0.0;
    if (!SplitBand(*raw.Band, low, high)) return Usage(Text(TText::BandFormat));
    // Only edges the band sliders can reach: 20 Hz to 21929.6 Hz.
    const auto reachable = [](double hz) {
      return std::isfinite(hz) && hz >= SettingLimits::BandMinHz && hz <= SettingLimits::BandMaxHz;
    };
    // The two limits in the message are fixed text and have to be kept equal to the band limits by
    // hand.
    if (!reachable(low) || !reachable(high)) return Usage(Format(Text(TText::BandRange), {"20", "21929.6"}));
    positions.LowFreqBar = FreqToBarPosition(low);
    positions.HighFreqBar = FreqToBarPosition(high);
  }
  // With --full-range, the band edges from --band are still stored, but the band limit is turned
  // off.
  positions.BandLimitChecked = !raw.FullRange;
  positions.BalanceBar = raw.Balance;
  positions.PhaseCorrectionBar = raw.PhaseCorrection;
  positions.FrameIndex = FrameIndexOf(raw.Frame).value_or(FrameIndexDefault);

  TSettings rest;
  rest.Normalize = !raw.NoNormalize;
  rest.WriteMidi = raw.Midi;
  TWaveToMidiParam& midi = rest.Transcription;
  // value_or keeps the transcription default for any option that was not given.
  midi.threshold = raw.Threshold.value_or(midi.threshold);
  midi.tempo = raw.Tempo.value_or(midi.tempo);
  midi.velocity = raw.Velocity.value_or(midi.velocity);
  if (raw.Quantize) midi.quantize = *raw.Quantize;
  if (raw.Beats) midi.beats = *raw.Beats;
  // The lookup cannot throw, because --base only accepts 2, 4, 8 or 16; for example, 8 is stored
  // as 3.
  if (raw.Base) midi.base = BaseExponent.at(*raw.Base);
  if (raw.Program) {
    const auto index = ProgramIndex(*raw.Program);
    if (!index) return Usage(Text(TText::ProgramFormat));
    midi.program = *index;
  }
  // The settings come from the positions, so the command line gets the same rounding the window
  // would apply.
  cmd.Settings = SettingsFromPositions(positions, rest);
  const TSettings& p = cmd.Settings;

  // The edge order is checked in Hz after conversion, so "--band 10000:150" is refused here rather
  // than by SplitBand.
  if (p.Band.LowHz > p.Band.HighHz) return Usage(ReversedBandText());
  if (raw.Midi && p.Mode != TMode::ExtractVocal) return Usage(Text(TText::MidiNeedsExtract));
  if ((cmd.Suggest || cmd.Auto) && !IsVocalMode(p.Mode)) return Usage(Text(TText::SuggestNeedsVocal));
  if (const auto problem = CheckTranscription(midi); problem != TTranscriptionProblem::None)
    return Usage(TranscriptionText(problem));

  TResultOptions& out = cmd.Result;
  // Falls back to WAV if the format name is not recognised.
  out.Format = ResultFormatNamed(raw.Format).value_or(TResultFormat::Wav);
  // --no-tags is tested first; the two flags exclude each other anyway.
  out.Tagging = raw.NoTags ? TTagging::None : raw.Tags ? TTagging::Always : TTagging::Default;
  // Titles written into the result's tags follow the program's interface language.
  out.Language = CurrentLanguage() == TLanguage::Japanese ? TTitleLanguage::Japanese : TTitleLanguage::English;
  if (const std::string problem = ResultOptionText(out); !problem.empty()) return Usage(problem);

  for (const auto& file : cmd.Files) {
    const std::string problem = InputProblem(file);
    // The first input that is not a regular file stops parsing, and its path comes before the
    // reason.
    if (!problem.empty()) return Usage(file.string() + ": " + problem);
  }
  std::error_code ec;
  // The error_code overload makes a folder that cannot be checked count as missing instead of
  // throwing.
  if (!std::filesystem::is_directory(cmd.OutputDir, ec))
    return Usage(Format(Text(TText::OutputFolderMissing), {cmd.OutputDir.string()}));
  // The conflict check comes last because it needs the settings, the result options, the valid
  // inputs and an existing output folder.
  const std::string conflict = OutputConflict(cmd);
  if (!conflict.empty()) return Usage(conflict);

  // Run is set only here, after every check has passed.
  result.Run = true;
  return result;
}
