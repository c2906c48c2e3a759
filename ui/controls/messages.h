#pragma once

#include "engine/failure.h"
#include "engine/progress.h"
#include "engine/settings.h"
#include "midi/wavetomidiparam.h"
#include "preview/previewmessages.h"

// The languages the system speaks: its own Japanese, and English.
enum class TLanguage { Japanese, English };

// A text of the system in both its languages, written once here for the desktop program and the
// command-line tool alike. A text with "\n" breaks the line there. Qt-free.
struct TMessage {
  const char* Japanese;
  const char* English;

  constexpr const char* In(TLanguage language) const { return language == TLanguage::Japanese ? Japanese : English; }
};

// What the engine, the decoder and the preview report, and the names of the running stages.
namespace Messages {
inline constexpr TMessage BrokenWave{
    "WAVファイルが壊れているか、未対応のフォーマットです。\n"
    "24bit/16bit/8bitリニアPCM以外のフォーマットには対応していません。",
    "The WAV file is broken or in a format that is not supported.\n"
    "Formats other than 24bit/16bit/8bit linear PCM are not supported."};
inline constexpr TMessage MonoSource{"モノラルのソースは処理できません。", "A mono source cannot be processed."};
inline constexpr TMessage OutputLocked{
    "出力ファイルが別のアプリケーションで開かれています。\n"
    "閉じてからやり直して下さい。",
    "The output file is open in another application.\n"
    "Close it and try again."};
inline constexpr TMessage KeyChangeNoMemory{"キーチェンジ処理に必要なメモリが足りません。",
                                            "There is not enough memory for the key change."};
inline constexpr TMessage ReversedBand{"下限周波数と上限周波数が逆転しています。",
                                       "The lower and upper frequencies are reversed."};
inline constexpr TMessage RateUnsupported{
    "サンプリング周波数が対応範囲外です。\n"
    "1000Hz～384000Hzの音声ファイルを使用して下さい。",
    "The sampling rate is not supported.\n"
    "Use an audio file of 1000Hz to 384000Hz."};
inline constexpr TMessage AudioUnreadable{
    "音声ファイルが壊れているか、未対応のフォーマットです。\n"
    "対応しているのはWAV、MP3、M4A(AAC)、FLAC、Ogg Vorbis、Opusです。",
    "The audio file is broken or in a format that is not supported.\n"
    "Supported are WAV, MP3, M4A (AAC), FLAC, Ogg Vorbis and Opus."};
inline constexpr TMessage NoAudio{"ファイルに音声が含まれていません。", "The file holds no audio."};
inline constexpr TMessage TooManyChannels{
    "3チャンネル以上の音声ファイルには対応していません。\n"
    "モノラルかステレオのファイルを使用して下さい。",
    "Audio files of three or more channels are not supported.\n"
    "Use a mono or stereo file."};
inline constexpr TMessage Truncated{"音声ファイルが途中で切れているか、壊れています。",
                                    "The audio file is cut short or broken."};
inline constexpr TMessage TooLong{"音声ファイルが長すぎるため、処理できません。",
                                  "The audio file is too long to be processed."};
inline constexpr TMessage TempWriteFailed{
    "一時ファイルを書き込めません。\n"
    "ディスクの空き容量を確認して下さい。",
    "The temporary file cannot be written.\n"
    "Check the free space on the disk."};
inline constexpr TMessage SourceUnreadable{"ファイルを読み込めません。", "The file cannot be read."};
inline constexpr TMessage OutputNotWritable{"出力ファイルを作成できません。", "The output file cannot be created."};
inline constexpr TMessage OutputFolderGone{"出力フォルダーが見つかりません。", "The output folder cannot be found."};
inline constexpr TMessage DiskFull{"ディスクの空き容量が足りません。", "The disk is full."};
// The reason given for a result that was taken from under its temporary name while it was written.
inline constexpr TMessage ReplacedWhileWritten{"書き込み中に別のファイルに置き換えられました",
                                               "replaced by another file while it was written"};
inline constexpr TMessage WriteFailed{"出力ファイルを書き込めません。", "The output file cannot be written."};
inline constexpr TMessage Cancelled{"中止しました。", "Cancelled."};
inline constexpr TMessage CutShort{"曲が途中で切れています。あるところまで処理しました。",
                                   "The song is cut short; it was processed as far as it goes."};

// The transcription settings' checks.
inline constexpr TMessage ThresholdRange{"入力感度は-100～0の範囲で入力して下さい。",
                                         "Enter an input sensitivity in the range -100 to 0."};
inline constexpr TMessage TempoRange{"テンポは24～240の範囲で入力して下さい。",
                                     "Enter a tempo in the range 24 to 240."};
inline constexpr TMessage VelocityRange{"ベロシティーは0～127の範囲で入力して下さい。",
                                        "Enter a velocity in the range 0 to 127."};
inline constexpr TMessage NumberFormat{"数値の形式が正しくありません。", "The number is not in a valid format."};

// The preview's start.
inline constexpr TMessage EmptyList{"まずソースファイルを追加して下さい。", "Add source files first."};
inline constexpr TMessage SmallFrameWarning{
    "小さいフレームサイズでは再生時に音飛びが発生する可能性があります。8192以上でお使い下さい。",
    "With a small frame size the playback may skip. Use 8192 or more."};
inline constexpr TMessage FormatNotPlayable{"このフォーマットは現在のサウンドデバイスでは再生できません。",
                                            "The current sound device cannot play this format."};
inline constexpr TMessage DeviceUnusable{"サウンドデバイスを使用できません。", "The sound device cannot be used."};

// A file where a file's contents were expected and something else was found.
inline constexpr TMessage NotRegularFile{"通常のファイルではありません", "not a regular file"};

// The running stages.
inline constexpr TMessage Decoding{"デコード中...", "Decoding..."};
inline constexpr TMessage RemovingVocal{"ボーカル除去処理中...", "Removing the vocal..."};
inline constexpr TMessage ExtractingVocal{"ボーカル抽出処理中...", "Extracting the vocal..."};
inline constexpr TMessage RemovingBand{"帯域除去処理中...", "Removing the band..."};
inline constexpr TMessage ExtractingBand{"帯域抽出処理中...", "Extracting the band..."};
inline constexpr TMessage WritingMidi{"MIDIファイル出力中...", "Writing the MIDI file..."};
inline constexpr TMessage ChangingKey{"キーチェンジ処理中...", "Changing the key..."};
inline constexpr TMessage WritingWave{"WAVファイル書き出し中...", "Writing the WAV file..."};
inline constexpr TMessage Normalizing{"ノーマライズ処理中...", "Normalizing..."};
inline constexpr TMessage Encoding{"エンコード中...", "Encoding..."};

// No text: a stage that shows none, a settings check that found nothing.
inline constexpr TMessage None{"", ""};
}  // namespace Messages

// The message for a failure. A song in no format we take gets the WAV message when it is named
// .wav, the one that lists the formats otherwise; an output that is busy gets the message of a
// file held open by another program.
const TMessage& FailureMessage(const TFailure& failure);
// The message for a warning.
const TMessage& WarningMessage(const TWarning& warning);
// The text of a running stage, e.g. "ボーカル除去処理中..." for the pass of RemoveVocal; None for a
// stage that shows no text.
const TMessage& StageText(TStage stage, TMode mode);
// The message of a transcription-settings problem; None for None.
const TMessage& TranscriptionProblemText(TTranscriptionProblem problem);
// The message of a preview notice.
const TMessage& PreviewNoticeText(TPreviewNotice notice);
