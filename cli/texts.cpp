#include "cli/texts.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "audio/filefailure.h"
#include "decode/decodemessages.h"
#include "engine/keychangemessages.h"
#include "engine/messages.h"
#include "engine/outputnames.h"
#include "midi/wavetomidiparam.h"

namespace {

constexpr auto TextCount = static_cast<std::size_t>(TText::Count);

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
    {TText::FilesOption, "songs to process (WAV, MP3, M4A/AAC, FLAC, Ogg Vorbis, Opus), each like one checked list entry"},
    {TText::ModeOption, "remove|extract|band-remove|band-extract|key"},
    {TText::OutputDirOption, "folder for the results (default: the current folder)"},
    {TText::KeyOption, "key shift in semitones for every file"},
    {TText::AmpToleranceOption, "amplitude tolerance in dB, 0.1..6.0 (default: the mode's)"},
    {TText::PhaseToleranceOption, "phase tolerance in degrees, 1..60 (default: the mode's)"},
    {TText::BandOption, "band edges in Hz, LOW:HIGH (default: the mode's band)"},
    {TText::FullRangeOption, "switch the band limit off (vocal modes process the whole spectrum)"},
    {TText::BalanceOption, "balance position 1..99, 50 = centre"},
    {TText::PhaseCorrectionOption, "phase correction in degrees, -45..45"},
    {TText::FrameOption, "FFT frame length"},
    {TText::NoNormalizeOption, "leave the level as it comes out"},
    {TText::MidiOption, "with --mode extract: also write <name>.mid from the extracted vocal"},
    {TText::TranscriptionGroup, "Transcription settings (with --midi)"},
    {TText::TempoOption, "quarter notes per minute, 24..240 (default 100)"},
    {TText::QuantizeOption, "grid steps per quarter note: 1|2|3|4|6|8 (default 4)"},
    {TText::ThresholdOption, "input sensitivity in dB, -100..0 (default -45)"},
    {TText::BeatsOption, "beats per bar, 1..16 (default 4)"},
    {TText::BaseOption, "the time signature's denominator: 2|4|8|16 (default 4)"},
    {TText::ProgramOption, "General MIDI programme, 0..127 or its name, short or General MIDI,\nin any letter case (default 48, Strings); the names are listed in\nthe manual, share/hushwave/manual/index.en.html"},
    {TText::VelocityOption, "velocity of every note, 0..127 (default 96)"},
    {TText::JobsOption, "files processed at once"},
    {TText::QuietOption, "print nothing but errors"},
    {TText::HelpOption, "print this help and exit"},
    {TText::HelpHint, "Run with --help for the options."},
    {TText::UsageLabel, "Usage"},
    {TText::OptionsLabel, "OPTIONS"},
    {TText::OptionsGroup, "Options"},
    {TText::PositionalsLabel, "Positionals"},
    {TText::RequiredLabel, "REQUIRED"},
    {TText::BandFormat, "--band: expected LOW:HIGH in Hz, for example 150:10000"},
    {TText::MidiNeedsExtract, "--midi works with --mode extract only"},
    {TText::ProgramFormat, "--program: expected 0..127 or a programme name such as \"Strings\""},
    {TText::OutputFolderMissing, "%1: the output folder does not exist"},
    {TText::OutputCollision, "%1 and %2 would both be written to %3; nothing was processed"},
    {TText::OutputIsInput, "the result of %1 would overwrite the input %2; nothing was processed"},
    {TText::NotRegularFile, "not a regular file"},
    {TText::ProcessingFailed, "processing failed"},
    {TText::Cancelled, "cancelled"},
    {TText::Done, "done"},
    {TText::Failed, "FAILED"},
    {TText::TimeLeft, "%1:%2 left"},
    {TText::TempFolderFailed, "no temporary folder: %1"},
};

constexpr TEntry Japanese[] = {
    {TText::Description,
     "Hushwave: ステレオの曲（WAV、MP3、M4A/AAC、FLAC、Ogg Vorbis、Opus）のリードボーカルを\n"
     "除去・抽出し、帯域を除去・抽出し、キーを変え、歌のメロディーをMIDIファイルに書き出します。"},
    {TText::FilesOption, "処理する曲のファイル（WAV、MP3、M4A/AAC、FLAC、Ogg Vorbis、Opus。それぞれリストのチェックした1項目として処理）"},
    {TText::ModeOption, "remove|extract|band-remove|band-extract|key\n（ボーカル除去・ボーカル抽出・帯域除去・帯域抽出・キーチェンジのみ）"},
    {TText::OutputDirOption, "出力フォルダー（既定: カレントフォルダー）"},
    {TText::KeyOption, "すべてのファイルのキーシフト（半音単位）"},
    {TText::AmpToleranceOption, "振幅の許容範囲 dB、0.1～6.0（既定: モードの既定値）"},
    {TText::PhaseToleranceOption, "位相の許容範囲 度、1～60（既定: モードの既定値）"},
    {TText::BandOption, "帯域の下限と上限 Hz、下限:上限（既定: モードの既定の帯域）"},
    {TText::FullRangeOption, "帯域制限をオフにする（ボーカルのモードは全帯域を処理）"},
    {TText::BalanceOption, "バランスの位置 1～99、50 = 中央"},
    {TText::PhaseCorrectionOption, "位相補正 度、-45～45"},
    {TText::FrameOption, "FFTのフレーム長"},
    {TText::NoNormalizeOption, "ノーマライズしない"},
    {TText::MidiOption, "--mode extract のとき、抽出したボーカルから <名前>.mid も書き出す"},
    {TText::TranscriptionGroup, "MIDI変換の設定（--midi と共に）"},
    {TText::TempoOption, "1分間の四分音符の数、24～240（既定 100）"},
    {TText::QuantizeOption, "四分音符あたりのグリッド数: 1|2|3|4|6|8（既定 4）"},
    {TText::ThresholdOption, "入力感度 dB、-100～0（既定 -45）"},
    {TText::BeatsOption, "1小節の拍数、1～16（既定 4）"},
    {TText::BaseOption, "拍子の分母: 2|4|8|16（既定 4）"},
    {TText::ProgramOption, "General MIDI の音色、0～127 または名前（短い名前か General MIDI の名前、\n大文字・小文字は問わない。既定 48、Strings）。名前の一覧はマニュアル\nshare/hushwave/manual/index.ja.html にあります"},
    {TText::VelocityOption, "すべての音符のベロシティー、0～127（既定 96）"},
    {TText::JobsOption, "同時に処理するファイルの数"},
    {TText::QuietOption, "エラー以外は何も表示しない"},
    {TText::HelpOption, "このヘルプを表示して終了する"},
    {TText::HelpHint, "オプションは --help で表示されます。"},
    {TText::UsageLabel, "使い方"},
    {TText::OptionsLabel, "オプション"},
    {TText::OptionsGroup, "オプション"},
    {TText::PositionalsLabel, "引数"},
    {TText::RequiredLabel, "必須"},
    {TText::BandFormat, "--band: 下限:上限 の形（Hz）で指定して下さい。例: 150:10000"},
    {TText::MidiNeedsExtract, "--midi は --mode extract でのみ使えます。"},
    {TText::ProgramFormat, "--program: 0～127 または \"Strings\" のような音色名を指定して下さい。"},
    {TText::OutputFolderMissing, "%1: 出力フォルダーがありません。"},
    {TText::OutputCollision, "%1 と %2 は同じ %3 に書き出されます。何も処理していません。"},
    {TText::OutputIsInput, "%1 の結果が入力ファイル %2 を上書きします。何も処理していません。"},
    {TText::NotRegularFile, "通常のファイルではありません"},
    {TText::ProcessingFailed, "処理に失敗しました"},
    {TText::Cancelled, "中止しました"},
    {TText::Done, "完了"},
    {TText::Failed, "失敗"},
    {TText::TimeLeft, "残り %1:%2"},
    {TText::TempFolderFailed, "一時フォルダーを用意できません: %1"},
};

// The engine's texts: the system's Japanese on the left, the English rendering on the right.
// Under Japanese the left column is shown as it stands.
const std::pair<std::string_view, const char*> EngineEnglish[] = {
    {Messages::BrokenWave,
     "The WAV file is broken or in a format that is not supported.\n"
     "Formats other than 24bit/16bit/8bit linear PCM are not supported."},
    {Messages::MonoSource, "A mono source cannot be processed."},
    {Messages::OutputLocked, "The output file is open in another application.\nClose it and try again."},
    {Messages::KeyChangeNoMemory, "There is not enough memory for the key change."},
    {Messages::ReversedBand, "The lower and upper frequencies are reversed."},
    {KeyChangeMessages::RateTooLow,
     "The sampling rate is too low for a key change.\nUse a WAV file of 500Hz or more."},
    {WaveToMidiMessages::ThresholdRange, "Enter an input sensitivity in the range -100 to 0."},
    {WaveToMidiMessages::TempoRange, "Enter a tempo in the range 24 to 240."},
    {WaveToMidiMessages::VelocityRange, "Enter a velocity in the range 0 to 127."},
    {WaveToMidiMessages::NumberFormat, "The number is not in a valid format."},
    {"ボーカル除去処理中...", "Removing the vocal..."},
    {"ボーカル抽出処理中...", "Extracting the vocal..."},
    {"帯域除去処理中...", "Removing the band..."},
    {"帯域抽出処理中...", "Extracting the band..."},
    {StageText::Transcription, "Writing the MIDI file..."},
    {StageText::KeyChange, "Changing the key..."},
    {StageText::Normalize, "Normalizing..."},
    {StageText::WritingWave, "Writing the WAV file..."},
    {DecodeMessages::StageText, "Decoding..."},
    {DecodeMessages::Unreadable,
     "The audio file is broken or in a format that is not supported.\n"
     "Supported are WAV, MP3, M4A (AAC), FLAC, Ogg Vorbis and Opus."},
    {DecodeMessages::NoAudio, "The file holds no audio."},
    {DecodeMessages::TooManyChannels,
     "Audio files of three or more channels are not supported.\nUse a mono or stereo file."},
    {DecodeMessages::Truncated, "The audio file is cut short or broken."},
    {DecodeMessages::TooLong, "The audio file is too long to be processed."},
    {DecodeMessages::TempWriteFailed, "The temporary file cannot be written.\nCheck the free space on the disk."},
};

// The stage texts of the status line follow the file's name and this full-width colon.
constexpr std::string_view StatusColon = "：";

std::atomic<int> ChosenLanguage{-1};

bool StartsWithJa(const char* value) { return value[0] == 'j' && value[1] == 'a'; }

const char* Lookup(const TEntry (&table)[TextCount], TText id) {
  for (const TEntry& entry : table)
    if (entry.Id == id) return entry.Text;
  return "";
}

std::string TranslateWhole(std::string_view text) {
  for (const auto& [japanese, english] : EngineEnglish)
    if (text == japanese) return english;
  return std::string(text);
}

}  // namespace

static_assert(std::size(English) == TextCount && std::size(Japanese) == TextCount,
              "every text needs an entry in every language");

TLanguage LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (value != nullptr && value[0] != '\0') return StartsWithJa(value) ? TLanguage::Japanese : TLanguage::English;
  }
  return TLanguage::English;
}

TLanguage CurrentLanguage() {
  int chosen = ChosenLanguage.load();
  if (chosen < 0) {
    chosen = static_cast<int>(
        LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")));
    ChosenLanguage.store(chosen);
  }
  return static_cast<TLanguage>(chosen);
}

void SetLanguage(TLanguage language) { ChosenLanguage.store(static_cast<int>(language)); }

const char* Text(TText id) {
  return CurrentLanguage() == TLanguage::Japanese ? Lookup(Japanese, id) : Lookup(English, id);
}

std::string Format(const std::string& pattern, std::initializer_list<std::string> arguments) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    const auto index = static_cast<std::size_t>(next - '1');
    if (pattern[i] == '%' && next >= '1' && next <= '9' && index < arguments.size()) {
      out += *(arguments.begin() + index);
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string Translate(const std::string& engineText) {
  if (CurrentLanguage() == TLanguage::Japanese) return engineText;
  const auto colon = engineText.rfind(StatusColon);
  if (colon == std::string::npos) return TranslateWhole(engineText);
  const std::string_view stage = std::string_view(engineText).substr(colon + StatusColon.size());
  return engineText.substr(0, colon) + ": " + TranslateWhole(stage);
}

std::string ReasonText(const std::error_code& reason) {
  if (reason == TFileFailure::NotRegularFile) return Text(TText::NotRegularFile);
  return reason.message();
}
