#include "engine/net/smtp_client.h"

#include <gtest/gtest.h>

#include "engine/net/sasl.h"

TEST(SmtpClientTest, DotStuffing) {
  struct Case {
    const char* name;
    QByteArray in, out;
  } cases[] = {
      {"dot at the start", ".a\r\nb\r\n", "..a\r\nb\r\n.\r\n"},
      {"dot lines inside", "a\r\n.\r\n..b\r\n", "a\r\n..\r\n...b\r\n.\r\n"},
      {"lone LF and CR become line ends", "a\n.b\r.c", "a\r\n..b\r\n..c\r\n.\r\n"},
      {"no final line break", "a\r\n.", "a\r\n..\r\n.\r\n"},
      {"empty", "", ".\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(DotStuff(c.in), c.out) << c.name;
}

TEST(SaslTest, AnswersOfEachMechanism) {
  // The CRAM-MD5 example of RFC 2195.
  EXPECT_EQ(SaslAnswer(TSaslMechanism::CramMd5, 0, "<1896.697170952@postoffice.reston.mci.net>", "tim",
                       "tanstaaftanstaaf"),
            QByteArray("tim b913a602c7eda7a495b4e6e7334d3890"));
  EXPECT_EQ(SaslAnswer(TSaslMechanism::CramSha1, 0, "abc", "u", "key"),
            "u " + QByteArray("4fd0b215276ef12f2b3e4c8ecac2811498b656fc"));
  EXPECT_EQ(SaslAnswer(TSaslMechanism::Plain, 0, "", "u", "pä"), QByteArray("\0u\0p\xc3\xa4", 6));
  EXPECT_EQ(SaslAnswer(TSaslMechanism::Login, 0, "Username:", "u", "p"), QByteArray("u"));
  EXPECT_EQ(SaslAnswer(TSaslMechanism::Login, 1, "Password:", "u", "p"), QByteArray("p"));
}
