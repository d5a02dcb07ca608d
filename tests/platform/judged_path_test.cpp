#include "platform/judged_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/append_file.h"
#include "platform/private_folders.h"
#include "platform/replace_file.h"
#include "platform/win_errors.h"
#include "support/temp_dir.h"

// Every folder on the way to a file or folder that is made or appended to is
// judged: a link that another user may change is refused wherever it stands
// (nothing is made where it leads), root's own link in root's folder is followed.
TEST(JudgedPath, EveryFolderOnTheWayIsJudged) {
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
