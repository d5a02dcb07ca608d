#include "platform/append_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/posix_file.h"
#include "platform/win_errors.h"
#include "support/lock_holder.h"
#include "support/run_as.h"
#include "support/temp_dir.h"

TEST(AppendFile, AppendLockRefusesASecondHolder) {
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

// As root, in a folder another user may write: a file opened for appending is
// root's own (or made new), reached through no link she can change, and
// never a pipe or device; each open is made in a child that a hang would
// end (alarm), so a refusal must come at once.
TEST(AppendFile, AnAppendedFileIsOursOrNewNeverAPlantedLinkOrPipe) {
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
