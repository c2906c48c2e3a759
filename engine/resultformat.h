#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/settings.h"

// The file formats a result can be written in, and how each is tuned. Pure data and text, so that
// both front ends check a choice the same way before anything runs.

enum class TResultFormat {
  Wav,    // linear PCM as the stages write it: 16 bits from the spectral pass
  Wav24,  // linear PCM, 24 bits from every stage
  Flac,   // lossless, 16 or 24 bits as the song was
  Mp3,    // LAME
  Ogg,    // Vorbis in Ogg
  Opus,   // Opus in Ogg
  M4a,    // AAC in MP4
};

inline constexpr TResultFormat AllResultFormats[] = {TResultFormat::Wav, TResultFormat::Wav24, TResultFormat::Flac,
                                                     TResultFormat::Mp3, TResultFormat::Ogg,   TResultFormat::Opus,
                                                     TResultFormat::M4a};

// Which tags a result carries: the song's own for the compressed formats and FLAC; a WAV file
// takes them (as a LIST INFO chunk) only when asked, so that its bytes stay those of a plain file.
enum class TTagging { Default, None, Always };

// The language the result's title names what was done in.
enum class TTitleLanguage { English, Japanese };

struct TResultOptions {
  TResultFormat Format = TResultFormat::Wav;
  std::optional<int> Quality = {};  // the format's quality scale, see QualityRange
  std::optional<int> Bitrate = {};  // kbit/s, see BitrateRange
  TTagging Tagging = TTagging::Default;
  TTitleLanguage Language = TTitleLanguage::English;

  friend bool operator==(const TResultOptions&, const TResultOptions&) = default;
};

struct TValueRange {
  int Low;
  int High;
  int Default;
};

// "wav", "wav24", "flac", "mp3", "ogg", "opus", "m4a": the name on the command line and in the
// settings file.
const char* ResultFormatName(TResultFormat format);
std::optional<TResultFormat> ResultFormatNamed(std::string_view name);
// ".wav", ".wav", ".flac", ".mp3", ".ogg", ".opus", ".m4a".
const char* ResultExtension(TResultFormat format);
bool IsWaveFormat(TResultFormat format);
bool IsLossyFormat(TResultFormat format);

// The quality scale of a format, where it has one: FLAC's compression level 0 … 8 (5), LAME's VBR
// quality 0 … 9 where 0 is best (2, about 190 kbit/s), Vorbis quality -1 … 10 (6).
std::optional<TValueRange> QualityRange(TResultFormat format);
// A constant bit rate in kbit/s, where a format takes one: MP3 32 … 320 (instead of VBR), Opus
// 6 … 510 (160), AAC 32 … 512 (256).
std::optional<TValueRange> BitrateRange(TResultFormat format);

// The one setting the window offers for a format: its quality scale where it has one, else its
// bit rate (Opus, AAC); nothing for WAV.
std::optional<TValueRange> WindowSettingRange(TResultFormat format);
// The options of `format` with that setting at `setting` (ignored for a format without one, and
// kept within its range).
TResultOptions WithWindowSetting(TResultFormat format, int setting);

// What is wrong with the options, or nothing: a quality or bit rate the format has no use for, or
// one outside its range. The problem names the option and the format; the front ends word it.
enum class TResultOptionProblem { None, NoQuality, QualityRange, NoBitrate, BitrateRange, BothQualityAndBitrate };
TResultOptionProblem CheckResultOptions(const TResultOptions& options);

// Whether a result of these options carries tags.
bool WritesTags(const TResultOptions& options);

// The title of a result: the song's title (or, without one, its file name less the extension)
// followed by what was done, in the options' language: "Harbour Lights (off vocal)",
// "Harbour Lights (off vocal, key +2)". A key change alone names the key, or nothing without a
// shift.
std::string ResultTitle(const std::string& songTitle, TMode mode, int keyShift, TTitleLanguage language);
