#include "ui/updatecheck.h"

#include <sys/utsname.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>

#include "ui/dialogs.h"
#include "ui/mainformtexts.h"
#include "ui/weblinks.h"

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
                      TAnswerCase{"ErrorStatus",
                                  "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 3\r\nConnection: close\r\n\r\n167",
                                  0, false},
                      TAnswerCase{"NotHttp", "167", 0, false}),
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
  QElapsedTimer clock;
  qint64 lastTick = 0;
  qint64 longestGap = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, clock.elapsed() - lastTick);
    lastTick = clock.elapsed();
  });
  clock.start();
  ticker.start(20);
  EXPECT_EQ(Run(server.BaseUrl()), 0);
  const qint64 elapsed = clock.elapsed();
  EXPECT_EQ(server.Requests, 1);
  EXPECT_GE(elapsed, TUpdateCheck::TimeoutMs - 100);
  EXPECT_LT(elapsed, 3 * TUpdateCheck::TimeoutMs);
  EXPECT_LT(longestGap, 1000);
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

}  // namespace
