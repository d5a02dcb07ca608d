// Name mapping, quoting, the stored error and the pure helpers of the FTP client.
#include <gtest/gtest.h>

#include "engine/core/file_errors.h"
#include "engine/net/ftp_client.h"
#include "engine/net/ftp_paths.h"
#include "engine/net/peer_certificate.h"

namespace {

struct TNameCase {
  const char* label;
  QString repl;
  TTextChange caseMode;
  QString name;
  QString mapped;
  QString retrieved;  // RetrieveName(mapped)
};

TEST(FtpNames, ModifyAndRetrieveTable) {
  const TNameCase cases[] = {
      {"blank replaced", " ", TTextChange::tcNone, "a b", "a%0020b", "a b"},
      {"blank replaced, upper case", " ", TTextChange::tcUpper, "a b", "A%0020B", "A B"},
      {"lower case only", "", TTextChange::tcLower, "Data File.TXT", "data file.txt", "data file.txt"},
      {"several characters", ":*", TTextChange::tcNone, "a:b*c", "a%003Ab%002Ac", "a:b*c"},
      {"non-ASCII character", QStringLiteral("\u00e4"), TTextChange::tcNone, QStringLiteral("b\u00e4r"), "b%00E4r",
       QStringLiteral("b\u00e4r")},
      {"nothing to replace", ":", TTextChange::tcNone, "plain.txt", "plain.txt", "plain.txt"},
  };
  for (const auto& c : cases) {
    TExtFtp ftp;
    ftp.SetReplaceChars(c.repl);
    ftp.SetCaseMode(c.caseMode);
    EXPECT_EQ(ftp.ModifyName(c.name), c.mapped) << c.label;
    EXPECT_EQ(ftp.RetrieveName(c.mapped), c.retrieved) << c.label;
  }
}

TEST(FtpNames, RetrieveLeavesBrokenEscapes) {
  TExtFtp ftp;
  EXPECT_EQ(ftp.RetrieveName("a%0020b"), "a%0020b");  // no replace set: unchanged
  ftp.SetReplaceChars(" ");
  EXPECT_EQ(ftp.RetrieveName("100%"), "100%");
  EXPECT_EQ(ftp.RetrieveName("a%00"), "a%00");
  EXPECT_EQ(ftp.RetrieveName("a%00G1b"), "a%00G1b");
  EXPECT_EQ(ftp.RetrieveName("%0041%0042"), "AB");
}

TEST(FtpNames, MakeQuotedPath) {
  TExtFtp ftp;
  EXPECT_EQ(ftp.MakeQuotedPath("a b"), "a b");  // quoting off
  ftp.SetUseQuotes(true);
  EXPECT_EQ(ftp.MakeQuotedPath("a b"), "\"a b\"");
  EXPECT_EQ(ftp.MakeQuotedPath("ab"), "ab");
  EXPECT_EQ(ftp.MakeQuotedPath("say \"hi\" now"), "\"say \"\"hi\"\" now\"");
}

TEST(FtpNames, FirstStoredErrorWinsUntilRead) {
  TExtFtp ftp;
  ftp.SetIndyError("  first\r\nline  ");
  ftp.SetIndyError("second");
  EXPECT_EQ(ftp.IndyError(), "Reported error: firstline");
  // Reading cleared it: the next error is stored, and without one the last reply is shown.
  ftp.SetIndyError("second");
  EXPECT_EQ(ftp.IndyError(), "Reported error: second");
  EXPECT_TRUE(ftp.IndyError().startsWith("Last FTP response: "));
}

TEST(FtpNames, SettingsMapping) {
  TExtFtp ftp;
  TFtpParams p;
  p.Host = "127.0.0.1";
  p.Port = 2121;
  p.Username = "u";
  p.SecureMode = 3;
  p.UseIPv6 = true;
  p.UseTimeOffset = false;
  p.TimeOffset = 60;
  p.ResponseTimeOut = 1234;
  p.ConnTimeout = 999;
  ftp.SetParams(p);
  EXPECT_EQ(ftp.UseTLS, TFtpTlsMode::Implicit);
  EXPECT_EQ(ftp.DataPortProtection(), TFtpDataProtection::Private);
  EXPECT_EQ(ftp.TimeOffset(), 0);
  EXPECT_EQ(ftp.ReadTimeout, 1234);
  EXPECT_EQ(ftp.ListenTimeout, 1234);
  EXPECT_EQ(ftp.ConnectTimeout, 999);
  EXPECT_EQ(ftp.ServerName(), "ftps://[127.0.0.1]:2121");
  ftp.SetSecureTransfer(0);
  ftp.SetUseIPv6(false);
  EXPECT_EQ(ftp.UseTLS, TFtpTlsMode::None);
  EXPECT_EQ(ftp.ServerName(), "ftp://127.0.0.1:2121");
  ftp.SetTempDir("/tmp/x");
  EXPECT_EQ(ftp.TempDir(), "/tmp/x/");
  ftp.SetTempDir("");
  EXPECT_EQ(ftp.TempDir(), "");
}

TEST(FtpNames, TransfersCheckTheirArgumentsFirst) {
  TExtFtp ftp;
  EXPECT_EQ(ftp.CopyFile("/nonexistent/vk-missing-file", "dest"), int(sevError) | errOpen);
  EXPECT_EQ(ftp.CopyFile("/proc/self/status", ""), int(sevError) | errCreate);
}

TEST(FtpPaths, HelperTable) {
  EXPECT_EQ(AddFtpPathDelimiter(""), "");
  EXPECT_EQ(AddFtpPathDelimiter("a"), "a/");
  EXPECT_EQ(AddFtpPathDelimiter("a/"), "a/");
  EXPECT_EQ(AddFtpLeadingDelimiter(""), "/");
  EXPECT_EQ(AddFtpLeadingDelimiter("a"), "/a");
  EXPECT_EQ(AddFtpLeadingDelimiter("/a"), "/a");
  EXPECT_EQ(RemoveFtpPathDelimiter("a/b/"), "a/b");
  EXPECT_EQ(RemoveFtpPathDelimiter("a/b"), "a/b");
  EXPECT_EQ(ExtractFtpFileName("/", "a/b/c.txt"), "c.txt");
  EXPECT_EQ(ExtractFtpFileName("/", "c.txt"), "c.txt");
  EXPECT_EQ(ExtractFtpDir("a/b\\c"), "a/b");
  EXPECT_EQ(ExtractFtpDir("c"), "");
  EXPECT_EQ(AddFtpPath("", "n"), "n");
  EXPECT_EQ(AddFtpPath("d", "n"), "d/n");
  EXPECT_EQ(ExtractFtpRelativePath("/Base", "/base\\sub/f"), "/sub/f");
  EXPECT_EQ(ExtractFtpRelativePath("/other", "/base/f"), "");
  EXPECT_TRUE(IsAbsoluteFtpPath("/x"));
  EXPECT_FALSE(IsAbsoluteFtpPath("x"));
  EXPECT_FALSE(IsAbsoluteFtpPath(""));
}

TEST(FtpProtocolText, PassiveAndDirectoryReplies) {
  QString host;
  uint16_t port = 0;
  EXPECT_TRUE(ParsePasvReply("Entering Passive Mode (127,0,0,1,195,80).", host, port));
  EXPECT_EQ(host, "127.0.0.1");
  EXPECT_EQ(port, 195 * 256 + 80);
  EXPECT_FALSE(ParsePasvReply("Entering Passive Mode (127,0,0,1,300,80).", host, port));
  EXPECT_FALSE(ParsePasvReply("no numbers", host, port));
  EXPECT_TRUE(ParseEpsvReply("Entering extended passive mode (|||50123|).", port));
  EXPECT_EQ(port, 50123);
  EXPECT_FALSE(ParseEpsvReply("Entering extended passive mode (|||99999|).", port));
  EXPECT_EQ(MakePortArgument("127.0.0.1", 0x1234), "127,0,0,1,18,52");
  EXPECT_EQ(MakeEprtArgument("::1", true, 21), "|2|::1|21|");
  EXPECT_EQ(ParseQuotedDir("\"/a \"\"b\"\"\" is the current directory"), "/a \"b\"");
  EXPECT_EQ(ParseQuotedDir("no quotes"), "");
}

TEST(PeerCertificate, SerialNumberRule) {
  EXPECT_EQ(SerialNumberFromHex("0A:1B"), 0x0A1B);
  EXPECT_EQ(SerialNumberFromHex("7FFFFFFF"), 0x7FFFFFFF);
  EXPECT_EQ(SerialNumberFromHex("FFFFFFFF"), -1);
  EXPECT_EQ(SerialNumberFromHex("01:23:45:67:89"), 0);  // more than 8 digits
  EXPECT_EQ(SerialNumberFromHex("xyz"), 0);
}

}  // namespace
