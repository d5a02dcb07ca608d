// Directories, lookups, deleting and renaming, and server file times of the
// FTP client against pyftpdlib started on 127.0.0.1 by each test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <memory>

#include "engine/net/ftp_client.h"
#include "engine/net/ftp_test_fixture.h"
#include "engine/worker_test_support.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace {

class FtpDirsTest : public ::testing::Test {
 protected:
  void SetUp() override { QDir().mkpath(Home()); }

  QString Home() const { return tmp_.file("home"); }
  QString Server(const QString& name) const { return Home() + QLatin1Char('/') + name; }
  QByteArray ServerLog() const { return ReadWholeFile(tmp_.file("server.log")); }

  TPyFtpServer::TOptions Options() const {
    TPyFtpServer::TOptions o;
    o.Root = Home();
    o.Log = tmp_.file("server.log");
    return o;
  }

  // Starts the server and connects a client to it.
  void Start(const TPyFtpServer::TOptions& o) {
    server_ = std::make_unique<TPyFtpServer>(o);
    ConfigureTestClient(ftp_, server_->Port(), "tester", "secret", tmp_.file("client.log"));
    ASSERT_TRUE(ftp_.DoConnect(1, false)) << ftp_.IndyError().toStdString();
  }
  void Start() { Start(Options()); }

  // A fresh PWD, independent of what the client believes.
  QString Pwd() {
    QString dir;
    EXPECT_TRUE(ftp_.ReadCurrentDir(dir));
    return dir;
  }

  TTempDir tmp_;
  std::unique_ptr<TPyFtpServer> server_;
  TExtFtp ftp_;
};

TEST_F(FtpDirsTest, ForceDirCreatesMissingLevelsAndClimbsBack) {
  QDir().mkpath(Server("a"));
  Start();
  ASSERT_TRUE(ftp_.ForceDir("a/b/c"));
  EXPECT_EQ(ftp_.ForceDirLevels(), 3);
  EXPECT_EQ(ftp_.CurrentDir(), "/a/b/c");
  EXPECT_EQ(Pwd(), "/a/b/c");
  EXPECT_TRUE(QFileInfo(Server("a/b/c")).isDir());
  ASSERT_TRUE(ftp_.ForceDirUp());
  EXPECT_EQ(ftp_.ForceDirLevels(), 0);
  EXPECT_EQ(ftp_.CurrentDir(), "/");

  // Existing levels are entered and counted the same way; empty items do not count.
  ASSERT_TRUE(ftp_.ForceDir("a//b/c/"));
  EXPECT_EQ(ftp_.ForceDirLevels(), 3);
  ASSERT_TRUE(ftp_.ForceDirUp());
  EXPECT_EQ(Pwd(), "/");

  // An absolute path is made from the root and never climbed back.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(ftp_.ForceDir("/x/y")) << round;
    EXPECT_EQ(ftp_.ForceDirLevels(), 0) << round;
    EXPECT_EQ(ftp_.CurrentDir(), "/x/y") << round;
  }
  EXPECT_TRUE(QFileInfo(Server("x/y")).isDir());

  // A level that cannot be made fails the whole path.
  QFile(Server("x/y/file")).open(QIODevice::WriteOnly);
  EXPECT_FALSE(ftp_.ForceDir("file/deeper"));
  EXPECT_EQ(ftp_.CurrentDir(), "/x/y");
}

TEST_F(FtpDirsTest, ChangeToNewDirAndEmptyChange) {
  QDir().mkpath(Server("old"));
  Start();
  const int cwdBefore = CountCommands(ServerLog(), "CWD");
  EXPECT_TRUE(ftp_.ChangeToDir(""));
  EXPECT_EQ(CountCommands(ServerLog(), "CWD"), cwdBefore);

  EXPECT_EQ(ftp_.ChangeToNewDir("old"), 0);
  EXPECT_EQ(CountCommands(ServerLog(), "MKD"), 0);
  EXPECT_EQ(ftp_.CurrentDir(), "/old");
  EXPECT_EQ(ftp_.ChangeToNewDir("new dir"), 1);
  EXPECT_EQ(ftp_.CurrentDir(), "/old/new dir");
  EXPECT_TRUE(QFileInfo(Server("old/new dir")).isDir());
  EXPECT_TRUE(ftp_.ChangeOneDirUp());
  EXPECT_EQ(ftp_.CurrentDir(), "/old");
  EXPECT_EQ(ftp_.ChangeDirResponse().left(3), "250");
  EXPECT_FALSE(ftp_.ChangeToDir("missing"));
  EXPECT_EQ(ftp_.ChangeDirResponse().left(3), "550");
  EXPECT_EQ(ftp_.CurrentDir(), "/old");
}

TEST_F(FtpDirsTest, TreeCountCleanUpAndDelete) {
  tmp_.write("home/t/f1", "1");
  tmp_.write("home/t/d1/f2", "22");
  QDir().mkpath(Server("t/d1/e1"));
  QDir().mkpath(Server("t/d2/e2"));
  tmp_.write("home/t/d3/e3/f3", "333");
  Start();
  EXPECT_EQ(ftp_.DirFiles("t"), 3);
  EXPECT_EQ(ftp_.DirFiles("t/d3"), 1);
  EXPECT_EQ(ftp_.DirFiles("missing"), 0);
  EXPECT_EQ(Pwd(), "/");

  int removed = 0;
  int asked = 0;
  ASSERT_TRUE(ftp_.DeleteEmptyDirs("t", true, removed, [&] { ++asked; return false; }));
  EXPECT_EQ(removed, 3);  // d1/e1, d2/e2, d2
  EXPECT_GT(asked, 0);
  EXPECT_EQ(Pwd(), "/");
  EXPECT_FALSE(QFileInfo::exists(Server("t/d1/e1")));
  EXPECT_FALSE(QFileInfo::exists(Server("t/d2")));
  EXPECT_TRUE(QFileInfo(Server("t/d1/f2")).isFile());
  EXPECT_TRUE(QFileInfo(Server("t/d3/e3/f3")).isFile());

  // A cancel ends the clean-up as a failure.
  QDir().mkpath(Server("t/d4/e4"));
  removed = 0;
  EXPECT_FALSE(ftp_.DeleteEmptyDirs("t", true, removed, [] { return true; }));
  EXPECT_EQ(Pwd(), "/");

  int files = 0;
  ASSERT_TRUE(ftp_.DeleteTree("t", true, files));
  EXPECT_EQ(files, 3);
  EXPECT_FALSE(QFileInfo::exists(Server("t")));
  EXPECT_EQ(Pwd(), "/");
  EXPECT_FALSE(ftp_.DeleteTree("t", true, files));
}

TEST_F(FtpDirsTest, TreeOperationsFromSeveralLevelsDeepReturnToTheStart) {
  tmp_.write("home/s/a/b/f", "x");
  QDir().mkpath(Server("s/a/b/empty"));
  Start();
  ASSERT_TRUE(ftp_.ChangeToDir("s"));
  EXPECT_EQ(ftp_.DirFiles("a/b"), 1);
  EXPECT_EQ(Pwd(), "/s");
  int removed = 0;
  ASSERT_TRUE(ftp_.DeleteEmptyDirs("a/b", false, removed, {}));
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(Pwd(), "/s");
  int files = 0;
  ASSERT_TRUE(ftp_.DeleteTree("a/b", true, files));
  EXPECT_EQ(files, 1);
  EXPECT_EQ(Pwd(), "/s");
  EXPECT_FALSE(QFileInfo::exists(Server("s/a/b")));
  EXPECT_TRUE(QFileInfo(Server("s/a")).isDir());
}

TEST_F(FtpDirsTest, LookupsAndFileDeletion) {
  tmp_.write("home/one.txt", "12345");
  tmp_.write("home/a%0020b.tmp", "abc");  // the server form of "a b.tmp"
  tmp_.write("home/keep.dat", "k");
  tmp_.write("home/sub/inner.txt", "in");
  Start();
  ftp_.SetReplaceChars(" ");
  ASSERT_TRUE(ftp_.GetFileList());
  EXPECT_EQ(ftp_.FileList().Count(), 3);
  EXPECT_TRUE(ftp_.FtpFileExists("a b.tmp"));
  EXPECT_EQ(ftp_.GetSize("a b.tmp"), 3);
  EXPECT_EQ(ftp_.GetSize("one.txt"), 5);
  EXPECT_EQ(ftp_.GetSize("missing"), 0);
  EXPECT_FALSE(ftp_.CheckSize("one.txt", 5));
  EXPECT_TRUE(ftp_.CheckSize("one.txt", 4));
  EXPECT_FALSE(ftp_.FtpFileExists("sub"));
  EXPECT_TRUE(ftp_.FtpDirExists("sub"));
  EXPECT_FALSE(ftp_.FtpDirExists("one.txt"));

  EXPECT_EQ(ftp_.DeleteExistingFile("missing"), 0);
  EXPECT_EQ(CountCommands(ServerLog(), "DELE"), 0);
  EXPECT_EQ(ftp_.DeleteExistingFile("one.txt"), 1);
  EXPECT_FALSE(QFileInfo::exists(Server("one.txt")));

  EXPECT_EQ(ftp_.DeleteSubDirFile("sub", "missing"), 2);
  EXPECT_EQ(Pwd(), "/");
  EXPECT_EQ(ftp_.DeleteSubDirFile("sub", "inner.txt"), 1);
  EXPECT_EQ(Pwd(), "/");
  EXPECT_FALSE(QFileInfo::exists(Server("sub/inner.txt")));
  EXPECT_EQ(ftp_.DeleteSubDirFile("nosuchdir", "x"), 0);

  ASSERT_TRUE(ftp_.GetFileList());
  EXPECT_EQ(ftp_.DeleteMatchingFiles("*.TMP"), 1);
  EXPECT_FALSE(QFileInfo::exists(Server("a%0020b.tmp")));
  EXPECT_TRUE(QFileInfo::exists(Server("keep.dat")));
  EXPECT_FALSE(ftp_.DeleteFile("keep.missing", true));
  EXPECT_TRUE(ftp_.IndyError().startsWith("Reported error: "));
}

TEST_F(FtpDirsTest, ListFallsBackToPlainListWhenTheHiddenOptionFails) {
  tmp_.write("home/.hidden", "h");
  tmp_.write("home/shown", "s");
  for (const char* mode : {"refuse", "empty"}) {
    QFile::remove(tmp_.file("server.log"));
    TPyFtpServer::TOptions o = Options();
    o.ListOptions = mode;
    TPyFtpServer server(o);
    TExtFtp ftp;
    ConfigureTestClient(ftp, server.Port(), "tester", "secret", tmp_.file("client.log"));
    ftp.UseMLIS = false;
    ASSERT_TRUE(ftp.DoConnect(1, false)) << mode;
    for (int round = 0; round < 2; ++round) {
      ftp.SetValidDirectoryListing(false);
      ASSERT_TRUE(ftp.GetFileList()) << mode << ftp.IndyError().toStdString();
      QStringList names;
      for (int i = 0; i < ftp.FileList().Count(); ++i) names << ftp.FileList().Strings(i);
      names.sort();
      EXPECT_EQ(names, QStringList({".hidden", "shown"})) << mode;
    }
    // The option is tried once per session; plain LIST serves both listings.
    const QByteArray log = ServerLog();
    EXPECT_EQ(CountCommands(log, "LIST -a"), 1) << mode;
    EXPECT_EQ(CountCommands(log, "LIST"), 3) << mode;
  }
}

TEST_F(FtpDirsTest, RenameAndDeleteAfterALostConnection) {
  tmp_.write("home/a.part", "data");
  TPyFtpServer::TOptions o = Options();
  o.DropAfter = "RNTO";  // renames, then the connection breaks without a reply
  o.DropTimes = 1;
  Start(o);
  EXPECT_TRUE(ftp_.RenameFile("a.part", "a.zip", true)) << ftp_.IndyError().toStdString();
  EXPECT_EQ(CountCommands(ServerLog(), "RNTO"), 1);
  EXPECT_TRUE(QFileInfo::exists(Server("a.zip")));
  EXPECT_FALSE(QFileInfo::exists(Server("a.part")));
  EXPECT_TRUE(ReadWholeFile(tmp_.file("client.log")).contains("Trying to reconnect - "));
}

TEST_F(FtpDirsTest, RenameIsNotDoneWhileTheOldNameRemains) {
  tmp_.write("home/b.part", "new");
  tmp_.write("home/b.zip", "older");
  TPyFtpServer::TOptions o = Options();
  o.DropBefore = "RNTO";  // the rename never happens
  Start(o);
  EXPECT_FALSE(ftp_.RenameFile("b.part", "b.zip", true));
  EXPECT_EQ(CountCommands(ServerLog(), "RNTO"), kFtpMaxRounds);
  EXPECT_EQ(ReadWholeFile(Server("b.zip")), "older");
}

TEST_F(FtpDirsTest, DeleteAndChangeDirAfterALostConnection) {
  tmp_.write("home/sub/gone.txt", "x");
  TPyFtpServer::TOptions o = Options();
  o.DropBefore = "DELE";
  o.DropTimes = 1;
  Start(o);
  ASSERT_TRUE(ftp_.ChangeToDir("sub"));
  EXPECT_TRUE(ftp_.DeleteFile("gone.txt", true));
  EXPECT_FALSE(QFileInfo::exists(Server("sub/gone.txt")));
  EXPECT_EQ(Pwd(), "/sub");
}

TEST_F(FtpDirsTest, ChangeToDirAfterAReconnectNeedsTheFinalChange) {
  QDir().mkpath(Server("sub/deeper"));
  TPyFtpServer::TOptions o = Options();
  o.DropBefore = "CWD";
  o.DropTimes = 1;
  Start(o);
  EXPECT_TRUE(ftp_.ChangeToDir("sub"));
  EXPECT_EQ(Pwd(), "/sub");
  EXPECT_EQ(ftp_.CurrentDir(), "/sub");
  server_.reset();

  // Every change breaks the connection: the reconnect alone is no success.
  TPyFtpServer::TOptions always = Options();
  always.DropBefore = "CWD";
  Start(always);
  EXPECT_FALSE(ftp_.ChangeToDir("sub"));
}

TEST_F(FtpDirsTest, TimesThroughMfmtAndTheListing) {
  TTimeZone zone("Europe/Berlin");
  tmp_.write("home/t.txt", "t");
  tmp_.write("home/ahead.txt", "a");
  const TDateTime utc = EncodeDateTime(2023, 7, 14, 10, 20, 30, 0);
  SetMTime(Server("t.txt"), ToUnix(utc));
  Start();
  ASSERT_TRUE(ftp_.GetFileList());
  EXPECT_EQ(ToUnix(ftp_.GetTimeStamp("t.txt", true)), ToUnix(utc));
  EXPECT_EQ(ToUnix(ftp_.GetTimeStamp("t.txt", false)), ToUnix(utc + 2.0 / 24));  // summer time
  // MDTM of a server that offers MFMT is shown in local time.
  EXPECT_EQ(ToUnix(ftp_.GetModTime("t.txt", true)), ToUnix(utc));
  EXPECT_EQ(ToUnix(ftp_.GetModTime("t.txt", false)), ToUnix(utc + 2.0 / 24));
  EXPECT_EQ(ftp_.GetModTime("missing.txt", true), 0);
  FILETIME ft = ftp_.GetLocalFileTime("t.txt");
  EXPECT_EQ(ToUnix(FileTimeToDateTimeUtc(ft)), ToUnix(utc + 2.0 / 24));

  TDateTime fdt = 0;
  EXPECT_EQ(ftp_.CheckTimeStamp("t.txt", utc + 1.0 / 86400, 2, fdt, true), 2);
  EXPECT_EQ(ToUnix(fdt), ToUnix(utc));
  EXPECT_EQ(ftp_.CheckTimeStamp("t.txt", utc + 10.0 / 86400, 2, true), 1);
  EXPECT_EQ(ftp_.CheckTimeStamp("t.txt", utc - 10.0 / 86400, 2, true), 3);
  EXPECT_EQ(ftp_.CheckTimeStamp("missing.txt", utc, 2, true), 0);

  const TDateTime winter = EncodeDateTime(2022, 12, 1, 8, 0, 0, 0);
  ASSERT_TRUE(ftp_.SetTimeStamp("t.txt", winter, true));
  EXPECT_EQ(FileTimeUnix(Server("t.txt")), ToUnix(winter));
  ASSERT_TRUE(ftp_.SetTimeStamp("t.txt", winter, false));  // local: one hour ahead of UTC
  EXPECT_EQ(FileTimeUnix(Server("t.txt")), ToUnix(winter - 1.0 / 24));
  EXPECT_FALSE(ftp_.SetTimeStamp("missing.txt", winter, true));

  // A local file dated two days ahead gives the server the present time.
  const QString local = tmp_.write("local/ahead.txt", "a");
  SetMTime(local, ToUnix(NowUtc() + 2));
  ASSERT_TRUE(ftp_.SetTimeStampFromFile(local, "ahead.txt", true));
  EXPECT_NEAR(double(FileTimeUnix(Server("ahead.txt"))), double(ToUnix(NowUtc())), 5);
  ASSERT_TRUE(ftp_.SetTimeStampFromFile(local, "ahead.txt", false));
  EXPECT_EQ(FileTimeUnix(Server("ahead.txt")), FileTimeUnix(local));
  EXPECT_FALSE(ftp_.SetTimeStampFromFile(tmp_.file("local/none"), "ahead.txt", false));
}

TEST_F(FtpDirsTest, TimesThroughSiteUtimeWhenMfmtIsMissing) {
  tmp_.write("home/u.txt", "u");
  TPyFtpServer::TOptions o = Options();
  o.SiteUtime = true;
  Start(o);
  const TDateTime utc = EncodeDateTime(2021, 3, 4, 5, 6, 7, 0);
  ASSERT_TRUE(ftp_.SetTimeStamp("u.txt", utc, true)) << ftp_.IndyError().toStdString();
  EXPECT_EQ(FileTimeUnix(Server("u.txt")), ToUnix(utc));
  EXPECT_EQ(CountCommands(ServerLog(), "MFMT"), 0);
  EXPECT_EQ(CountCommands(ServerLog(), "SITE UTIME"), 1);
}

}  // namespace
