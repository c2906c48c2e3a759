/*
 * Parses, checks and formats the seven transcription settings, and maps programme names to
 * numbers. GetProperty turns the dialog's texts and list indices into a TWaveToMidiParam,
 * CheckTranscription checks an already filled one against the same bounds, and SetProperty goes
 * the other way. All three share the limits in WaveToMidiLimits. The number readers strip
 * surrounding spaces and one '+' before std::from_chars, so the locale never changes what a text
 * means.
 */
#include "midi/wavetomidiparam.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

// The index is the programme number; in each of its passes FindProgramByName searches this list
// before GeneralMidiNames.
const std::array<const char*, 128> ProgramNames{
    "Piano 1",      "Piano 2",      "Piano 3",      "Honky-tonk",   "E.Piano 1",    "E.Piano 2",    "Harpsichord",
    "Clav.",        "Celesta",      "Glockenspiel", "Music Box",    "Vibraphone",   "Marimba",      "Xylophone",
    "Tubular-bell", "Santur",       "Organ 1",      "Organ 2",      "Organ 3",      "Church Org.1", "Reed Organ",
    "Accordion Fr", "Harmonica",    "Bandoneon",    "Nylon-str.Gt", "Steel-str.Gt", "Jazz Gt.",     "Clean Gt.",
    "Muted Gt.",    "Overdrive Gt", "DistortionGt", "Gt.Harmonics", "Acoustic Bs.", "Fingered Bs.", "Picked Bs.",
    "Fretless Bs.", "Slap Bass 1",  "Slap Bass 2",  "Synth Bass 1", "Synth Bass 2", "Violin",       "Viola",
    "Cello",        "Contrabass",   "Tremolo Str",  "PizzicatoStr", "Harp",         "Timpani",      "Strings",
    "Slow Strings", "Syn.Strings1", "Syn.Strings2", "Choir Aahs",   "Voice Oohs",   "SynVox",       "OrchestraHit",
    "Trumpet",      "Trombone",     "Tuba",         "MutedTrumpet", "French Horn",  "Brass 1",      "Synth Brass1",
    "Synth Brass2", "Soprano Sax",  "Alto Sax",     "Tenor Sax",    "Baritone Sax", "Oboe",         "English Horn",
    "Bassoon",      "Clarinet",     "Piccolo",      "Flute",        "Recorder",     "Pan Flute",    "Bottle Blow",
    "Shakuhachi",   "Whistle",      "Ocarina",      "Square Wave",  "Saw Wave",     "Syn.Calliope", "Chiffer Lead",
    "Charang",      "Solo Vox",     "5th Saw Wave", "Bass & Lead",  "Fantasia",     "Warm Pad",     "Polysynth",
    "Space Voice",  "Bowed Glass",  "Metal Pad",    "Halo Pad",     "Sweep Pad",    "Ice Rain",     "Soundtrack",
    "Crystal",      "Atmosphere",   "Brightness",   "Goblin",       "Echo Drops",   "Star Theme",   "Sitar",
    "Banjo",        "Shamisen",     "Koto",         "Kalimba",      "Bag Pipe",     "Fiddle",       "Shanai",
    "Tinkle Bell",  "Agogo",        "Steel Drums",  "Woodblock",    "Taiko",        "Melo. Tom 1",  "Synth Drum",
    "Reverse Cym.", "Gt.FretNoise", "Breath Noise", "Seashore",     "Bird",         "Telephone 1",  "Helicopter",
    "Applause",     "Gun Shot",
};

// Indexed the same way as ProgramNames, so a match in either list gives the same programme number.
const std::array<const char*, 128> GeneralMidiNames{
    "Acoustic Grand Piano",
    "Bright Acoustic Piano",
    "Electric Grand Piano",
    "Honky-tonk Piano",
    "Electric Piano 1",
    "Electric Piano 2",
    "Harpsichord",
    "Clavi",
    "Celesta",
    "Glockenspiel",
    "Music Box",
    "Vibraphone",
    "Marimba",
    "Xylophone",
    "Tubular Bells",
    "Dulcimer",
    "Drawbar Organ",
    "Percussive Organ",
    "Rock Organ",
    "Church Organ",
    "Reed Organ",
    "Accordion",
    "Harmonica",
    "Tango Accordion",
    "Acoustic Guitar (nylon)",
    "Acoustic Guitar (steel)",
    "Electric Guitar (jazz)",
    "Electric Guitar (clean)",
    "Electric Guitar (muted)",
    "Overdriven Guitar",
    "Distortion Guitar",
    "Guitar Harmonics",
    "Acoustic Bass",
    "Electric Bass (finger)",
    "Electric Bass (pick)",
    "Fretless Bass",
    "Slap Bass 1",
    "Slap Bass 2",
    "Synth Bass 1",
    "Synth Bass 2",
    "Violin",
    "Viola",
    "Cello",
    "Contrabass",
    "Tremolo Strings",
    "Pizzicato Strings",
    "Orchestral Harp",
    "Timpani",
    "String Ensemble 1",
    "String Ensemble 2",
    "Synth Strings 1",
    "Synth Strings 2",
    "Choir Aahs",
    "Voice Oohs",
    "Synth Voice",
    "Orchestra Hit",
    "Trumpet",
    "Trombone",
    "Tuba",
    "Muted Trumpet",
    "French Horn",
    "Brass Section",
    "Synth Brass 1",
    "Synth Brass 2",
    "Soprano Sax",
    "Alto Sax",
    "Tenor Sax",
    "Baritone Sax",
    "Oboe",
    "English Horn",
    "Bassoon",
    "Clarinet",
    "Piccolo",
    "Flute",
    "Recorder",
    "Pan Flute",
    "Blown Bottle",
    "Shakuhachi",
    "Whistle",
    "Ocarina",
    "Lead 1 (square)",
    "Lead 2 (sawtooth)",
    "Lead 3 (calliope)",
    "Lead 4 (chiff)",
    "Lead 5 (charang)",
    "Lead 6 (voice)",
    "Lead 7 (fifths)",
    "Lead 8 (bass + lead)",
    "Pad 1 (new age)",
    "Pad 2 (warm)",
    "Pad 3 (polysynth)",
    "Pad 4 (choir)",
    "Pad 5 (bowed)",
    "Pad 6 (metallic)",
    "Pad 7 (halo)",
    "Pad 8 (sweep)",
    "FX 1 (rain)",
    "FX 2 (soundtrack)",
    "FX 3 (crystal)",
    "FX 4 (atmosphere)",
    "FX 5 (brightness)",
    "FX 6 (goblins)",
    "FX 7 (echoes)",
    "FX 8 (sci-fi)",
    "Sitar",
    "Banjo",
    "Shamisen",
    "Koto",
    "Kalimba",
    "Bag pipe",
    "Fiddle",
    "Shanai",
    "Tinkle Bell",
    "Agogo",
    "Steel Drums",
    "Woodblock",
    "Taiko Drum",
    "Melodic Tom",
    "Synth Drum",
    "Reverse Cymbal",
    "Guitar Fret Noise",
    "Breath Noise",
    "Seashore",
    "Bird Tweet",
    "Telephone Ring",
    "Helicopter",
    "Applause",
    "Gunshot",
};

namespace {
// Folds only A–Z, whatever the locale; every other byte, including the bytes of UTF-8 sequences,
// passes unchanged, so a name with non-ASCII letters matches only when those letters are exact.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares byte for byte after folding, so a length mismatch decides at once: "Strings " with a
// trailing space does not equal "Strings".
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// The text between surrounding spaces, without one leading '+' ("+5" is 5, "+-5" stays invalid).
std::string_view NumberText(std::string_view text) {
  // An empty text, or one of spaces only, gives an empty view, which both readers reject.
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  // Only ' ' is trimmed, so a tab or newline stays and makes the parse fail; find_last_not_of
  // cannot return npos here because a non-space was found.
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  // from_chars accepts '-' but not '+', so one '+' is removed here; a lone "+" is kept and then
  // fails as a number.
  if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  return text;
}

// from_chars ignores the locale: a desktop session in a comma-decimal language still reads "96.5".
std::optional<double> ToDouble(std::string_view text) {
  text = NumberText(text);
  double value = 0.0;
  // from_chars also reads "inf" and "nan" and reports out of range for "1e999"; the isfinite test
  // and the error test turn both into nullopt.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The parse must reach the end of the text, so "96.5x" or "1,5" fails instead of yielding the
  // number at its start.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<int> ToInt(std::string_view text) {
  text = NumberText(text);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// to_chars without a format writes the shortest text that reads back to the same double, which is
// what lets GetProperty recover the value exactly; 32 bytes hold the longest such form of any
// double.
std::string ShortestText(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}
}  // namespace

// Two passes over both lists: every exact match is sought before any case-folded one, so an exact
// name in GeneralMidiNames wins over a name in ProgramNames that differs only in case. Within a
// pass, the lower index wins.
int FindProgramByName(std::string_view name) {
  for (const auto* names : {&ProgramNames, &GeneralMidiNames}) {
    for (std::size_t i = 0; i < names->size(); ++i)
      if (name == (*names)[i]) return static_cast<int>(i);
  }
  for (const auto* names : {&ProgramNames, &GeneralMidiNames}) {
    for (std::size_t i = 0; i < names->size(); ++i)
      if (EqualIgnoringCase(name, (*names)[i])) return static_cast<int>(i);
  }
  return -1;
}

// A parse failure returns at once, with the fields parsed before it already written. For example,
// threshold "-200" and tempo "abc" store -200 and report NumberFormat, because both texts are read
// before either range is checked.
TTranscriptionProblem GetProperty(const TWaveToMidiEntries& entries, TWaveToMidiParam& param) {
  using namespace WaveToMidiLimits;

  const auto threshold = ToDouble(entries.threshold);
  if (!threshold) return TTranscriptionProblem::NumberFormat;
  param.threshold = *threshold;
  const auto tempo = ToDouble(entries.tempo);
  if (!tempo) return TTranscriptionProblem::NumberFormat;
  param.tempo = *tempo;

  if (param.threshold < ThresholdMin || param.threshold > ThresholdMax) return TTranscriptionProblem::ThresholdRange;
  if (param.tempo < TempoMin || param.tempo > TempoMax) return TTranscriptionProblem::TempoRange;

  const auto inList = [](int index, int count) { return index >= 0 && index < count; };
  if (inList(entries.quantizeIndex, static_cast<int>(QuantizeByIndex.size())))
    param.quantize = QuantizeByIndex[entries.quantizeIndex];
  // Index 0 … 15 gives beats 1 … 16, and below, index 0 … 3 gives base 1 … 4; SetProperty
  // subtracts the same 1.
  if (inList(entries.beatsIndex, BeatsMax)) param.beats = entries.beatsIndex + 1;
  if (inList(entries.baseIndex, BaseMax)) param.base = entries.baseIndex + 1;
  if (inList(entries.programIndex, ProgramCount)) param.program = entries.programIndex;

  // Velocity is parsed only after the list values have been taken, so a bad velocity still leaves
  // quantize, beats, base and program updated.
  const auto velocity = ToInt(entries.velocity);
  if (!velocity) return TTranscriptionProblem::NumberFormat;
  param.velocity = *velocity;
  // Taken as unsigned, every negative value is 128 or more too.
  if (static_cast<unsigned>(param.velocity) > static_cast<unsigned>(VelocityMax))
    return TTranscriptionProblem::VelocityRange;
  return TTranscriptionProblem::None;
}

// Unlike GetProperty, it writes nothing, and it tests threshold and tempo for finiteness itself: a
// NaN fails every comparison and would otherwise pass both range tests.
TTranscriptionProblem CheckTranscription(const TWaveToMidiParam& param) {
  using namespace WaveToMidiLimits;
  if (!std::isfinite(param.threshold) || !std::isfinite(param.tempo)) return TTranscriptionProblem::NumberFormat;
  if (param.threshold < ThresholdMin || param.threshold > ThresholdMax) return TTranscriptionProblem::ThresholdRange;
  if (param.tempo < TempoMin || param.tempo > TempoMax) return TTranscriptionProblem::TempoRange;
  // Quantize must be one of the six listed values; 5, for instance, is rejected here, although
  // SetProperty maps it to the sixteenth entry.
  const bool quantizeListed = std::find(QuantizeByIndex.begin(), QuantizeByIndex.end(), param.quantize) !=
                              QuantizeByIndex.end();
  if (!quantizeListed || param.beats < 1 || param.beats > BeatsMax || param.base < 1 || param.base > BaseMax ||
      param.program < 0 || param.program >= ProgramCount)
    return TTranscriptionProblem::NumberFormat;
  if (param.velocity < 0 || param.velocity > VelocityMax) return TTranscriptionProblem::VelocityRange;
  return TTranscriptionProblem::None;
}

// Reverses GetProperty's index mapping; an out-of-range beats, base or program value gives an
// index outside its list, which GetProperty would then ignore.
TWaveToMidiEntries SetProperty(const TWaveToMidiParam& param) {
  TWaveToMidiEntries entries;
  entries.threshold = ShortestText(param.threshold);
  entries.tempo = ShortestText(param.tempo);
  entries.quantizeIndex = 2;  // sixteenth notes, also for values the list does not offer
  // There is no break, but the list's values are distinct, so at most one index matches.
  for (std::size_t i = 0; i < WaveToMidiLimits::QuantizeByIndex.size(); ++i)
    if (WaveToMidiLimits::QuantizeByIndex[i] == param.quantize) entries.quantizeIndex = static_cast<int>(i);
  entries.beatsIndex = param.beats - 1;
  entries.baseIndex = param.base - 1;
  entries.programIndex = param.program;
  entries.velocity = std::to_string(param.velocity);
  return entries;
}
