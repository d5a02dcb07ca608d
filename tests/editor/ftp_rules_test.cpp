/*
 * Tests the arithmetic behind the FTP settings dialog without opening it. FtpFieldsOf() turns a
 * record into what the fields show, in coarser units, and StoreFtpFields() writes edited fields
 * back into that same record, using its old values so that rounding alone changes nothing. The
 * rest checks ports, paths and the choice of files near the program; the last test swaps the
 * global ProgramDir and has to put it back.
 */
#include "editor/ftp_rules.h"

#include <gtest/gtest.h>

#include "engine/net/ftp_connection.h"
#include "foundation/program_identity.h"
#include "support/temp_dir.h"

namespace {

TFtpParams Stored(int timeOffset) {
  TFtpParams p;
  p.Host = QStringLiteral("ftp.example.org");
  p.Username = QStringLiteral("backup");
  p.TimeOffset = timeOffset;
  return p;
}

// Hours are the minutes divided by 60 and cut towards zero: 330 shows as 5 and -570 as -9. If the
// field still holds that number on saving, the old minutes stay; storing the 5 as it is would turn
// 330 into 300.
TEST(FtpDialogRules, AnUntouchedOffsetKeepsItsMinutes) {
  struct {
    int stored;
    int shownHours;
    int typedHours;  // what the field holds on OK
    int saved;
  } cases[] = {
      {330, 5, 5, 330}, {330, 5, 6, 360}, {-570, -9, -9, -570}, {-570, -9, 0, 0}, {120, 2, 2, 120},
  };
  for (const auto& c : cases) {
    TFtpParams p = Stored(c.stored);
    TFtpFields f = FtpFieldsOf(p);
    EXPECT_EQ(f.OffsetHours, c.shownHours) << c.stored;
    f.OffsetHours = c.typedHours;
    StoreFtpFields(f, true, p);
    EXPECT_EQ(p.TimeOffset, c.saved) << c.stored << " " << c.typedHours;
  }
}

TEST(FtpDialogRules, FieldsGoBackIntoTheRecord) {
  TFtpParams p = Stored(0);
  p.ConnTimeout = 60000;
  p.ResponseTimeOut = 1500;
  p.CaseMode = TTextChange::tcUpper;
  p.Proxy.Mode = TFtpProxyMode::fpcmSite;
  p.Proxy.Server = QStringLiteral("proxy");
  TFtpFields f = FtpFieldsOf(p);
  EXPECT_EQ(f.ConnTimeoutSec, 60);
  EXPECT_EQ(f.ResponseSec, 1);
  EXPECT_TRUE(f.Upper);
  EXPECT_TRUE(f.UseProxy);
  f.ConnTimeoutSec = 1;
  f.Directory = QStringLiteral("backups\\daily\\%date%");
  f.Port = 0;
  f.UseProxy = false;
  f.Verify = true;
  f.CompareFingerprint = true;
  TFtpParams tool = p;
  StoreFtpFields(f, true, p);
  EXPECT_EQ(p.ConnTimeout, 1000);
  EXPECT_EQ(p.ResponseTimeOut, 1500);  // shown as 1 s, left alone
  EXPECT_EQ(p.Directory, "backups/daily/%date%");
  EXPECT_EQ(p.Port, 21);
  EXPECT_EQ(p.CaseMode, TTextChange::tcUpper);
  EXPECT_EQ(p.Proxy.Mode, TFtpProxyMode::fpcmNone);
  // Switching the proxy off changes the mode; the server name stays in the record.
  EXPECT_EQ(p.Proxy.Server, "proxy");
  EXPECT_EQ(p.CertVerify, 2);
  // The tools never change names.
  StoreFtpFields(f, false, tool);
  EXPECT_EQ(tool.CaseMode, TTextChange::tcNone);
}

// Standard ports are swapped with the mode, 990 to 21 and back, while a custom 2121 stays in modes
// 1 and 2.
TEST(FtpDialogRules, PortsFollowTheTlsChoiceAndTheProxyPortIsChecked) {
  EXPECT_EQ(PortAfterTlsChange(0, 990), 21);
  EXPECT_EQ(PortAfterTlsChange(1, 2121), 2121);
  EXPECT_EQ(PortAfterTlsChange(2, 2121), 2121);
  EXPECT_EQ(PortAfterTlsChange(3, 21), 990);
  EXPECT_EQ(PortFromField(0), 21);
  EXPECT_EQ(PortFromField(2121), 2121);
  int port = -1;
  EXPECT_TRUE(ProxyPortOf("8021", port));
  EXPECT_EQ(port, 8021);
  for (const char* bad : {"70000", "-1", "", "80a", "0x50"}) EXPECT_FALSE(ProxyPortOf(bad, port)) << bad;
  // A refused text leaves the output untouched, so the 8021 from the valid call is still there
  // after five failures.
  EXPECT_EQ(port, 8021);
  TFtpProxyParams proxy;
  proxy.Server = QStringLiteral("fw");
  proxy.Port = 8021;
  EXPECT_EQ(ProxyFieldText(true, proxy), "fw:8021");
  EXPECT_EQ(ProxyFieldText(false, proxy), "");
  EXPECT_EQ(ProxyFieldText(true, TFtpProxyParams()), "");
}

TEST(FtpDialogRules, BrowserPaths) {
  EXPECT_EQ(FtpParentDir("/"), "/");
  EXPECT_EQ(FtpParentDir("/up"), "/");
  EXPECT_EQ(FtpParentDir("/up/beta/"), "/up");
  EXPECT_EQ(FtpParentDir("up"), "/");
  EXPECT_EQ(FtpNodePath("/", {}), "/");
  EXPECT_EQ(FtpNodePath("/", {"up", "beta"}), "/up/beta");
  EXPECT_EQ(FtpNodePath("/up", {"beta"}), "/up/beta");
  EXPECT_EQ(FtpRootText("127.0.0.1", 2121, 2, false, "dir"), "ftps://127.0.0.1:2121/dir");
  // The brackets keep the colons of an IPv6 address apart from the one before the port.
  EXPECT_EQ(FtpRootText("::1", 21, 0, true, "/"), "ftp://[::1]:21/");
}

TEST(FtpDialogRules, CertificatesAndHistoriesLiveBesideTheProgram) {
  TCertInfos certs;
  GetCertInfos(certs);
  EXPECT_TRUE(certs.CertDir.endsWith('/'));
  EXPECT_EQ(certs.CertDir.chopped(1), ProgramDir.endsWith('/') ? ProgramDir.chopped(1) : ProgramDir);
  EXPECT_EQ(certs.RootCertFile, kFtpRootCertFile);
  EXPECT_EQ(certs.CertFile, kFtpClientCertFile);
  EXPECT_EQ(certs.KeyFile, kFtpClientKeyFile);
  EXPECT_EQ(certs.Password, kFtpClientKeyPassword);

  TTempDir dir;
  const QString saved = ProgramDir;
  ProgramDir = dir.file("prog");
  const QString programIni = dir.file("cfg/vaultkeep.ini");
  const QString beside = dir.file("prog/" + ProgramName + ".ini");
  EXPECT_EQ(FtpHistoryIniName(programIni), programIni);  // neither: the program INI
  dir.write("prog/" + ProgramName + ".ini", "[FtpServer]\n");
  EXPECT_EQ(FtpHistoryIniName(programIni), beside);
  dir.write("cfg/vaultkeep.ini", "[FtpServer]\n");
  EXPECT_EQ(FtpHistoryIniName(programIni), programIni);
  // Checks between the swap and this line must not return early: a failing ASSERT would leave the
  // temporary folder as ProgramDir for the tests that follow.
  ProgramDir = saved;
}

}  // namespace
