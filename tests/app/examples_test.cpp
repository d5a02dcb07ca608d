// The task templates of examples/, filled in as the README says (a copy with
// the placeholders replaced, plain UTF-8) and run by the program without a
// display: back up, verify, restore into a new folder, clean up.
#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <map>

#include "app/run_vaultkeep.h"
#include "support/temp_dir.h"

namespace {

class ExampleTasks : public ::testing::Test {
 protected:
  // examples/Template with each @KEY@ replaced, written to Home/Name.
  QString Fill(const QString& templ, const QString& name, const std::map<QString, QString>& values) {
    QFile file(QStringLiteral(VK_SOURCE_DIR "/examples/") + templ);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << templ.toStdString();
    QString text = QString::fromUtf8(file.readAll());
    for (const auto& [key, value] : values) text.replace("@" + key + "@", value);
    EXPECT_FALSE(text.contains(QRegularExpression("@[A-Z]+@"))) << templ.toStdString() << " keeps a placeholder";
    return home.write(name, text.toUtf8());
  }
  // As the README prints it: the task file named in the current folder.
  int Run(const QString& switches, const QString& task) {
    return RunVaultkeep(home, switches + " -prompt:quiet './" + QFileInfo(task).fileName() + "'");
  }
  QString Text(const QString& name) const { return QString::fromUtf8(ReadWholeFile(home.file(name))); }

  TTempDir home;
};

TEST_F(ExampleTasks, BackUpVerifyRestoreAndCleanUpASmallTree) {
  home.write("sample/letters/letter.txt", "Dear reader,\n");
  home.write("sample/letters/numbers.csv", QByteArray(40000, '7'));
  home.write("sample/r\xc3\xa9sum\xc3\xa9.txt", "odd name\n");
  home.write("sample/empty.txt", "");
  ASSERT_TRUE(QFile::link("letters/letter.txt", home.file("sample/link.txt")));

  const QString buj = Fill("sample-task.buj.in", "t.buj",
                           {{"SOURCE", home.file("sample")}, {"DEST", home.file("backup")}, {"LOG", home.file("b.log")}});
  ASSERT_EQ(Run("-force", buj), 0) << Text("err").toStdString() << Text("b.log").toStdString();

  const QString vfj = Fill("sample-verify.vfj.in", "t.vfj",
                           {{"BACKUP", home.file("backup")}, {"ORIGINAL", home.file("sample")}, {"LOG", home.file("v.log")}});
  ASSERT_EQ(Run("-verify", vfj), 0) << Text("err").toStdString() << Text("v.log").toStdString();
  EXPECT_TRUE(Text("err").contains("t.vfj: Status: OK (4 files verified) - Log: " + home.file("v.log")))
      << Text("err").toStdString();

  const QString rsj = Fill("sample-restore.rsj.in", "t.rsj",
                           {{"BACKUP", home.file("backup")}, {"TARGET", home.file("restored")}, {"LOG", home.file("r.log")}});
  ASSERT_EQ(Run("-restore", rsj), 0) << Text("err").toStdString() << Text("r.log").toStdString();
  EXPECT_TRUE(Text("err").contains("t.rsj: Status: OK (5 files restored) - Log: " + home.file("r.log")))
      << Text("err").toStdString();
  // The link comes back as the link itself.
  EXPECT_EQ(RunShell("diff -r '" + home.file("sample") + "' '" + home.file("restored") + "'"), 0)
      << Text("r.log").toStdString();
  EXPECT_EQ(QFileInfo(home.file("restored/link.txt")).symLinkTarget(), home.file("restored/letters/letter.txt"));

  // The clean-up template takes old security copies only: a copy of a file
  // still in the source, however old, is the only one and stays.
  ASSERT_EQ(RunShell("touch -d '2 years ago' '" + home.file("backup/letters/numbers.csv.gz") + "'"), 0);
  const QString cuj = Fill("sample-cleanup.cuj.in", "t.cuj", {{"BACKUP", home.file("backup")}, {"LOG", home.file("c.log")}});
  ASSERT_EQ(Run("-clean", cuj), 0) << Text("err").toStdString() << Text("c.log").toStdString();
  EXPECT_EQ(RunShell("cd '" + home.file("backup") + "' && find . -type f | sort > '" + home.file("after") + "'"), 0);
  EXPECT_TRUE(QFileInfo::exists(home.file("backup/letters/numbers.csv.gz"))) << Text("c.log").toStdString();
  EXPECT_TRUE(QFileInfo::exists(home.file("backup/letters/letter.txt.gz")));

  // The changed letter, and the stored copy made old above, leave their
  // former copies as security copies; once those are old, the template
  // deletes them and nothing else.
  const QStringList before = Text("after").split(u'\n', Qt::SkipEmptyParts);
  home.write("sample/letters/letter.txt", "Dear reader, again\n");
  ASSERT_EQ(Run("-force", buj), 0) << Text("err").toStdString() << Text("b.log").toStdString();
  ASSERT_EQ(RunShell("cd '" + home.file("backup") + "' && find . -type f | sort > '" + home.file("after") + "'"), 0);
  QStringList added = Text("after").split(u'\n', Qt::SkipEmptyParts);
  for (const QString& f : before) added.removeOne(f);
  ASSERT_EQ(added, QStringList({"./letters/letter.bak.txt.gz", "./letters/numbers.bak.csv.gz"}))
      << Text("after").toStdString();
  for (const QString& copy : added)
    ASSERT_EQ(RunShell("touch -d '2 years ago' '" + home.file("backup/" + copy) + "'"), 0);
  ASSERT_EQ(Run("-clean", cuj), 0) << Text("err").toStdString() << Text("c.log").toStdString();
  EXPECT_TRUE(Text("err").contains("t.cuj: Status: OK (2 files deleted) - Log: " + home.file("c.log")))
      << Text("err").toStdString() << Text("c.log").toStdString();
  for (const QString& copy : added) EXPECT_FALSE(QFileInfo::exists(home.file("backup/" + copy)));
  EXPECT_TRUE(QFileInfo::exists(home.file("backup/letters/numbers.csv.gz")));
  EXPECT_TRUE(QFileInfo::exists(home.file("backup/letters/letter.txt.gz")));
}

// The README's restore template gives back the files of a backup that packed
// each file into a zip archive of its own.
TEST_F(ExampleTasks, TheRestoreTemplateUnpacksPerFileZips) {
  home.write("sample/letters/letter.txt", "Dear reader,\n");
  home.write("sample/numbers.csv", QByteArray(40000, '7'));
  home.write("sample/own.zip", "a zip of the user's that is none");
  const QString buj = Fill("sample-task.buj.in", "t.buj",
                           {{"SOURCE", home.file("sample")}, {"DEST", home.file("backup")}, {"LOG", home.file("b.log")}});
  QString text = Text("t.buj");
  home.write("t.buj", text.replace("Compress=1\n", "Compress=1\nCompressAsZip=1\n").toUtf8());
  ASSERT_EQ(Run("-force", buj), 0) << Text("err").toStdString() << Text("b.log").toStdString();
  ASSERT_TRUE(QFileInfo::exists(home.file("backup/numbers.csv.zip")));
  const QString rsj = Fill("sample-restore.rsj.in", "t.rsj",
                           {{"BACKUP", home.file("backup")}, {"TARGET", home.file("restored")}, {"LOG", home.file("r.log")}});
  ASSERT_EQ(Run("-restore", rsj), 0) << Text("err").toStdString() << Text("r.log").toStdString();
  EXPECT_EQ(RunShell("diff -r '" + home.file("sample") + "' '" + home.file("restored") + "'"), 0)
      << Text("r.log").toStdString();
}

// The README's recipe: a file changed today comes back as it was yesterday,
// from a gzip and from a plain backup made by the sample task; a file made
// today, which has no version that old, is named in the log.
TEST_F(ExampleTasks, RestoreAnOlderVersion) {
  for (const bool gzip : {true, false}) {
    SCOPED_TRACE(gzip);
    const QString tag = gzip ? "gz" : "plain";
    home.write("sample" + tag + "/letter.txt", "yesterday's text\n");
    home.write("sample" + tag + "/same.txt", "unchanged\n");
    ASSERT_EQ(RunShell("cd '" + home.file("sample" + tag) + "' && touch -d 'yesterday 12:00' letter.txt && "
                       "touch -d '3 days ago' same.txt"),
              0);
    const QString buj = Fill("sample-task.buj.in", tag + ".buj",
                             {{"SOURCE", home.file("sample" + tag)}, {"DEST", home.file("backup" + tag)},
                              {"LOG", home.file("b.log")}});
    if (!gzip) {
      QString text = Text(tag + ".buj");
      home.write(tag + ".buj", text.replace("Compress=1\n", "Compress=0\n").toUtf8());
    }
    ASSERT_EQ(Run("-force", buj), 0) << Text("err").toStdString() << Text("b.log").toStdString();
    home.write("sample" + tag + "/letter.txt", "today's text\n");
    home.write("sample" + tag + "/new.txt", "made today\n");
    ASSERT_EQ(Run("-force", buj), 0) << Text("err").toStdString() << Text("b.log").toStdString();

    const QString rsj = Fill("sample-restore-older.rsj.in", tag + ".rsj",
                             {{"BACKUP", home.file("backup" + tag)}, {"TARGET", home.file("older" + tag)},
                              {"DATE", QDate::currentDate().toString("yyyy-MM-dd")}, {"LOG", home.file("r.log")}});
    ASSERT_EQ(Run("-restore", rsj), 0) << Text("err").toStdString() << Text("r.log").toStdString();
    EXPECT_EQ(ReadWholeFile(home.file("older" + tag + "/letter.txt")), "yesterday's text\n") << Text("r.log").toStdString();
    EXPECT_EQ(ReadWholeFile(home.file("older" + tag + "/same.txt")), "unchanged\n");
    EXPECT_EQ(RunShell("cd '" + home.file("older" + tag) + "' && test \"$(ls | wc -l)\" = 2"), 0)
        << Text("r.log").toStdString();
    EXPECT_TRUE(Text("r.log").contains("Not restored, no version of it lies in the age selection: \"" +
                                       home.file("older" + tag + "/new.txt") + "\""))
        << Text("r.log").toStdString();
    EXPECT_TRUE(Text("r.log").contains("  1 file without a version in the age selection")) << Text("r.log").toStdString();
  }
}

// The recipe on a backup in one zip archive: the template, which reads
// separated files, finds nothing and says how such a backup is restored; the
// older archive kept beside the newer one gives the file as it was, and the
// newer archive says why it has nothing that old.
TEST_F(ExampleTasks, RestoreAnOlderVersionFromAZipBackup) {
  home.write("sample/letter.txt", "yesterday's text\n");
  ASSERT_EQ(RunShell("touch -d 'yesterday 12:00' '" + home.file("sample/letter.txt") + "'"), 0);
  const QString buj = Fill("sample-task.buj.in", "t.buj",
                           {{"SOURCE", home.file("sample")}, {"DEST", home.file("backup")}, {"LOG", home.file("b.log")}});
  home.write("t.buj", Text("t.buj").replace("DestMode=2\n", "DestMode=4\nZipName=set\n").toUtf8());
  ASSERT_EQ(Run("-force", buj), 0) << Text("err").toStdString() << Text("b.log").toStdString();
  home.write("sample/letter.txt", "today's text\n");
  ASSERT_EQ(Run("-force", buj), 0) << Text("err").toStdString() << Text("b.log").toStdString();
  ASSERT_TRUE(QFileInfo::exists(home.file("backup/set.bak.zip"))) << Text("b.log").toStdString();
  const QString today = QDate::currentDate().toString("yyyy-MM-dd");
  const auto restore = [&](const QString& source, const QString& target, const QString& date, const char* mode) {
    const QString rsj = Fill("sample-restore-older.rsj.in", "t.rsj",
                             {{"BACKUP", source}, {"TARGET", home.file(target)}, {"DATE", date}, {"LOG", home.file("r.log")}});
    home.write("t.rsj", Text("t.rsj").replace("RestoreMode=0", QString("RestoreMode=") + mode).toUtf8());
    return Run("-restore", rsj);
  };

  ASSERT_EQ(restore(home.file("backup"), "asfiles", today, "0"), 0) << Text("err").toStdString();
  EXPECT_TRUE(Text("err").contains("t.rsj: Status: OK (No files restored)")) << Text("err").toStdString();
  EXPECT_TRUE(Text("r.log").contains("  ->  The backup folder holds zip archives such as \"" + home.file("backup/set")))
      << Text("r.log").toStdString();

  ASSERT_EQ(restore(home.file("backup/set.bak.zip"), "older", today, "2"), 0) << Text("err").toStdString();
  EXPECT_EQ(ReadWholeFile(home.file("older") + home.file("sample/letter.txt")), "yesterday's text\n")
      << Text("r.log").toStdString();

  ASSERT_EQ(restore(home.file("backup/set.zip"), "none", "2000-01-01", "2"), 0) << Text("err").toStdString();
  EXPECT_TRUE(Text("r.log").contains("  ->  1 file lies outside the age selection: a zip archive holds each file as "
                                     "the run that wrote it found it"))
      << Text("r.log").toStdString();
}

}  // namespace
