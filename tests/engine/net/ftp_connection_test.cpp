// The FTP address text, the task file's FTP settings, and OpenFtpConnection
// with its questions against pyftpdlib on 127.0.0.1.
#include "engine/core/prompter.h"
#include "engine/net/ftp_connection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <memory>

#include "engine/net/ftp_test_fixture.h"
#include "foundation/unicode_ini_file.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"

namespace {

TEST(FtpUrl, Table) {
  struct {
    const char* label;
    const char* host;
    int port, secure;
    bool ipv6;
    const char* dir;
    const char* url;
  } cases[] = {
      {"no host", "", 21, 0, false, "data", ""},
      {"plain", "h", 21, 0, false, "data", "ftp://h:21/data"},
      {"absolute dir", "h", 2121, 0, false, "/a/b", "ftp://h:2121/a/b"},
      {"empty dir", "h", 21, 0, false, "", "ftp://h:21/"},
      {"tls, IPv6", "::1", 990, 3, true, "backup", "ftps://[::1]:990/backup"},
      {"tls when offered", "h", 21, 1, false, "x", "ftps://h:21/x"},
      {"negative mode", "h", 21, -1, false, "x", "ftp://h:21/x"},
  };
  for (const auto& c : cases) {
    TFtpParams p;
    p.Host = c.host, p.Port = c.port, p.SecureMode = c.secure, p.UseIPv6 = c.ipv6, p.Directory = c.dir;
    EXPECT_EQ(MakeFtpUrl(p, c.dir), c.url) << c.label;
    EXPECT_EQ(GetFtpUrl(p), c.url) << c.label;
  }
}

TEST(FtpUrl, FromTaskFileWithoutPasswordsInClear) {
  TTempDir tmp;
  const QString task = tmp.file("task.buj");
  TFtpParams p;
  InitFtpParams(p);
  p.Host = "files.example";
  p.Port = 2100;
  p.Directory = "nightly";
  p.Password = "Top-Secret-1";
  p.Proxy.Password = "Proxy-Secret-2";
  p.TimeOffset = -60;
  p.UseTimeOffset = true;
  {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(task, false);
    WriteFtpParams(ini, "Ftp", p);
    ini.UpdateFile();
  }
  EXPECT_EQ(GetTaskFileFtpUrl(task), "ftp://files.example:2100/nightly");
  EXPECT_EQ(GetTaskFtpUrl(TUnicodeIniFile::CreateForRead(task)), "ftp://files.example:2100/nightly");
  EXPECT_EQ(GetTaskFileFtpUrl(tmp.file("missing.buj")), "");
  const QByteArray bytes = ReadWholeFile(task);
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  EXPECT_TRUE(text.contains("TimeOffset=4756")) << text.toStdString();
  for (const char* secret : {"Top-Secret-1", "Proxy-Secret-2"}) {
    EXPECT_FALSE(text.contains(secret)) << secret;
    EXPECT_FALSE(bytes.contains(secret)) << secret;
  }
}

// Answers the questions from a script and records them.
class TScriptedPrompter : public THeadlessPrompter {
 public:
  TScriptedPrompter() : THeadlessPrompter({}, nullptr) {}
  bool InputPassword(const QString& title, const QString& prompt, QString& password) override {
    questions << title + " | " + prompt;
    if (answers.isEmpty()) return false;
    password = answers.takeFirst();
    return password != "<cancel>";
  }
  bool ConfirmCertificate(const TCerticateInfo& info) override {
    certificates << info.Fingerprint;
    return acceptCertificate;
  }
  QStringList answers;
  QStringList questions;
  QStringList certificates;
  bool acceptCertificate = false;
};

class OpenFtpConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(tmp_.file("home"));
    QDir().mkpath(tmp_.file("logs"));
    QDir().mkpath(tmp_.file("temp"));
    context_.Questions = &prompter_;
    context_.CertDir = tmp_.file("program/");  // no client certificate files
    context_.TempDir = tmp_.file("temp");
    context_.LogDir = tmp_.file("logs/");
  }

  TPyFtpServer::TOptions Options() {
    TPyFtpServer::TOptions o;
    o.Root = tmp_.file("home");
    o.Log = tmp_.file("server.log");
    return o;
  }

  TFtpParams Params(uint16_t port) {
    TFtpParams p;
    InitFtpParams(p);
    p.Host = "127.0.0.1";
    p.Port = port;
    p.Username = "tester";
    p.ConnTimeout = 5000;
    p.ResponseTimeOut = 10000;
    p.Directory = "backup/daily";
    p.WriteLog = true;
    return p;
  }

  TTempDir tmp_;
  TScriptedPrompter prompter_;
  TFtpConnectContext context_;
};

TEST_F(OpenFtpConnectionTest, MissingHostOrUserAsksNothing) {
  TPyFtpServer server(Options());
  for (int missing = 0; missing < 2; ++missing) {
    TFtpParams p = Params(server.Port());
    (missing ? p.Host : p.Username).clear();
    std::unique_ptr<TExtFtp> ftp;
    EXPECT_FALSE(OpenFtpConnection(context_, p, ftp));
    EXPECT_EQ(ftp, nullptr);
  }
  EXPECT_TRUE(prompter_.questions.isEmpty());
  EXPECT_EQ(CountCommands(ReadWholeFile(tmp_.file("server.log")), "USER"), 0);
}

TEST_F(OpenFtpConnectionTest, AsksForAMissingPasswordAndEntersTheDirectory) {
  TPyFtpServer server(Options());
  TFtpParams p = Params(server.Port());
  std::unique_ptr<TExtFtp> ftp;
  prompter_.answers = {"<cancel>"};
  EXPECT_FALSE(OpenFtpConnection(context_, p, ftp));
  EXPECT_EQ(ftp, nullptr);
  ASSERT_EQ(prompter_.questions.size(), 1);
  EXPECT_EQ(prompter_.questions[0], QStringLiteral("FTP connection | Connection to FTP server: 127.0.0.1:%1\n"
                                                   "for user: tester\nrequires a password!")
                                        .arg(server.Port()));
  EXPECT_EQ(CountCommands(ReadWholeFile(tmp_.file("server.log")), "USER"), 0);
  // A run without a user cannot type a password: the question is cancelled.
  THeadlessPrompter headless;
  context_.Questions = &headless;
  EXPECT_FALSE(OpenFtpConnection(context_, p, ftp));
  EXPECT_EQ(headless.Asked(), prompter_.questions);
  EXPECT_EQ(CountCommands(ReadWholeFile(tmp_.file("server.log")), "USER"), 0);
  context_.Questions = &prompter_;

  prompter_.answers = {"wrong"};
  EXPECT_FALSE(OpenFtpConnection(context_, p, ftp));
  EXPECT_EQ(ftp, nullptr);

  prompter_.answers = {"secret"};
  ASSERT_TRUE(OpenFtpConnection(context_, p, ftp));
  ASSERT_NE(ftp, nullptr);
  EXPECT_TRUE(p.Password.isEmpty());  // the caller's record is not changed
  EXPECT_EQ(ftp->CurrentDir(), "/backup/daily");
  EXPECT_TRUE(QFileInfo(tmp_.file("home/backup/daily")).isDir());
  EXPECT_EQ(ftp->TempDir(), tmp_.file("temp/"));
  EXPECT_TRUE(ReadWholeFile(tmp_.file("logs/VkFtp.log")).contains("Connection to FTP server: 127.0.0.1:"));

  // A stored password asks nothing.
  prompter_.questions.clear();
  p.Password = "secret";
  ASSERT_TRUE(OpenFtpConnection(context_, p, ftp));
  EXPECT_TRUE(prompter_.questions.isEmpty());
}

TEST_F(OpenFtpConnectionTest, AProxyIsAskedForButNeverBypassed) {
  TPyFtpServer server(Options());
  TFtpParams p = Params(server.Port());
  p.Password = "secret";
  p.Proxy.Mode = TFtpProxyMode::fpcmUserSite;
  p.Proxy.Server = "127.0.0.1";
  p.Proxy.Port = PickFreePort();  // nothing listens there
  p.Proxy.Username = "pu";
  std::unique_ptr<TExtFtp> ftp;
  prompter_.answers = {"<cancel>"};
  EXPECT_FALSE(OpenFtpConnection(context_, p, ftp));
  prompter_.answers = {"proxy secret"};
  EXPECT_FALSE(OpenFtpConnection(context_, p, ftp));
  EXPECT_EQ(ftp, nullptr);
  const QString question = QStringLiteral("FTP connection | Connection to FTP proxy server: 127.0.0.1:%1\n"
                                          "for user: pu\nrequires a password!")
                               .arg(p.Proxy.Port);
  EXPECT_EQ(prompter_.questions, QStringList({question, question}));
  EXPECT_EQ(CountCommands(ReadWholeFile(tmp_.file("server.log")), "USER"), 0);
  EXPECT_TRUE(ReadWholeFile(tmp_.file("logs/VkFtp.log")).contains(QStringLiteral("through the proxy 127.0.0.1:%1").arg(p.Proxy.Port).toUtf8()));

  // A proxy without a user of its own has no password to ask for.
  prompter_.questions.clear();
  p.Proxy.Username.clear();
  EXPECT_FALSE(OpenFtpConnection(context_, p, ftp));
  EXPECT_TRUE(prompter_.questions.isEmpty());
}

TEST_F(OpenFtpConnectionTest, HonoursTheStoredCertificateCheck) {
  MakeTestCertificate(tmp_.path(), "server", "localhost");
  TPyFtpServer::TOptions o = Options();
  o.Cert = tmp_.file("server.crt");
  o.Key = tmp_.file("server.key");
  TPyFtpServer server(o);
  const QString fingerprint = CertificateMd5(tmp_.file("server.crt"));
  TFtpParams p = Params(server.Port());
  p.Password = "secret";
  p.SecureMode = 2;
  std::unique_ptr<TExtFtp> ftp;

  p.CertVerify = 2;
  p.Fingerprint = "00:11";
  EXPECT_FALSE(OpenFtpConnection(context_, p, ftp));
  p.Fingerprint = fingerprint.toLower();
  ASSERT_TRUE(OpenFtpConnection(context_, p, ftp));
  EXPECT_TRUE(ftp->TlsActive());

  p.CertVerify = 1;
  prompter_.acceptCertificate = false;
  EXPECT_FALSE(OpenFtpConnection(context_, p, ftp));
  EXPECT_EQ(prompter_.certificates, QStringList({fingerprint}));
  prompter_.acceptCertificate = true;
  EXPECT_TRUE(OpenFtpConnection(context_, p, ftp));

  // Without a prompter an untrusted certificate is refused.
  context_.Questions = nullptr;
  EXPECT_FALSE(OpenFtpConnection(context_, p, ftp));
  // A run without a user answers from its settings, at once.
  THeadlessPrompter refusing;
  context_.Questions = &refusing;
  EXPECT_FALSE(OpenFtpConnection(context_, p, ftp));
  THeadlessPrompter accepting({.AcceptUntrustedCertificates = true});
  context_.Questions = &accepting;
  EXPECT_TRUE(OpenFtpConnection(context_, p, ftp));
  EXPECT_EQ(accepting.Asked().size(), 1);
  context_.Questions = nullptr;
  p.CertVerify = 0;
  EXPECT_TRUE(OpenFtpConnection(context_, p, ftp));
}

}  // namespace
