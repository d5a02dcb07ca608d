#include "engine/net/ftp_params.h"

#include <gtest/gtest.h>

#include "foundation/unicode_ini_file.h"
#include "support/temp_dir.h"

namespace {

const QString kFtp = QStringLiteral("Ftp");
const QString kProxy = QStringLiteral("Proxy");

TFtpParams RoundTrip(const TFtpParams& p, const TTempDir& tmp) {
  const QString path = tmp.file(QStringLiteral("f.buj"));
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(path, true);
  WriteFtpParams(ini, kFtp, p);
  ini.Save();
  TFtpParams r;
  InitFtpParams(r);
  ReadFtpParams(TUnicodeIniFile::CreateForRead(path), kFtp, r);
  return r;
}

}  // namespace

TEST(FtpParams, DefaultsAndEveryFieldSurviveTheFile) {
  TTempDir tmp;
  TFtpParams p;
  p.Caption = QStringLiteral("kept");
  p.Port = 99;
  InitFtpParams(p);
  EXPECT_EQ(p.Caption, QStringLiteral("kept"));
  EXPECT_EQ(p.Port, 21);
  EXPECT_EQ(p.TimeOffset, LocalUtcOffsetMinutes());
  EXPECT_TRUE(p.Passive);
  EXPECT_EQ(p.ConnTimeout, 60000);
  EXPECT_EQ(p.Proxy.Port, 2121);
  TFtpParams r = RoundTrip(p, tmp);
  EXPECT_EQ(r.TimeOffset, p.TimeOffset);
  EXPECT_EQ(r.CaseMode, tcNone);

  p.Host = QStringLiteral("ftp.example.org");
  p.Username = QStringLiteral("user");
  p.Password = QByteArray(80, 'p') + "ü";  // longer than the 64 of the stored form
  p.Directory = QStringLiteral("/vault/%date%");
  p.InvalidChars = QStringLiteral(": ?");
  p.Fingerprint = QStringLiteral("AB:CD");
  p.Port = 990, p.SecureMode = 3, p.TimeOffset = -90, p.UseTimeOffset = true;
  p.ConnTimeout = 1000, p.ConnAttempts = 4, p.ResponseTimeOut = 2000, p.CertVerify = 2, p.KeepAlive = 1;
  p.Quotes = p.UseHost = p.WriteLog = p.ForceUtf8 = p.UseIPv6 = p.UseExts = p.UseOpts = true;
  p.Passive = false;
  p.CaseMode = tcUpper;
  p.Proxy = {QStringLiteral("proxy"), QStringLiteral("pu"), QByteArrayLiteral("proxy pass"), 8021,
             TFtpProxyMode::fpcmCustomProxy};
  r = RoundTrip(p, tmp);
  EXPECT_EQ(r.Host, p.Host);
  EXPECT_EQ(r.Password, p.Password);
  EXPECT_EQ(r.Directory, p.Directory);
  EXPECT_EQ(r.InvalidChars, p.InvalidChars);
  EXPECT_EQ(r.Fingerprint, p.Fingerprint);
  EXPECT_EQ(r.Port, 990);
  EXPECT_EQ(r.SecureMode, 3);
  EXPECT_EQ(r.TimeOffset, -90);
  EXPECT_TRUE(r.UseTimeOffset);
  EXPECT_EQ(r.ConnTimeout, 1000);
  EXPECT_EQ(r.ConnAttempts, 4);
  EXPECT_EQ(r.ResponseTimeOut, 2000);
  EXPECT_EQ(r.CertVerify, 2);
  EXPECT_EQ(r.KeepAlive, 1);
  EXPECT_TRUE(r.Quotes && r.UseHost && r.WriteLog && r.ForceUtf8 && r.UseIPv6 && r.UseExts && r.UseOpts);
  EXPECT_FALSE(r.Passive);
  EXPECT_EQ(r.CaseMode, tcUpper);
  EXPECT_EQ(r.Proxy.Server, p.Proxy.Server);
  EXPECT_EQ(r.Proxy.Username, p.Proxy.Username);
  EXPECT_EQ(r.Proxy.Password, p.Proxy.Password);
  EXPECT_EQ(r.Proxy.Port, 8021);
  EXPECT_EQ(r.Proxy.Mode, TFtpProxyMode::fpcmCustomProxy);
}

TEST(FtpParams, TimeOffsetPacking) {
  TTempDir tmp;
  struct Case {
    int offset;
    bool applied;
    const char* stored;
  } cases[] = {{-60, true, "4756"}, {60, false, "780"}, {-720, false, "0"}, {3375, true, "8191"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TFtpParams p;
    p.TimeOffset = c.offset;
    p.UseTimeOffset = c.applied;
    const QString path = tmp.file(QStringLiteral("t.buj"));
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(path, true);
    WriteFtpParams(ini, kFtp, p);
    EXPECT_EQ(ini.ReadString(kFtp, QStringLiteral("TimeOffset"), QString()), QString::fromLatin1(c.stored));
    TFtpParams r;
    ReadFtpParams(ini, kFtp, r);
    EXPECT_EQ(r.TimeOffset, c.offset);
    EXPECT_EQ(r.UseTimeOffset, c.applied);
  }
}

TEST(FtpParams, MissingKeysAndSectionHandling) {
  TTempDir tmp;
  const QString path = tmp.write(QStringLiteral("m.ini"), "[Ftp]\nStray=1\nConnTimeout=x\n[Proxy]\nOwn=keep\n");
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(path, false);
  TFtpParams r;
  r.TimeOffset = 45;
  r.UseTimeOffset = true;
  r.ResponseTimeOut = 1234;
  ReadFtpParams(ini, kFtp, r);
  EXPECT_EQ(r.CaseMode, tcLower);        // older tasks sent lower-case names
  EXPECT_EQ(r.TimeOffset, 45);           // kept, but not applied
  EXPECT_FALSE(r.UseTimeOffset);
  EXPECT_EQ(r.ConnTimeout, 1234);        // the response time-out that was there
  EXPECT_EQ(r.ResponseTimeOut, 60000);

  WriteFtpParams(ini, kFtp, r);
  EXPECT_FALSE(ini.ValueExists(kFtp, QStringLiteral("Stray")));
  EXPECT_TRUE(ini.ValueExists(kProxy, QStringLiteral("Own")));
  EXPECT_EQ(ini.ReadSection(kFtp).size(), 23);
  EXPECT_FALSE(ini.ValueExists(kFtp, QStringLiteral("KeepAliveCmd")));
}

TEST(FtpParams, LoadFromTaskFile) {
  TTempDir tmp;
  TFtpParams p;
  p.Host = QStringLiteral("old");
  LoadFtpParams(tmp.file(QStringLiteral("none.buj")), p);
  EXPECT_TRUE(p.Host.isEmpty());
  const QString path = tmp.write(QStringLiteral("t.buj"), "[Ftp]\nHost=h\nPort=2121\n");
  LoadFtpParams(path, p);
  EXPECT_EQ(p.Host, QStringLiteral("h"));
  EXPECT_EQ(p.Port, 2121);
}
