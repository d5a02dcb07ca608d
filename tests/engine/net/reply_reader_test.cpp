// Line and reply reading over a socket pair, time-outs and the protocol log.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/net/net_connection.h"
#include "engine/net/net_errors.h"
#include "engine/net/protocol_log.h"
#include "engine/net/reply_reader.h"
#include "support/temp_dir.h"

namespace {

// One end as a TNetConnection, the other as a raw socket the test writes to.
class ReplyReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    conn_.Attach(fds[0]);
    peer_ = fds[1];
    conn_.SetReadTimeout(2000);
  }
  void TearDown() override {
    if (peer_ >= 0) ::close(peer_);
  }
  void Send(const QByteArray& bytes) { ASSERT_EQ(::write(peer_, bytes.constData(), size_t(bytes.size())), bytes.size()); }

  TNetConnection conn_;
  int peer_ = -1;
};

TEST_F(ReplyReaderTest, SingleAndMultiLineReplies) {
  Send("220 Ready\r\n211-Features:\r\n MDTM\r\n211-UTF8\r\n211 End\r\n230 Bare LF\n");
  TNetReply r = ReadReply(conn_, TNetTextEncoding::Utf8, nullptr);
  EXPECT_EQ(r.Code, 220);
  EXPECT_EQ(r.Lines, QStringList{"Ready"});
  r = ReadReply(conn_, TNetTextEncoding::Utf8, nullptr);
  EXPECT_EQ(r.Code, 211);
  EXPECT_EQ(r.Lines, (QStringList{"Features:", " MDTM", "UTF8", "End"}));
  EXPECT_EQ(r.Summary(), "211 Features:");
  r = ReadReply(conn_, TNetTextEncoding::Utf8, nullptr);
  EXPECT_EQ(r.Code, 230);
  EXPECT_EQ(r.FirstLine(), "Bare LF");
}

TEST_F(ReplyReaderTest, TextEncodings) {
  Send("257 \"/b\xc3\xa4r\"\r\n257 \"/b\xe4r\"\r\n257 \"/b\xe4r\"\r\n257 \"/b\xff\"\r\n");
  EXPECT_EQ(ReadReply(conn_, TNetTextEncoding::Utf8, nullptr).FirstLine(), QStringLiteral("\"/b\u00e4r\""));
  EXPECT_EQ(ReadReply(conn_, TNetTextEncoding::Latin1, nullptr).FirstLine(), QStringLiteral("\"/b\u00e4r\""));
  EXPECT_EQ(ReadReply(conn_, TNetTextEncoding::Ascii, nullptr).FirstLine(), QStringLiteral("\"/b?r\""));
  // A byte that is not UTF-8 survives the round trip.
  QString odd = ReadReply(conn_, TNetTextEncoding::Utf8, nullptr).FirstLine();
  EXPECT_EQ(EncodeNetText(odd, TNetTextEncoding::Utf8), QByteArray("\"/b\xff\""));
}

TEST_F(ReplyReaderTest, MalformedAndHostileInput) {
  Send("hello\r\n");
  EXPECT_THROW(ReadReply(conn_, TNetTextEncoding::Utf8, nullptr), ENetReplyError);
  Send(QByteArray(70000, 'x'));
  EXPECT_THROW(conn_.ReadLine(), ENetError);
}

TEST_F(ReplyReaderTest, RepliesThatNeverEndAreCutOff) {
  // Long lines: the byte bound ends the reply after about 1 MiB.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    const QByteArray line = "220-" + QByteArray(60000, 'x') + "\r\n";
    for (qsizetype done = 0; !stop && done < 40 * line.size();) {
      const ssize_t n = ::write(peer_, line.constData() + done % line.size(), size_t(line.size() - done % line.size()));
      if (n > 0) done += n;
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  QString error;
  try {
    ReadReply(conn_, TNetTextEncoding::Utf8, nullptr);
  } catch (const ENetReplyError& e) {
    error = e.Message();
  } catch (const ENetError& e) {
    error = QStringLiteral("other error: ") + e.Message();
  }
  EXPECT_EQ(error, "Reply too long.");
  stop = true;
  writer.join();
}

TEST_F(ReplyReaderTest, TooManyLinesOrTooSlowAReply) {
  QByteArray many = "211-start\r\n";
  for (int i = 0; i < kMaxReplyLines; ++i) many += "x\r\n";
  std::thread writer([&] { Send(many); });
  EXPECT_THROW(ReadReply(conn_, TNetTextEncoding::Utf8, nullptr), ENetReplyError);
  writer.join();

  // Lines that come just often enough to keep each read alive still meet the
  // reply's own time-out.
  TearDown();
  SetUp();
  conn_.SetReadTimeout(300);
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop && ::write(peer_, "220-x\r\n", 7) == 7) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  EXPECT_THROW(ReadReply(conn_, TNetTextEncoding::Utf8, nullptr), ENetTimeout);
  stop = true;
  trickle.join();
}

TEST_F(ReplyReaderTest, TimeoutAndClose) {
  conn_.SetReadTimeout(100);
  EXPECT_THROW(conn_.ReadLine(), ENetTimeout);
  EXPECT_TRUE(conn_.Connected());
  Send("220 half");
  ::close(peer_);
  peer_ = -1;
  EXPECT_TRUE(conn_.Connected());  // unread bytes are still there
  EXPECT_THROW(ReadReply(conn_, TNetTextEncoding::Utf8, nullptr), ENetConnClosed);
  EXPECT_FALSE(conn_.Connected());
}

TEST(ProtocolLog, MasksSecretsAndWritesOnlyWhenActive) {
  TTempDir tmp;
  TProtocolLog log(tmp.file("p.log"));
  log.LogSent("PASS hidden");
  EXPECT_TRUE(ReadWholeFile(tmp.file("p.log")).isEmpty());
  log.SetActive(true);
  log.LogSent("PASS hidden", 5);
  log.LogReceived("230 multi\nline");
  log.LogError("Trying to reconnect - x");
  const QByteArray text = ReadWholeFile(tmp.file("p.log"));
  EXPECT_TRUE(text.contains(" Sent PASS ***\r\n"));
  EXPECT_TRUE(text.contains(" Recv 230 multi | line\r\n"));
  EXPECT_TRUE(text.contains(" Err  Trying to reconnect - x\r\n"));
  EXPECT_FALSE(text.contains("hidden"));
  EXPECT_EQ(text.count("\r\n"), 3);
}

TEST(ProtocolLog, LongLinesAreCut) {
  TTempDir tmp;
  TProtocolLog log(tmp.file("p.log"));
  log.SetActive(true);
  log.LogReceived(QStringLiteral("220-") + QString(TProtocolLog::kMaxLogLine, u'x'));
  const QByteArray text = ReadWholeFile(tmp.file("p.log"));
  EXPECT_TRUE(text.endsWith("220-" + QByteArray(TProtocolLog::kMaxLogLine - 4, 'x') + " ... (4 more characters)\r\n"))
      << text.right(60).toStdString();
}

}  // namespace
