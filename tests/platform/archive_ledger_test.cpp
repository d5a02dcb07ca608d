#include "platform/archive_ledger.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QMap>

#include "platform/file_attributes.h"
#include "platform/file_find.h"
#include "platform/name_codec.h"
#include "support/ledger_sandbox.h"
#include "support/run_as.h"
#include "support/temp_dir.h"

namespace {

class ArchiveLedgerTest : public ::testing::Test {
 protected:
  bool ArchiveBit(const QString& path) { return FileGetAttr(path) & FILE_ATTRIBUTE_ARCHIVE; }
  int Reset(const QString& path) { return ChangeFileAttr(path, FILE_ATTRIBUTE_ARCHIVE, true, true); }

  TLedgerSandbox ledger_;
  TTempDir tmp_;
};

TEST_F(ArchiveLedgerTest, ResetReadsClearUntilTheFileChanges) {
  struct TCase {
    const char* what;
    const char* command;  // run on the file after the reset
  } cases[] = {
      {"touch", "touch"},
      {"append", "sh -c 'echo more >> \"$0\"'"},
      {"same-size rewrite", "sh -c 'printf xyz > \"$0\"'"},
      {"chmod", "chmod 600"},
      {"replace", "sh -c 'cp \"$0\" \"$0.n\" && mv \"$0.n\" \"$0\"'"},
  };
  for (const auto& c : cases) {
    QString f = tmp_.write(QString::fromUtf8(c.what), "abc");
    EXPECT_TRUE(ArchiveBit(f)) << c.what << ": a new file has the bit";
    ASSERT_EQ(Reset(f), 0);
    EXPECT_FALSE(ArchiveBit(f)) << c.what;
    // Listing sees the same bit.
    TSearchRec sr;
    ASSERT_EQ(FindFirst(f, faAnyFile, sr), 0);
    EXPECT_FALSE(sr.Attr & faArchive) << c.what;
    ASSERT_EQ(RunShell(QStringLiteral("%1 '%2'").arg(QString::fromUtf8(c.command), f)), 0) << c.what;
    EXPECT_TRUE(ArchiveBit(f)) << c.what << ": changed after the reset";
  }
}

TEST_F(ArchiveLedgerTest, ResetNeverTouchesTheFile) {
  QString f = tmp_.write("f", "data");
  ASSERT_EQ(chmod(EncodeFileName(f).constData(), 0444), 0);
  struct stat before, after;
  ASSERT_EQ(stat(EncodeFileName(f).constData(), &before), 0);
  ASSERT_EQ(Reset(f), 0);
  ASSERT_EQ(ArchiveLedger().Flush(), 0);
  ASSERT_EQ(stat(EncodeFileName(f).constData(), &after), 0);
  EXPECT_EQ(before.st_ctim.tv_sec, after.st_ctim.tv_sec);
  EXPECT_EQ(before.st_ctim.tv_nsec, after.st_ctim.tv_nsec);
  EXPECT_EQ(before.st_mode, after.st_mode);
  EXPECT_FALSE(ArchiveBit(f));
  // Setting the bit again drops the row.
  ASSERT_EQ(FileSetAttr(f, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY), 0);
  EXPECT_TRUE(ArchiveBit(f));
  EXPECT_EQ(FileGetAttr(f) & FILE_ATTRIBUTE_READONLY, int(FILE_ATTRIBUTE_READONLY));
}

TEST_F(ArchiveLedgerTest, ClearingReadOnlyKeepsTheBitClear) {
  // The chmod changes ctime; the row must be written after it.
  QString f = tmp_.write("ro", "x");
  ASSERT_EQ(FileSetAttr(f, FILE_ATTRIBUTE_READONLY), 0);
  EXPECT_EQ(FileGetAttr(f) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE), int(FILE_ATTRIBUTE_READONLY));
  ASSERT_EQ(ChangeFileAttr(f, FILE_ATTRIBUTE_READONLY, true, true), 0);
  EXPECT_EQ(FileGetAttr(f) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE), 0);
}

TEST_F(ArchiveLedgerTest, RowsReachTheDatabaseInBatches) {
  QString f = tmp_.write("batched", "x");
  ASSERT_EQ(Reset(f), 0);
  TArchiveLedger other(ledger_.dbFile());
  WIN32_FILE_ATTRIBUTE_DATA d;
  ASSERT_EQ(GetFileAttributesEx(f, d, true), 0);
  struct stat st;
  ASSERT_EQ(stat(EncodeFileName(f).constData(), &st), 0);
  TLedgerStamp stamp{st.st_dev, st.st_ino, st.st_ctim.tv_sec, st.st_ctim.tv_nsec, st.st_size};
  EXPECT_TRUE(other.HasArchiveBit(ArchiveLedgerKey(f), stamp)) << "not committed yet";
  ASSERT_EQ(ArchiveLedger().Flush(), 0);
  EXPECT_FALSE(other.HasArchiveBit(ArchiveLedgerKey(f), stamp));
}

TEST(ArchiveLedgerKey, DropsEmptyAndDotPartsOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a//b/./c/", "/a/b/c"}, {"/a/b", "/a/b"},   {"/", "/"},         {"//", "/"},
      {"/a/.", "/a"},           {"/a/.b", "/a/.b"}, {"/a/../b", "/a/../b"}, {"/./a", "/a"},
      {"/a/b.", "/a/b."},       {"/a/", "/a"}};
  for (const auto& [path, key] : cases) EXPECT_EQ(ArchiveLedgerKey(QString::fromUtf8(path)), QByteArray(key)) << path;
}

TEST_F(ArchiveLedgerTest, TwoProcessesResettingAtOnceLoseNothing) {
  constexpr int kPerProcess = 1500;
  for (int i = 0; i < 2 * kPerProcess; ++i) tmp_.write(QStringLiteral("f%1").arg(i), "x");
  // Opened here first: the children must not reuse this connection.
  EXPECT_TRUE(ArchiveBit(tmp_.file("f0")));
  auto resetRange = [&](int from) {
    for (int i = from; i < from + kPerProcess; ++i)
      if (Reset(tmp_.file(QStringLiteral("f%1").arg(i))) != 0) return 1;
    return ArchiveLedger().Flush() == 0 ? 0 : 2;
  };
  pid_t a = fork();
  if (a == 0) _exit(resetRange(0));
  pid_t b = fork();
  if (b == 0) _exit(resetRange(kPerProcess));
  int sa = 0, sb = 0;
  ASSERT_EQ(waitpid(a, &sa, 0), a);
  ASSERT_EQ(waitpid(b, &sb, 0), b);
  ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0);
  ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0);
  int set = 0;
  for (int i = 0; i < 2 * kPerProcess; ++i) set += ArchiveBit(tmp_.file(QStringLiteral("f%1").arg(i)));
  EXPECT_EQ(set, 0);
}

// A listing reads its folder's rows in one query: it must see the rows of its
// own files only (not those of a subfolder's tree, whose keys share its
// prefix), and a reset or set made while it runs.
TEST_F(ArchiveLedgerTest, ListingReadsTheFolderRowsOnce) {
  const QStringList names{QStringLiteral("a"), QStringLiteral("a-b"), QStringLiteral("a0"), QStringLiteral("b.txt"),
                          QStringLiteral("z")};
  ASSERT_EQ(mkdir(EncodeFileName(tmp_.file("sub")).constData(), 0755), 0);
  ASSERT_EQ(mkdir(EncodeFileName(tmp_.file("sub/a")).constData(), 0755), 0);
  for (const QString& n : names) tmp_.write(n, "x");
  // Rows below the listed folder that sort between its own names.
  for (const char* n : {"sub/a/x", "sub/a-b", "sub/z"}) ASSERT_EQ(Reset(tmp_.write(QString::fromUtf8(n), "y")), 0);
  ASSERT_EQ(Reset(tmp_.file("a")), 0);
  ASSERT_EQ(Reset(tmp_.file("a0")), 0);
  ASSERT_EQ(ArchiveLedger().Flush(), 0);
  ASSERT_EQ(Reset(tmp_.file("z")), 0);  // pending, not in the database yet

  auto listed = [&](const QString& folder) {
    QMap<QString, bool> bits;
    TSearchRec sr;
    for (int code = FindFirst(tmp_.file(folder + "*"), faAnyFileNoDirs, sr); code == 0; code = FindNext(sr))
      bits[sr.Name] = sr.Attr & faArchive;
    FindClose(sr);
    return bits;
  };
  const QMap<QString, bool> want{{"a", false}, {"a-b", true}, {"a0", false}, {"b.txt", true}, {"z", false}};
  EXPECT_EQ(listed(""), want);
  ASSERT_EQ(ArchiveLedger().Flush(), 0);
  EXPECT_EQ(listed(""), want);
  EXPECT_EQ(listed("sub/"), (QMap<QString, bool>{{"a-b", false}, {"z", false}}));

  // Changes while a listing runs: every entry after them reads them.
  TSearchRec sr;
  ASSERT_EQ(FindFirst(tmp_.file("*"), faAnyFileNoDirs, sr), 0);
  for (const QString& n : names) ASSERT_EQ(FileSetAttr(tmp_.file(n), FILE_ATTRIBUTE_ARCHIVE), 0);
  ASSERT_EQ(Reset(tmp_.file("b.txt")), 0);
  while (FindNext(sr) == 0) EXPECT_EQ(bool(sr.Attr & faArchive), sr.Name != QLatin1String("b.txt")) << sr.Name.toStdString();
  FindClose(sr);
}

TEST_F(ArchiveLedgerTest, FolderWithManyRowsIsAskedNameByName) {
  TArchiveLedger ledger(ledger_.dir().file(QStringLiteral("many.db")));
  constexpr int kRows = 20001;
  const TLedgerStamp stamp{1, 2, 3, 4, 5};
  for (int i = 0; i < kRows; ++i) ASSERT_EQ(ledger.ClearArchiveBit("/d/f" + QByteArray::number(i), stamp), 0);
  ASSERT_EQ(ledger.Flush(), 0);
  TLedgerFolder folder;
  ledger.ReadFolder("/d/", folder);
  EXPECT_FALSE(folder.Valid());
  EXPECT_FALSE(ledger.HasArchiveBit(folder, "/d/f20000", stamp));
  EXPECT_TRUE(ledger.HasArchiveBit(folder, "/d/g", stamp));
  ledger.ReadFolder("/", folder);
  EXPECT_TRUE(folder.Valid()) << "the rows below a subfolder are not the folder's";
  EXPECT_TRUE(ledger.HasArchiveBit(folder, "/d", stamp));
}

TEST_F(ArchiveLedgerTest, MissingOrUnreadableLedgerMeansSet) {
  QString f = tmp_.write("f", "x");
  ASSERT_EQ(Reset(f), 0);
  ASSERT_EQ(ArchiveLedger().Close(), 0);
  ASSERT_FALSE(ArchiveBit(f)) << "committed on close, read back after reopening";
  ASSERT_EQ(ArchiveLedger().Close(), 0);

  // Unreadable to the user: a root-owned 0600 database read as nobody.
  ASSERT_EQ(chmod(EncodeFileName(tmp_.path()).constData(), 0755), 0);
  ASSERT_EQ(chmod(EncodeFileName(ledger_.dir().path()).constData(), 0755), 0);
  ASSERT_EQ(chmod(EncodeFileName(ledger_.dir().path() + "/vaultkeep").constData(), 0755), 0);
  ASSERT_EQ(chmod(EncodeFileName(ledger_.dbFile()).constData(), 0600), 0);
  EXPECT_EQ(RunAsNobody([&] { return FileGetAttr(f) & FILE_ATTRIBUTE_ARCHIVE ? 1 : 0; }), 1);

  // Damaged: not a database at all.
  ASSERT_EQ(RunShell(QStringLiteral("rm -f '%1'* && head -c 8192 /dev/urandom > '%1'").arg(ledger_.dbFile())), 0);
  EXPECT_TRUE(ArchiveBit(f));
  EXPECT_NE(Reset(f), 0);
  EXPECT_TRUE(ArchiveBit(f));
  ASSERT_EQ(ArchiveLedger().Close(), 0);

  // Missing, and its folder cannot be made (a file is in the way).
  QString blocked = tmp_.write("state-file", "");
  setenv("XDG_STATE_HOME", EncodeFileName(blocked).constData(), 1);
  EXPECT_TRUE(ArchiveBit(f));
  EXPECT_NE(Reset(f), 0);
  EXPECT_TRUE(ArchiveBit(f));
  EXPECT_EQ(FileSetAttr(f, FILE_ATTRIBUTE_ARCHIVE), 0) << "setting needs no ledger";
  ArchiveLedger().Close();
}

}  // namespace
