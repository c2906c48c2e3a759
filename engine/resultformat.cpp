/*
 * Looks up each result format's command-line name and file extension in one table, gives each
 * format's tunable quality or bit-rate range, and clamps or checks option choices against those
 * ranges. The window's single setting prefers a format's quality scale over its bit rate, so MP3
 * there always means VBR quality. ResultTitle appends the mode's words and any key shift to a song
 * title, in English or Japanese.
 */
#include "engine/resultformat.h"

namespace {

struct TFormatEntry {
  TResultFormat Format;
  const char* Name;
  const char* Extension;
};

// Table order is the search order for EntryOf and ResultFormatNamed; Wav and Wav24 share the
// ".wav" extension.
constexpr TFormatEntry Formats[] = {
    {TResultFormat::Wav, "wav", ".wav"},    {TResultFormat::Wav24, "wav24", ".wav"},
    {TResultFormat::Flac, "flac", ".flac"}, {TResultFormat::Mp3, "mp3", ".mp3"},
    {TResultFormat::Ogg, "ogg", ".ogg"},    {TResultFormat::Opus, "opus", ".opus"},
    {TResultFormat::M4a, "m4a", ".m4a"},
};

const TFormatEntry& EntryOf(TResultFormat format) {
  for (const TFormatEntry& entry : Formats)
    if (entry.Format == format) return entry;
  // A format not in the table falls back to the WAV entry, so the name and extension returned are
  // never null.
  return Formats[0];
}

// Both ends inclusive: Ogg quality -1 and 10 pass, 11 fails.
bool Within(int value, const TValueRange& range) { return value >= range.Low && value <= range.High; }

// What was done, as the title says it: the mode's words, then the key.
struct TTitleWords {
  const char* Modes[5];  // in the order of TMode; KeyOnly's is empty
  const char* Key;       // followed by the signed shift
  const char* Separator;
  const char* Open;
  const char* Close;
};

constexpr TTitleWords EnglishWords{{"off vocal", "vocal", "band removed", "band", ""}, "key ", ", ", " (", ")"};
constexpr TTitleWords JapaneseWords{{"オフボーカル", "ボーカル", "バンド除去", "バンド", ""}, "キー", "、", " (", ")"};

}  // namespace

const char* ResultFormatName(TResultFormat format) { return EntryOf(format).Name; }

std::optional<TResultFormat> ResultFormatNamed(std::string_view name) {
  for (const TFormatEntry& entry : Formats)
    if (name == entry.Name) return entry.Format;
  return std::nullopt;
}

const char* ResultExtension(TResultFormat format) { return EntryOf(format).Extension; }

bool IsWaveFormat(TResultFormat format) { return format == TResultFormat::Wav || format == TResultFormat::Wav24; }

// Everything but the two WAV kinds and FLAC counts as lossy: MP3, Ogg, Opus and M4a.
bool IsLossyFormat(TResultFormat format) { return !IsWaveFormat(format) && format != TResultFormat::Flac; }

std::optional<TValueRange> QualityRange(TResultFormat format) {
  switch (format) {
    case TResultFormat::Flac: return TValueRange{0, 8, 5};
    case TResultFormat::Mp3: return TValueRange{0, 9, 2};
    case TResultFormat::Ogg: return TValueRange{-1, 10, 6};
    default: return std::nullopt;
  }
}

std::optional<TValueRange> BitrateRange(TResultFormat format) {
  switch (format) {
    case TResultFormat::Mp3: return TValueRange{32, 320, 0};  // no default: VBR unless asked
    case TResultFormat::Opus: return TValueRange{6, 510, 160};
    case TResultFormat::M4a: return TValueRange{32, 512, 256};
    default: return std::nullopt;
  }
}

std::optional<TValueRange> WindowSettingRange(TResultFormat format) {
  // Quality is tried first, so MP3 offers its VBR quality scale here, never its bit rate.
  if (const auto quality = QualityRange(format)) return quality;
  return BitrateRange(format);
}

TResultOptions WithWindowSetting(TResultFormat format, int setting) {
  TResultOptions options;
  options.Format = format;
  const auto range = WindowSettingRange(format);
  if (!range) return options;
  // Clamped into the range: Ogg at 12 becomes quality 10, Opus at 4 becomes 6 kbit/s.
  const int value = setting < range->Low ? range->Low : setting > range->High ? range->High : setting;
  if (QualityRange(format))
    options.Quality = value;
  else
    options.Bitrate = value;
  return options;
}

TResultOptionProblem CheckResultOptions(const TResultOptions& options) {
  // Checks run as quality, then bit rate, then both, and the first problem found is returned: MP3
  // with quality 12 and 128 kbit/s reports QualityRange, not BothQualityAndBitrate.
  if (options.Quality) {
    const auto range = QualityRange(options.Format);
    if (!range) return TResultOptionProblem::NoQuality;
    if (!Within(*options.Quality, *range)) return TResultOptionProblem::QualityRange;
  }
  if (options.Bitrate) {
    const auto range = BitrateRange(options.Format);
    if (!range) return TResultOptionProblem::NoBitrate;
    if (!Within(*options.Bitrate, *range)) return TResultOptionProblem::BitrateRange;
  }
  // MP3 has both: a VBR quality or a constant rate, not the two at once.
  if (options.Quality && options.Bitrate) return TResultOptionProblem::BothQualityAndBitrate;
  return TResultOptionProblem::None;
}

bool WritesTags(const TResultOptions& options) {
  switch (options.Tagging) {
    case TTagging::None: return false;
    case TTagging::Always: return true;
    case TTagging::Default: return !IsWaveFormat(options.Format);
  }
  // Reached only for a Tagging value outside its three enumerators.
  return false;
}

std::string ResultTitle(const std::string& songTitle, TMode mode, int keyShift, TTitleLanguage language) {
  const TTitleWords& words = language == TTitleLanguage::Japanese ? JapaneseWords : EnglishWords;
  // Indexed by TMode's numeric value, so the words must keep TMode's order; KeyOnly yields an
  // empty string.
  std::string done = words.Modes[static_cast<int>(mode)];
  if (keyShift != 0) {
    // The separator only follows mode words: RemoveVocal with shift 2 gives "off vocal, key +2",
    // KeyOnly with shift -3 gives "key -3".
    if (!done.empty()) done += words.Separator;
    done += words.Key;
    done += keyShift > 0 ? '+' : '-';
    done += std::to_string(keyShift > 0 ? keyShift : -keyShift);
  }
  // KeyOnly with no shift returns the song title unchanged, with no empty brackets.
  if (done.empty()) return songTitle;
  return songTitle + words.Open + done + words.Close;
}
