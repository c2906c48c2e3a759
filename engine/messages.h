#pragma once

// The texts the engine shows through its host, in one place so that the desktop program, the
// command-line tool and the tests use the very same strings.
namespace Messages {
inline constexpr const char* BrokenWave =
    "WAVファイルが壊れているか、未対応のフォーマットです。\n"
    "24bit/16bit/8bitリニアPCM以外のフォーマットには対応していません。";
inline constexpr const char* MonoSource = "モノラルのソースは処理できません。";
inline constexpr const char* OutputLocked =
    "出力ファイルが別のアプリケーションで開かれています。\n閉じてからやり直して下さい。";
inline constexpr const char* KeyChangeNoMemory = "キーチェンジ処理に必要なメモリが足りません。";
inline constexpr const char* ReversedBand = "下限周波数と上限周波数が逆転しています。";
}  // namespace Messages
