// The window's texts: every one the code marks for translation has its English in the catalogue,
// and the window shows only its own language, the start with an unreadable settings file included.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include "ui/dialogs.h"
#include "ui/inifile.h"
#include "ui/language.h"
#include "ui/mainform.h"
#include "uitesting.h"

namespace {

// A message of a .ts file by what identifies it: its context, its Japanese and its comment.
struct TKey {
  QString Context, Source, Comment;
  bool operator<(const TKey& other) const {
    return std::tie(Context, Source, Comment) < std::tie(other.Context, other.Source, other.Comment);
  }
};
struct TTranslation {
  QString Text;
  bool Finished = false;
};

std::map<TKey, TTranslation> ReadCatalogue(const QString& path) {
  std::map<TKey, TTranslation> messages;
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  QXmlStreamReader xml(&file);
  QString context;
  TKey key;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    const auto name = xml.name();
    if (name == QLatin1String("name")) {
      context = xml.readElementText();
    } else if (name == QLatin1String("message")) {
      key = {context, {}, {}};
    } else if (name == QLatin1String("source")) {
      key.Source = xml.readElementText();
    } else if (name == QLatin1String("comment")) {
      key.Comment = xml.readElementText();
    } else if (name == QLatin1String("translation")) {
      const bool finished = xml.attributes().value(QLatin1String("type")).isEmpty();
      // A text with a count holds one form per number; they are read as one text.
      messages[key] = {xml.readElementText(QXmlStreamReader::IncludeChildElements), finished};
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return messages;
}

// Kana, kanji or Japanese punctuation; the full-width signs the window uses as symbols ("＃") are
// not words in either language.
bool HasJapanese(const QString& text) {
  static const QRegularExpression japanese(QStringLiteral("[\\x{3000}-\\x{30FF}\\x{4E00}-\\x{9FFF}]"));
  return text.contains(japanese);
}

QStringList Arguments(const QString& text) {
  static const QRegularExpression argument(QStringLiteral("%[1-9]"));
  QStringList found;
  for (auto it = argument.globalMatch(text); it.hasNext();) found << it.next().captured();
  found.sort();
  return found;
}

// Every text a widget of `root` shows or reads out: titles, labels, buttons, tooltips, list
// entries, menu commands.
QStringList ShownTexts(const QWidget& root) {
  QStringList texts{root.windowTitle()};
  for (const QWidget* w : root.findChildren<QWidget*>()) {
    texts << w->toolTip() << w->accessibleName() << w->windowTitle();
    if (const auto* label = qobject_cast<const QLabel*>(w)) texts << label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) texts << button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(w)) texts << group->title();
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) texts << edit->placeholderText();
    if (const auto* menu = qobject_cast<const QMenu*>(w)) texts << menu->title();
    if (const auto* box = qobject_cast<const QComboBox*>(w)) {
      for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    }
  }
  for (const QAction* action : root.findChildren<QAction*>()) {
    // The language menu names each language in itself.
    if (action->data().toString() == QLatin1String("ja")) continue;
    texts << action->text() << action->toolTip();
  }
  texts.removeAll(QString());
  return texts;
}

// Each test has settings and runtime folders of its own, and every message box is recorded.
class WindowTexts : public ::testing::Test {
protected:
  WindowTexts() {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) Saved.emplace_back(name, qgetenv(name));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir.path() + "/config"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Dir.path() + "/runtime"));
    QDir().mkpath(Dir.path() + "/runtime");
    ::chmod(QFile::encodeName(Dir.path() + "/runtime").constData(), 0700);
    QDir().mkpath(Dir.path() + "/config/Tallowmere/Hushwave");
    TModalSeam seam;
    seam.Message = [this](TMessageKind, const QString& text, QWidget*, bool) {
      Boxes << text;
      return TConfirmResult::No;
    };
    SetModalSeam(seam);
  }
  ~WindowTexts() override {
    SetModalSeam({});
    for (const auto& [name, value] : Saved) qputenv(name, value);
  }
  std::filesystem::path IniPath() const {
    return QFile::encodeName(Dir.path() + "/config/Tallowmere/Hushwave/Hushwave.ini").toStdString();
  }

  QTemporaryDir Dir;
  QStringList Boxes;
  std::vector<std::pair<const char*, QByteArray>> Saved;
};

}  // namespace

// A text marked for translation without its English would show Japanese in the English window;
// an English that lost an argument would show a bare "%1". The catalogue is read against what the
// translation tool finds in the code now.
TEST(Catalogue, EveryTextInTheCodeHasItsEnglishAndNothingElseIsKept) {
  QTemporaryDir dir;
  const QString found = dir.path() + "/found.ts";
  QProcess lupdate;
  lupdate.start(QStringLiteral(HUSHWAVE_LUPDATE),
                {"-silent", "-source-language", "ja", "-target-language", "en", "-locations", "none",
                 QStringLiteral(HUSHWAVE_SOURCE_DIR "/ui"), "-ts", found});
  ASSERT_TRUE(lupdate.waitForFinished(120000));
  ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();

  const auto inCode = ReadCatalogue(found);
  const auto catalogue = ReadCatalogue(QStringLiteral(HUSHWAVE_SOURCE_DIR "/ui/translations/hushwave_en.ts"));
  ASSERT_FALSE(inCode.empty());
  for (const auto& [key, unused] : inCode) {
    SCOPED_TRACE(key.Context.toStdString() + ": " + key.Source.toStdString());
    const auto entry = catalogue.find(key);
    ASSERT_NE(entry, catalogue.end());
    const TTranslation& english = entry->second;
    EXPECT_TRUE(english.Finished);
    EXPECT_FALSE(english.Text.isEmpty());
    EXPECT_FALSE(HasJapanese(english.Text)) << english.Text.toStdString();
    EXPECT_EQ(Arguments(english.Text), Arguments(key.Source)) << english.Text.toStdString();
  }
  for (const auto& [key, unused] : catalogue)
    EXPECT_TRUE(inCode.contains(key)) << "no longer in the code: " << key.Context.toStdString() << ": "
                                      << key.Source.toStdString();
}

// The window as it comes up on a settings file it cannot read: it says why in its status line, in
// its language through and through, the reason included; and no widget of the English window
// shows Japanese.
TEST_F(WindowTexts, AWindowOnAnUnreadableSettingsFileSpeaksOnlyItsLanguage) {
  struct TCase {
    const char* Name;
    std::function<void(const std::filesystem::path&)> Make;
    QString Reason;  // in the language under test
  };
  const bool english = UiLanguage() == TUiLanguage::English;
  const TCase cases[] = {
      {"Folder", [](const auto& p) { std::filesystem::create_directory(p); },
       QString::fromStdString(std::make_error_code(std::errc::is_a_directory).message())},
      {"Fifo", [](const auto& p) { ::mkfifo(p.c_str(), 0600); },
       english ? QStringLiteral("not a regular file") : QStringLiteral("通常のファイルではありません")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all(IniPath());
    c.Make(IniPath());
    auto form = std::make_unique<TMainForm>();
    const QString status = Child<QLabel>(*form, "StatusLabel")->text();
    EXPECT_EQ(status, Shown("TMainForm", "設定ファイルを読み込めません（%1）。初期設定で起動し、保存もしません：%2")
                          .arg(c.Reason, QString::fromStdString(IniPath().string())));
    if (english) {
      EXPECT_TRUE(status.startsWith(QStringLiteral("The settings file cannot be read ("))) << status.toStdString();
      for (const QString& text : ShownTexts(*form)) EXPECT_FALSE(HasJapanese(text)) << text.toStdString();
    }
    form->close();
    form.reset();
    std::filesystem::remove_all(IniPath());
  }
  for (const QString& text : Boxes) EXPECT_FALSE(english && HasJapanese(text)) << text.toStdString();
}
