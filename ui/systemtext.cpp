#include "ui/systemtext.h"

#include <QCoreApplication>

// The Japanese texts the modules outside ui/ report, listed here so that the translation tools
// find them (they scan this folder only). Each entry must stay equal to its definition: the test
// of KnownSystemTexts compares them.
namespace {

// Some texts span two lines as adjacent literals, which the missing-comma check takes for a
// forgotten comma.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
const char* const EngineTexts[] = {
    // engine/messages.h
    QT_TRANSLATE_NOOP("SystemText",
                      "WAVファイルが壊れているか、未対応のフォーマットです。\n"
                      "24bit/16bit/8bitリニアPCM以外のフォーマットには対応していません。"),
    QT_TRANSLATE_NOOP("SystemText", "モノラルのソースは処理できません。"),
    QT_TRANSLATE_NOOP("SystemText",
                      "出力ファイルが別のアプリケーションで開かれています。\n閉じてからやり直して下さい。"),
    QT_TRANSLATE_NOOP("SystemText", "キーチェンジ処理に必要なメモリが足りません。"),
    QT_TRANSLATE_NOOP("SystemText", "下限周波数と上限周波数が逆転しています。"),
    QT_TRANSLATE_NOOP("SystemText",
                      "サンプリング周波数が対応範囲外です。\n"
                      "1000Hz～384000Hzの音声ファイルを使用して下さい。"),
    // ui/controls/messages.h: what failed file operations, warnings and a run report
    QT_TRANSLATE_NOOP("SystemText", "ファイルを読み込めません。"),
    QT_TRANSLATE_NOOP("SystemText", "出力ファイルを作成できません。"),
    QT_TRANSLATE_NOOP("SystemText", "出力フォルダーが見つかりません。"),
    QT_TRANSLATE_NOOP("SystemText", "ディスクの空き容量が足りません。"),
    QT_TRANSLATE_NOOP("SystemText", "出力ファイルを書き込めません。"),
    QT_TRANSLATE_NOOP("SystemText", "中止しました。"),
    QT_TRANSLATE_NOOP("SystemText", "曲が途中で切れています。あるところまで処理しました。"),
    QT_TRANSLATE_NOOP("SystemText", "通常のファイルではありません"),
    QT_TRANSLATE_NOOP("SystemText", "書き込み中に別のファイルに置き換えられました"),
    // stages
    QT_TRANSLATE_NOOP("SystemText", "ボーカル除去処理中..."),
    QT_TRANSLATE_NOOP("SystemText", "ボーカル抽出処理中..."),
    QT_TRANSLATE_NOOP("SystemText", "帯域除去処理中..."),
    QT_TRANSLATE_NOOP("SystemText", "帯域抽出処理中..."),
    QT_TRANSLATE_NOOP("SystemText", "MIDIファイル出力中..."),
    QT_TRANSLATE_NOOP("SystemText", "キーチェンジ処理中..."),
    QT_TRANSLATE_NOOP("SystemText", "ノーマライズ処理中..."),
    QT_TRANSLATE_NOOP("SystemText", "WAVファイル書き出し中..."),
    QT_TRANSLATE_NOOP("SystemText", "デコード中..."),
    QT_TRANSLATE_NOOP("SystemText", "エンコード中..."),
    // decoding
    QT_TRANSLATE_NOOP("SystemText",
                      "音声ファイルが壊れているか、未対応のフォーマットです。\n"
                      "対応しているのはWAV、MP3、M4A(AAC)、FLAC、Ogg Vorbis、Opusです。"),
    QT_TRANSLATE_NOOP("SystemText", "ファイルに音声が含まれていません。"),
    QT_TRANSLATE_NOOP("SystemText",
                      "3チャンネル以上の音声ファイルには対応していません。\n"
                      "モノラルかステレオのファイルを使用して下さい。"),
    QT_TRANSLATE_NOOP("SystemText", "音声ファイルが途中で切れているか、壊れています。"),
    QT_TRANSLATE_NOOP("SystemText", "音声ファイルが長すぎるため、処理できません。"),
    QT_TRANSLATE_NOOP("SystemText", "一時ファイルを書き込めません。\nディスクの空き容量を確認して下さい。"),
    // the transcription settings' checks
    QT_TRANSLATE_NOOP("SystemText", "入力感度は-100～0の範囲で入力して下さい。"),
    QT_TRANSLATE_NOOP("SystemText", "テンポは24～240の範囲で入力して下さい。"),
    QT_TRANSLATE_NOOP("SystemText", "ベロシティーは0～127の範囲で入力して下さい。"),
    QT_TRANSLATE_NOOP("SystemText", "数値の形式が正しくありません。"),
    // the preview's start
    QT_TRANSLATE_NOOP("SystemText", "まずソースファイルを追加して下さい。"),
    QT_TRANSLATE_NOOP("SystemText",
                      "小さいフレームサイズでは再生時に音飛びが発生する可能性があります。8192以上でお使い下さい。"),
    QT_TRANSLATE_NOOP("SystemText", "このフォーマットは現在のサウンドデバイスでは再生できません。"),
    QT_TRANSLATE_NOOP("SystemText", "サウンドデバイスを使用できません。"),
    // ui/runtexts.h: a batch run as a whole
    QT_TRANSLATE_NOOP(
        "SystemText",
        "出力フォルダーに同じ名前のファイルが%1個あります。\n"
        "置き換える場合は「はい」、その曲を飛ばす場合は「いいえ」、やめる場合は「キャンセル」を選んで下さい。"),
    QT_TRANSLATE_NOOP("SystemText", "置き換える"),
    QT_TRANSLATE_NOOP("SystemText", "その曲を飛ばす"),
    QT_TRANSLATE_NOOP("SystemText", "処理が終わりました。完了 %1、失敗 %2、中止 %3、スキップ %4。"),
    QT_TRANSLATE_NOOP("SystemText", "失敗した曲:"),
    QT_TRANSLATE_NOOP("SystemText", "注意:"),
    QT_TRANSLATE_NOOP("SystemText", "出力フォルダーを開く"),
    QT_TRANSLATE_NOOP("SystemText", "処理中です。処理を中止して閉じますか？"),
    QT_TRANSLATE_NOOP("SystemText", "結果がすでにあるため、飛ばしました。"),
    QT_TRANSLATE_NOOP("SystemText",
                      "次の2曲の結果が同じファイルに書き出されるため、処理を開始できません。\n%1\n%2\n書き出し先: %3\n"
                      "どちらかの曲のチェックを外すか、別の出力フォルダーで処理して下さい。"),
    QT_TRANSLATE_NOOP("SystemText",
                      "%1 の結果が処理する曲 %2 を上書きしてしまうため、処理を開始できません。\n"
                      "別の出力フォルダーを選んで下さい。"),
};
// NOLINTEND(bugprone-suspicious-missing-comma)

QString Translated(const QString& text) {
  return QCoreApplication::translate(SystemTextContext, text.toUtf8().constData());
}

}  // namespace

QString SystemText(const QString& text) { return text.isEmpty() ? text : Translated(text); }

QString StatusText(const std::string& song, const char* stage) {
  //: A status line: %1 is the song's name, %2 what is being done to it.
  return QCoreApplication::translate("SystemText", "%1：%2")
      .arg(QString::fromStdString(song), SystemText(QString::fromUtf8(stage)));
}

QStringList KnownSystemTexts() {
  QStringList texts;
  for (const char* text : EngineTexts) texts << QString::fromUtf8(text);
  return texts;
}
