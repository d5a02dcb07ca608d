// One fixture tree, hidden entries included, listed through three servers:
// pyftpdlib (MLSD), vsftpd (LIST, Unix form) and pure-ftpd (MLSD and LIST); server times set through
// MFMT and through vsftpd's "MDTM time name". Servers run in UTC, as LIST
// times carry no zone.
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <tuple>
#include <vector>

#include "engine/net/ftp_client.h"
#include "engine/net/ftp_test_fixture.h"
#include "engine/worker_test_support.h"
#include "support/ftp_server.h"
#include "support/pure_ftpd_server.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace {

using TEntry = std::tuple<QString, int64_t, int64_t>;  // name, size, UTC Unix seconds (-1: not compared)

class FtpServersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // LIST shows minutes, and only the date for entries older than six months.
    const int64_t now = ToUnix(NowUtc()) / 60 * 60;
    MakeFile("plain.txt", 10, now - 10 * 86400);
    MakeFile("with blank.bin", 1234, now - 20 * 86400 - 17 * 60);
    MakeFile(QStringLiteral("\u00fcmlaut.txt"), 7, ToUnix(EncodeDate(2020, 1, 2)));
    MakeFile("sub/inner.dat", 3, now);
    // A backup holds hidden files and folders too: LIST must show them.
    MakeFile(".hidden", 5, now - 3 * 86400);
    MakeFile(".config/settings", 2, now);
    QDir().mkpath(tmp_.file("root/tree/empty"));
  }

  void MakeFile(const QString& name, int size, int64_t time) {
    SetMTime(tmp_.write("root/tree/" + name, QByteArray(size, 'x')), time);
    if (!name.contains('/')) files_.emplace_back(name, size, time);
  }

  // The files and sub-directories of "tree" as the client lists them.
  void ListTree(TExtFtp& ftp, const char* label) {
    ASSERT_TRUE(ftp.ChangeToDir("tree")) << label;
    ASSERT_TRUE(ftp.GetFileList()) << label << ftp.IndyError().toStdString();
    std::vector<TEntry> files;
    for (int i = 0; i < ftp.FileList().Count(); ++i) {
      const TFtpFileInfo* info = ftp.FileList().Objects(i);
      EXPECT_EQ(info->FFileName, ftp.FileList().Strings(i)) << label;
      files.emplace_back(ftp.FileList().Strings(i), info->FSize, ToUnix(info->FModifiedDateGMT));
    }
    std::sort(files.begin(), files.end());
    std::vector<TEntry> expected = files_;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected) << label;
    TDirectoryList dirs;
    ASSERT_TRUE(ftp.GetDirList(dirs)) << label;
    QStringList names;
    for (int i = 0; i < dirs.Count(); ++i) names << dirs.Strings(i);
    names.sort();
    EXPECT_EQ(names, QStringList({".config", "empty", "sub"})) << label;
    EXPECT_EQ(ftp.DirFiles(""), 6) << label;
    ASSERT_TRUE(ftp.ChangeOneDirUp()) << label;
  }

  TTimeZone zone_{"UTC"};
  TTempDir tmp_;
  std::vector<TEntry> files_;
};

TEST_F(FtpServersTest, PyftpdlibListsByMlsd) {
  TPyFtpServer::TOptions o;
  o.Root = tmp_.file("root");
  TPyFtpServer server(o);
  TExtFtp ftp;
  ConfigureTestClient(ftp, server.Port(), "tester", "secret", tmp_.file("client.log"));
  ASSERT_TRUE(ftp.DoConnect(1, false));
  ASSERT_TRUE(ftp.CanUseMLS());
  ListTree(ftp, "pyftpdlib");
}

TEST_F(FtpServersTest, VsftpdListsUnixLinesAndSetsTimesByMdtm) {
  QDir().mkpath(tmp_.file("vsftpd"));
  TVsftpdServer server({tmp_.file("root"), tmp_.file("vsftpd"), {}, {}});
  TExtFtp ftp;
  ConfigureTestClient(ftp, server.Port(), "anonymous", "test@", tmp_.file("client.log"));
  ASSERT_TRUE(ftp.DoConnect(1, false)) << ftp.IndyError().toStdString();
  ASSERT_FALSE(ftp.CanUseMLS());
  ListTree(ftp, "vsftpd");

  // LIST has minutes only: the time of a file comes from MDTM.
  ASSERT_TRUE(ftp.ChangeToDir("up"));
  TMemoryStream data("stamp");
  ASSERT_EQ(ftp.Flush(data, "stamped.txt", false), 0);
  const TDateTime utc = EncodeDateTime(2022, 5, 6, 7, 8, 9, 0);
  ASSERT_TRUE(ftp.SetTimeStamp("stamped.txt", utc, true)) << ftp.IndyError().toStdString();
  EXPECT_EQ(FileTimeUnix(tmp_.file("root/up/stamped.txt")), ToUnix(utc));
  ASSERT_TRUE(ftp.GetFileList());
  EXPECT_EQ(ToUnix(ftp.GetTimeStamp("stamped.txt", true)), ToUnix(utc));
  EXPECT_EQ(ftp.CheckTimeStamp("stamped.txt", utc, 0, true), 2);
}

TEST_F(FtpServersTest, PureFtpdListsByMlsdAndByListAndSetsTimesByMfmt) {
  QDir().mkpath(tmp_.file("pure"));
  TPureFtpdServer server(tmp_.file("root"), tmp_.file("pure"));
  for (bool mlsd : {true, false}) {
    TExtFtp ftp;
    ConfigureTestClient(ftp, server.Port(), "tester", "secret", tmp_.file("client.log"));
    ftp.UseMLIS = mlsd;
    ASSERT_TRUE(ftp.DoConnect(1, false)) << ftp.IndyError().toStdString();
    ASSERT_EQ(ftp.CanUseMLS(), mlsd);
    ListTree(ftp, mlsd ? "pure-ftpd MLSD" : "pure-ftpd LIST");
  }
  TExtFtp ftp;
  ConfigureTestClient(ftp, server.Port(), "tester", "secret", tmp_.file("client.log"));
  ASSERT_TRUE(ftp.DoConnect(1, false));
  const TDateTime utc = EncodeDateTime(2019, 11, 12, 13, 14, 15, 0);
  ASSERT_TRUE(ftp.ChangeToDir("tree"));
  ASSERT_TRUE(ftp.SetTimeStamp("plain.txt", utc, true)) << ftp.IndyError().toStdString();
  ASSERT_TRUE(ftp.GetFileList());
  EXPECT_EQ(ToUnix(ftp.GetTimeStamp("plain.txt", true)), ToUnix(utc));
  EXPECT_EQ(FileTimeUnix(tmp_.file("root/tree/plain.txt")), ToUnix(utc));
}

TEST_F(FtpServersTest, PureFtpdCleanUpReportsADirectoryItCannotRemove) {
  QDir().mkpath(tmp_.file("pure"));
  QDir().mkpath(tmp_.file("root/tree/locked/inner"));
  TPureFtpdServer server(tmp_.file("root"), tmp_.file("pure"));
  // The served user may not remove what lies in a folder of root's.
  ASSERT_EQ(RunShell("chown 0:0 '" + tmp_.file("root/tree/locked") + "'"), 0);
  TExtFtp ftp;
  ConfigureTestClient(ftp, server.Port(), "tester", "secret", tmp_.file("client.log"));
  ASSERT_TRUE(ftp.DoConnect(1, false));
  int removed = 0;
  EXPECT_FALSE(ftp.DeleteEmptyDirs("tree", true, removed, [] { return false; }));
  EXPECT_TRUE(QDir(tmp_.file("root/tree/locked/inner")).exists());
  EXPECT_EQ(ftp.CurrentDir(), "/");
}

}  // namespace
