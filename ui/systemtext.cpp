#include "ui/systemtext.h"

#include <QCoreApplication>

// The Japanese texts the modules outside ui/ report, listed here so that the translation tools
// find them (they scan this folder only). Each entry must stay equal to its definition: the test
// of KnownSystemTexts compares them.
namespace {

const char* const EngineTexts[] = {
    // engine/messages.h
    QT_TRANSLATE_NOOP("SystemText",
                      "WAVファイルが壊れているか、未対応のフォーマットです。\n"
                      "24bit/16bit/8bitリニアPCM以外のフォーマットには対応していません。"),
    QT_TRANSLATE_NOOP("SystemText", "モノラルのソースは処理できません。"),
    QT_TRANSLATE_NOOP("SystemText", "出力ファイルが別のアプリケーションで開かれています。\n閉じてからやり直して下さい。"),
    QT_TRANSLATE_NOOP("SystemText", "キーチェンジ処理に必要なメモリが足りません。"),
    QT_TRANSLATE_NOOP("SystemText", "下限周波数と上限周波数が逆転しています。"),
    QT_TRANSLATE_NOOP("SystemText",
                      "サンプリング周波数が低すぎるため、キーチェンジできません。\n"
                      "500Hz以上のWAVファイルを使用して下さい。"),
    // what a failed file operation reports
    QT_TRANSLATE_NOOP("SystemText", "ファイルを読み込めません。"),
    QT_TRANSLATE_NOOP("SystemText", "出力ファイルを作成できません。"),
    QT_TRANSLATE_NOOP("SystemText", "ディスクの空き容量が足りません。"),
    QT_TRANSLATE_NOOP("SystemText", "出力ファイルを書き込めません。"),
    QT_TRANSLATE_NOOP("SystemText", "中止しました。"),
    // stages
    QT_TRANSLATE_NOOP("SystemText", "ボーカル除去処理中..."),
    QT_TRANSLATE_NOOP("SystemText", "ボーカル抽出処理中..."),
    QT_TRANSLATE_NOOP("SystemText", "帯域除去処理中..."),
    QT_TRANSLATE_NOOP("SystemText", "帯域抽出処理中..."),
    QT_TRANSLATE_NOOP("SystemText", "MIDIファイル出力中..."),
    QT_TRANSLATE_NOOP("SystemText", "キーチェンジ処理中..."),
    QT_TRANSLATE_NOOP("SystemText", "ノーマライズ処理中..."),
    QT_TRANSLATE_NOOP("SystemText", "WAVファイル書き出し中..."),
    // decode/decodemessages.h
    QT_TRANSLATE_NOOP("SystemText", "デコード中..."),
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
    // midi/wavetomidiparam.h
    QT_TRANSLATE_NOOP("SystemText", "入力感度は-100～0の範囲で入力して下さい。"),
    QT_TRANSLATE_NOOP("SystemText", "テンポは24～240の範囲で入力して下さい。"),
    QT_TRANSLATE_NOOP("SystemText", "ベロシティーは0～127の範囲で入力して下さい。"),
    QT_TRANSLATE_NOOP("SystemText", "数値の形式が正しくありません。"),
    // preview/previewmessages.h
    QT_TRANSLATE_NOOP("SystemText", "まずソースファイルを追加して下さい。"),
    QT_TRANSLATE_NOOP("SystemText", "キーチェンジはプレビューに反映されません。"),
    QT_TRANSLATE_NOOP("SystemText",
                      "小さいフレームサイズでは再生時に音飛びが発生する可能性があります。8192以上でお使い下さい。"),
    QT_TRANSLATE_NOOP("SystemText", "このフォーマットは現在のサウンドデバイスでは再生できません。"),
    QT_TRANSLATE_NOOP("SystemText", "サウンドデバイスを使用できません。"),
};

// A status line names the file, then the stage after this full-width colon.
const QString StatusColon = QStringLiteral("：");

QString Translated(const QString& text) {
  return QCoreApplication::translate(SystemTextContext, text.toUtf8().constData());
}

}  // namespace

QString SystemText(const QString& text) {
  if (text.isEmpty()) return text;
  const QString whole = Translated(text);
  if (whole != text) return whole;
  const qsizetype colon = text.lastIndexOf(StatusColon);
  if (colon < 0) return text;
  const QString stage = text.mid(colon + StatusColon.size());
  const QString rendered = Translated(stage);
  if (rendered == stage) return text;
  //: A status line: %1 is the file's name, %2 what is being done to it.
  return QCoreApplication::translate("SystemText", "%1：%2").arg(text.left(colon), rendered);
}

QStringList KnownSystemTexts() {
  QStringList texts;
  for (const char* text : EngineTexts) texts << QString::fromUtf8(text);
  return texts;
}
