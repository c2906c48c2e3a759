#pragma once

// The window's texts about a batch run as a whole, in the system's Japanese; the window passes
// them through its translations ("Messages" context). %1 … take arguments.
namespace RunTexts {
inline constexpr const char* ExistingResults =
    "出力フォルダーに同じ名前のファイルが%1個あります。\n"
    "置き換える場合は「はい」、その曲を飛ばす場合は「いいえ」、やめる場合は「キャンセル」を選んで下さい。";
inline constexpr const char* Replace = "置き換える";
inline constexpr const char* SkipThose = "その曲を飛ばす";
inline constexpr const char* Summary = "処理が終わりました。完了 %1、失敗 %2、中止 %3、スキップ %4。";
inline constexpr const char* FailuresHeading = "失敗した曲:";
inline constexpr const char* WarningsHeading = "注意:";
inline constexpr const char* OpenFolder = "出力フォルダーを開く";
inline constexpr const char* StopAndClose = "処理中です。処理を中止して閉じますか？";
inline constexpr const char* OutputCollision =
    "次の2曲の結果が同じファイルに書き出されるため、処理を開始できません。\n%1\n%2\n書き出し先: %3\n"
    "どちらかの曲のチェックを外すか、別の出力フォルダーで処理して下さい。";
inline constexpr const char* OutputReplacesSource =
    "%1 の結果が処理する曲 %2 を上書きしてしまうため、処理を開始できません。\n別の出力フォルダーを選んで下さい。";
inline constexpr const char* OutcomeSkipped = "結果がすでにあるため、飛ばしました。";
}  // namespace RunTexts
