#pragma once

#include <QtGlobal>

// The messages the main window shows itself, in one place, in the system's Japanese. Every one
// goes through the message boxes or the status line, which show it in the window's language
// (ui/systemtext.h); the engine's messages reach the window through its host the same way.
namespace MainFormTexts {
inline constexpr const char* Version = "1.66";
inline constexpr const char* AddSourceFirst = QT_TRANSLATE_NOOP("SystemText", "まずソースファイルを追加して下さい。");
inline constexpr const char* CheckSourceFirst = QT_TRANSLATE_NOOP("SystemText",
                                                                  "処理するソースファイルにチェックを付けて下さい。");
inline constexpr const char* ReversedBand = QT_TRANSLATE_NOOP("SystemText", "下限周波数と上限周波数が逆転しています。");
inline constexpr const char* ChooseOutputFolder = QT_TRANSLATE_NOOP("SystemText", "出力先フォルダを選択して下さい。");
inline constexpr const char* NewVersion = QT_TRANSLATE_NOOP("SystemText",
                                                            "新しいバージョンがあります。ダウンロードしますか？");
inline constexpr const char* CannotStoreInitial = QT_TRANSLATE_NOOP("SystemText", "初期設定には登録できません。");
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
// The first start's question whether the program may ask the maker's server for a new version.
inline constexpr const char* UpdateConsent = QT_TRANSLATE_NOOP(
    "SystemText",
    "起動時にインターネットで新しいバージョンを確認しますか？\n"
    "確認のため、このプログラムのバージョンとOS（カーネル）のバージョンをメーカーのサーバーに送ります。\n"
    "設定メニューの「起動時に更新を確認する」でいつでも変更できます。");
// The status line after a start whose settings file could not be read; %1 is the system's
// reason, %2 the file, last since a long path may not fit the line.
inline constexpr const char* IniUnreadable = QT_TRANSLATE_NOOP(
    "SystemText", "設定ファイルを読み込めません（%1）。初期設定で起動し、保存もしません：%2");
// A settings file that could not be written; %1 is the reason, %2 the file.
inline constexpr const char* IniNotSaved = QT_TRANSLATE_NOOP("SystemText", "設定を保存できません（%1）：%2");
// The reasons a settings file most often cannot be written, in the window's words.
inline constexpr const char* NoSuchFolder = QT_TRANSLATE_NOOP("SystemText", "保存先のフォルダーがありません");
inline constexpr const char* AccessDenied = QT_TRANSLATE_NOOP("SystemText", "書き込む権限がありません");
inline constexpr const char* ReadOnly = QT_TRANSLATE_NOOP("SystemText", "読み取り専用です");
inline constexpr const char* DiskFull = QT_TRANSLATE_NOOP("SystemText", "ディスクの空き容量が足りません");
// The status line after a hand-over of which %1 names were not taken.
inline constexpr const char* HandOverRefused = QT_TRANSLATE_NOOP(
    "SystemText", "渡されたファイルのうち%1個は追加しませんでした（見つからない・曲でない・登録済み）。");
// A link or folder the desktop could not open (%1: the address, %2: why).
inline constexpr const char* LinkNotOpened = QT_TRANSLATE_NOOP("SystemText", "%1 を開けませんでした（%2）。");
inline constexpr const char* NoOpener = QT_TRANSLATE_NOOP("SystemText",
                                                          "開くためのプログラム xdg-open が見つかりません");
inline constexpr const char* DesktopRefused = QT_TRANSLATE_NOOP(
    "SystemText", "デスクトップに開くためのプログラムが設定されていません");
// The title of the program's own help window.
inline constexpr const char* HelpTitle = QT_TRANSLATE_NOOP("SystemText", "Hushwave ヘルプ");
// Names picked in the add dialog that are not songs the program reads (%1: the names, one a line).
inline constexpr const char* NotSongFiles = QT_TRANSLATE_NOOP(
    "SystemText",
    "次のファイルは曲として読めないため、追加しませんでした。\n"
    "対応しているのはWAV、MP3、M4A(AAC)、FLAC、Ogg Vorbis、Opusです。\n%1");
}  // namespace MainFormTexts
