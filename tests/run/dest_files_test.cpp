// Creating folders, renaming and setting attributes at a destination: the
// bounded retries (counted by the sleeps of a recording run host), the log
// lines, and renames that never replace.
#include "run/dest_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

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
  TTestLog log_{0x03};
  TDestFiles files_{log_.log};
};

TEST_F(DestFiles, DestinationNamesTakeTheTasksCaseAndLoseWhatTheFileSystemRefuses) {
  struct TCase {
    TTextChange change;
    bool replace;
    char16_t ch;
    TFileSystem kind;
    const char* name;
    const char* expected;
  };
  const TCase cases[] = {
      {tcNone, false, u'~', fsFat, "Mixed:Case?.txt", "Mixed:Case?.txt"},
      {tcLower, false, u'~', fsExt4, "Ärger/Sub", "ärger/sub"},
      {tcUpper, false, u'~', fsExt4, "a.txt", "A.TXT"},
      {tcNone, true, u'~', fsFat, "a\\b:c*d?e\"f<g>h|i\tj", "a~b~c~d~e~f~g~h~i~j"},
      {tcNone, true, u'_', fsExtFat, "x:y", "x_y"},
      {tcNone, true, u'_', fsNtfs, "x|y", "x_y"},
      // POSIX names refuse only "/" and NUL; a line break is a character like any other there.
      {tcNone, true, u'~', fsExt4, "a:b*c\nd", "a:b*c\nd"},
      {tcLower, true, u'~', fsFat, "A:B", "a~b"},
      // A replacement the file system refuses itself becomes "~".
      {tcNone, true, u'?', fsFat, "a:b", "a~b"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    files_.FnMode = c.change;
    files_.ReplaceChars = c.replace;
    files_.ReplChar = QChar(c.ch);
    files_.TargetType = c.kind;
    EXPECT_EQ(files_.DestPath(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected));
  }
  files_.FnMode = tcUpper;
  files_.ReplaceChars = true;
  files_.TargetType = fsFat;
  EXPECT_EQ(files_.DestPath("dir/sub:x/f?"), "DIR/SUB~X/F~");
  EXPECT_EQ(files_.DestName("a/b"), "A~B");  // one name: its "/" is no delimiter
}

TEST_F(DestFiles, ForceDestDirCreatesTheNamesGiven) {
  const QString existing = tmp_.file("Bak");
  ASSERT_TRUE(ForceDirectories(existing));
  EXPECT_TRUE(files_.ForceDestDir(existing, "B", false));
  EXPECT_TRUE(log_.Take().isEmpty());

  // Names are converted by their callers: the folder made is the one asked for.
  files_.FnMode = tcUpper;
  EXPECT_TRUE(files_.ForceDestDir(existing + "/new/Sub", "B", false));
  EXPECT_TRUE(DirectoryExists(existing + "/new/Sub"));
  EXPECT_EQ(log_.Take(), QStringList{"  Creating directory: \"" + existing + "/new/Sub\""});

  files_.FnMode = tcNone;
  EXPECT_TRUE(files_.ForceDestSubDir(existing + "/x", true));
  EXPECT_EQ(log_.Take(), QStringList{"      Creating subdirectory: \"" + existing + "/x\""});
  // A long log has no line for a sub-folder.
  TTestLog longLog(0x02);
  TDestFiles files(longLog.log);
  EXPECT_TRUE(files.ForceDestSubDir(existing + "/y", true));
  EXPECT_TRUE(longLog.Take().isEmpty());
  EXPECT_TRUE(host_.sleeps.empty());
}

TEST_F(DestFiles, ForceDestDirGivesUpAfterSixAttempts) {
  tmp_.write("file", "x");
  files_.MaxWaitTime = 5;
  EXPECT_FALSE(files_.ForceDestDir(tmp_.file("file/sub"), "S", false));
  EXPECT_EQ(host_.sleeps, std::vector<int>(5, 1000));  // six attempts, a pause between each two
  const QStringList lines = log_.Take();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], "  *** Could not create directory: \"" + tmp_.file("file/sub") + "\"");
  EXPECT_EQ(lines[1], "      -> System error: The file or folder already exists (0x000000B7)");  // a file is in the way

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
  EXPECT_EQ(log_.Take(), (QStringList{"  *** Error renaming File: \"" + from + "\" to \"" + to + "\"", "      -> " + err}));
}

TEST_F(DestFiles, RenameWithRetrySucceedsWithAttributes) {
  const QString from = tmp_.write("d/a.txt", "data");
  QString err = "stale";
  EXPECT_EQ(files_.RenameWithRetry(tmp_.path(), from, tmp_.file("d/b.txt"), err, 1, faReadOnly), 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(ReadWholeFile(tmp_.file("d/b.txt")), "data");
  EXPECT_EQ(ModeOf(tmp_.file("d/b.txt")) & S_IWUSR, 0u);
  EXPECT_EQ(log_.Take(), QStringList{"      File was renamed: \"d/a.txt\" to \"d/b.txt\""});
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
  EXPECT_TRUE(log_.Take().isEmpty());

  EXPECT_EQ(files_.SetAttributesLogged(f, faReadOnly | faArchive, false, "B"), 0);
  EXPECT_EQ(ModeOf(f) & S_IWUSR, 0u);
  EXPECT_EQ(log_.Take(), QStringList{"     -> Attributes of \"" + f + "\" were changed to ra--"});

  TTestLog longLog(0x02);
  TDestFiles files(longLog.log);
  EXPECT_EQ(files.SetAttributesLogged(f, faArchive, false, "B"), 0);
  EXPECT_NE(ModeOf(f) & S_IWUSR, 0u);
  EXPECT_EQ(longLog.Take(), QStringList{"      Attributes of \"" + f + "\" were changed to -a--"});
  EXPECT_EQ(files.SetAttributesLogged(f, faReadOnly | faArchive, true, "B"), 0);  // forced: no line below verbose
  EXPECT_EQ(ModeOf(f) & S_IWUSR, 0u);
  EXPECT_TRUE(longLog.Take().isEmpty());
}

TEST_F(DestFiles, AccessDeniedIsAttemptedOnce) {
  const QString f = tmp_.write("f", "x");  // owned by root: nobody may not change it
  ::chmod(EncodeFileName(tmp_.path()).constData(), 0755);
  // The log is opened here; the child writes through the open file.
  const QString result = RunUnprivileged([&] {
    TRecordingHost host;
    const int r = files_.SetAttributesLogged(f, faReadOnly | faArchive, false, "X");
    return QString::number(r) + "/" + QString::number(host.sleeps.size());
  });
  EXPECT_EQ(result, "5/0");
  EXPECT_EQ(log_.Take(), (QStringList{"  *** Warning - Attributes could not be set: \"" + f + "\" (ra--)",
                                      "      -> System error: Access is denied (0x00000005) (1)"}));
}

}  // namespace
