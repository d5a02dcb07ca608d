// Creating folders, renaming and setting attributes at a destination: the
// bounded retries (counted by the sleeps of a recording run host), the log
// lines, and renames that never replace.
#include "backup/dest_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dest_test_support.h"
#include "foundation/long_path.h"
#include "platform/file_find.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "support/ledger_sandbox.h"
#include "support/unprivileged.h"

namespace {

mode_t ModeOf(const QString& path) {
  struct stat st{};
  StatPath(path, st, false);
  return st.st_mode & 07777;
}

class DestFiles : public ::testing::Test {
 protected:
  TLedgerSandbox ledger_;
  TTempDir tmp_;
  TRecordingHost host_;
  TRecordingLog log_{3};
  TDestFiles files_{log_};
};

TEST_F(DestFiles, ForceDestDirCreatesWithNewNamesInTheChosenCase) {
  const QString existing = tmp_.file("Bak");
  ASSERT_TRUE(ForceDirectories(existing));
  EXPECT_TRUE(files_.ForceDestDir(existing, "B", false));
  EXPECT_TRUE(log_.lines.isEmpty());

  files_.FnMode = tcUpper;
  EXPECT_TRUE(files_.ForceDestDir(existing + "/new/Sub", "B", false));
  // The existing parent keeps its name; only the folders made are upper case.
  EXPECT_TRUE(DirectoryExists(existing + "/NEW/SUB"));
  EXPECT_FALSE(DirectoryExists(existing + "/new"));
  EXPECT_EQ(log_.lines, QStringList{"2|  Creating directory: \"" + existing + "/new/Sub\""});

  log_.lines.clear();
  files_.FnMode = tcNone;
  EXPECT_TRUE(files_.ForceDestSubDir(existing + "/x", true));
  EXPECT_EQ(log_.lines, QStringList{"3|      Creating subdirectory: \"" + existing + "/x\""});
  EXPECT_TRUE(host_.sleeps.empty());
}

TEST_F(DestFiles, ForceDestDirGivesUpAfterSixAttempts) {
  tmp_.write("file", "x");
  files_.MaxWaitTime = 5;
  EXPECT_FALSE(files_.ForceDestDir(tmp_.file("file/sub"), "S", false));
  EXPECT_EQ(host_.sleeps, std::vector<int>(5, 1000));  // six attempts, a pause between each two
  ASSERT_EQ(log_.lines.size(), 1);
  EXPECT_TRUE(log_.lines[0].startsWith("E1|S|Could not create directory: \"" + tmp_.file("file/sub") + "\"|System error: "))
      << log_.lines[0].toStdString();

  // A remote destination looks a second time before it creates.
  host_.sleeps.clear();
  files_.TargetType = fsRemote;
  EXPECT_TRUE(files_.ForceDestDir(tmp_.path(), "B", false));
  EXPECT_EQ(host_.sleeps, std::vector<int>{});
  EXPECT_TRUE(files_.ForceDestDir(tmp_.file("remote"), "B", false));
  EXPECT_EQ(host_.sleeps, std::vector<int>{100});
}

TEST_F(DestFiles, RenameWithRetryNeverReplaces) {
  const QString from = tmp_.write("a.txt", "new"), to = tmp_.write("b.txt", "old");
  QString err;
  files_.MaxWaitTime = 1;
  const int r = files_.RenameWithRetry(tmp_.path(), from, to, err, 1, -1);
  EXPECT_GT(r, 0);
  EXPECT_EQ(ReadWholeFile(to), "old");
  EXPECT_EQ(ReadWholeFile(from), "new");
  EXPECT_TRUE(err.startsWith("System error: ")) << err.toStdString();
  EXPECT_TRUE(err.endsWith(" (5)")) << err.toStdString();
  // Five attempts: 200 ms after each, the pause between them.
  EXPECT_EQ(host_.sleeps, (std::vector<int>{200, 200, 200, 200, 200, 200, 200, 200, 200}));
  ASSERT_EQ(log_.lines.size(), 1);
  EXPECT_EQ(log_.lines[0], "E1|B|Error renaming File: \"" + from + "\" to \"" + to + "\"|" + err + "|");
}

TEST_F(DestFiles, RenameWithRetrySucceedsWithAttributes) {
  const QString from = tmp_.write("d/a.txt", "data");
  QString err = "stale";
  EXPECT_EQ(files_.RenameWithRetry(tmp_.path(), from, tmp_.file("d/b.txt"), err, 1, faReadOnly), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(ReadWholeFile(tmp_.file("d/b.txt")), "data");
  EXPECT_EQ(ModeOf(tmp_.file("d/b.txt")) & S_IWUSR, 0u);
  EXPECT_EQ(log_.lines, QStringList{"3|      File was renamed: \"d/a.txt\" to \"d/b.txt\""});
}

TEST_F(DestFiles, RenameThatHappenedDespiteAnErrorCountsAsDone) {
  const QString from = tmp_.write("a", "data"), to = tmp_.write("b", "blocker");
  // While the run waits after the failed attempt, the obstacle goes and the
  // file arrives under its new name (as a late network rename would do it).
  host_.onSleep = [&](int) {
    if (host_.sleeps.size() == 1) {
      DeleteFilePath(to);
      ASSERT_EQ(RenameFileXL(from, to), 0);
    }
  };
  QString err;
  EXPECT_EQ(files_.RenameWithRetry(tmp_.path(), from, to, err, 1, -1), 0);
  EXPECT_EQ(host_.sleeps, std::vector<int>{200});
  EXPECT_EQ(ReadWholeFile(to), "data");
}

TEST_F(DestFiles, SetAttributesLogged) {
  const QString f = tmp_.write("f", "x");
  EXPECT_EQ(files_.SetAttributesLogged(tmp_.file("missing"), faReadOnly, false, "B"), 2);
  EXPECT_EQ(files_.SetAttributesLogged(f, faArchive, false, "B"), 0);  // a new file: nothing to change
  EXPECT_TRUE(log_.lines.isEmpty());

  EXPECT_EQ(files_.SetAttributesLogged(f, faReadOnly | faArchive, false, "B"), 0);
  EXPECT_EQ(ModeOf(f) & S_IWUSR, 0u);
  EXPECT_EQ(log_.lines, QStringList{"3|     -> Attributes of \"" + f + "\" were changed to ra--"});

  TRecordingLog longLog(2);
  TDestFiles files(longLog);
  EXPECT_EQ(files.SetAttributesLogged(f, faArchive, false, "B"), 0);
  EXPECT_NE(ModeOf(f) & S_IWUSR, 0u);
  EXPECT_EQ(longLog.lines, QStringList{"2|      Attributes of \"" + f + "\" were changed to -a--"});
  longLog.lines.clear();
  EXPECT_EQ(files.SetAttributesLogged(f, faReadOnly | faArchive, true, "B"), 0);  // forced: no line below verbose
  EXPECT_EQ(ModeOf(f) & S_IWUSR, 0u);
  EXPECT_TRUE(longLog.lines.isEmpty());
}

TEST_F(DestFiles, AccessDeniedIsAttemptedOnce) {
  const QString f = tmp_.write("f", "x");  // owned by root: nobody may not change it
  ::chmod(EncodeFileName(tmp_.path()).constData(), 0755);
  const QString result = RunUnprivileged([&] {
    TRecordingHost host;
    TRecordingLog log(3);
    TDestFiles files(log);
    const int r = files.SetAttributesLogged(f, faReadOnly | faArchive, false, "X");
    return QString::number(r) + "/" + QString::number(host.sleeps.size()) + "/" + log.lines.join("\n");
  });
  EXPECT_TRUE(result.startsWith("5/0/E6|X|Warning - Attributes could not be set: \"" + f + "\" (ra--)|System error: "))
      << result.toStdString();
  EXPECT_TRUE(result.endsWith(" (1)|")) << result.toStdString();
}

}  // namespace
