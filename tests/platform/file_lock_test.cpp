/*
 * Checks that a lock file is created already locked, and that a left-over one is read and removed
 * only when nobody holds it. A TLockHolder plays the other party: its state is "held" when it was
 * kept out and "locked" when it got the lock.
 */
#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_file.h"
#include "platform/win_errors.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

TEST(FileLock, CreatedFileIsHeldAgainstAnotherProcessUntilClosed) {
  TTempDir tmp;
  const QString path = tmp.file("x.lock");
  int fd = -1;
  ASSERT_EQ(CreateLockedFile(path, "abcdefghijkl", 10, fd), 0);
  EXPECT_EQ(ReadWholeFile(path), "abcdefghijkl");
  {
    TLockHolder other(path, 0, 10, false);
    EXPECT_EQ(other.state(), "held");
  }
  // A second creation never replaces it, and no helper file stays behind.
  int fd2 = -1;
  EXPECT_EQ(CreateLockedFile(path, "new", 10, fd2), ERROR_FILE_EXISTS);
  EXPECT_EQ(fd2, -1);
  QByteArray listing;
  RunShell("ls -A " + tmp.path(), &listing);
  EXPECT_EQ(listing, "x.lock\n");
  ::close(fd);
  TLockHolder after(path, 0, 10, false);
  EXPECT_EQ(after.state(), "locked");
}

TEST(FileLock, ReadUnheldFileLeavesAHeldFileAndRemovesALeftOverOne) {
  TTempDir tmp;
  const QString path = tmp.write("x.lock", "text");
  QByteArray data;
  int64_t mtime = 0;
  {
    // The inner block ends this holder before the next read, which needs the lock free.
    TLockHolder other(path, 0, 10, false);
    ASSERT_EQ(other.state(), "locked");
    EXPECT_EQ(ReadUnheldFile(path, 10, 1024, true, data, mtime), kLockHeld);
    EXPECT_TRUE(data.isEmpty());
    EXPECT_TRUE(FileExists(path));
  }
  struct stat st;
  // Taken beforehand, because the successful read removes the file.
  ASSERT_EQ(StatPath(path, st), 0);
  EXPECT_EQ(ReadUnheldFile(path, 10, 1024, true, data, mtime), 0);
  EXPECT_EQ(data, "text");
  EXPECT_EQ(mtime, st.st_mtim.tv_sec);
  EXPECT_FALSE(PathExists(path));
  // Size limit: nothing is read, a left-over file still goes.
  tmp.write("big.lock", QByteArray(2000, 'x'));
  // 2000 bytes exceed the limit of 1024. The buffer still holds "text" from before, so the next
  // check shows it is emptied.
  EXPECT_EQ(ReadUnheldFile(tmp.file("big.lock"), 10, 1024, true, data, mtime), ERROR_FILE_TOO_LARGE);
  EXPECT_TRUE(data.isEmpty());
  EXPECT_FALSE(PathExists(tmp.file("big.lock")));
}
