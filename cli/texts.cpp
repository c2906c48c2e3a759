/*
 * Keeps every text the command-line tool shows in two tables, English and Japanese, picks one
 * language once per process from the locale variables unless SetLanguage chose it, and hands texts
 * out by id. Format fills numbered placeholders in those texts. The remaining functions word the
 * engine's failures, warnings, stage names, transcription problems and suggestion summaries in the
 * same chosen language, so one run never mixes the two. Every function that returns text reads the
 * language through CurrentLanguage, which caches it in an atomic.
 */
#include "cli/texts.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "audio/filefailure.h"
#include "ui/controls/messages.h"

namespace {

// Both the lookup's table parameter and the size check below are bound to this count, so a table
// of another length does not compile.
constexpr auto TextCount = static_cast<std::size_t>(TText::Count);

// Entries need not follow the enum's order: Lookup finds an entry by comparing Id, not by
// position.
struct TEntry {
  TText Id;
  const char* Text;
};

// One table per language. Each lists every TText once; the tests check that none is missing.
constexpr TEntry English[] = {
    {TText::Description,
     "Hushwave: removes or extracts the lead vocal of stereo songs (WAV, MP3, M4A/AAC, FLAC, Ogg\n"
     "Vorbis, Opus), removes or extracts a band, shifts the key and writes the sung melody as a\n"
     "MIDI file."},
    {TText::FilesOption,
     "songs to process (WAV, MP3, M4A/AAC, FLAC, Ogg Vorbis, Opus), each like one checked list entry"},
    {TText::ModeOption, "remove|extract|band-remove|band-extract|key"},
    {TText::OutputDirOption, "folder for the results (default: the current folder)"},
    {TText::KeyOption, "key shift in semitones for every file"},
    {TText::ClassicKeyOption,
     "shift the key as earlier versions did: each channel spliced on its own, no anti-alias filter (for comparison)"},
    {TText::AmpToleranceOption, "amplitude tolerance in dB, 0.1..6.0 (default: the mode's)"},
    {TText::PhaseToleranceOption, "phase tolerance in degrees, 1..60 (default: the mode's)"},
    {TText::BandOption, "band edges in Hz, LOW:HIGH (default: the mode's band)"},
    {TText::FullRangeOption, "switch the band limit off (vocal modes process the whole spectrum)"},
    {TText::BalanceOption, "balance position 1..99, 50 = centre"},
    {TText::PhaseCorrectionOption,
     "phase correction in degrees, -45..45: the vocal is taken to sit where the right channel leads the\n"
     "left by twice this angle (positive) or lags it by twice this angle (negative)"},
    {TText::FrameOption, "FFT frame length"},
    {TText::NoNormalizeOption, "leave the level as it comes out"},
    {TText::MidiOption, "with --mode extract: also write <name>.mid from the extracted vocal"},
    {TText::TranscriptionGroup, "Transcription settings (with --midi)"},
    {TText::TempoOption, "quarter notes per minute, 24..240 (default 100)"},
    {TText::QuantizeOption, "grid steps per quarter note: 1|2|3|4|6|8 (default 4)"},
    {TText::ThresholdOption, "input sensitivity in dB, -100..0 (default -45)"},
    {TText::BeatsOption, "beats per bar, 1..16 (default 4)"},
    {TText::BaseOption, "the time signature's denominator: 2|4|8|16 (default 4)"},
    {TText::ProgramOption,
     "General MIDI programme, 0..127 or its name, short or General MIDI,\nin any letter case (default 48, Strings); the names are listed in\nthe manual, share/hushwave/manual/index.en.html"},
    {TText::VelocityOption, "velocity of every note, 0..127 (default 96)"},
    {TText::JobsOption, "files processed at once"},
    {TText::QuietOption, "print nothing but errors"},
    {TText::SkipExistingOption,
     "leave a song alone when all its results are complete in the output folder (resumes a stopped\n"
     "run); without it, existing results are replaced"},
    {TText::SuggestOption, "print the vocal settings suggested for each song, as options, and exit"},
    {TText::AutoOption,
     "process each song with its suggested vocal settings (remove: balance, correction, tolerances and\n"
     "frame; extract: balance and correction)"},
    {TText::SuggestNeedsVocal, "--suggest and --auto work with --mode remove or extract only"},
    {TText::SuggestionNote, "# confidence %1: %2"},
    {TText::ConfidenceLow, "low"},
    {TText::ConfidenceMedium, "medium"},
    {TText::ConfidenceHigh, "high"},
    {TText::NoVoiceDefaults, "no voice stands out: defaults"},
    {TText::CentredDefaults, "centred, cannot separate from the band: defaults"},
    {TText::VoiceLeft, "voice %1 dB left"},
    {TText::VoiceRight, "voice %1 dB right"},
    {TText::VoiceMiddle, "voice in the middle"},
    {TText::VoicePhase, ", phase %1 deg"},
    {TText::VoiceNarrow, ", narrow"},
    {TText::VoiceBroad, ", broad"},
    {TText::Analysing, "Analysing..."},
    {TText::Skipped, "%1: results exist; skipped"},
    {TText::HelpOption, "print this help and exit"},
    {TText::HelpHint, "Run with --help for the options."},
    {TText::UsageLabel, "Usage"},
    {TText::OptionsLabel, "OPTIONS"},
    {TText::OptionsGroup, "Options"},
    {TText::PositionalsLabel, "Positionals"},
    {TText::RequiredLabel, "REQUIRED"},
    {TText::BandFormat, "--band: expected LOW:HIGH in Hz, for example 150:10000"},
    {TText::BandRange, "--band: each edge must lie between %1 and %2 Hz"},
    {TText::NotFinite, "%1: expected a finite number"},
    {TText::MidiNeedsExtract, "--midi works with --mode extract only"},
    {TText::ProgramFormat, "--program: expected 0..127 or a programme name such as \"Strings\""},
    {TText::OutputFolderMissing, "%1: the output folder does not exist"},
    {TText::OutputCollision, "%1 and %2 would both be written to %3; nothing was processed"},
    {TText::OutputIsInput, "the result of %1 would overwrite the input %2; nothing was processed"},
    {TText::ProcessingFailed, "processing failed"},
    {TText::Cancelled, "cancelled"},
    {TText::Done, "done"},
    {TText::Failed, "FAILED"},
    {TText::Warning, "warning"},
    {TText::TimeLeft, "%1:%2 left"},
    {TText::TempFolderFailed, "no temporary folder: %1"},
    {TText::FormatOption,
     "format of the results: wav (16-bit, the default), wav24, flac (16 or 24 bits as the song),\n"
     "mp3, ogg (Vorbis), opus or m4a (AAC)"},
    {TText::QualityOption,
     "quality: flac compression level 0..8 (default 5), mp3 VBR quality 0..9, 0 best (default 2),\n"
     "ogg quality -1..10 (default 6)"},
    {TText::BitrateOption,
     "bit rate in kbit/s: mp3 32..320 (a constant rate), opus 6..510 (default 160),\n"
     "m4a 32..512 (default 256)"},
    {TText::TagsOption, "also give a WAV result the song's tags (a LIST INFO chunk)"},
    {TText::NoTagsOption, "write no tags or cover art into the results"},
    {TText::NoQuality, "--quality: the format %1 has no quality setting"},
    {TText::QualityRange, "--quality: %1 takes %2 to %3"},
    {TText::NoBitrate, "--bitrate: the format %1 has no bit rate setting"},
    {TText::BitrateRange, "--bitrate: %1 takes %2 to %3 kbit/s"},
    {TText::QualityAndBitrate, "--quality and --bitrate cannot be given together"},
};

// Each Japanese text must keep the same %1, %2 placeholders as its English twin, because callers
// pass one argument list to Format whatever the language. Its full-width punctuation counts as two
// cells each when FitToColumns cuts a progress line.
constexpr TEntry Japanese[] = {
    {TText::Description,
     "Hushwave: ステレオの曲（WAV、MP3、M4A/AAC、FLAC、Ogg Vorbis、Opus）のリードボーカルを\n"
     "除去・抽出し、帯域を除去・抽出し、キーを変え、歌のメロディーをMIDIファイルに書き出します。"},
    {TText::FilesOption,
     "処理する曲のファイル（WAV、MP3、M4A/AAC、FLAC、Ogg Vorbis、Opus。それぞれリストのチェックした1項目として処理）"},
    {TText::ModeOption,
     "remove|extract|band-remove|band-extract|key\n（ボーカル除去・ボーカル抽出・帯域除去・帯域抽出・キーチェンジのみ）"},
    {TText::OutputDirOption, "出力フォルダー（既定: カレントフォルダー）"},
    {TText::KeyOption, "すべてのファイルのキーシフト（半音単位）"},
    {TText::ClassicKeyOption, "以前の版の方式でキーを変える：チャンネルごとに継ぎ、折り返し防止フィルタなし（比較用）"},
    {TText::AmpToleranceOption, "振幅の許容範囲 dB、0.1～6.0（既定: モードの既定値）"},
    {TText::PhaseToleranceOption, "位相の許容範囲 度、1～60（既定: モードの既定値）"},
    {TText::BandOption, "帯域の下限と上限 Hz、下限:上限（既定: モードの既定の帯域）"},
    {TText::FullRangeOption, "帯域制限をオフにする（ボーカルのモードは全帯域を処理）"},
    {TText::BalanceOption, "バランスの位置 1～99、50 = 中央"},
    {TText::PhaseCorrectionOption,
     "位相補正 度、-45～45: 右チャンネルの位相が左よりこの角度の2倍進んでいる（正）か遅れている（負）\n"
     "ボーカルを中央とみなす"},
    {TText::FrameOption, "FFTのフレーム長"},
    {TText::NoNormalizeOption, "ノーマライズしない"},
    {TText::MidiOption, "--mode extract のとき、抽出したボーカルから <名前>.mid も書き出す"},
    {TText::TranscriptionGroup, "MIDI変換の設定（--midi と共に）"},
    {TText::TempoOption, "1分間の四分音符の数、24～240（既定 100）"},
    {TText::QuantizeOption, "四分音符あたりのグリッド数: 1|2|3|4|6|8（既定 4）"},
    {TText::ThresholdOption, "入力感度 dB、-100～0（既定 -45）"},
    {TText::BeatsOption, "1小節の拍数、1～16（既定 4）"},
    {TText::BaseOption, "拍子の分母: 2|4|8|16（既定 4）"},
    {TText::ProgramOption,
     "General MIDI の音色、0～127 または名前（短い名前か General MIDI の名前、\n大文字・小文字は問わない。既定 48、Strings）。名前の一覧はマニュアル\nshare/hushwave/manual/index.ja.html にあります"},
    {TText::VelocityOption, "すべての音符のベロシティー、0～127（既定 96）"},
    {TText::JobsOption, "同時に処理するファイルの数"},
    {TText::QuietOption, "エラー以外は何も表示しない"},
    {TText::SkipExistingOption,
     "完全な結果がすべて出力フォルダーにある曲は処理しない（中止した処理の再開）。\n指定しない場合は既存の結果を置き換える"},
    {TText::SuggestOption, "曲ごとにおすすめのボーカル設定をオプションの形で表示して終了する"},
    {TText::AutoOption,
     "曲ごとにおすすめのボーカル設定で処理する（除去: 定位補正・位相補正・許容度・フレーム長、抽出: 定位補正・位相補正）"},
    {TText::SuggestNeedsVocal, "--suggest と --auto は --mode remove または extract でのみ使えます。"},
    {TText::SuggestionNote, "# 確度 %1: %2"},
    {TText::ConfidenceLow, "低"},
    {TText::ConfidenceMedium, "中"},
    {TText::ConfidenceHigh, "高"},
    {TText::NoVoiceDefaults, "目立つボーカルがない: 既定値"},
    {TText::CentredDefaults, "中央にあり伴奏と分けられない: 既定値"},
    {TText::VoiceLeft, "ボーカルは左に %1 dB"},
    {TText::VoiceRight, "ボーカルは右に %1 dB"},
    {TText::VoiceMiddle, "ボーカルは中央"},
    {TText::VoicePhase, "、位相 %1°"},
    {TText::VoiceNarrow, "、まとまっている"},
    {TText::VoiceBroad, "、広がっている"},
    {TText::Analysing, "解析中..."},
    {TText::Skipped, "%1: 結果があるため、処理しませんでした"},
    {TText::HelpOption, "このヘルプを表示して終了する"},
    {TText::HelpHint, "オプションは --help で表示されます。"},
    {TText::UsageLabel, "使い方"},
    {TText::OptionsLabel, "オプション"},
    {TText::OptionsGroup, "オプション"},
    {TText::PositionalsLabel, "引数"},
    {TText::RequiredLabel, "必須"},
    {TText::BandFormat, "--band: 下限:上限 の形（Hz）で指定して下さい。例: 150:10000"},
    {TText::BandRange, "--band: 下限と上限は %1～%2 Hz の範囲で指定して下さい。"},
    {TText::NotFinite, "%1: 有限の数値を指定して下さい。"},
    {TText::MidiNeedsExtract, "--midi は --mode extract でのみ使えます。"},
    {TText::ProgramFormat, "--program: 0～127 または \"Strings\" のような音色名を指定して下さい。"},
    {TText::OutputFolderMissing, "%1: 出力フォルダーがありません。"},
    {TText::OutputCollision, "%1 と %2 は同じ %3 に書き出されます。何も処理していません。"},
    {TText::OutputIsInput, "%1 の結果が入力ファイル %2 を上書きします。何も処理していません。"},
    {TText::ProcessingFailed, "処理に失敗しました"},
    {TText::Cancelled, "中止しました"},
    {TText::Done, "完了"},
    {TText::Failed, "失敗"},
    {TText::Warning, "警告"},
    {TText::TimeLeft, "残り %1:%2"},
    {TText::TempFolderFailed, "一時フォルダーを用意できません: %1"},
    {TText::FormatOption,
     "結果のファイル形式: wav（16bit、既定）、wav24、flac（曲に合わせて16bitか24bit）、\n"
     "mp3、ogg（Vorbis）、opus、m4a（AAC）"},
    {TText::QualityOption,
     "品質: flac の圧縮レベル 0～8（既定 5）、mp3 のVBR品質 0～9、0が最高（既定 2）、\n"
     "ogg の品質 -1～10（既定 6）"},
    {TText::BitrateOption,
     "ビットレート kbit/s: mp3 32～320（固定）、opus 6～510（既定 160）、\n"
     "m4a 32～512（既定 256）"},
    {TText::TagsOption, "WAVの結果にも曲のタグを書き込む（LIST INFOチャンク）"},
    {TText::NoTagsOption, "結果にタグもジャケット画像も書き込まない"},
    {TText::NoQuality, "--quality: 形式 %1 には品質の設定がありません。"},
    {TText::QualityRange, "--quality: %1 の品質は %2～%3 の範囲で指定して下さい。"},
    {TText::NoBitrate, "--bitrate: 形式 %1 にはビットレートの設定がありません。"},
    {TText::BitrateRange, "--bitrate: %1 のビットレートは %2～%3 kbit/s の範囲で指定して下さい。"},
    {TText::QualityAndBitrate, "--quality と --bitrate は同時に指定できません。"},
};

// -1 means not chosen yet; any other value is a TLanguage cast to int. It is atomic because the
// jobs of a run call Text from several threads at once.
std::atomic<int> ChosenLanguage{-1};

// Matches any value beginning with "ja", such as "ja_JP.UTF-8"; the second character is read only
// when the first is 'j', so a one-character value stops at its terminator. The value must not be
// null.
bool StartsWithJa(const char* value) { return value[0] == 'j' && value[1] == 'a'; }

// A linear scan over the table's entries. An id without an entry yields an empty string rather
// than null, so callers can print or append the result directly.
const char* Lookup(const TEntry (&table)[TextCount], TText id) {
  for (const TEntry& entry : table)
    if (entry.Id == id) return entry.Text;
  return "";
}

}  // namespace

// A table with one entry too many or too few fails here at compile time; a duplicated id together
// with a missing one keeps the count right and passes this check.
static_assert(std::size(English) == TextCount && std::size(Japanese) == TextCount,
              "every text needs an entry in every language");

// The first variable that is set and non-empty decides, in the order LC_ALL, LC_MESSAGES, LANG;
// later ones are not consulted even when it names no Japanese locale. Example: LC_ALL unset,
// LC_MESSAGES "C", LANG "ja_JP.UTF-8" gives English. With none of them set the result is English.
TLanguage LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (value != nullptr && value[0] != '\0') return StartsWithJa(value) ? TLanguage::Japanese : TLanguage::English;
  }
  return TLanguage::English;
}

// The environment is read on the first call only; later calls, and every call after SetLanguage,
// return the stored choice.
TLanguage CurrentLanguage() {
  int chosen = ChosenLanguage.load();
  if (chosen < 0) {
    chosen = static_cast<int>(LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")));
    ChosenLanguage.store(chosen);
  }
  return static_cast<TLanguage>(chosen);
}

// Overrides the locale's choice for every later Text, Say and Format caller, whether or not the
// language was already read from the environment.
void SetLanguage(TLanguage language) { ChosenLanguage.store(static_cast<int>(language)); }

// Returns a pointer into a static table, valid for the whole run; callers may keep it without
// copying.
const char* Text(TText id) {
  return CurrentLanguage() == TLanguage::Japanese ? Lookup(Japanese, id) : Lookup(English, id);
}

// Each %1 to %9 is replaced by the argument at that position, counted from 1; a %n with no such
// argument, and any other %, is copied unchanged. Arguments are inserted as they are and not
// scanned again. Example: "%1:%2 left" with {"3", "07"} gives "3:07 left"; "%3" with two arguments
// stays "%3".
std::string Format(const std::string& pattern, std::initializer_list<std::string> arguments) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // At the last character the next one is taken as '\0', so a trailing % is copied unchanged.
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    // For a next character below '1' this wraps to a huge value, but the range test on next rules
    // such cases out before the index is used.
    const auto index = static_cast<std::size_t>(next - '1');
    if (pattern[i] == '%' && next >= '1' && next <= '9' && index < arguments.size()) {
      out += *(arguments.begin() + index);
      // Skips the digit just consumed along with the %.
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// Picks the engine message's wording in the tool's current language.
const char* Say(const TMessage& message) { return message.In(CurrentLanguage()); }

// In English a stop reads as the tool's own "cancelled"; in Japanese, and for every other failure,
// the engine's message is used.
std::string FailureText(const TFailure& failure) {
  // A stop reads as one word on the tool's progress line.
  if (failure.Kind == TFailureKind::Cancelled && CurrentLanguage() == TLanguage::English) return Text(TText::Cancelled);
  return Say(FailureMessage(failure));
}

std::string WarningText(const TWarning& warning) { return Say(WarningMessage(warning)); }

std::string StageName(TStage stage, TMode mode) { return Say(StageText(stage, mode)); }

std::string TranscriptionText(TTranscriptionProblem problem) { return Say(TranscriptionProblemText(problem)); }

// The engine's message for a band whose edges are reversed, in the current language.
std::string ReversedBandText() { return Say(Messages::ReversedBand); }
// Builds the note printed after a song's suggested options; it opens with "#" so it reads as a
// shell comment after them. Example: confidence High, basis Aimed, LevelDb 2.5, Left set,
// PhaseDegrees 10, Narrow set gives "# confidence high: voice 2.5 dB left, phase 10 deg, narrow".
std::string SuggestionNoteText(const TSuggestionSummary& summary) {
  // Any confidence other than High or Medium is worded as low.
  const TText confidence = summary.Confidence == TSuggestionConfidence::High     ? TText::ConfidenceHigh
                           : summary.Confidence == TSuggestionConfidence::Medium ? TText::ConfidenceMedium
                                                                                 : TText::ConfidenceLow;
  std::string why;
  switch (summary.Basis) {
    // Both default bases give only the reason, with no level, phase or width.
    case TSuggestionBasis::NoVoice: why = Text(TText::NoVoiceDefaults); break;
    case TSuggestionBasis::Centred: why = Text(TText::CentredDefaults); break;
    case TSuggestionBasis::Aimed: {
      char level[16];
      std::snprintf(level, sizeof level, "%.1f", summary.LevelDb);
      // Only an exact 0.0 reads as the middle; any other level is printed to one decimal on the
      // side that Left names.
      why = summary.LevelDb == 0.0 ? Text(TText::VoiceMiddle)
                                   : Format(Text(summary.Left ? TText::VoiceLeft : TText::VoiceRight), {level});
      // A phase of 0 adds nothing; a negative one keeps its sign, as in ", phase -10 deg".
      if (summary.PhaseDegrees != 0) why += Format(Text(TText::VoicePhase), {std::to_string(summary.PhaseDegrees)});
      // The width is appended on every aimed suggestion, narrow or broad.
      why += Text(summary.Narrow ? TText::VoiceNarrow : TText::VoiceBroad);
      break;
    }
  }
  // The confidence word fills %1 and the reason fills %2 of the note pattern.
  return Format(Text(TText::SuggestionNote), {Text(confidence), why});
}

// The two file failures the program defines get its own wording in the current language; every
// other error code falls back to its category's message, which is not translated.
std::string ReasonText(const std::error_code& reason) {
  if (reason == TFileFailure::NotRegularFile) return Say(Messages::NotRegularFile);
  if (reason == TFileFailure::Replaced) return Say(Messages::ReplacedWhileWritten);
  return reason.message();
}
