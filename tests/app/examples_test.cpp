// The task templates of examples/, filled in as the README says (a copy with
// the placeholders replaced, plain UTF-8) and run by the program without a
// display: back up, verify, restore into a new folder, clean up.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <map>

#include "app/run_vaultkeep.h"
#include "app/task_info.h"
#include "program/vk_settings.h"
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
  int Run(const QString& switches, const QString& task) {
    return RunVaultkeep(home, switches + " -prompt:quiet '" + task + "'");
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
  // The description is one line in the backup page, its comma and blanks kept.
  EXPECT_EQ(ReadTaskPaneInfo(buj, VkSettings.LogSettings).Description,
            QStringList{"Sample task: every file of the sample folder, text compressed with gzip"});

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

  // One stored copy made old: only it goes, with its folder's other files kept.
  ASSERT_EQ(RunShell("touch -d '2 years ago' '" + home.file("backup/letters/numbers.csv.gz") + "'"), 0);
  const QString cuj = Fill("sample-cleanup.cuj.in", "t.cuj", {{"BACKUP", home.file("backup")}, {"LOG", home.file("c.log")}});
  ASSERT_EQ(Run("-clean", cuj), 0) << Text("err").toStdString() << Text("c.log").toStdString();
  EXPECT_TRUE(Text("err").contains("t.cuj: Status: OK (1 file deleted) - Log: " + home.file("c.log")))
      << Text("err").toStdString();
  EXPECT_FALSE(QFileInfo::exists(home.file("backup/letters/numbers.csv.gz")));
  EXPECT_TRUE(QFileInfo::exists(home.file("backup/letters/letter.txt.gz")));
}

}  // namespace
