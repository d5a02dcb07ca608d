// Connections through FTP proxies of every log-in form and through an HTTP
// CONNECT proxy: a test proxy on 127.0.0.1 logs what the client sends and
// relays to pyftpdlib, control and passive data alike.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <memory>
#include <string>

#include "engine/core/prompter.h"
#include "engine/net/ftp_connection.h"
#include "engine/net/ftp_test_fixture.h"
#include "support/ftp_proxy.h"
#include "support/ftp_server.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {

QStringList Lines(const QByteArray& log) {
  QStringList out;
  for (const QByteArray& line : log.split('\n'))
    if (!line.isEmpty()) out << QString::fromUtf8(line);
  return out;
}

class FtpProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(tmp_.file("home"));
    QDir().mkpath(tmp_.file("logs"));
    context_.Questions = &prompter_;
    context_.CertDir = tmp_.file("program/");
    context_.TempDir = tmp_.file("temp");
    context_.LogDir = tmp_.file("logs/");
  }

  void StartServer(bool tls = false) {
    TPyFtpServer::TOptions o;
    o.Root = tmp_.file("home");
    o.Log = tmp_.file("server.log");
    if (tls) {
      MakeTestCertificate(tmp_.path(), "server", "localhost");
      o.Cert = tmp_.file("server.crt");
      o.Key = tmp_.file("server.key");
    }
    server_ = std::make_unique<TPyFtpServer>(o);
  }

  std::unique_ptr<TFtpTestProxy> StartProxy(const QString& form, bool proxyUser) {
    QFile::remove(ProxyLogFile());
    TFtpTestProxy::TOptions o;
    o.Form = form;
    if (proxyUser) o.User = "pu", o.Password = "proxy-pw";
    o.UpstreamPort = server_->Port();
    o.Log = ProxyLogFile();
    return std::make_unique<TFtpTestProxy>(o);
  }

  TFtpParams Params(TFtpProxyMode mode, uint16_t proxyPort, bool proxyUser) {
    TFtpParams p;
    InitFtpParams(p);
    p.Host = "127.0.0.1";
    p.Port = server_->Port();
    p.Username = "tester";
    p.Password = "secret";
    p.ConnTimeout = 5000;
    p.ResponseTimeOut = 10000;
    p.Directory = "backup";
    p.WriteLog = true;
    p.Proxy.Mode = mode;
    p.Proxy.Server = "127.0.0.1";
    p.Proxy.Port = proxyPort;
    if (proxyUser) p.Proxy.Username = "pu", p.Proxy.Password = "proxy-pw";
    return p;
  }

  // An upload, a listing and a download through the open connection.
  void RoundTrip(TExtFtp& ftp, const std::string& label) {
    const QByteArray data = RandomBytes(200000, 7);
    TMemoryStream up(data);
    ASSERT_EQ(ftp.Flush(up, "data.bin", false), 0) << label << ftp.IndyError().toStdString();
    EXPECT_EQ(ReadWholeFile(tmp_.file("home/backup/data.bin")), data) << label;
    EXPECT_TRUE(ftp.FtpFileExists("data.bin")) << label;
    TMemoryStream down;
    ASSERT_EQ(ftp.Fill("data.bin", down), 0) << label << ftp.IndyError().toStdString();
    EXPECT_EQ(down.Data(), data) << label;
  }

  QString ProxyLogFile() const { return tmp_.file("proxy.log"); }
  QByteArray ClientLog() const { return ReadWholeFile(tmp_.file("logs/VkFtp.log")); }

  TTempDir tmp_;
  THeadlessPrompter prompter_;
  TFtpConnectContext context_;
  std::unique_ptr<TPyFtpServer> server_;
};

TEST_F(FtpProxyTest, EveryFtpLogInFormReachesTheServerAndTransfers) {
  struct {
    const char* label;
    TFtpProxyMode mode;
    const char* form;
    bool proxyUser;
    QStringList login;  // %P stands for the server's port
  } cases[] = {
      {"user@site", TFtpProxyMode::fpcmUserSite, "user-site", true,
       {"USER pu", "PASS proxy-pw", "USER tester@127.0.0.1:%P", "PASS secret"}},
      {"user@site, no proxy user", TFtpProxyMode::fpcmUserSite, "user-site", false,
       {"USER tester@127.0.0.1:%P", "PASS secret"}},
      {"site", TFtpProxyMode::fpcmSite, "site", true,
       {"USER pu", "PASS proxy-pw", "SITE 127.0.0.1:%P", "USER tester", "PASS secret"}},
      {"open, no proxy user", TFtpProxyMode::fpcmOpen, "open", false, {"OPEN 127.0.0.1:%P", "USER tester", "PASS secret"}},
      {"user-pass", TFtpProxyMode::fpcmUserPass, "user-pass", true, {"USER tester@pu@127.0.0.1:%P", "PASS secret@proxy-pw"}},
      {"transparent", TFtpProxyMode::fpcmTransparent, "transparent", true,
       {"USER pu", "PASS proxy-pw", "USER tester", "PASS secret"}},
      {"firewall id", TFtpProxyMode::fpcmUserHostFireWallID, "user-host-fwid", true,
       {"USER tester@127.0.0.1:%P pu", "PASS secret", "ACCT proxy-pw"}},
      {"novell", TFtpProxyMode::fpcmNovellBorder, "novell", true, {"USER pu$tester$127.0.0.1:%P", "PASS proxy-pw$secret"}},
  };
  StartServer();
  bool extended = false;
  for (const auto& c : cases) {
    auto proxy = StartProxy(c.form, c.proxyUser);
    TFtpParams p = Params(c.mode, proxy->Port(), c.proxyUser);
    p.UseExts = extended = !extended;  // EPSV and PASV in turn
    std::unique_ptr<TExtFtp> ftp;
    ASSERT_TRUE(OpenFtpConnection(context_, p, ftp)) << c.label << "\n" << ReadWholeFile(ProxyLogFile()).toStdString();
    RoundTrip(*ftp, c.label);
    ftp.reset();

    QStringList expected = c.login;
    expected.replaceInStrings("%P", QString::number(server_->Port()));
    const QStringList sent = Lines(ReadWholeFile(ProxyLogFile()));
    EXPECT_EQ(sent.mid(0, expected.size()), expected) << c.label;
    // The features are the server's, asked for once logged in: MLSD is used.
    EXPECT_EQ(sent.value(expected.size()), "FEAT") << c.label;
    EXPECT_TRUE(sent.contains("MLSD")) << c.label;
    EXPECT_TRUE(sent.contains(extended ? "EPSV" : "PASV")) << c.label;
  }
  EXPECT_TRUE(prompter_.Asked().isEmpty());
  EXPECT_EQ(CountCommands(ReadWholeFile(tmp_.file("server.log")), "PASS secret"), int(std::size(cases)));
  const QByteArray log = ClientLog();
  EXPECT_TRUE(log.contains("through the proxy 127.0.0.1:"));
  for (const char* secret : {"secret", "proxy-pw"}) EXPECT_FALSE(log.contains(secret)) << secret;
}

TEST_F(FtpProxyTest, ARefusedProxyLogInNeverReachesTheServer) {
  StartServer();
  auto proxy = StartProxy("site", true);
  TFtpParams p = Params(TFtpProxyMode::fpcmSite, proxy->Port(), true);
  p.Proxy.Password = "wrong";
  std::unique_ptr<TExtFtp> ftp;
  EXPECT_FALSE(OpenFtpConnection(context_, p, ftp));
  EXPECT_EQ(ftp, nullptr);
  EXPECT_TRUE(ReadWholeFile(ProxyLogFile()).contains("REFUSED proxy password"));
  EXPECT_EQ(CountCommands(ReadWholeFile(tmp_.file("server.log")), "USER"), 0);
}

TEST_F(FtpProxyTest, TheCustomTypeFailsClearlyWithoutQuestions) {
  StartServer();
  TFtpParams p = Params(TFtpProxyMode::fpcmCustomProxy, PickFreePort(), true);
  p.Password.clear();
  p.Proxy.Password.clear();
  std::unique_ptr<TExtFtp> ftp;
  EXPECT_FALSE(OpenFtpConnection(context_, p, ftp));
  EXPECT_TRUE(prompter_.Asked().isEmpty());
  EXPECT_TRUE(ClientLog().contains(FtpCustomProxyError().toUtf8()));
  EXPECT_EQ(CountCommands(ReadWholeFile(tmp_.file("server.log")), "USER"), 0);

  // The client on its own refuses it too.
  TExtFtp client;
  ConfigureTestClient(client, server_->Port(), "tester", "secret", tmp_.file("client.log"));
  client.ProxySettings = {TFtpProxyMode::fpcmCustomProxy, "127.0.0.1", PickFreePort(), {}, {}};
  EXPECT_FALSE(client.DoConnect(1, false));
  EXPECT_EQ(client.IndyError(), "Reported error: " + FtpCustomProxyError());
}

TEST_F(FtpProxyTest, HttpConnectTunnelsControlAndDataConnections) {
  StartServer();
  auto proxy = StartProxy("http", true);
  const QString serverTarget = QStringLiteral("127.0.0.1:%1").arg(server_->Port());
  std::unique_ptr<TExtFtp> ftp;
  TFtpParams p = Params(TFtpProxyMode::fpcmHttpProxyWithFtp, proxy->Port(), true);
  ASSERT_TRUE(OpenFtpConnection(context_, p, ftp)) << ReadWholeFile(ProxyLogFile()).toStdString();
  RoundTrip(*ftp, "http");
  ftp.reset();
  const QStringList sent = Lines(ReadWholeFile(ProxyLogFile()));
  ASSERT_GE(sent.size(), 4);  // control, upload, listing, download
  EXPECT_EQ(sent[0], "CONNECT " + serverTarget + " HTTP/1.1");
  for (int i = 1; i < sent.size(); ++i) {
    EXPECT_TRUE(sent[i].startsWith("CONNECT 127.0.0.1:")) << sent[i].toStdString();
    EXPECT_NE(sent[i], sent[0]);  // a passive port of the server, not its control port
  }
  const QByteArray log = ClientLog();
  EXPECT_TRUE(log.contains("Proxy-Authorization: Basic ***"));
  EXPECT_FALSE(log.contains("proxy-pw"));
  EXPECT_FALSE(log.contains(QByteArray("pu:proxy-pw").toBase64()));

  // A wrong proxy password is the proxy's refusal; nothing reaches the server.
  QFile::remove(tmp_.file("server.log"));
  p.Proxy.Password = "wrong";
  EXPECT_FALSE(OpenFtpConnection(context_, p, ftp));
  EXPECT_TRUE(ClientLog().contains("The HTTP proxy refused the connection to " + serverTarget.toUtf8() +
                                   ": HTTP/1.1 407 Proxy Authentication Required"));
  EXPECT_EQ(CountCommands(ReadWholeFile(tmp_.file("server.log")), "USER"), 0);

  // Active data connections cannot be tunnelled: a clear error, no hang.
  p.Proxy.Password = "proxy-pw";
  p.Passive = false;
  ASSERT_TRUE(OpenFtpConnection(context_, p, ftp));
  TMemoryStream up("x");
  EXPECT_NE(ftp->Flush(up, "active.bin", false), 0);
  EXPECT_TRUE(ftp->IndyError().contains("Active data connections cannot pass an HTTP proxy"));
}

TEST_F(FtpProxyTest, HttpTunnelCarriesRequiredTls) {
  StartServer(true);
  auto proxy = StartProxy("http", false);
  TFtpParams p = Params(TFtpProxyMode::fpcmHttpProxyWithFtp, proxy->Port(), false);
  p.SecureMode = 2;
  p.CertVerify = 2;
  p.Fingerprint = CertificateMd5(tmp_.file("server.crt"));
  std::unique_ptr<TExtFtp> ftp;
  ASSERT_TRUE(OpenFtpConnection(context_, p, ftp)) << ReadWholeFile(ProxyLogFile()).toStdString();
  EXPECT_TRUE(ftp->TlsActive());
  RoundTrip(*ftp, "http with TLS");
}

}  // namespace
