#include "ui/updatecheck.h"

#include <sys/utsname.h>

#include <QAction>
#include <QButtonGroup>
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
#include "ui/logoimage.h"
#include "ui/language.h"
#include "ui/mainform.h"
#include "ui/mainformtexts.h"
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
    SetOpenWebPageSeam([this](const QUrl& url) { Opened << url.toString(); });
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
  const QString Offer = QStringLiteral("確認|") + QString::fromUtf8(MainFormTexts::NewVersion) + QStringLiteral("|yes");
  int Choice = ConfirmYes;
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
  Choice = ConfirmNo;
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
  std::unique_ptr<TMainForm> Start(const QString& network) {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
      Old = old;
      Had = true;
    }
    const auto folder = Dir / "Tallowmere/Hushwave";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Hushwave.ini") << "[Network]\n" << network.toStdString();
    ::setenv("XDG_CONFIG_HOME", Dir.Path().c_str(), 1);
    return std::make_unique<TMainForm>();
  }
  static bool Checking(const TMainForm& form) {
    return form.findChild<TUpdateCheck*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
  }
  TTempDir Dir;
  std::string Old;
  bool Had = false;
};

TEST_F(WindowWebTest, AsksOnceWhenTheWindowIsFirstShown) {
  TTestServer server(TTestServer::Ok("167"));
  auto form = Start(QStringLiteral("AppBaseUrl=%1\n").arg(server.BaseUrl()));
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
  auto form = Start(QStringLiteral("AppBaseUrl=%1\n").arg(server.BaseUrl()));
  TLoopWatch watch;
  form->show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.Requests == 1; }, 5000));
  // A click in the window is taken at once while the request is pending.
  Child<QButtonGroup>(*form, "ModeSelectGroup")->button(3)->click();
  QTest::qWait(50);
  EXPECT_EQ(Child<QButtonGroup>(*form, "ModeSelectGroup")->checkedId(), 3);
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
  // Help opens the manual that ships with the program, not a web page.
  const QString manual = QUrl::fromLocalFile(ManualPath(UiLanguage())).toString();
  EXPECT_EQ(Opened, (QStringList{manual, manual, base + QStringLiteral("wavconverter_manual.php"),
                                 base + QStringLiteral("wavconverter_manual.php"), QString::fromUtf8(MakerHomePage)}));
  EXPECT_EQ(Child<QWidget>(*form, "LogoImage")->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(QString::fromUtf8(MakerHomePage).startsWith(QLatin1String("https://")));
}

}  // namespace
