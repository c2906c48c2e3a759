#pragma once

#include "engine/failure.h"
#include "engine/progress.h"
#include "engine/settings.h"
#include "midi/wavetomidiparam.h"
#include "preview/previewmessages.h"

// The system's own texts for what the engine, the decoder and the preview report, in Japanese, as
// the desktop program shows them and the command-line tool prints them under a Japanese locale.
// The desktop program passes them through its translations; the command-line tool has its own
// English table. Qt-free.
//
// Texts with "\n" break the line there.
namespace Messages {
inline constexpr const char* BrokenWave =
    "WAVファイルが壊れているか、未対応のフォーマットです。\n"
    "24bit/16bit/8bitリニアPCM以外のフォーマットには対応していません。";
inline constexpr const char* MonoSource = "モノラルのソースは処理できません。";
inline constexpr const char* OutputLocked =
    "出力ファイルが別のアプリケーションで開かれています。\n閉じてからやり直して下さい。";
inline constexpr const char* KeyChangeNoMemory = "キーチェンジ処理に必要なメモリが足りません。";
inline constexpr const char* ReversedBand = "下限周波数と上限周波数が逆転しています。";
inline constexpr const char* RateUnsupported =
    "サンプリング周波数が対応範囲外です。\n"
    "1000Hz～384000Hzの音声ファイルを使用して下さい。";
inline constexpr const char* AudioUnreadable =
    "音声ファイルが壊れているか、未対応のフォーマットです。\n"
    "対応しているのはWAV、MP3、M4A(AAC)、FLAC、Ogg Vorbis、Opusです。";
inline constexpr const char* NoAudio = "ファイルに音声が含まれていません。";
inline constexpr const char* TooManyChannels =
    "3チャンネル以上の音声ファイルには対応していません。\n"
    "モノラルかステレオのファイルを使用して下さい。";
inline constexpr const char* Truncated = "音声ファイルが途中で切れているか、壊れています。";
inline constexpr const char* TooLong = "音声ファイルが長すぎるため、処理できません。";
inline constexpr const char* TempWriteFailed = "一時ファイルを書き込めません。\nディスクの空き容量を確認して下さい。";
inline constexpr const char* SourceUnreadable = "ファイルを読み込めません。";
inline constexpr const char* OutputNotWritable = "出力ファイルを作成できません。";
inline constexpr const char* OutputFolderGone = "出力フォルダーが見つかりません。";
inline constexpr const char* DiskFull = "ディスクの空き容量が足りません。";
// The reason given for a result that was taken from under its temporary name while it was written.
inline constexpr const char* ReplacedWhileWritten = "書き込み中に別のファイルに置き換えられました";
inline constexpr const char* WriteFailed = "出力ファイルを書き込めません。";
inline constexpr const char* Cancelled = "中止しました。";
inline constexpr const char* CutShort = "曲が途中で切れています。あるところまで処理しました。";

// The transcription settings' checks.
inline constexpr const char* ThresholdRange = "入力感度は-100～0の範囲で入力して下さい。";
inline constexpr const char* TempoRange = "テンポは24～240の範囲で入力して下さい。";
inline constexpr const char* VelocityRange = "ベロシティーは0～127の範囲で入力して下さい。";
inline constexpr const char* NumberFormat = "数値の形式が正しくありません。";

// The band presets, in the order of the scales' FreqRange.
inline constexpr const char* FreqPresetNames[] = {"標準のボーカル除去", "標準のボーカル抽出", "男性ボーカル除去",
                                                  "女性ボーカル除去",   "男性ボーカル抽出",   "女性ボーカル抽出",
                                                  "ベースカット／抽出"};

// The preview's start.
inline constexpr const char* EmptyList = "まずソースファイルを追加して下さい。";
inline constexpr const char* SmallFrameWarning =
    "小さいフレームサイズでは再生時に音飛びが発生する可能性があります。8192以上でお使い下さい。";
inline constexpr const char* FormatNotPlayable = "このフォーマットは現在のサウンドデバイスでは再生できません。";
inline constexpr const char* DeviceUnusable = "サウンドデバイスを使用できません。";
}  // namespace Messages

// The message for a failure. A song in no format we take gets the WAV message when it is named
// .wav, the one that lists the formats otherwise; an output that is busy gets the message of a
// file held open by another program.
const char* FailureMessage(const TFailure& failure);
// The two distinctions FailureMessage draws within a kind, for front ends with texts of their own.
bool NamedWave(const std::filesystem::path& path);
bool OutputBusy(const std::error_code& reason);
// The message for a warning.
const char* WarningMessage(const TWarning& warning);
// The status text of a running stage, e.g. "ボーカル除去処理中..." for the pass of RemoveVocal.
const char* StageText(TStage stage, TMode mode);
// The message of a transcription-settings problem; "" for None.
const char* TranscriptionProblemText(TTranscriptionProblem problem);
// The message of a preview notice.
const char* PreviewNoticeText(TPreviewNotice notice);
