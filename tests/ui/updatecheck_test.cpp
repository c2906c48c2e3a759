#include "ui/updatecheck.h"

#include <sys/utsname.h>

#include <QAction>
#include <QButtonGroup>
#include <QLabel>
#include <QTextBrowser>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "testfiles.h"
#include "ui/dialogs.h"
#include "ui/helpwindow.h"
#include "ui/logoimage.h"
#include "ui/language.h"
#include "ui/mainform.h"
#include "ui/weblinks.h"
#include "uitesting.h"

namespace {

// A web server on 127.0.0.1 that answers every GET with one fixed reply, or never answers at all.
class TTestServer : public QObject {
public:
  explicit TTestServer(QByteArray reply, bool answer = true) : Reply(std::move(reply)), Answer(answer) {
    connect(&Server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = Server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
          Buffer += socket->readAll();
          if (!Buffer.contains("\r\n\r\n")) return;
          RequestLine = Buffer.left(Buffer.indexOf("\r\n"));
          Headers = Buffer.left(Buffer.indexOf("\r\n\r\n"));
          ++Requests;
          if (!Answer) return;  // keeps the connection open and says nothing
          socket->write(Reply);
          socket->disconnectFromHost();
        });
      }
    });
    Server.listen(QHostAddress::LocalHost);
  }
  static QByteArray Ok(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  }
  QString BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1/hushwave/").arg(Server.serverPort()); }

  QTcpServer Server;
  QByteArray Reply;
  bool Answer;
  QByteArray Buffer;
  QByteArray RequestLine;
  QByteArray Headers;
  int Requests = 0;
};

// Measures the longest time the event loop went without turning, from a timer that ticks every
// 20 ms while the object lives.
class TLoopWatch {
public:
  TLoopWatch() {
    QObject::connect(&Ticker, &QTimer::timeout, [this] {
      LongestGap = std::max(LongestGap, Clock.elapsed() - LastTick);
      LastTick = Clock.elapsed();
    });
    Clock.start();
    Ticker.start(20);
  }
  QElapsedTimer Clock;
  qint64 LastTick = 0;
  qint64 LongestGap = 0;

private:
  QTimer Ticker;
};

// Every box and browser call the check makes, answered as the test says.
class UpdateCheckTest : public ::testing::Test {
protected:
  void SetUp() override {
    TModalSeam seam;
    seam.Message = [this](TMessageKind kind, const QString& text, QWidget*, bool defaultYes) {
      Boxes << QStringLiteral("%1|%2|%3").arg(MessageCaption(kind), text, defaultYes ? "yes" : "no");
      return Choice;
    };
    SetModalSeam(seam);
    SetOpenWebPageSeam([this](const QUrl& url) {
      Opened << url.toString();
      return Openable;
    });
  }
  void TearDown() override {
    SetModalSeam({});
    SetOpenWebPageSeam({});
  }
  // Runs one check against `base` and gives the number it reported.
  int Run(const QString& base) {
    TUpdateCheck check(nullptr);
    QSignalSpy finished(&check, &TUpdateCheck::Finished);
    check.Start(base, QStringLiteral(".php"));
    EXPECT_TRUE(finished.wait(15000));
    return finished.isEmpty() ? -1 : finished.front().front().toInt();
  }
  const QString Offer = QStringLiteral("確認|") +
                        Shown("TUpdateCheck", "新しいバージョンがあります。ダウンロードしますか？") +
                        QStringLiteral("|yes");
  TConfirmResult Choice = TConfirmResult::Yes;
  bool Openable = true;  // what the desktop answers to a link
  QStringList Boxes;
  QStringList Opened;
};

struct TAnswerCase {
  const char* Name;
  QByteArray Reply;
  int Reported;
  bool Offered;
};

class UpdateAnswerTest : public UpdateCheckTest, public ::testing::WithParamInterface<TAnswerCase> {};

TEST_P(UpdateAnswerTest, OffersOnlyANewerVersion) {
  const auto& c = GetParam();
  TTestServer server(c.Reply);
  EXPECT_EQ(Run(server.BaseUrl()), c.Reported);
  EXPECT_GE(server.Requests, 1);  // the network layer retries a reply it cannot parse
  if (c.Offered) {
    EXPECT_EQ(Boxes, QStringList{Offer});
    EXPECT_EQ(Opened, QStringList{server.BaseUrl() + QStringLiteral("download.php")});
  } else {
    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Opened.isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, UpdateAnswerTest,
    ::testing::Values(TAnswerCase{"Newer", TTestServer::Ok("167"), 167, true},
                      TAnswerCase{"NewerWithBlanks", TTestServer::Ok(" 200\r\n"), 200, true},
                      TAnswerCase{"Same", TTestServer::Ok("166"), 166, false},
                      TAnswerCase{"Older", TTestServer::Ok("100"), 100, false},
                      TAnswerCase{"TrailingText", TTestServer::Ok("167abc"), 0, false},
                      TAnswerCase{"Fraction", TTestServer::Ok("1.67"), 0, false},
                      TAnswerCase{"TooBig", TTestServer::Ok("99999999999999"), 0, false},
                      TAnswerCase{"Empty", TTestServer::Ok(""), 0, false},
                      TAnswerCase{
                          "ErrorStatus",
                          "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 3\r\nConnection: close\r\n\r\n167", 0,
                          false},
                      TAnswerCase{"NotHttp", "167", 0, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// A redirect is never followed, neither to another port (here a server that would offer an
// update) nor back to the same server: the one request asked is the only one made, and the
// redirect's own body is not taken for the answer.
struct TRedirectCase {
  const char* Name;
  int Status;
  bool ToOtherServer;
};

class UpdateRedirectTest : public UpdateCheckTest, public ::testing::WithParamInterface<TRedirectCase> {};

TEST_P(UpdateRedirectTest, IsNotFollowed) {
  const auto& c = GetParam();
  TTestServer other(TTestServer::Ok("167"));
  TTestServer asked({});
  const QString location = (c.ToOtherServer ? other.BaseUrl() : asked.BaseUrl()) + QStringLiteral("updatecheck.php");
  asked.Reply = "HTTP/1.1 " + QByteArray::number(c.Status) + " Moved\r\nLocation: " + location.toUtf8() +
                "\r\nContent-Length: 3\r\nConnection: close\r\n\r\n999";
  EXPECT_EQ(Run(asked.BaseUrl()), 0);
  EXPECT_EQ(asked.Requests, 1);
  EXPECT_EQ(other.Requests, 0);
  EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(Opened.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Redirects, UpdateRedirectTest,
    ::testing::Values(TRedirectCase{"MovedToOtherPort", 301, true}, TRedirectCase{"FoundOnOtherPort", 302, true},
                      TRedirectCase{"SeeOtherOnOtherPort", 303, true}, TRedirectCase{"TemporaryToOtherPort", 307, true},
                      TRedirectCase{"PermanentToOtherPort", 308, true}, TRedirectCase{"FoundOnSameServer", 302, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(UpdateCheckTest, NoOnTheOfferOpensNothing) {
  Choice = TConfirmResult::No;
  TTestServer server(TTestServer::Ok("167"));
  EXPECT_EQ(Run(server.BaseUrl()), 167);
  EXPECT_EQ(Boxes, QStringList{Offer});
  EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(UpdateCheckTest, QueryCarriesTheVersionAndTheKernel) {
  utsname name{};
  ASSERT_EQ(::uname(&name), 0);
  int major = -1;
  int minor = -1;
  ASSERT_EQ(std::sscanf(name.release, "%d.%d", &major, &minor), 2);

  TTestServer server(TTestServer::Ok("100"));
  Run(server.BaseUrl());
  EXPECT_EQ(server.RequestLine,
            QStringLiteral("GET /hushwave/updatecheck.php?ver=1.66&os=%1.%2 HTTP/1.1").arg(major).arg(minor).toUtf8());
  EXPECT_TRUE(server.Headers.contains("User-Agent: Mozilla/3.0 (compatible; Indy Library; Hushwave)\r\n"));
}

// A server that takes the request and never answers: the check gives up after its time-out,
// silently, and the event loop keeps turning all the while (a timer's ticks are never held up).
TEST_F(UpdateCheckTest, SilentServerIsGivenUpAfterTheTimeOut) {
  TTestServer server({}, false);
  TLoopWatch watch;
  EXPECT_EQ(Run(server.BaseUrl()), 0);
  const qint64 elapsed = watch.Clock.elapsed();
  EXPECT_EQ(server.Requests, 1);
  EXPECT_GE(elapsed, TUpdateCheck::TimeoutMs);
  EXPECT_LT(elapsed, 3 * TUpdateCheck::TimeoutMs);
  EXPECT_LT(watch.LongestGap, 1000);
  EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(UpdateCheckTest, RefusedConnectionIsSilent) {
  quint16 port = 0;
  {
    QTcpServer closed;  // a port that was free a moment ago, and nobody listens on now
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    port = closed.serverPort();
  }
  EXPECT_EQ(Run(QStringLiteral("http://127.0.0.1:%1/hushwave/").arg(port)), 0);
  EXPECT_TRUE(Boxes.isEmpty());
  EXPECT_TRUE(Opened.isEmpty());
}

TEST_F(UpdateCheckTest, AddressThatIsNotAWebAddressSendsNothing) {
  EXPECT_EQ(Run(QStringLiteral("file:///etc/")), 0);
  EXPECT_EQ(Run(QString()), 0);
  EXPECT_TRUE(Boxes.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The check and the links as the window runs them, with the window's own settings file

class WindowWebTest : public UpdateCheckTest {
protected:
  ~WindowWebTest() override {
    if (Had) ::setenv("XDG_CONFIG_HOME", Old.c_str(), 1);
  }
  // A window whose settings file holds `network` in its [Network] section; with `unreadable` a
  // folder stands at the file's place, and the file with `network` lies inside it.
  std::unique_ptr<TMainForm> Start(const QString& network, bool unreadable = false) {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
      Old = old;
      Had = true;
    }
    auto folder = Dir / "Tallowmere/Hushwave";
    if (unreadable) folder /= "Hushwave.ini";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Hushwave.ini") << "[Network]\n" << network.toStdString();
    ::setenv("XDG_CONFIG_HOME", Dir.Path().c_str(), 1);
    return std::make_unique<TMainForm>();
  }
  // Shows the window and lets the start-up's queued steps (the consent question, the check's
  // start) run.
  static void ShowAndSettle(TMainForm& form) {
    form.show();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  static bool Checking(const TMainForm& form) {
    return form.findChild<TUpdateCheck*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
  }
  std::string IniText() const {
    std::ifstream in(Dir / "Tallowmere/Hushwave/Hushwave.ini");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  const QString Consent =
      QStringLiteral("確認|") +
      Shown("TMainForm",
            "起動時にインターネットで新しいバージョンを確認しますか？\n"
            "確認のため、このプログラムのバージョンとOS（カーネル）のバージョンをメーカーのサーバーに送ります。\n"
            "設定メニューの「起動時に更新を確認する」でいつでも変更できます。") +
      QStringLiteral("|no");
  TTempDir Dir;
  std::string Old;
  bool Had = false;
};

// Nothing goes to the server before the user has said yes: the first start asks (No the default)
// and stores the answer; a stored answer is not asked again; a file that cannot be read holds no
// answer to trust, whatever it says.
struct TConsentCase {
  const char* Name;
  const char* Stored;     // the [Network] UpdateCheck line, "" for none
  bool Unreadable;        // a folder stands at the settings file's place
  TConfirmResult Answer;  // to the question, when it is asked
  bool Asked;
  bool Sent;
};

class ConsentTest : public WindowWebTest, public ::testing::WithParamInterface<TConsentCase> {};

TEST_P(ConsentTest, NothingIsSentWithoutIt) {
  const auto& c = GetParam();
  TTestServer server(TTestServer::Ok("100"));
  Choice = c.Answer;
  auto form = Start(QString::fromUtf8(c.Stored) + QStringLiteral("AppBaseUrl=%1\n").arg(server.BaseUrl()),
                    c.Unreadable);
  ShowAndSettle(*form);
  EXPECT_EQ(Boxes, c.Asked ? QStringList{Consent} : QStringList{});
  if (c.Sent) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Requests == 1 && !Checking(*form); }, 15000));
  } else {
    EXPECT_FALSE(Checking(*form));
    EXPECT_EQ(server.Requests, 0);
  }
  EXPECT_EQ(Child<QAction>(*form, "UpdateCheckMenu")->isChecked(), c.Sent);
  if (c.Asked) {
    EXPECT_NE(IniText().find(c.Answer == TConfirmResult::Yes ? "UpdateCheck=1" : "UpdateCheck=0"), std::string::npos);
    // The answer holds from then on: the next start does not ask.
    form.reset();
    auto next = std::make_unique<TMainForm>();
    ShowAndSettle(*next);
    EXPECT_EQ(Boxes.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Checking(*next); }, 15000));
    EXPECT_EQ(server.Requests, c.Sent ? 2 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Consent, ConsentTest,
    ::testing::Values(TConsentCase{"FirstStartNo", "", false, TConfirmResult::No, true, false},
                      TConsentCase{"FirstStartYes", "", false, TConfirmResult::Yes, true, true},
                      TConsentCase{"StoredNo", "UpdateCheck=0\n", false, TConfirmResult::Yes, false, false},
                      TConsentCase{"StoredYes", "UpdateCheck=1\n", false, TConfirmResult::No, false, true},
                      TConsentCase{"UnreadableFileThatSaysYes", "UpdateCheck=1\n", true, TConfirmResult::Yes, false,
                                   false}),
    [](const auto& info) { return std::string(info.param.Name); });

// The menu's switch is the same consent, given or taken back at any time.
TEST_F(WindowWebTest, TheMenuGivesAndTakesBackTheConsent) {
  auto form = Start(QStringLiteral("UpdateCheck=0\n"));
  QAction* menu = Child<QAction>(*form, "UpdateCheckMenu");
  EXPECT_FALSE(menu->isChecked());
  menu->trigger();
  EXPECT_NE(IniText().find("UpdateCheck=1"), std::string::npos);
  menu->trigger();
  EXPECT_NE(IniText().find("UpdateCheck=0"), std::string::npos);
}

TEST_F(WindowWebTest, AsksOnceWhenTheWindowIsFirstShown) {
  TTestServer server(TTestServer::Ok("167"));
  auto form = Start(QStringLiteral("UpdateCheck=1\nAppBaseUrl=%1\n").arg(server.BaseUrl()));
  QTest::qWait(200);
  EXPECT_EQ(server.Requests, 0);  // not before the window shows
  form->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Checking(*form); }, 15000));
  EXPECT_EQ(Boxes, QStringList{Offer});
  EXPECT_EQ(Opened, QStringList{server.BaseUrl() + QStringLiteral("download.php")});
  form->hide();
  form->show();
  QTest::qWait(200);
  EXPECT_EQ(server.Requests, 1);
  EXPECT_EQ(Boxes.size(), 1);
}

TEST_F(WindowWebTest, SwitchedOffSendsNothing) {
  TTestServer server(TTestServer::Ok("167"));
  auto form = Start(QStringLiteral("UpdateCheck=0\nAppBaseUrl=%1\n").arg(server.BaseUrl()));
  EXPECT_FALSE(Checking(*form));
  form->show();
  QTest::qWait(300);
  EXPECT_EQ(server.Requests, 0);
  EXPECT_TRUE(Boxes.isEmpty());
  Child<QPushButton>(*form, "GetConverterButton")->click();  // the links still follow the address from the file
  EXPECT_EQ(Opened, QStringList{server.BaseUrl() + QStringLiteral("wavconverter_manual.php")});
}

TEST_F(WindowWebTest, WindowKeepsAnsweringWhileTheServerIsSilent) {
  TTestServer server({}, false);
  auto form = Start(QStringLiteral("UpdateCheck=1\nAppBaseUrl=%1\n").arg(server.BaseUrl()));
  TLoopWatch watch;
  form->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.Requests == 1; }, 5000));
  // A click in the window is taken at once while the request is pending.
  Child<QButtonGroup>(*form, "ModeButtons")->button(3)->click();
  QTest::qWait(50);
  EXPECT_EQ(Child<QButtonGroup>(*form, "ModeButtons")->checkedId(), 3);
  EXPECT_TRUE(Checking(*form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Checking(*form); }, 3 * TUpdateCheck::TimeoutMs));
  EXPECT_LT(watch.LongestGap, 1000);
  EXPECT_TRUE(Boxes.isEmpty());
}

TEST_F(WindowWebTest, LinksOpenTheirPages) {
  auto form = Start(QStringLiteral("UpdateCheck=0\n"));
  const QString base = form->AppBaseUrl;
  EXPECT_TRUE(base.startsWith(QLatin1String("https://")));
  EXPECT_TRUE(base.endsWith(QLatin1String("/hushwave/")));
  form->show();
  Child<QPushButton>(*form, "HelpButton")->click();
  Child<QAction>(*form, "HelpMenu")->trigger();
  Child<QPushButton>(*form, "GetConverterButton")->click();
  Child<QAction>(*form, "GetConverterMenu")->trigger();
  QTest::mouseClick(Child<QWidget>(*form, "LogoImage"), Qt::LeftButton);
  QTest::mouseClick(Child<QWidget>(*form, "LogoImage"), Qt::RightButton);
  // Help shows the manual that ships with the program in a window of the program's own, once.
  EXPECT_EQ(form->findChildren<THelpWindow*>().size(), 1);
  EXPECT_EQ(Opened, (QStringList{base + QStringLiteral("wavconverter_manual.php"),
                                 base + QStringLiteral("wavconverter_manual.php"), QString::fromUtf8(MakerHomePage)}));
  EXPECT_TRUE(Child<QLabel>(*form, "StatusLabel")->text().isEmpty());
  EXPECT_EQ(Child<QWidget>(*form, "LogoImage")->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(QString::fromUtf8(MakerHomePage).startsWith(QLatin1String("https://")));
}

// A link the desktop cannot open is reported in the status line with the reason: no xdg-open at
// all, or one that found no program for the link.
TEST_F(WindowWebTest, LinkThatCannotBeOpenedSaysWhyInTheStatusLine) {
  auto form = Start(QStringLiteral("UpdateCheck=0\n"));
  Openable = false;
  const std::filesystem::path withOpener = Dir / "bin";
  std::filesystem::create_directories(withOpener);
  std::ofstream(withOpener / "xdg-open") << "#!/bin/sh\nexit 3\n";
  std::filesystem::permissions(withOpener / "xdg-open", std::filesystem::perms::owner_all);
  const QByteArray path = qgetenv("PATH");
  const QString url = form->AppBaseUrl + QStringLiteral("wavconverter_manual.php");
  for (const auto& [folder, reason] :
       {std::pair{withOpener, Shown("WebLinks", "デスクトップに開くためのプログラムが設定されていません")},
        std::pair{Dir / "empty", Shown("WebLinks", "開くためのプログラム xdg-open が見つかりません")}}) {
    qputenv("PATH", QByteArray::fromStdString(folder.string()));
    Child<QPushButton>(*form, "GetConverterButton")->click();
    EXPECT_EQ(Child<QLabel>(*form, "StatusLabel")->text(),
              Shown("WebLinks", "%1 を開けませんでした（%2）。").arg(url, reason));
  }
  qputenv("PATH", path);
  EXPECT_EQ(Opened.size(), 2);
}

// The help window follows the manual's own links itself and hands every other link to the
// desktop; the manual is looked for where the program's data lies.
TEST_F(WindowWebTest, HelpFollowsTheManualsLinksAndHandsOthersOn) {
  const auto manual = Dir / "data" / "manual";
  std::filesystem::create_directories(manual);
  const char* const page =
      "<html><body><h1>Page one</h1><p><a href=\"second.html#part\">next</a> "
      "<a href=\"https://example.invalid/x\">web</a></p></body></html>";
  std::ofstream(manual / "index.ja.html") << page;
  std::ofstream(manual / "index.en.html") << page;
  std::ofstream(manual / "second.html")
      << "<html><body><h1>Page two</h1><p><a name=\"part\">part</a></p></body></html>";
  const QByteArray data = qgetenv("HUSHWAVE_DATA_DIR");
  qputenv("HUSHWAVE_DATA_DIR", QByteArray::fromStdString((Dir / "data").string()));
  auto form = Start(QStringLiteral("UpdateCheck=0\n"));
  Child<QAction>(*form, "HelpMenu")->trigger();
  qputenv("HUSHWAVE_DATA_DIR", data);
  auto* help = form->findChild<THelpWindow*>();
  ASSERT_NE(help, nullptr);
  QTextBrowser* browser = help->Browser();
  EXPECT_TRUE(browser->toPlainText().startsWith(QStringLiteral("Page one")));
  emit browser->anchorClicked(QUrl(QStringLiteral("second.html#part")));
  EXPECT_EQ(browser->source(), QUrl::fromLocalFile(QString::fromStdString((manual / "second.html").string()))
                                   .resolved(QUrl(QStringLiteral("#part"))));
  EXPECT_TRUE(browser->toPlainText().startsWith(QStringLiteral("Page two")));
  EXPECT_TRUE(Opened.isEmpty());
  emit browser->anchorClicked(QUrl(QStringLiteral("https://example.invalid/x")));
  EXPECT_EQ(Opened, QStringList{QStringLiteral("https://example.invalid/x")});
  EXPECT_TRUE(Child<QLabel>(*form, "StatusLabel")->text().isEmpty());
  Openable = false;
  emit browser->anchorClicked(QUrl(QStringLiteral("https://example.invalid/x")));
  EXPECT_TRUE(Child<QLabel>(*form, "StatusLabel")->text().contains(QStringLiteral("https://example.invalid/x")));
  EXPECT_TRUE(browser->toPlainText().startsWith(QStringLiteral("Page two")));  // the page stays
}

}  // namespace
