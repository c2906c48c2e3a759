#pragma once

// The texts the main window shows itself, in one place. The engine's messages (broken file, mono
// source, output locked, memory) are in engine/messages.h and reach the window through its host.
namespace MainFormTexts {
inline constexpr const char* Version = "1.66";
inline constexpr const char* AppBaseUrl = "https://www.tallowmere.example/hushwave/";
// The add dialog's two filters, in this order.
inline constexpr const char* OpenFilter = "WAVファイル(*.wav)";
inline constexpr const char* OpenFilterAudio = "音声ファイル (*.wav *.mp3 *.m4a *.aac *.flac *.ogg *.oga *.opus)";
inline constexpr const char* AddSourceFirst = "まずソースファイルを追加して下さい。";
inline constexpr const char* CheckSourceFirst = "処理するソースファイルにチェックを付けて下さい。";
inline constexpr const char* ReversedBand = "下限周波数と上限周波数が逆転しています。";
inline constexpr const char* ChooseOutputFolder = "出力先フォルダを選択して下さい。";
inline constexpr const char* NewVersion = "新しいバージョンがあります。ダウンロードしますか？";
inline constexpr const char* CannotStoreInitial = "初期設定には登録できません。";
inline constexpr const char* IniLocked =
    "Hushwave.iniが別のアプリケーションで開かれています。ファイルを閉じて下さい。";
inline constexpr const char* KeyChangeNotPreviewed = "キーチェンジはプレビューに反映されません。";
inline constexpr const char* FormatNotPlayable = "このフォーマットは現在のサウンドデバイスでは再生できません。";
inline constexpr const char* DeviceUnusable = "サウンドデバイスを使用できません。";
inline constexpr const char* SmallFrameWarning =
    "小さいフレームサイズでは再生時に音飛びが発生する可能性があります。8192以上でお使い下さい。";
inline constexpr const char* AnotherCopyRunning = "別のHushwaveがすでに開かれています。";

// What a processed entry of the list shows after a run, until the next one.
inline constexpr const char* OutcomeDone = "処理が完了しました。";
inline constexpr const char* OutcomeFailed = "処理に失敗しました。";
inline constexpr const char* OutcomeCancelled = "処理を中止しました。";
}  // namespace MainFormTexts
