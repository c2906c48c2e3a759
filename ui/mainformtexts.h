#pragma once

#include <QtGlobal>

// The messages the main window shows itself, in one place, in the system's Japanese. Every one
// goes through the message boxes or the status line, which show it in the window's language
// (ui/systemtext.h); the engine's messages reach the window through its host the same way.
namespace MainFormTexts {
inline constexpr const char* Version = "1.66";
inline constexpr const char* AppBaseUrl = "https://www.tallowmere.example/hushwave/";
inline constexpr const char* AddSourceFirst = QT_TRANSLATE_NOOP("SystemText", "まずソースファイルを追加して下さい。");
inline constexpr const char* CheckSourceFirst = QT_TRANSLATE_NOOP("SystemText",
                                                                  "処理するソースファイルにチェックを付けて下さい。");
inline constexpr const char* ReversedBand = QT_TRANSLATE_NOOP("SystemText", "下限周波数と上限周波数が逆転しています。");
inline constexpr const char* ChooseOutputFolder = QT_TRANSLATE_NOOP("SystemText", "出力先フォルダを選択して下さい。");
inline constexpr const char* NewVersion = QT_TRANSLATE_NOOP("SystemText",
                                                            "新しいバージョンがあります。ダウンロードしますか？");
inline constexpr const char* CannotStoreInitial = QT_TRANSLATE_NOOP("SystemText", "初期設定には登録できません。");
inline constexpr const char* IniLocked = QT_TRANSLATE_NOOP(
    "SystemText", "Hushwave.iniが別のアプリケーションで開かれています。ファイルを閉じて下さい。");
inline constexpr const char* KeyChangeNotPreviewed = QT_TRANSLATE_NOOP("SystemText",
                                                                       "キーチェンジはプレビューに反映されません。");
inline constexpr const char* FormatNotPlayable = QT_TRANSLATE_NOOP(
    "SystemText", "このフォーマットは現在のサウンドデバイスでは再生できません。");
inline constexpr const char* DeviceUnusable = QT_TRANSLATE_NOOP("SystemText", "サウンドデバイスを使用できません。");
inline constexpr const char* SmallFrameWarning = QT_TRANSLATE_NOOP(
    "SystemText", "小さいフレームサイズでは再生時に音飛びが発生する可能性があります。8192以上でお使い下さい。");
inline constexpr const char* AnotherCopyRunning = QT_TRANSLATE_NOOP("SystemText",
                                                                    "別のHushwaveがすでに開かれています。");
// The manual that ships with the program is missing from its folder (%1).
inline constexpr const char* ManualMissing = QT_TRANSLATE_NOOP("SystemText", "マニュアルが見つかりません。\n%1");
// The menu's language takes effect at the next start.
inline constexpr const char* LanguageAtNextStart = QT_TRANSLATE_NOOP("SystemText",
                                                                     "表示言語は次回の起動時から切り替わります。");
// Names picked in the add dialog that are not songs the program reads (%1: the names, one a line).
inline constexpr const char* NotSongFiles = QT_TRANSLATE_NOOP(
    "SystemText",
    "次のファイルは曲として読めないため、追加しませんでした。\n"
    "対応しているのはWAV、MP3、M4A(AAC)、FLAC、Ogg Vorbis、Opusです。\n%1");
}  // namespace MainFormTexts
