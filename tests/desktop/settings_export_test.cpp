// The settings archive: what an export writes (read back by Debian's unzip),
// what an import takes back, and archives made elsewhere that must not write
// outside the task folder.
#include "desktop/settings_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_file.h"
#include "support/answering_prompter.h"
#include "support/temp_dir.h"

namespace {

class TTextPrompter : public TAnsweringPrompter {
 public:
  void ShowText(const QString&, const QString& text, int) override { texts << text; }
  QStringList texts;
};

class ExportImport : public ::testing::Test {
 protected:
  void SetUp() override {
    ini_ = dir_.write("config/vaultkeep.ini", "[Config]\nJobDir=" + dir_.file("imported").toUtf8() + "\n");
    tasks_ = dir_.file("tasks/");
    for (const char* name : {"a.buj", "b.rsj", "c.cuj"}) dir_.write(QStringLiteral("tasks/") + name, name);
    dir_.write("tasks/sub/d.buj", "sub");
    dir_.write("tasks/notes.txt", "x");
  }
  QStringList Files(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

  TTempDir dir_;
  QString ini_, tasks_;
  TTextPrompter prompts_;
};

TEST_F(ExportImport, ExportWritesTheIniAndTheTaskFilesThatUnzipReads) {
  const QString zip = dir_.file("out/VkSave.zip");
  ASSERT_TRUE(QDir().mkpath(dir_.file("out")));
  EXPECT_EQ(ExportToZip(zip, ini_, tasks_, prompts_), 3);
  QByteArray list;
  ASSERT_EQ(RunShell("cd '" + dir_.file("out") + "' && unzip -Z1 VkSave.zip", &list), 0);
  EXPECT_EQ(list, "vaultkeep.ini\nTasks/a.buj\nTasks/b.rsj\nTasks/c.cuj\n");
  QByteArray test;
  EXPECT_EQ(RunShell("unzip -t '" + zip + "'", &test), 0) << test.constData();
  EXPECT_EQ(prompts_.texts, QStringList{QString("3 tasks successfully exported to \"%1\"").arg(zip)});
  EXPECT_TRUE(prompts_.errors.isEmpty());

  // Back into an empty task folder, without the preferences.
  QString folder = dir_.file("fresh/");
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_EQ(ImportFromZip(zip, false, dir_.file("other.ini"), folder, {}, prompts_), 3);
  EXPECT_EQ(Files(folder), QStringList({"a.buj", "b.rsj", "c.cuj"}));
  EXPECT_FALSE(FileExists(dir_.file("other.ini")));

  // With the preferences: the tasks go where the imported INI says.
  const QString newIni = dir_.file("config2/vaultkeep.ini");
  ASSERT_TRUE(QDir().mkpath(dir_.file("config2")));
  bool reloaded = false;
  folder = dir_.file("fresh/");
  EXPECT_EQ(ImportFromZip(zip, true, newIni, folder,
                          [&] {
                            reloaded = true;
                            return dir_.file("imported/");
                          },
                          prompts_),
            3);
  EXPECT_TRUE(reloaded);
  EXPECT_EQ(folder, dir_.file("imported/"));
  EXPECT_EQ(Files(folder), QStringList({"a.buj", "b.rsj", "c.cuj"}));
  EXPECT_EQ(ReadWholeFile(newIni), ReadWholeFile(ini_));
}

TEST_F(ExportImport, AnEmptyTaskFolderAndAFailedArchiveLeaveNoSuccess) {
  ASSERT_TRUE(QDir().mkpath(dir_.file("empty")));
  const QString zip = dir_.file("VkSave.zip");
  EXPECT_EQ(ExportToZip(zip, ini_, dir_.file("empty/"), prompts_), 0);
  EXPECT_EQ(prompts_.errors, QStringList{QString("No tasks found in \"%1\"!").arg(dir_.file("empty/"))});
  QByteArray list;
  ASSERT_EQ(RunShell("unzip -Z1 '" + zip + "'", &list), 0);
  EXPECT_EQ(list, "vaultkeep.ini\n");

  // An INI that cannot be read: the archive is not written, the old one stays.
  prompts_.errors.clear();
  const QByteArray before = ReadWholeFile(zip);
  EXPECT_EQ(ExportToZip(zip, dir_.file("missing.ini"), tasks_, prompts_), -1);
  ASSERT_EQ(prompts_.errors.size(), 1);
  EXPECT_TRUE(prompts_.errors[0].startsWith("Error writing to zip archive: ")) << prompts_.errors[0].toStdString();
  EXPECT_GT(prompts_.errors[0].size(), QString("Error writing to zip archive: ").size());
  EXPECT_TRUE(prompts_.texts.isEmpty());
  EXPECT_EQ(ReadWholeFile(zip), before);
  EXPECT_EQ(Files(dir_.path()), QStringList{"VkSave.zip"});
}

TEST_F(ExportImport, ForeignArchivesWriteNothingOutsideTheTaskFolder) {
  // Made by zip: names with "..", "\" and a bare folder entry.
  const QString src = dir_.file("src");
  ASSERT_TRUE(QDir().mkpath(src + "/Tasks"));
  dir_.write("src/first.ini", "[Config]\n");
  dir_.write("src/x.buj", "x");
  dir_.write("src/y.buj", "y");
  const QString zip = dir_.file("evil.zip");
  ASSERT_EQ(RunShell("cd '" + src + "' && zip -q '" + zip + "' first.ini Tasks/ x.buj y.buj && printf '@ x.buj\\n@=Tasks/../x.buj\\n' | zipnote -w '" +
                     zip + "' && printf '@ y.buj\\n@=Tasks\\\\..\\\\y.buj\\n' | zipnote -w '" + zip + "'"),
            0);
  QByteArray list;
  ASSERT_EQ(RunShell("unzip -Z1 '" + zip + "'", &list), 0);
  ASSERT_EQ(list, "first.ini\nTasks/\nTasks/../x.buj\nTasks\\..\\y.buj\n");
  QString folder = dir_.file("target/tasks/");
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_EQ(ImportFromZip(zip, false, dir_.file("unused.ini"), folder, {}, prompts_), 2);
  EXPECT_EQ(Files(folder), QStringList({"..\\y.buj", "x.buj"}));  // a backslash is a character of a Unix host's name
  EXPECT_EQ(Files(dir_.file("target")), QStringList());
  EXPECT_TRUE(prompts_.errors.isEmpty()) << prompts_.errors.join(';').toStdString();

  // Only task files are taken, and a name given twice is one task.
  dir_.write("src/Tasks/.bashrc", "planted");
  dir_.write("src/Tasks/run.sh", "planted");
  dir_.write("src/Tasks/z.buj", "first");
  const QString other = dir_.file("other.zip");
  ASSERT_EQ(RunShell("cd '" + src + "' && zip -q '" + other + "' first.ini Tasks/.bashrc Tasks/run.sh Tasks/z.buj && " +
                     "printf second > Tasks/z.buj && zip -q '" + other + "' Tasks/z.buj && printf '@ Tasks/z.buj\n@=Tasks/sub/z.buj\n' | zipnote -w '" +
                     other + "' && printf first > Tasks/z.buj && zip -q '" + other + "' Tasks/z.buj"),
            0);
  list.clear();
  ASSERT_EQ(RunShell("unzip -Z1 '" + other + "'", &list), 0);
  ASSERT_EQ(list, "first.ini\nTasks/.bashrc\nTasks/run.sh\nTasks/sub/z.buj\nTasks/z.buj\n");
  QString fresh = dir_.file("fresh/tasks/");
  ASSERT_TRUE(QDir().mkpath(fresh));
  prompts_.texts.clear();
  EXPECT_EQ(ImportFromZip(other, false, dir_.file("unused.ini"), fresh, {}, prompts_), 1);
  EXPECT_EQ(Files(fresh), QStringList({"z.buj"}));
  EXPECT_EQ(prompts_.texts,
            QStringList{QString("1 tasks successfully imported from \"%1\" to \"%2\"").arg(other, fresh)});

  // With the preferences wanted, an archive without an INI first imports nothing.
  prompts_.errors.clear();
  const QString noIni = dir_.file("noini.zip");
  ASSERT_EQ(RunShell("cd '" + src + "' && zip -q '" + noIni + "' x.buj first.ini"), 0);
  EXPECT_EQ(ImportFromZip(noIni, true, dir_.file("unused.ini"), folder, {}, prompts_), -1);
  EXPECT_EQ(prompts_.errors, QStringList({"Program preferences not found - Import canceled!",
                                          QString("No tasks imported from \"%1\"!").arg(noIni)}));
  EXPECT_FALSE(FileExists(dir_.file("unused.ini")));

  // A text file is no archive.
  prompts_.errors.clear();
  const QString text = dir_.write("notes.zip", "just text\n");
  EXPECT_EQ(ImportFromZip(text, false, dir_.file("unused.ini"), folder, {}, prompts_), 0);
  ASSERT_EQ(prompts_.errors.size(), 2);
  EXPECT_TRUE(prompts_.errors[0].startsWith("Error reading from zip archive: ")) << prompts_.errors[0].toStdString();
  EXPECT_EQ(prompts_.errors[1], QString("No tasks imported from \"%1\"!").arg(text));
}

// A link or a pipe planted in the task folder is reported, never followed
// or opened; every task name, "\" included, comes back through an import
// as it was, and two such names stay two files.
TEST_F(ExportImport, LinksStayOutAndEveryNameComesBack) {
  const QString secret = dir_.write("secret.txt", "SECRET-CONTENT");
  for (const char* name : {"a\\b.buj", "c\\b.buj", "tab\there.vfj"}) dir_.write(QStringLiteral("tasks/") + name, name);
  ASSERT_EQ(::symlink(secret.toUtf8().constData(), dir_.file("tasks/link.buj").toUtf8().constData()), 0);
  ASSERT_EQ(::mkfifo(dir_.file("tasks/pipe.buj").toUtf8().constData(), 0600), 0);
  const QString zip = dir_.file("VkSave.zip");
  EXPECT_EQ(ExportToZip(zip, ini_, tasks_, prompts_), 6);
  ASSERT_EQ(prompts_.texts.size(), 1);
  EXPECT_TRUE(prompts_.texts[0].startsWith("These tasks could not be exported:")) << prompts_.texts[0].toStdString();
  // One line each for the link and the pipe, then the count.
  EXPECT_EQ(prompts_.texts[0].count(u'\n'), 3) << prompts_.texts[0].toStdString();
  EXPECT_TRUE(prompts_.texts[0].contains("link.buj")) << prompts_.texts[0].toStdString();
  QByteArray all;
  ASSERT_EQ(RunShell("unzip -p '" + zip + "'", &all), 0);
  EXPECT_FALSE(all.contains("SECRET-CONTENT"));

  QString folder = dir_.file("fresh/");
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_EQ(ImportFromZip(zip, false, dir_.file("other.ini"), folder, {}, prompts_), 6);
  QStringList names = Files(folder), expected = {"a.buj", "a\\b.buj", "b.rsj", "c.cuj", "c\\b.buj", "tab\there.vfj"};
  names.sort();
  expected.sort();
  EXPECT_EQ(names, expected);
  for (const QString& name : names) EXPECT_EQ(ReadWholeFile(folder + name), ReadWholeFile(tasks_ + name)) << name.toStdString();
}

}  // namespace
