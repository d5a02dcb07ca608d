#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <functional>

#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "platform/win_errors.h"
#include "support/lock_holder.h"
#include "support/run_as.h"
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
    TLockHolder other(path, 0, 10, false);
    ASSERT_EQ(other.state(), "locked");
    EXPECT_EQ(ReadUnheldFile(path, 10, 1024, true, data, mtime), kLockHeld);
    EXPECT_TRUE(data.isEmpty());
    EXPECT_TRUE(FileExists(path));
  }
  struct stat st;
  ASSERT_EQ(StatPath(path, st), 0);
  EXPECT_EQ(ReadUnheldFile(path, 10, 1024, true, data, mtime), 0);
  EXPECT_EQ(data, "text");
  EXPECT_EQ(mtime, st.st_mtim.tv_sec);
  EXPECT_FALSE(PathExists(path));
  // Size limit: nothing is read, a left-over file still goes.
  tmp.write("big.lock", QByteArray(2000, 'x'));
  EXPECT_EQ(ReadUnheldFile(tmp.file("big.lock"), 10, 1024, true, data, mtime), ERROR_FILE_TOO_LARGE);
  EXPECT_TRUE(data.isEmpty());
  EXPECT_FALSE(PathExists(tmp.file("big.lock")));
}

TEST(FileLock, AppendLockRefusesASecondHolder) {
  TTempDir tmp;
  const QString path = tmp.file("run.log");
  int fd = -1;
  ASSERT_EQ(OpenAppendLocked(path, 0666, fd), 0);
  int second = -1;
  EXPECT_EQ(OpenAppendLocked(path, 0666, second), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(second, -1);
  {
    TLockHolder other(path, INT64_MAX - 1, 1, false);
    EXPECT_EQ(other.state(), "held");
  }
  ::close(fd);
  TLockHolder other(path, INT64_MAX - 1, 1, false);
  ASSERT_EQ(other.state(), "locked");
  EXPECT_EQ(OpenAppendLocked(path, 0666, second), ERROR_SHARING_VIOLATION);
}

TEST(FileLock, PrivateFolders) {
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

// As root, in a folder another user may write: a file opened for appending is
// root's own (or made new), reached through no link she can change, and
// never a pipe or device; each open is made in a child that a hang would
// end (alarm), so a refusal must come at once.
TEST(FileLock, AnAppendedFileIsOursOrNewNeverAPlantedLinkOrPipe) {
  ASSERT_EQ(::geteuid(), 0u) << "the second user's plants need root";
  TTempDir tmp;
  ::chmod(tmp.path().toUtf8().constData(), 0711);
  const QString pub = tmp.file("pub"), mine = tmp.file("mine");
  tmp.write("pub/.keep", "");
  tmp.write("mine/.keep", "");
  ASSERT_EQ(RunShell("chown nobody:nogroup '" + pub + "'"), 0);
  const QString secret = tmp.write("mine/secret", "root only\n");
  ::chmod(secret.toUtf8().constData(), 0600);
  const struct {
    const char* name;
    const char* plant;  // as root ("R ...") or as her in her folder
    const char* file;   // what is opened
    bool follow;
    int code;
  } cases[] = {
      {"a new file", "", "pub/new.log", true, 0},
      {"her link", "ln -s SECRET link.log", "pub/link.log", true, ERROR_STOPPED_ON_SYMLINK},
      {"her dangling link", "ln -s ../mine/made dangling.log", "pub/dangling.log", true, ERROR_STOPPED_ON_SYMLINK},
      {"her pipe", "mkfifo -m 666 pipe.log", "pub/pipe.log", true, ERROR_OPEN_FAILED},
      {"her file", "touch hers.log && chmod 666 hers.log", "pub/hers.log", true, ERROR_NOT_OWNER},
      {"root's link in root's folder", "R ln -s secret MINE/own.log", "mine/own.log", true, 0},
      {"root's link where no link is followed", "R ln -s secret MINE/own2.log", "mine/own2.log", false,
       ERROR_STOPPED_ON_SYMLINK},
      {"a second name of root's file", "R ln SECRET MINE/second.log", "mine/second.log", true, ERROR_TOO_MANY_LINKS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString plant = QString::fromUtf8(c.plant).replace("SECRET", secret).replace("MINE", mine);
    if (plant.startsWith("R ")) {
      ASSERT_EQ(RunShell(plant.mid(2)), 0);
    } else if (!plant.isEmpty()) {
      ASSERT_EQ(RunShell("cd '" + pub + "' && setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c '" + plant +
                         "'"),
                0);
    }
    const QString path = tmp.file(QString::fromUtf8(c.file));
    const int code = c.code;
    const bool follow = c.follow;
    // 0: as expected; 1: another code; killed by the alarm: -1.
    EXPECT_EQ(RunInChild([&] {
                ::alarm(60);
                int fd = -1;
                const int got = OpenAppendFile(path, 0644, fd, follow);
                if (got == 0 && ::write(fd, "appended\n", 9) != 9) return 2;
                return got == code ? 0 : 1;
              }),
              0);
    // The lock probe of a reader obeys the same rule.
    if (code != 0 && code != ERROR_NOT_OWNER && code != ERROR_TOO_MANY_LINKS) {
      EXPECT_EQ(RunInChild([&] {
                  ::alarm(60);
                  return CheckAppendUnheld(path, follow) == code ? 0 : 1;
                }),
                0);
    }
  }
  EXPECT_EQ(ReadWholeFile(secret), "root only\nappended\n") << "only through root's own link";
  EXPECT_EQ(ReadWholeFile(tmp.file("pub/new.log")), "appended\n");
  EXPECT_FALSE(FileExists(tmp.file("mine/made")));
  EXPECT_TRUE(ReadWholeFile(tmp.file("pub/hers.log")).isEmpty());
}

// Every folder on the way to a file or folder that is made or appended to is
// judged: a link that another user may change is refused wherever it stands
// (nothing is made where it leads), root's own link in root's folder is followed.
TEST(FileLock, EveryFolderOnTheWayIsJudged) {
  ASSERT_EQ(::geteuid(), 0u) << "the second user's links need root";
  TTempDir tmp;
  ::chmod(tmp.path().toUtf8().constData(), 0711);
  const QString pub = tmp.file("pub"), root = tmp.file("mine/root");
  tmp.write("pub/.keep", "");
  tmp.write("mine/root/s.log", "root only\n");
  ::chmod(root.toUtf8().constData(), 0700);
  ASSERT_EQ(RunShell("chown nobody:nogroup '" + pub + "' && ln -s root '" + tmp.file("mine/own") + "' && ln -s ../pub '" +
                     tmp.file("mine/topub") + "'"),
            0);
  ASSERT_EQ(RunShell("cd '" + pub + "' && setpriv --reuid=nobody --regid=nogroup --clear-groups ln -s " + root + " sub"),
            0);
  const auto listing = [&] {
    QByteArray out;
    RunShell("cd '" + root + "' && find . | sort && cat s.log", &out);
    return out;
  };
  const struct {
    const char* name;
    std::function<int(const QString& way)> make;
  } operations[] = {
      {"append", [](const QString& way) {
         int fd = -1;
         const int code = OpenAppendFile(way + "/a.log", 0644, fd);
         if (fd >= 0) ::close(fd);
         return code;
       }},
      {"replace", [](const QString& way) { return ReplaceFileBytes(way + "/saved", "saved\n"); }},
      {"unique folder", [](const QString& way) {
         QString name;
         return CreateUniqueDir(way + "/", "w-", name);
       }},
      {"folders", [](const QString& way) { return ForceJudgedDirectories(way + "/d/e"); }},
      {"private folder", [](const QString& way) { return EnsurePrivateDir(way + "/p"); }},
  };
  for (const auto& op : operations) {
    SCOPED_TRACE(op.name);
    const QByteArray before = listing();
    // Her link in her folder, and the same reached through root's link to her folder.
    for (const QString& way : {pub + "/sub", tmp.file("mine/topub/sub")})
      EXPECT_EQ(op.make(way), ERROR_STOPPED_ON_SYMLINK) << way.toStdString();
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(op.make(tmp.file("mine/own")), 0);
    EXPECT_NE(listing(), before) << "made through root's own link";
  }
}
