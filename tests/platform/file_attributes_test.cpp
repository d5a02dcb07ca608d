/*
 * Checks how Windows-style attributes, file times and the archive bit are read and set on a POSIX
 * file system. The tests build files in a temporary folder, often giving them a mode with a direct
 * system call, and compare what the calls under test report or change. Kind, read-only and hidden
 * bits follow from the file's type, mode and name, whereas the archive bit lives in a ledger, so
 * the fixture holds a sandbox for it beside the folder. The later tests follow that bit through
 * replaced copies, marks and very long paths.
 */
#include "platform/file_attributes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/name_codec.h"
#include "platform/replace_file.h"
#include "platform/symbolic_links.h"
#include "platform/win_errors.h"
#include "support/ledger_sandbox.h"
#include "support/temp_dir.h"

namespace {

// ARCHIVE and NORMAL are left out on purpose: the table compares only bits that come from type,
// mode and name, and checks ARCHIVE separately.
constexpr int kKindBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;

class FileAttributesTest : public ::testing::Test {
 protected:
  QByteArray raw(const QString& p) { return EncodeFileName(p); }
  // Uses lstat, so a link would report itself and not its target. The mask drops the file type,
  // leaving values that compare directly with octal modes such as 0444; a failed call gives 0 from
  // the zeroed struct.
  mode_t Mode(const QString& p) {
    struct stat st {};
    lstat(raw(p).constData(), &st);
    return st.st_mode & 07777;
  }
  // Declared before tmp_, so it is constructed first and destroyed last, after the temporary files
  // are gone.
  TLedgerSandbox ledger_;
  TTempDir tmp_;
};

TEST_F(FileAttributesTest, MappingTable) {
  QString plain = tmp_.write("plain", "x");
  QString ro = tmp_.write("ro", "x");
  chmod(raw(ro).constData(), 0444);
  QString hidden = tmp_.write(".dot", "x");
  QString dir = tmp_.file("dir");
  // Mode 0555 has no write bit, which would make a file read-only, so the folder rows fail if that
  // rule is ever applied to folders.
  mkdir(raw(dir).constData(), 0555);
  QString fifo = tmp_.file("fifo");
  mkfifo(raw(fifo).constData(), 0644);
  QString dirLink = tmp_.file("dirlink");
  CreateSymbolicLink(dirLink, dir);
  QString fileLink = tmp_.file(".filelink");
  // The link's name starts with a dot and its target is read-only, so following it or not gives
  // entirely different bits.
  CreateSymbolicLink(fileLink, ro);
  QString dangling = tmp_.file("dangling");
  CreateSymbolicLink(dangling, tmp_.file("none"));

  struct TCase {
    QString path;
    bool follow;
    int bits;  // kKindBits part
  } cases[] = {
      {plain, true, 0},
      {ro, true, FILE_ATTRIBUTE_READONLY},
      {hidden, true, FILE_ATTRIBUTE_HIDDEN},
      {dir, true, FILE_ATTRIBUTE_DIRECTORY},  // folders are never read-only
      {dir + "/", true, FILE_ATTRIBUTE_DIRECTORY},
      {fifo, true, FILE_ATTRIBUTE_DEVICE},
      {dirLink, false, FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY},
      {dirLink, true, FILE_ATTRIBUTE_DIRECTORY},
      {fileLink, false, FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_HIDDEN},
      {fileLink, true, FILE_ATTRIBUTE_READONLY},  // the target's name is not hidden
      {dangling, true, FILE_ATTRIBUTE_REPARSE_POINT},
  };
  for (const auto& c : cases) {
    int attr = FileGetAttr(c.path, c.follow);
    ASSERT_NE(attr, -1) << c.path.toStdString();
    EXPECT_EQ(attr & kKindBits, c.bits) << c.path.toStdString() << " follow " << c.follow;
    // ARCHIVE must be present exactly when DIRECTORY is absent: the fifo and the dangling link
    // carry it, the link to a folder does not in either mode.
    EXPECT_EQ(bool(attr & FILE_ATTRIBUTE_ARCHIVE), !(attr & FILE_ATTRIBUTE_DIRECTORY)) << c.path.toStdString();
  }
  // Two kinds of missing path: here only the last name is absent, while in "plain/below" a regular
  // file stands where a folder is needed. The error is read at once, before another call can
  // change it.
  EXPECT_EQ(FileGetAttr(tmp_.file("none")), -1);
  EXPECT_EQ(GetLastWinError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FileGetAttr(tmp_.file("plain/below")), -1);
  EXPECT_EQ(GetLastWinError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileAttributesTest, NormalWhenNothingElse) {
  QString f = tmp_.write("f", "x");
  // Passing 0 also clears the archive bit a fresh file has, so nothing is left and NORMAL is
  // reported alone.
  ASSERT_EQ(FileSetAttr(f, 0), 0);
  EXPECT_EQ(FileGetAttr(f), int(FILE_ATTRIBUTE_NORMAL));
}

TEST_F(FileAttributesTest, SettingReadOnlyChangesWriteBits) {
  QString f = tmp_.write("f", "x");
  // Set explicitly so that the umask plays no part. Group write is included to show it is lost:
  // 0664 becomes 0444, then 0644.
  chmod(raw(f).constData(), 0664);
  ASSERT_EQ(FileSetAttr(f, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE), 0);
  EXPECT_EQ(Mode(f), mode_t(0444));
  ASSERT_EQ(FileSetAttr(f, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0);
  EXPECT_EQ(Mode(f), mode_t(0644)) << "only the owner gets write access back";
  EXPECT_EQ(FileGetAttr(f) & kKindBits, 0) << "hidden and system cannot be set";

  QString dir = tmp_.file("d");
  mkdir(raw(dir).constData(), 0755);
  // The request succeeds without effect on a folder; its mode stays 0755.
  EXPECT_EQ(FileSetAttr(dir, FILE_ATTRIBUTE_READONLY), 0);
  EXPECT_EQ(Mode(dir), mode_t(0755));

  // Through a link: the target changes, the link stays.
  QString link = tmp_.file("link");
  CreateSymbolicLink(link, f);
  // A false third argument sets the given bits and true clears them, so f goes from 0644 back to
  // 0444.
  EXPECT_EQ(ChangeFileAttr(link, FILE_ATTRIBUTE_READONLY, false, true), 0);
  EXPECT_EQ(Mode(f), mode_t(0444));
  EXPECT_EQ(ChangeFileAttr(tmp_.file("none"), FILE_ATTRIBUTE_READONLY, true, true), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileAttributesTest, TimesOfFilesAndLinks) {
  QString f = tmp_.write("f", "12345");
  QString link = tmp_.file("link");
  ASSERT_EQ(CreateSymbolicLink(link, f), 0);
  // FILETIME counts in steps of 100 ns, so 123456700 ns survives the conversion without rounding
  // and can be compared exactly.
  FILETIME t1 = UnixTimespecToFileTime(1000000000, 123456700);
  FILETIME t2 = UnixTimespecToFileTime(1100000000, 0);

  ASSERT_EQ(SetFileTimes(link, &t1, &t2, true), 0);
  WIN32_FILE_ATTRIBUTE_DATA d;
  ASSERT_EQ(GetFileAttributesEx(f, d, false), 0);
  EXPECT_EQ(d.ftLastAccessTime, t1);
  EXPECT_EQ(d.ftLastWriteTime, t2);
  EXPECT_EQ(AttributeDataSize(d), 5);
  EXPECT_NE(d.ftCreationTime, t2) << "birth time stays";

  // A null access time leaves that time out of the change, and false addresses the link itself.
  // The target is read again below to show it kept both times.
  ASSERT_EQ(SetFileTimes(link, nullptr, &t1, false), 0);
  ASSERT_EQ(GetFileAttributesEx(link, d, false), 0);
  EXPECT_EQ(d.ftLastWriteTime, t1);
  EXPECT_EQ(AttributeDataSize(d), 0);
  ASSERT_EQ(GetFileAttributesEx(link, d, true), 0);
  EXPECT_EQ(d.ftLastWriteTime, t2) << "the target kept its time";
  EXPECT_EQ(d.ftLastAccessTime, t1);

  EXPECT_EQ(SetFileTimes(tmp_.file("none"), nullptr, &t1, true), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileAttributesTest, OpenFileWriteTimeRefusesFolders) {
  FILETIME t = UnixTimespecToFileTime(1200000000, 0);
  QString f = tmp_.write("f", "x");
  ASSERT_EQ(SetOpenFileWriteTime(f, t), 0);
  WIN32_FILE_ATTRIBUTE_DATA d;
  ASSERT_EQ(GetFileAttributesEx(f, d, true), 0);
  EXPECT_EQ(d.ftLastWriteTime, t);
  EXPECT_EQ(SetOpenFileWriteTime(tmp_.path(), t), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetOpenFileWriteTime(tmp_.file("none"), t), ERROR_FILE_NOT_FOUND);
}

}  // namespace

namespace {
// A copy made and named by the replace guard, as a worker makes one.
int MakeCopy(const QString& path, bool replace) {
  // The guard's steps run in this order, and the first failing one returns its code. A short write
  // returns -1, so Commit is reached only with all four bytes written.
  TReplaceFile file;
  if (int code = file.SetOrigin(0644)) return code;
  if (int code = file.Open(path, replace)) return code;
  if (::write(file.Handle(), "copy", 4) != 4) return -1;
  return file.Commit();
}
}  // namespace

TEST_F(FileAttributesTest, ANewCopyHasItsArchiveBitAndEveryLaterChangeOfItCounts) {
  // An old file at the name whose bit was reset leaves a row the new copy must not take.
  const QString f = tmp_.write("copy", "old");
  ASSERT_EQ(FileSetAttr(f, 0), 0);
  ASSERT_EQ(FileGetAttr(f) & FILE_ATTRIBUTE_ARCHIVE, 0);
  ASSERT_EQ(MakeCopy(f, true), 0);
  EXPECT_NE(FileGetAttr(f) & FILE_ATTRIBUTE_ARCHIVE, 0);
  // Setting a bit that is already set must succeed and leave it set.
  EXPECT_EQ(FileSetAttr(f, FILE_ATTRIBUTE_ARCHIVE), 0);
  EXPECT_NE(FileGetAttr(f) & FILE_ATTRIBUTE_ARCHIVE, 0);
  // Reset and set again, by attributes and by a mark: each change reaches the ledger.
  ASSERT_EQ(FileSetAttr(f, 0), 0);
  EXPECT_EQ(FileGetAttr(f) & FILE_ATTRIBUTE_ARCHIVE, 0);
  ASSERT_EQ(FileSetAttr(f, FILE_ATTRIBUTE_ARCHIVE), 0);
  EXPECT_NE(FileGetAttr(f) & FILE_ATTRIBUTE_ARCHIVE, 0);

  const QString g = tmp_.file("marked");
  ASSERT_EQ(MakeCopy(g, false), 0);
  TArchiveMark mark;
  ASSERT_EQ(ReadArchiveMark(g, false, mark), 0);
  // Clears through the mark, not the path; the attribute call that follows must still be able to
  // set the bit again.
  ASSERT_EQ(ClearArchiveMark(mark), 0);
  EXPECT_EQ(FileGetAttr(g) & FILE_ATTRIBUTE_ARCHIVE, 0);
  ASSERT_EQ(FileSetAttr(g, FILE_ATTRIBUTE_ARCHIVE), 0);
  EXPECT_NE(FileGetAttr(g) & FILE_ATTRIBUTE_ARCHIVE, 0);
}

// A file whose path is longer than one system call takes still has its mark,
// which resets as any other's.
TEST_F(FileAttributesTest, AFileBeyondThePathLimitHasAnArchiveMark) {
  QString path = tmp_.path();
  // Each level adds 21 bytes, so 250 levels add 5250, well past the 4096 asserted below.
  for (int level = 0; level < 250; ++level) path += "/folder-of-20-letters";
  // The tree is built one name at a time relative to an open folder, because a single call with
  // the full path would be refused as too long.
  ASSERT_EQ(RunShell("python3 -c 'import os, sys\n"
                     "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                     "for _ in range(250):\n"
                     "  os.mkdir(\"folder-of-20-letters\", dir_fd=fd); fd = os.open(\"folder-of-20-letters\", os.O_RDONLY, dir_fd=fd)\n"
                     "os.close(os.open(\"f.txt\", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd))' '" +
                     tmp_.path() + "'"),
            0);
  const QString file = path + "/f.txt";
  ASSERT_GT(EncodeFileName(file).size(), 4096);
  TArchiveMark mark;
  ASSERT_EQ(ReadArchiveMark(file, false, mark), 0);
  EXPECT_FALSE(mark.Key.isEmpty());
  EXPECT_EQ(ClearArchiveMark(mark), 0);
  EXPECT_EQ(FileGetAttr(file) & FILE_ATTRIBUTE_ARCHIVE, 0);
}
