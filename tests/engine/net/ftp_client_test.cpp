// The FTP client against pyftpdlib started on 127.0.0.1 by each test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "engine/core/file_errors.h"
#include "engine/net/ftp_client.h"
#include "engine/net/ftp_test_fixture.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"

namespace {

QByteArray Pattern(int size) {
  QByteArray b(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) b[i] = char((i * 7 + i / 251) & 0xFF);
  return b;
}

class FtpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { tmp_.write("home/.keep", ""); }

  QString Home() const { return tmp_.file("home"); }
  QString ServerLog() const { return tmp_.file("server.log"); }

  TPyFtpServer::TOptions Options() const {
    TPyFtpServer::TOptions o;
    o.Root = Home();
    o.Log = ServerLog();
    return o;
  }

  void Configure(TExtFtp& ftp, uint16_t port, int secureMode = 0) {
    TFtpParams p;
    p.Host = "127.0.0.1";
    p.Port = port;
    p.Username = "tester";
    p.SecureMode = secureMode;
    p.ConnTimeout = 5000;
    p.ResponseTimeOut = 10000;
    ftp.SetParams(p);
    ftp.Password = "secret";
    ftp.SetLogname(tmp_.file("client.log"));
    ftp.SetWriteLogFile(true);
  }

  QByteArray ClientLog() const { return ReadWholeFile(tmp_.file("client.log")); }

  TTempDir tmp_;
};

// Milliseconds of the day of a log line ("yyyy-mm-dd hh:nn:ss.zzz ...").
int LogTimeMs(const QByteArray& line) {
  const QList<QByteArray> hms = line.mid(11, 12).split(':');
  const QList<QByteArray> sec = hms.value(2).split('.');
  return ((hms.value(0).toInt() * 60 + hms.value(1).toInt()) * 60 + sec.value(0).toInt()) * 1000 + sec.value(1).toInt();
}

TEST_F(FtpClientTest, UnreachablePortGetsExactlyTheConfiguredAttempts) {
  const uint16_t port = PickFreePort();  // nobody listens there
  for (int attempts : {0, 1, 3}) {
    TExtFtp ftp;
    Configure(ftp, port);
    QFile::remove(tmp_.file("client.log"));
    EXPECT_FALSE(ftp.DoConnect(attempts, false));
    QList<int> tries;
    int reported = -1;
    for (const QByteArray& line : ClientLog().split('\n')) {
      if (line.contains("Stat Connecting to 127.0.0.1:")) tries << LogTimeMs(line);
      if (line.contains("Err  Reported error: ")) reported = LogTimeMs(line);
    }
    ASSERT_EQ(tries.size(), std::max(attempts, 1)) << attempts;
    // 200 ms between attempts, no pause after the last one.
    for (qsizetype i = 1; i < tries.size(); ++i) EXPECT_GE(tries[i] - tries[i - 1], 199) << attempts;
    ASSERT_GE(reported, 0);
    EXPECT_LT(reported - tries.last(), 150) << attempts;
    EXPECT_TRUE(ftp.IndyError().startsWith("Reported error: ")) << attempts;
  }
}

TEST_F(FtpClientTest, FileRoundTripWithRenameDeleteAndList) {
  TPyFtpServer server(Options());
  TExtFtp ftp;
  Configure(ftp, server.Port());
  ASSERT_TRUE(ftp.DoConnect(1, true)) << ftp.IndyError().toStdString();
  EXPECT_EQ(ftp.RemoteDir(), "/");
  EXPECT_EQ(ftp.Greeting().Code, 220);
  EXPECT_TRUE(ftp.Utf8Feature());

  const QByteArray data = Pattern(300000);
  const QString local = tmp_.write("local/source data.bin", data);
  int64_t lastWork = 0;
  ftp.OnWork = [&](TWorkMode mode, int64_t count) {
    EXPECT_EQ(mode, TWorkMode::Write);
    EXPECT_GT(count, lastWork);
    lastWork = count;
  };
  EXPECT_EQ(ftp.CopyFile(local, QStringLiteral("up l\u00f6ad.bin")), 0);
  EXPECT_EQ(lastWork, data.size());
  EXPECT_EQ(ReadWholeFile(Home() + QStringLiteral("/up l\u00f6ad.bin")), data);
  ftp.OnWork = nullptr;

  TMemoryStream back;
  EXPECT_EQ(ftp.Fill(QStringLiteral("up l\u00f6ad.bin"), back), 0);
  EXPECT_EQ(back.Position(), 0);
  EXPECT_EQ(back.Data(), data);

  TMemoryStream more("tail");
  EXPECT_EQ(ftp.Flush(more, QStringLiteral("up l\u00f6ad.bin"), true), 0);
  EXPECT_EQ(ReadWholeFile(Home() + QStringLiteral("/up l\u00f6ad.bin")), data + "tail");

  ftp.Rename(QStringLiteral("up l\u00f6ad.bin"), QStringLiteral("renamed.bin"));
  ftp.MakeDir("sub");
  ftp.SetValidDirectoryListing(false);
  ASSERT_TRUE(ftp.GetFileList());
  ASSERT_EQ(ftp.FileList().IndexOf(".keep") >= 0, true);
  const int i = ftp.FileList().IndexOf("renamed.bin");
  ASSERT_GE(i, 0);
  EXPECT_EQ(ftp.FileList().Objects(i)->FSize, data.size() + 4);
  EXPECT_GT(ftp.FileList().Objects(i)->FModifiedDateGMT, 40000.0);
  TDirectoryList dirs;
  ASSERT_TRUE(ftp.GetDirList(dirs));
  EXPECT_EQ(dirs.Count(), 1);
  EXPECT_EQ(dirs.Strings(0), "sub");

  ftp.Delete("renamed.bin");
  EXPECT_FALSE(QFile::exists(Home() + "/renamed.bin"));
  EXPECT_TRUE(ftp.ChangeToDir("sub"));
  EXPECT_EQ(ftp.CurrentDir(), "/sub");
  EXPECT_EQ(ftp.ChangeDirResponse().left(3), "250");
  ftp.Disconnect();
  EXPECT_FALSE(ftp.Connected());
  // The log shows the user but never the password.
  EXPECT_TRUE(ClientLog().contains("Sent USER tester"));
  EXPECT_TRUE(ClientLog().contains("Sent PASS ***"));
  EXPECT_FALSE(ClientLog().contains("secret"));
}

// Whether a server folds case is learnt from a folder on the way where there
// is one, so a server that forbids removing keeps nothing of the question;
// from the server's root, by two folders of ours that are removed again.
TEST_F(FtpClientTest, FoldingCaseIsAskedWithoutLeavingAnything) {
  const struct {
    bool folds;
    const char* folder;
    const char* perm;
  } rows[] = {{true, "/Base/in", ""}, {false, "/Base/in", "elrafmwMT"}, {true, "/", ""}, {false, "/", ""},
              {false, "/7/8", ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.folder) + (row.folds ? ", folding" : ", telling case apart"));
    QDir(Home()).removeRecursively();
    tmp_.write("home/Base/in/.keep", "");
    tmp_.write("home/7/8/.keep", "");
    TPyFtpServer::TOptions o = Options();
    o.FoldCase = row.folds;
    o.Perm = row.perm;
    TPyFtpServer server(o);
    TExtFtp ftp;
    Configure(ftp, server.Port());
    ASSERT_TRUE(ftp.DoConnect(1, true)) << ftp.IndyError().toStdString();
    ASSERT_TRUE(ftp.ChangeToDir(row.folder));
    EXPECT_EQ(ftp.FoldsCase(), row.folds) << ftp.IndyError().toStdString();
    EXPECT_EQ(ftp.CurrentDir(), row.folder);
    QStringList left;
    for (const char* f : {"", "/Base", "/Base/in", "/7", "/7/8"})
      for (const QString& name : QDir(Home() + f).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (name.contains("vaultkeep", Qt::CaseInsensitive)) left << QString(f) + "/" + name;
    EXPECT_EQ(left, QStringList());
  }
}

TEST_F(FtpClientTest, ActiveAndExtendedDataConnections) {
  TPyFtpServer server(Options());
  for (bool passive : {false, true}) {
    for (bool ext : {false, true}) {
      TExtFtp ftp;
      Configure(ftp, server.Port());
      ftp.Passive = passive;
      ftp.SetUseExts(ext);
      ASSERT_TRUE(ftp.DoConnect(1, false));
      const QByteArray data = Pattern(70000 + passive * 10 + ext);
      TMemoryStream up(data);
      const QString name = QStringLiteral("f%1%2").arg(passive).arg(ext);
      EXPECT_EQ(ftp.Flush(up, name, false), 0) << passive << ext;
      TMemoryStream down;
      EXPECT_EQ(ftp.Fill(name, down), 0);
      EXPECT_EQ(down.Data(), data);
    }
  }
  const QByteArray log = ReadWholeFile(ServerLog());
  EXPECT_EQ(CountCommands(log, "PORT "), 2);
  EXPECT_EQ(CountCommands(log, "EPRT "), 2);
  EXPECT_EQ(CountCommands(log, "PASV"), 2);
  EXPECT_EQ(CountCommands(log, "EPSV"), 2);
}

TEST_F(FtpClientTest, Ipv6Loopback) {
  TPyFtpServer::TOptions o = Options();
  o.Host = "::1";
  TPyFtpServer server(o);
  TExtFtp ftp;
  Configure(ftp, server.Port());
  ftp.Host = "::1";
  ftp.SetUseIPv6(true);
  ASSERT_TRUE(ftp.DoConnect(1, false)) << ftp.IndyError().toStdString();
  EXPECT_TRUE(ftp.UseIPv6());
  TMemoryStream up("six");
  EXPECT_EQ(ftp.Flush(up, "v6.txt", false), 0);
  EXPECT_EQ(ReadWholeFile(Home() + "/v6.txt"), "six");
}

TEST_F(FtpClientTest, ServerRefusalsEndWithoutRetry) {
  struct {
    const char* reply;
    int upload;  // result of the upload
    const char* error;
  } cases[] = {
      {"425 Can't open data connection.", int(sevError) | errFtpData, "Reported error: Can't open data connection."},
      {"553 Not allowed.", int(sevError) | errFtpWrite, "Reported error: Not allowed."},
  };
  for (const auto& c : cases) {
    QFile::remove(ServerLog());
    TPyFtpServer::TOptions o = Options();
    o.StorReply = c.reply;
    TPyFtpServer server(o);
    TExtFtp ftp;
    Configure(ftp, server.Port());
    ASSERT_TRUE(ftp.DoConnect(1, false));
    TMemoryStream up("x");
    EXPECT_EQ(ftp.Flush(up, "f.txt", false), c.upload) << c.reply;
    EXPECT_EQ(CountCommands(ReadWholeFile(ServerLog()), "STOR "), 1) << c.reply;
    EXPECT_EQ(ftp.IndyError(), c.error) << c.reply;
  }
  TPyFtpServer server(Options());
  TExtFtp ftp;
  Configure(ftp, server.Port());
  ASSERT_TRUE(ftp.DoConnect(1, false));
  TMemoryStream down;
  EXPECT_EQ(ftp.Fill("missing.txt", down), int(sevError) | errFtpRead);
  EXPECT_EQ(CountCommands(ReadWholeFile(ServerLog()), "RETR "), 1);
}

// A stream whose reads fail after Limit bytes, as a disk error would.
class TFailingStream : public TMemoryStream {
 public:
  TFailingStream(QByteArray data, int64_t limit) : TMemoryStream(std::move(data)), limit_(limit) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = std::min(count, limit_ - Position());
    return n <= 0 ? 0 : TMemoryStream::Read(buffer, n);
  }

 private:
  int64_t limit_;
};

TEST_F(FtpClientTest, SourceReadErrorIsNotASuccess) {
  TPyFtpServer server(Options());
  TExtFtp ftp;
  Configure(ftp, server.Port());
  ASSERT_TRUE(ftp.DoConnect(1, false));
  TFailingStream source(Pattern(200000), 100000);
  EXPECT_EQ(ftp.Flush(source, "short.bin", false), int(sevError) | errFtpWrite);
  EXPECT_EQ(CountCommands(ReadWholeFile(ServerLog()), "STOR "), 1);
  // The client is usable again afterwards.
  TMemoryStream ok("fine");
  EXPECT_EQ(ftp.Flush(ok, "ok.txt", false), 0);
  EXPECT_EQ(ReadWholeFile(Home() + "/ok.txt"), "fine");
}

TEST_F(FtpClientTest, RetriesStopAfterTheBound) {
  TPyFtpServer::TOptions o = Options();
  o.DropOnStor = true;
  o.DropOnRetr = true;
  TPyFtpServer server(o);
  TExtFtp ftp;
  Configure(ftp, server.Port());
  ASSERT_TRUE(ftp.DoConnect(1, false));
  TMemoryStream up("x");
  EXPECT_EQ(ftp.Flush(up, "f.txt", false), int(sevError) | errFtpClosed);
  EXPECT_EQ(CountCommands(ReadWholeFile(ServerLog()), "STOR "), kFtpMaxRounds);
  int reconnects = 0;
  for (const QByteArray& line : ClientLog().split('\n'))
    if (line.contains("Trying to reconnect - ")) ++reconnects;
  EXPECT_EQ(reconnects, kFtpMaxRounds - 1);

  TMemoryStream down;
  EXPECT_EQ(ftp.Fill("f.txt", down), int(sevError) | errFtpClosed);
  EXPECT_EQ(CountCommands(ReadWholeFile(ServerLog()), "RETR "), kFtpMaxRounds);
}

TEST_F(FtpClientTest, AbortStopsFurtherRounds) {
  TPyFtpServer::TOptions o = Options();
  o.DropOnStor = true;
  TPyFtpServer server(o);
  TExtFtp ftp;
  Configure(ftp, server.Port());
  ASSERT_TRUE(ftp.DoConnect(1, false));
  TMemoryStream up("x");
  // Another thread asks to stop while the first attempt runs.
  std::atomic<bool> done{false};
  std::thread aborter([&] {
    while (!done) {
      ftp.AbortTransfer();
      std::this_thread::yield();
    }
  });
  const int result = ftp.Flush(up, "f.txt", false);
  done = true;
  aborter.join();
  EXPECT_EQ(result, int(sevError) | errFtpClosed);
  EXPECT_EQ(CountCommands(ReadWholeFile(ServerLog()), "STOR "), 1);
}

TEST_F(FtpClientTest, ServerKilledDuringTransferIsReconnected) {
  auto server = std::make_unique<TPyFtpServer>(Options());
  const uint16_t port = server->Port();
  TExtFtp ftp;
  Configure(ftp, port);
  ASSERT_TRUE(ftp.DoConnect(1, false));
  ASSERT_TRUE(ftp.ChangeToDir("/"));
  const QByteArray data = Pattern(2 * 1024 * 1024);
  // The first progress report kills the server and brings up a new one on the same port.
  bool killed = false;
  ftp.OnWork = [&](TWorkMode, int64_t) {
    if (killed) return;
    killed = true;
    server->Kill();
    TPyFtpServer::TOptions o = Options();
    o.Port = port;
    server = std::make_unique<TPyFtpServer>(o);
  };
  TMemoryStream up(data);
  EXPECT_EQ(ftp.Flush(up, "big.bin", false), 0) << ftp.IndyError().toStdString();
  EXPECT_TRUE(killed);
  EXPECT_EQ(ReadWholeFile(Home() + "/big.bin"), data);
  EXPECT_TRUE(ClientLog().contains("Trying to reconnect - "));

  // A download that breaks off starts again on an emptied stream.
  killed = false;
  TMemoryStream down;
  EXPECT_EQ(ftp.Fill("big.bin", down), 0) << ftp.IndyError().toStdString();
  EXPECT_TRUE(killed);
  EXPECT_EQ(down.Data().size(), data.size());
  EXPECT_EQ(down.Data(), data);
}

TEST_F(FtpClientTest, RequiredTlsAgainstPlainServerSendsNoPassword) {
  TPyFtpServer server(Options());
  for (int mode : {2, 3}) {
    TExtFtp ftp;
    Configure(ftp, server.Port(), mode);
    EXPECT_FALSE(ftp.DoConnect(1, false)) << mode;
    EXPECT_TRUE(ftp.IndyError().startsWith("Reported error: ")) << mode;
  }
  const QByteArray log = ReadWholeFile(ServerLog());
  EXPECT_EQ(CountCommands(log, "AUTH TLS"), 1);
  EXPECT_EQ(CountCommands(log, "USER"), 0);
  EXPECT_EQ(CountCommands(log, "PASS"), 0);
  EXPECT_FALSE(log.contains("secret"));

  // TLS when offered falls back to plain text against this server.
  TExtFtp ftp;
  Configure(ftp, server.Port(), 1);
  ASSERT_TRUE(ftp.DoConnect(1, false));
  EXPECT_FALSE(ftp.TlsActive());
}

}  // namespace
