// Line and reply reading over a socket pair, time-outs and the protocol log.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

}  // namespace
