#include "platform/private_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_file.h"
#include "platform/win_errors.h"
#include "support/temp_dir.h"

TEST(PrivateFolders, MadePrivateAndUnique) {
  TTempDir tmp;
  const QString dir = tmp.file("private");
  ASSERT_EQ(EnsurePrivateDir(dir), 0);
  struct stat st;
  ASSERT_EQ(StatPath(dir, st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // An existing folder of ours is made private again.
  ::chmod(dir.toUtf8().constData(), 0777);
  ASSERT_EQ(EnsurePrivateDir(dir), 0);
  ASSERT_EQ(StatPath(dir, st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // A link in its place or a folder of another user is refused.
  ASSERT_EQ(::symlink(dir.toUtf8().constData(), tmp.file("link").toUtf8().constData()), 0);
  EXPECT_EQ(EnsurePrivateDir(tmp.file("link")), ERROR_ACCESS_DENIED);
  const QString foreign = tmp.file("foreign");
  ASSERT_EQ(::mkdir(foreign.toUtf8().constData(), 0700), 0);
  ASSERT_EQ(::chown(foreign.toUtf8().constData(), 65534, 65534), 0);
  EXPECT_EQ(EnsurePrivateDir(foreign), ERROR_ACCESS_DENIED);

  QString a, b;
  ASSERT_EQ(CreateUniqueDir(tmp.path() + "/", "run-", a), 0);
  ASSERT_EQ(CreateUniqueDir(tmp.path() + "/", "run-", b), 0);
  EXPECT_NE(a, b);
  ASSERT_EQ(StatPath(a, st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}
