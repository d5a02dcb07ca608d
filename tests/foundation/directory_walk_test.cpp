#include "foundation/directory_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"
#include "support/ledger_sandbox.h"
#include "support/run_as.h"
#include "support/temp_dir.h"

namespace {

class DirectoryWalkTest : public ::testing::Test {
 protected:
  QByteArray raw(const QString& name) const { return EncodeFileName(tmp_.file(name)); }
  void Link(const QString& target, const QString& name) {
    ASSERT_EQ(symlink(EncodeFileName(target).constData(), raw(name).constData()), 0);
  }
  void MakeDir(const QString& name, mode_t mode = 0755) {
    ASSERT_EQ(mkdir(raw(name).constData(), mode), 0);
    ASSERT_EQ(chmod(raw(name).constData(), mode), 0);  // past the umask
  }
  bool Exists(const QString& name) const { return PathExists(tmp_.file(name)); }

  TLedgerSandbox ledger_;
  TTempDir tmp_;
};

TEST_F(DirectoryWalkTest, EmptinessAndSubfolders) {
  MakeDir("empty");
  tmp_.write("onlyhidden/.h", "");
  tmp_.write("files/a", "");
  tmp_.write("withsub/sub/x", "");
  EXPECT_TRUE(IsEmptyDirectory(tmp_.file("empty")));
  EXPECT_FALSE(IsEmptyDirectory(tmp_.file("onlyhidden")));
  EXPECT_TRUE(IsEmptyDirectory(tmp_.file("missing")));
  EXPECT_TRUE(HasNoSubDirs(tmp_.file("files")));
  EXPECT_FALSE(HasNoSubDirs(tmp_.file("withsub")));
  EXPECT_TRUE(HasNoSubDirs(tmp_.file("missing")));
}

TEST_F(DirectoryWalkTest, CheckDirectoryCodes) {
  tmp_.write("f", "");
  MakeDir("closed", 0700);
  int code = -1;
  EXPECT_TRUE(CheckDirectory(tmp_.path(), code));
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(CheckDirectory(tmp_.file("missing"), code));
  EXPECT_EQ(code, ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(CheckDirectory(tmp_.file("f"), code));
  EXPECT_EQ(code, ERROR_PATH_NOT_FOUND);
  chmod(EncodeFileName(tmp_.path()).constData(), 0755);
  EXPECT_EQ(RunAsNobody([&] {
              int c = -1;
              return CheckDirectory(tmp_.file("closed"), c) ? 100 : c;
            }),
            ERROR_ACCESS_DENIED);
  EXPECT_TRUE(CanListDirectory(tmp_.file("closed")));
}

TEST_F(DirectoryWalkTest, CountFilesTable) {
  TTempDir outside;
  outside.write("o1.buj", "");
  outside.write("o2.buj", "");
  tmp_.write("D/a.txt", "");
  tmp_.write("D/b.buj", "");
  tmp_.write("D/.hidden.buj", "");
  tmp_.write("D/S/c.BUJ", "");
  tmp_.write("D/S/T/d.txt", "");
  tmp_.write("D/S/T/Makefile", "");
  Link(outside.path(), "D/outlink");     // never entered
  Link(tmp_.file("D"), "D/S/loop");      // would loop forever
  Link(tmp_.file("D/a.txt"), "D/alink.txt");  // a link to a file counts as a file
  struct TCase {
    bool recursive;
    const char* ext;
    int expected;
  } cases[] = {
      {false, "", 4}, {true, "", 7}, {true, "buj", 3}, {false, "buj", 2}, {true, "txt", 3}, {true, "zip", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CountFiles(tmp_.file("D"), c.recursive, QString::fromUtf8(c.ext)), c.expected)
        << "recursive " << c.recursive << " ext " << c.ext;
  EXPECT_EQ(CountFiles(tmp_.file("missing"), true, QString()), 0);
}

TEST_F(DirectoryWalkTest, DeleteTreeKeepsOrRemovesTheRoot) {
  for (bool deleteRoot : {false, true}) {
    tmp_.write("D/a", "");
    tmp_.write("D/.h", "");
    tmp_.write("D/S/T/deep", "");
    QString ro = tmp_.write("D/S/ro", "");
    chmod(EncodeFileName(ro).constData(), 0444);
    EXPECT_TRUE(DeleteDirectoryTree(tmp_.file("D"), deleteRoot));
    EXPECT_EQ(Exists("D"), !deleteRoot);
    if (!deleteRoot) {
      EXPECT_TRUE(IsEmptyDirectory(tmp_.file("D")));
    }
  }
  EXPECT_TRUE(DeleteDirectoryTree(tmp_.file("missing"), true));
}

TEST_F(DirectoryWalkTest, DeleteTreeRemovesLinksNotTheirTargets) {
  TTempDir outside;
  outside.write("keep/precious", "data");
  tmp_.write("D/x", "");
  Link(outside.path(), "D/outlink");
  Link(outside.file("keep/precious"), "D/filelink");
  Link(tmp_.file("D"), "D/loop");
  Link(tmp_.file("nowhere"), "D/dangling");
  EXPECT_TRUE(DeleteDirectoryTree(tmp_.file("D"), true));
  EXPECT_FALSE(Exists("D"));
  EXPECT_EQ(ReadWholeFile(outside.file("keep/precious")), QByteArray("data"));
}

TEST_F(DirectoryWalkTest, RootGivenAsLinkIsEmptiedThroughIt) {
  TTempDir target;
  target.write("inner", "");
  Link(target.path(), "rootlink");
  EXPECT_TRUE(DeleteDirectoryTree(tmp_.file("rootlink"), true));
  EXPECT_FALSE(Exists("rootlink"));
  EXPECT_TRUE(DirectoryExists(target.path()));
  EXPECT_TRUE(IsEmptyDirectory(target.path()));
}

TEST_F(DirectoryWalkTest, UndeletableFileKeepsItsFolders) {
  // Run as nobody: D and D/B are open to everyone, D/A belongs to root.
  chmod(EncodeFileName(tmp_.path()).constData(), 0777);
  MakeDir("D", 0777);
  MakeDir("D/A", 0755);
  MakeDir("D/B", 0777);
  tmp_.write("D/A/locked", "");
  tmp_.write("D/B/free", "");
  chmod(raw("D/B/free").constData(), 0666);
  tmp_.write("D/top", "");
  int result = RunAsNobody([&] { return DeleteDirectoryTree(tmp_.file("D"), true) ? 1 : 0; });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(Exists("D/A/locked"));
  EXPECT_FALSE(Exists("D/B"));
  EXPECT_FALSE(Exists("D/top"));
  EXPECT_TRUE(Exists("D"));
}

}  // namespace
