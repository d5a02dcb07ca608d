// FTPS: explicit TLS against pyftpdlib's TLS handler and explicit and implicit
// TLS against vsftpd, which insists on TLS session reuse for data connections.
#include <gtest/gtest.h>


#include "engine/core/file_errors.h"
#include "engine/core/prompter.h"
#include "engine/net/ftp_client.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"

namespace {

// Answers certificate questions with Accept and key passwords with Password
// (cancels when it is empty), recording what it was asked.
struct TAnsweringPrompter : THeadlessPrompter {
  TAnsweringPrompter() : THeadlessPrompter({}, nullptr) {}
  bool ConfirmCertificate(const TCerticateInfo& info) override {
    certificate = info;
    return accept;
  }
  bool InputPassword(const QString& title, const QString& prompt, QString& pwd) override {
    ++passwordsAsked;
    pwd = password;
    return !password.isEmpty();
  }
  bool accept = false;
  QString password;
  TCerticateInfo certificate;
  int passwordsAsked = 0;
};

QByteArray Pattern(int size) {
  QByteArray b(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) b[i] = char((i * 13 + i / 509) & 0xFF);
  return b;
}

class FtpTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.write("home/.keep", "");
    MakeTestCertificate(tmp_.path(), "server", "localhost");
  }

  QString Home() const { return tmp_.file("home"); }
  QString ServerCert() const { return tmp_.file("server.crt"); }

  TPyFtpServer::TOptions Options() const {
    TPyFtpServer::TOptions o;
    o.Root = Home();
    o.Log = tmp_.file("server.log");
    o.Cert = ServerCert();
    o.Key = tmp_.file("server.key");
    return o;
  }

  void Configure(TExtFtp& ftp, uint16_t port, int secureMode, const QString& user = "tester",
                 const QByteArray& password = "secret") {
    TFtpParams p;
    p.Host = "127.0.0.1";
    p.Port = port;
    p.Username = user;
    p.SecureMode = secureMode;
    p.ConnTimeout = 5000;
    p.ResponseTimeOut = 10000;
    ftp.SetParams(p);
    ftp.Password = QString::fromUtf8(password);
    ftp.SetLogname(tmp_.file("client.log"));
    ftp.SetWriteLogFile(true);
  }

  // Uploads and downloads Data as Name; expects both to succeed.
  void RoundTrip(TExtFtp& ftp, const QString& name, const QByteArray& data) {
    TMemoryStream up(data);
    ASSERT_EQ(ftp.Flush(up, name, false), 0) << ftp.IndyError().toStdString();
    TMemoryStream down;
    ASSERT_EQ(ftp.Fill(name, down), 0) << ftp.IndyError().toStdString();
    EXPECT_EQ(down.Data(), data);
  }

  TTempDir tmp_;
};

TEST_F(FtpTlsTest, ExplicitTlsWithPyftpdlibAndCertificateInfo) {
  TPyFtpServer server(Options());
  TExtFtp ftp;
  Configure(ftp, server.Port(), 2);
  ASSERT_TRUE(ftp.DoConnect(1, false)) << ftp.IndyError().toStdString();
  EXPECT_TRUE(ftp.TlsActive());
  EXPECT_EQ(ftp.DataPortProtection(), TFtpDataProtection::Private);
  RoundTrip(ftp, "secure.bin", Pattern(200000));
  EXPECT_EQ(ReadWholeFile(Home() + "/secure.bin"), Pattern(200000));

  const TCerticateInfo& info = ftp.CertInfo();
  EXPECT_EQ(info.Fingerprint, CertificateMd5(ServerCert()));
  EXPECT_EQ(ftp.Fingerprint(), info.Fingerprint);
  EXPECT_EQ(info.Issuer, "/C=DE/O=Vaultkeep Test/CN=localhost");
  EXPECT_EQ(info.Version, 3);
  EXPECT_EQ(info.Server, QStringLiteral("ftps://127.0.0.1:%1").arg(server.Port()));
  // openssl signs for 30 days.
  EXPECT_GT(info.ValidUntil, Now() + 29);
  EXPECT_LT(info.ValidUntil, Now() + 31);
  const QByteArray log = ReadWholeFile(tmp_.file("server.log"));
  EXPECT_TRUE(log.contains("PBSZ 0\nPROT P\n"));
}

TEST_F(FtpTlsTest, TlsWhenOfferedKeepsTheDataInClear) {
  TPyFtpServer server(Options());
  TExtFtp ftp;
  Configure(ftp, server.Port(), 1);
  ASSERT_TRUE(ftp.DoConnect(1, false)) << ftp.IndyError().toStdString();
  EXPECT_TRUE(ftp.TlsActive());
  EXPECT_EQ(ftp.DataPortProtection(), TFtpDataProtection::Clear);
  RoundTrip(ftp, "clear.bin", Pattern(1000));
  const QByteArray log = ReadWholeFile(tmp_.file("server.log"));
  EXPECT_LT(log.indexOf("PROT P\n"), log.lastIndexOf("PROT C\n"));
  EXPECT_GT(log.indexOf("PROT P\n"), 0);
}

TEST_F(FtpTlsTest, CertificateChecks) {
  TPyFtpServer server(Options());
  const QString fp = CertificateMd5(ServerCert());
  struct TCase {
    const char* label;
    int mode;
    QString expected;
    bool verify;
    int handler;  // 0 none, 1 accepts, 2 rejects
    bool ok;
  } cases[] = {
      {"fingerprint in other letter case", 2, fp.toLower(), true, 0, true},
      {"fingerprint differs", 2, QString(fp).replace(0, 2, "00"), true, 0, false},
      {"ask without a handler", 1, "", true, 0, false},
      {"ask without a handler, no check wanted", 1, "", false, 0, true},
      {"user accepts", 1, "", true, 1, true},
      {"user rejects", 1, "", true, 2, false},
      {"no check", 0, "", true, 0, true},
  };
  for (const TCase& c : cases) {
    TExtFtp ftp;
    Configure(ftp, server.Port(), 2);
    ftp.SetVerifyPeerMode(c.mode);
    ftp.SetPeerFingerprint(c.expected);
    TAnsweringPrompter user;
    user.accept = c.handler == 1;
    if (c.handler) ftp.Questions = &user;
    EXPECT_EQ(ftp.DoConnect(1, c.verify), c.ok) << c.label;
    if (c.handler) {
      EXPECT_EQ(user.certificate.Fingerprint, fp) << c.label;
    }
    if (!c.ok) {
      EXPECT_FALSE(ftp.Connected()) << c.label;
      EXPECT_EQ(ftp.IndyError(), "Reported error: Error verifying server certificate") << c.label;
    }
  }
}

TEST_F(FtpTlsTest, ClientCertificateWithEncryptedKey) {
  MakeTestCertificate(tmp_.path(), "client", "vaultkeep client", "keypass");
  TPyFtpServer::TOptions o = Options();
  o.ClientCa = tmp_.file("client.crt");
  TPyFtpServer server(o);
  const QString dir = tmp_.path() + "/";
  {
    // Without a certificate the server refuses the handshake.
    TExtFtp ftp;
    Configure(ftp, server.Port(), 2);
    EXPECT_FALSE(ftp.DoConnect(1, false));
  }
  {
    TExtFtp ftp(dir, "missing-root.pem", "client.crt", "client.enc.key", "keypass");
    Configure(ftp, server.Port(), 2);
    ASSERT_TRUE(ftp.DoConnect(1, false)) << ftp.IndyError().toStdString();
    RoundTrip(ftp, "c.bin", Pattern(5000));
  }
  {
    // Without a password of its own the key's password is asked for.
    TExtFtp ftp(dir, "", "client.crt", "client.enc.key", "");
    TAnsweringPrompter user;
    user.password = "keypass";
    ftp.Questions = &user;
    Configure(ftp, server.Port(), 2);
    ASSERT_TRUE(ftp.DoConnect(1, false)) << ftp.IndyError().toStdString();
    EXPECT_GE(user.passwordsAsked, 1);
  }
  {
    // Nobody can answer: the key does not load.
    TExtFtp ftp(dir, "", "client.crt", "client.enc.key", "");
    THeadlessPrompter headless({}, nullptr);
    ftp.Questions = &headless;
    Configure(ftp, server.Port(), 2);
    EXPECT_FALSE(ftp.DoConnect(1, false));
    EXPECT_EQ(headless.Asked().size(), 1);
  }
  {
    TExtFtp ftp(dir, "", "client.crt", "client.enc.key", "wrong");
    Configure(ftp, server.Port(), 2);
    EXPECT_FALSE(ftp.DoConnect(1, false));
    EXPECT_TRUE(ftp.IndyError().contains("private key")) << "the cause is kept";
  }
}

class VsftpdTest : public FtpTlsTest {
 protected:
  void SetUp() override {
    FtpTlsTest::SetUp();
    tmp_.write("work/.keep", "");
    tmp_.write("anon/readme.txt", "read me\n");
  }
  TVsftpdServer::TOptions VsOptions(bool implicit, bool reuse = true) const {
    TVsftpdServer::TOptions o;
    o.Root = tmp_.file("anon");
    o.WorkDir = tmp_.file("work");
    o.Cert = ServerCert();
    o.Key = tmp_.file("server.key");
    o.Implicit = implicit;
    o.RequireReuse = reuse;
    return o;
  }
};

TEST_F(VsftpdTest, ExplicitTlsWithSessionReuse) {
  TVsftpdServer server(VsOptions(false));
  TExtFtp ftp;
  Configure(ftp, server.Port(), 2, "anonymous", "guest@");
  ASSERT_TRUE(ftp.DoConnect(1, false)) << ftp.IndyError().toStdString() << ReadWholeFile(server.LogFile()).toStdString();
  ASSERT_TRUE(ftp.ChangeToDir("/up"));
  for (bool passive : {true, false}) {
    ftp.Passive = passive;
    RoundTrip(ftp, passive ? "passive.bin" : "active.bin", Pattern(150000));
  }
  EXPECT_EQ(ReadWholeFile(tmp_.file("anon/up/passive.bin")), Pattern(150000));
  EXPECT_EQ(ReadWholeFile(tmp_.file("anon/up/active.bin")), Pattern(150000));
  ASSERT_TRUE(ftp.ChangeToDir("/"));
  ASSERT_TRUE(ftp.GetFileList());
  EXPECT_GE(ftp.FileList().IndexOf("readme.txt"), 0);
}

TEST_F(VsftpdTest, ImplicitTls) {
  TVsftpdServer server(VsOptions(true));
  TExtFtp ftp;
  Configure(ftp, server.Port(), 3, "anonymous", "guest@");
  ASSERT_TRUE(ftp.DoConnect(1, false)) << ftp.IndyError().toStdString() << ReadWholeFile(server.LogFile()).toStdString();
  EXPECT_TRUE(ftp.TlsActive());
  TMemoryStream down;
  EXPECT_EQ(ftp.Fill("readme.txt", down), 0);
  EXPECT_EQ(down.Data(), "read me\n");
  ASSERT_TRUE(ftp.ChangeToDir("up"));
  RoundTrip(ftp, "implicit.bin", Pattern(100000));
}

TEST_F(VsftpdTest, PlainClientIsRefusedBeforeThePassword) {
  TVsftpdServer server(VsOptions(false));
  TExtFtp ftp;
  Configure(ftp, server.Port(), 0, "anonymous", "guest@");
  EXPECT_FALSE(ftp.DoConnect(1, false));
  EXPECT_TRUE(ftp.IndyError().contains("must use encryption"));
  EXPECT_FALSE(ReadWholeFile(server.LogFile()).contains("PASS"));
}

}  // namespace
