// Runs of the program over a source deeper than one call of the kernel can
// name (4096 bytes): every layout backs it up, and the archives extract.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStringList>
#include <algorithm>

#include "app/run_vaultkeep.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "support/temp_dir.h"
#include "task/task_test_files.h"

namespace {

constexpr int kLevels = 18;  // of 250-byte names: more than 4,300 bytes deep

// The content of every file named Name below Dir, each through its own
// folder (no tool opens a path that long in one call).
QByteArray FoundContent(const QString& dir, const QString& name) {
  QByteArray out;
  RunShell("find '" + dir + "' -name '" + name + "' -execdir cat {} \\;", &out);
  return out;
}

// The greatest depth of Name below Dir in folders; -1 when it is missing.
int FoundDepth(const QString& dir, const QString& name) {
  QByteArray out;
  RunShell("find '" + dir + "' -name '" + name + "' -printf '%d\\n'", &out);
  int depth = -1;
  for (const QByteArray& line : out.split('\n'))
    if (!line.isEmpty()) depth = std::max(depth, line.toInt() - 1);
  return depth;
}

struct TLayoutCase {
  int destMode;
  const char* extra;
};

// The source "src" of Home: "top.txt" and, kLevels folders down, "deep.txt";
// Deep gets the deepest folder.
void MakeDeepSource(const TTempDir& home, QString& deep) {
  deep = home.file("src");
  for (int i = 0; i < kLevels; ++i) deep += QLatin1Char('/') + QString(250, QLatin1Char('a' + i));
  ASSERT_TRUE(ForceDirectories(deep));
  ASSERT_EQ(ReplaceFileBytes(deep + QStringLiteral("/deep.txt"), "at the bottom\n"), 0);
  ASSERT_GT(EncodeFileName(deep + QStringLiteral("/deep.txt")).size(), 4300);
  home.write("src/top.txt", "at the top\n");
}

TEST(BackupDeepPaths, EveryLayoutBacksUpAFileDeeperThanOneCallCanName) {
  TTempDir home;
  QString deep;
  ASSERT_NO_FATAL_FAILURE(MakeDeepSource(home, deep));

  const TLayoutCase cases[] = {{0, "Compress=0\n"}, {1, "Compress=1\n"}, {2, "Compress=0\n"}, {3, "Compress=0\n"},
                               {4, ""},             {5, ""},             {6, ""},             {7, ""}};
  for (const TLayoutCase& c : cases) {
    SCOPED_TRACE(c.destMode);
    const QString dest = home.file(QStringLiteral("dest%1").arg(c.destMode));
    const QString text = "[Global]\nDestination=" + dest + "\nLogName=" + home.file("run.log") +
                         "\nLogFile=2\nZipName=set\nDestMode=" + QString::number(c.destMode) + "\n" + c.extra +
                         "DirCount=1\n[Dir000]\nSource=" + home.file("src") + "\nBackupMode=1\n";
    const QString task = WriteTaskText(home, "t.buj", text);
    RunShell("rm -f '" + home.file("run.log") + "'");
    ASSERT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + task + "'"), 0)
        << QString::fromUtf8(ReadWholeFile(home.file("run.log"))).toStdString();
    if (c.destMode < 4) {
      const QString name = c.destMode == 1 ? QStringLiteral("deep.txt.gz") : QStringLiteral("deep.txt");
      EXPECT_GE(FoundDepth(dest, name), kLevels);
      QByteArray data;
      if (c.destMode == 1)
        RunShell("find '" + dest + "' -name deep.txt.gz -execdir gzip -dc {} \\;", &data);
      else
        data = FoundContent(dest, name);
      EXPECT_EQ(data, "at the bottom\n");
      continue;
    }
    // Each archive extracts with bsdtar, and 7z reads every entry; the deep
    // file is in one of them at its whole depth (layouts 6 and 7 keep the
    // depth in their folders, so their entries are short enough for 7z x;
    // 7z creates no path longer than one call can name).
    QByteArray archives, failed;
    RunShell("cd '" + dest + "' && find . -name '*.zip'", &archives);
    ASSERT_FALSE(archives.isEmpty());
    const QString out = home.file(QStringLiteral("out%1").arg(c.destMode));
    // 7z opens an archive by its whole path: a deep one is read from a copy.
    const QString tools = c.destMode >= 6 ? QStringLiteral("cp \"$1\" \"$o/a.zip\" && 7z x -y -o\"$o/7z\" \"$o/a.zip\" >/dev/null")
                                          : QStringLiteral("7z t \"$1\" >/dev/null");
    // Each tool runs in the archive's folder: no tool opens a deep path.
    RunShell("cd '" + dest + "' && find . -name '*.zip' -execdir sh -c 'o=\"" + out +
                 "/$$\"; mkdir -p \"$o/bsdtar\" && "
                 "bsdtar -x --no-same-owner -f \"$1\" -C \"$o/bsdtar\" && " + tools + " || echo \"$1\"' _ {} \\;",
             &failed);
    EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    EXPECT_EQ(FoundContent(out, "deep.txt"), c.destMode >= 6 ? "at the bottom\nat the bottom\n" : "at the bottom\n");
    EXPECT_EQ(FoundContent(out, "top.txt"), c.destMode >= 6 ? "at the top\nat the top\n" : "at the top\n");
    if (c.destMode < 6) {
      EXPECT_GE(FoundDepth(out, "deep.txt"), kLevels);
      QByteArray data;
      RunShell("cd '" + dest + "' && find . -name '*.zip' -exec 7z e -so -r {} deep.txt \\; 2>/dev/null", &data);
      EXPECT_EQ(data, "at the bottom\n");
    }
    if (c.destMode >= 6) {
      EXPECT_GE(FoundDepth(dest, "set.zip"), kLevels);
    }
  }
}

// A synchronised backup walks the whole depth of its copies: it ends well,
// and a deep file deleted in the source goes from the backup too.
TEST(BackupDeepPaths, ASynchronisedBackupReachesAFileDeeperThanOneCallCanName) {
  TTempDir home;
  QString deep;
  ASSERT_NO_FATAL_FAILURE(MakeDeepSource(home, deep));
  for (const int destMode : {0, 2}) {
    SCOPED_TRACE(destMode);
    ASSERT_EQ(ReplaceFileBytes(deep + QStringLiteral("/gone.txt"), "deleted later\n"), 0);
    const QString dest = home.file(QStringLiteral("dest%1").arg(destMode));
    const QString task = WriteTaskText(home, "t.buj",
                                       "[Global]\nDestination=" + dest + "\nLogName=" + home.file("run.log") +
                                           "\nLogFile=2\nCompress=0\nSyncMode=1\nDestMode=" +
                                           QString::number(destMode) + "\nDirCount=1\n[Dir000]\nSource=" +
                                           home.file("src") + "\nBackupMode=1\n");
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      RunShell("rm -f '" + home.file("run.log") + "'");
      EXPECT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + task + "'"), 0)
          << QString::fromUtf8(ReadWholeFile(home.file("run.log"))).toStdString();
      EXPECT_EQ(FoundContent(dest, "deep.txt"), "at the bottom\n");
      EXPECT_EQ(FoundContent(dest, "gone.txt"), run == 0 ? "deleted later\n" : "");
      if (run == 0) {
        ASSERT_EQ(RunShell("find '" + home.file("src") + "' -name gone.txt -execdir rm {} \\;"), 0);
      }
    }
  }
}

// A name that fits but whose stored form does not (a file named like a link
// description, which the backup stores with ".vkfile" appended; a link whose
// description appends ".vklink"; a compressed copy's ".gz") is refused with a
// line that names the file and the name it would need; the rest is copied.
TEST(BackupDeepPaths, ANameWhoseStoredFormIsTooLongIsNamedClearly) {
  TTempDir home;
  const QString user = QString(248, QLatin1Char('u')) + ".vklink", link = QString(255, QLatin1Char('l')),
                packed = QString(254, QLatin1Char('p'));
  home.write("src/" + user, "the user's own\n");
  home.write("src/" + packed, "packed\n");
  home.write("src/short.txt", "short\n");
  ASSERT_EQ(RunShell("ln -s /etc '" + home.file("src/" + link) + "'"), 0);
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress);
    const QString dest = home.file(compress ? "gz" : "plain");
    const QString task = WriteTaskText(home, "t.buj",
                                       "[Global]\nDestination=" + dest + "\nLogName=" + home.file("run.log") +
                                           "\nLogFile=2\nDestMode=2\nIgnoreJunctions=0\nNoCompTypes=\nCompress=" +
                                           (compress ? "1" : "0") + "\nDirCount=1\n[Dir000]\nSource=" +
                                           home.file("src") + "\nBackupMode=1\n");
    RunShell("rm -f '" + home.file("run.log") + "'");
    EXPECT_EQ(RunVaultkeep(home, "-force -prompt:quiet '" + task + "'"), 4);
    const QString log = QString::fromUtf8(ReadWholeFile(home.file("run.log")));
    const auto refused = [&](const QString& what, const QString& stored) {
      return log.count("Not copied: \"" + what + "\" would be stored as \"" + stored +
                       "\", a name longer than the 255 bytes a file system takes");
    };
    EXPECT_EQ(refused(user, user + (compress ? ".gz" : ".vkfile")), 1) << log.toStdString();
    EXPECT_EQ(refused(dest + "/" + link, link + ".vklink"), 1) << log.toStdString();
    EXPECT_EQ(refused(packed, packed + ".gz"), compress ? 1 : 0) << log.toStdString();
    EXPECT_FALSE(log.contains("temporary")) << log.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dest + (compress ? "/short.txt.gz" : "/short.txt")));
    EXPECT_EQ(QFileInfo::exists(dest + "/" + packed), !compress);
  }
}

}  // namespace
