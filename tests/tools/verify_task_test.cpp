// The verify task file and the verify window's program INI section.
#include "tools/verify_task.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/mem_ini_file.h"
#include "foundation/unicode_ini_file.h"
#include "program/vk_settings.h"
#include "support/core_app.h"
#include "support/temp_dir.h"

namespace {

// Gives the tests a temporary folder and factory settings, and helpers to read a written file as
// text and to build one from raw lines. Tasks are made from prefs, so a test that needs other
// preferences changes them before it makes the task.
class VerifyTask : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureCoreApplication();
    // Names a task falls back to when its file has none; the "empty section" case expects "~bak"
    // and "sync" from here.
    prefs.SecCopySettings = {"~bak", "~sync", "bak", "sync"};
  }
  QString Text(const QString& name) const { return DecodeTextFile(ReadWholeFile(tmp.file(name))); }
  // A task file of the given lines in UTF-16 LE, as the program writes it.
  QString WriteTask(const QString& name, const QString& lines) {
    {
      // Saving an empty file gives the encoding header. The block ends the writer before the file
      // is read back and extended.
      TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(tmp.file(name), true);
      ini.Save();
    }
    QByteArray body = ReadWholeFile(tmp.file(name));
    // The leading line break keeps the first added line apart from the header.
    const QString text = "\r\n" + lines;
    // Appends two bytes per character unit in the machine's own order, which is UTF-16 LE on a
    // little-endian machine.
    body.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    tmp.write(name, body);
    return tmp.file(name);
  }

  TTempDir tmp;
  TVkSettings prefs = FactorySettings();
};

TEST_F(VerifyTask, RoundTripsEveryKeyInUtf16) {
  TVerifyTask task(prefs);
  task.Source = "/backups/set/set.zip";
  task.ZipBase = "/backups/set";
  // The two bytes are one accented letter in UTF-8, so the path checks that text beyond ASCII
  // survives.
  task.Dest = "/data/ref\xC3\xA9";
  task.AgeMode = 8;
  task.TimeCount = 12;
  task.Date = EncodeDate(2025, 12, 31);
  task.ProtMode = 0x83;
  task.TaskLogName = "verify-%date%.log";
  task.UnCompress = false;
  task.FixedPwd = "fixed one";
  task.Bak.DirPrefix = "~old";
  task.Bak.FileSuffix = "prev#";
  task.SyncSec.DirPrefix = "~del";
  task.SyncSec.FileSuffix = "gone";
  task.Filter = {true, fmExclude, "\\.tmp$"};
  task.DriveId = "Disk?";
  task.MailData.SMTP = "mail.example";
  task.MailData.Recipients = "a@example";
  task.MailMode = mmError;
  task.UserAccount = "someone";
  task.UserPwd = "share pass";
  // Also turns Origin off, which is why the file is expected to hold "Origin=0" though nothing
  // above sets it.
  task.SetVerifyMode(vmZipPerDir);
  ASSERT_TRUE(task.SaveTaskFile(tmp.file("t.vfj"))) << task.SaveError.toStdString();
  EXPECT_EQ(task.EditStatus(), esSaved);

  const QByteArray raw = ReadWholeFile(tmp.file("t.vfj"));
  // The byte order mark of UTF-16 LE.
  EXPECT_EQ(raw.left(2), QByteArray("\xFF\xFE", 2));
  const QString text = Text("t.vfj");
  EXPECT_TRUE(text.startsWith("[Unicode]\r\nEncoding=UTF-16LE")) << text.toStdString();
  EXPECT_TRUE(text.contains("Date=2025-12-31\r\n")) << text.toStdString();
  // Both passwords must not be readable in the file, yet come back in full when it is loaded
  // below.
  EXPECT_FALSE(text.contains("fixed one"));
  EXPECT_FALSE(text.contains("share pass"));
  EXPECT_FALSE(text.contains("[Global]"));
  // The keys in the order the format fixes.
  const QStringList order = {"VerifyMode=1", "Source=", "Directory=/backups/set", "DestDir=", "Origin=0",
                             "Mode=8", "TimeCount=12", "Date=", "LogFile=131", "LogName=", "UnCompress=0",
                             "NoDecrypt=0", "Password=", "BakPrefix=~old", "BakSuffix=prev#", "SyncPrefix=~del",
                             "SyncSuffix=gone", "Regular=1", "FilterMode=2", "Filter=", "DriveId=Disk?",
                             "FtpBackup=0", "SendMail=2"};
  qsizetype at = text.indexOf("[Verify]");
  for (const QString& key : order) {
    // The line break in front ties a match to the start of a line, so "Mode=8" cannot be found
    // inside a longer key. Each search goes on from the last hit, which is what checks the order.
    const qsizetype next = text.indexOf("\r\n" + key, at);
    EXPECT_GT(next, at) << key.toStdString();
    // A key that is not found gives -1 and leaves the position alone, so the keys after it are
    // still checked.
    if (next > at) at = next;
  }

  TVerifyTask loaded(prefs);
  ASSERT_TRUE(loaded.LoadTaskFile(tmp.file("t.vfj"))) << loaded.SaveError.toStdString();
  EXPECT_EQ(loaded.Source, task.Source);
  EXPECT_EQ(loaded.ZipBase, task.ZipBase);
  EXPECT_EQ(loaded.Dest, task.Dest);
  EXPECT_EQ(loaded.VerifyMode, vmZipPerDir);
  EXPECT_FALSE(loaded.Origin);
  EXPECT_EQ(loaded.AgeMode, 8);
  EXPECT_EQ(loaded.TimeCount, 12);
  EXPECT_EQ(loaded.Date, task.Date);
  EXPECT_EQ(loaded.ProtMode, 0x83);
  EXPECT_EQ(loaded.TaskLogName, task.TaskLogName);
  EXPECT_FALSE(loaded.UnCompress);
  EXPECT_EQ(loaded.FixedPwd, "fixed one");
  EXPECT_EQ(loaded.Bak.DirPrefix, "~old");
  EXPECT_EQ(loaded.Bak.FileSuffix, "prev#");
  EXPECT_EQ(loaded.SyncSec.DirPrefix, "~del");
  EXPECT_EQ(loaded.SyncSec.FileSuffix, "gone");
  EXPECT_EQ(loaded.Filter, task.Filter);
  EXPECT_EQ(loaded.DriveId, "Disk?");
  EXPECT_EQ(loaded.MailMode, mmError);
  EXPECT_EQ(loaded.MailData.SMTP, "mail.example");
  EXPECT_EQ(loaded.UserAccount, "someone");
  EXPECT_EQ(loaded.UserPwd, "share pass");
  EXPECT_EQ(loaded.TaskFile, tmp.file("t.vfj"));
  EXPECT_TRUE(loaded.LoadedTask);
  EXPECT_EQ(loaded.EditStatus(), esSaved);
  // Loading also puts both paths at the head of their histories.
  EXPECT_EQ(loaded.SourceHistory.value(0), task.Source);
  EXPECT_EQ(loaded.DestHistory.value(0), task.Dest);
}

TEST_F(VerifyTask, WritesPasswordsAndZipBaseOnlyWhereTheyBelong) {
  TVerifyTask task(prefs);
  task.Source = "/backups/set";
  // A leftover from an archive mode: this task verifies plain files, so "Directory=" has to be
  // written empty.
  task.ZipBase = "/left/over";
  ASSERT_TRUE(task.SaveTaskFile(tmp.file("t.vfj")));
  const QString text = Text("t.vfj");
  EXPECT_TRUE(text.contains("Directory=\r\n")) << text.toStdString();
  const qsizetype verify = text.indexOf("[Verify]");
  // Cut out up to the next section, because "[User]" has a "Password" key of its own that would be
  // found otherwise.
  const QString section = text.mid(verify, text.indexOf("\r\n[", verify) - verify);
  EXPECT_FALSE(section.contains("Password=")) << section.toStdString();
  const QString user = text.mid(text.indexOf("[User]"));
  // Here the key is written even without a password, unlike the one in "[Verify]".
  EXPECT_TRUE(user.contains("\r\nPassword=\r\n")) << user.toStdString();
}

TEST_F(VerifyTask, ReadsMissingAndHostileValuesAsTheFormatSays) {
  const TDateTime today = Date();
  // Each case is a file body and the check of the task loaded from it.
  struct {
    const char* name;
    QString lines;
    std::function<void(const TVerifyTask&)> check;
  } cases[] = {
      {"empty section", "[Verify]\r\n",
       [&](const TVerifyTask& t) {
         EXPECT_EQ(t.VerifyMode, vmFiles);
         EXPECT_TRUE(t.Origin);
         EXPECT_TRUE(t.UnCompress);
         EXPECT_FALSE(t.NoDecrypt);
         // A missing date falls back to the current day, as an unreadable one does in a case
         // below.
         EXPECT_EQ(t.Date, today);
         EXPECT_EQ(t.Bak.DirPrefix, "~bak");
         EXPECT_EQ(t.SyncSec.FileSuffix, "sync");
         EXPECT_EQ(t.Dest, "/kept");  // an empty reference is not applied
         // Without a "LogFile" key the task keeps the low three bits of the value it had: 0x83 & 7
         // is 3.
         EXPECT_EQ(t.ProtMode, 0x83 & 7);
         EXPECT_TRUE(t.FixedPwd.isEmpty());
         EXPECT_EQ(t.MailMode, mmNone);
       }},
      {"zip mode needs a zip location", "[Verify]\r\nVerifyMode=2\r\nSource=/b/set.7z\r\n",
       [](const TVerifyTask& t) { EXPECT_EQ(t.VerifyMode, vmFiles); }},
      {"zip mode forces the selected reference", "[Verify]\r\nVerifyMode=2\r\nSource=/b/set.ZIP\r\nOrigin=1\r\n",
       [](const TVerifyTask& t) {
         // The ending is compared without regard to case, so ".ZIP" counts as an archive.
         EXPECT_EQ(t.VerifyMode, vmSingleZip);
         EXPECT_FALSE(t.Origin);
       }},
      {"archives per folder keep the source directory",
       "[Verify]\r\nVerifyMode=1\r\nSource=/b/DrvR/srv/VK-Zip-*.zip\r\nOrigin=1\r\n",
       [](const TVerifyTask& t) {
         EXPECT_EQ(t.VerifyMode, vmZipPerDir);
         // Origin=1 stays in force in this mode, while the single archive mode above switches it
         // off.
         EXPECT_TRUE(t.Origin);
       }},
      {"modes out of range", "[Verify]\r\nVerifyMode=7\r\nSource=/b/set.zip\r\nMode=99\r\n",
       [](const TVerifyTask& t) {
         // The location does end in ".zip", so it is the mode 7 itself that is turned down.
         EXPECT_EQ(t.VerifyMode, vmFiles);
         EXPECT_EQ(t.AgeMode, 0);
       }},
      {"invalid filter keeps the previous", "[Verify]\r\nRegular=1\r\nFilter=(unclosed\r\nFilterMode=1\r\n",
       [](const TVerifyTask& t) { EXPECT_EQ(t.Filter.Text, "prev*"); }},
      {"unreadable date", "[Verify]\r\nDate=31.31.2020x\r\n",
       [&](const TVerifyTask& t) { EXPECT_EQ(t.Date, today); }},
      {"mail without recipient", "[Verify]\r\nSendMail=1\r\n[Mail]\r\nSMTP=mail.example\r\n",
       [](const TVerifyTask& t) { EXPECT_EQ(t.MailMode, mmNone); }},
      {"scrambled password that does not unscramble", "[Verify]\r\nPassword=zz\r\n",
       [](const TVerifyTask& t) { EXPECT_TRUE(t.FixedPwd.isEmpty()); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVerifyTask t(prefs);
    // The values from before loading that the cases build on: "/kept" and "prev*" have to survive
    // a missing or invalid entry, and 0x83 feeds the default of ProtMode.
    t.Dest = "/kept";
    t.ProtMode = 0x83;
    t.Filter.Text = "prev*";
    // Bad values do not make the load fail; each falls back by itself.
    ASSERT_TRUE(t.LoadTaskFile(WriteTask(QString("c%1.vfj").arg(n++), c.lines))) << t.SaveError.toStdString();
    c.check(t);
  }
  TVerifyTask missing(prefs);
  EXPECT_FALSE(missing.LoadTaskFile(tmp.file("missing.vfj")));
  EXPECT_FALSE(missing.SaveError.isEmpty());
  // A failed load leaves an error text and must not mark the task as loaded.
  EXPECT_FALSE(missing.LoadedTask);
}

TEST_F(VerifyTask, ClosingPutsBackTheSettingsFromBeforeLoading) {
  TVerifyTask task(prefs);
  task.Source = "/mine";
  task.Dest = "/my/ref";
  task.AgeMode = 3;
  task.Filter.Text = "*.doc";
  task.Bak.Selection = ssDirs;
  TVerifyTask other(prefs);
  other.Source = "/theirs/set.zip";
  other.Dest = "/their/ref";
  other.AgeMode = 11;
  other.FixedPwd = "pw";
  other.Filter.Text = "*.xls";
  // This mode goes with Origin off in the file, so the check of Origin after closing sees a value
  // that really had to be put back.
  other.SetVerifyMode(vmSingleZip);
  ASSERT_TRUE(other.SaveTaskFile(tmp.file("t.vfj")));
  ASSERT_TRUE(task.LoadTaskFile(tmp.file("t.vfj")));
  EXPECT_EQ(task.Source, "/theirs/set.zip");
  EXPECT_EQ(task.FixedPwd, "pw");
  // Brings back what the task held before LoadTaskFile. The password of the loaded file has to go
  // with the rest, or it would stay in a task it does not belong to.
  task.RestoreOptions();
  EXPECT_EQ(task.Source, "/mine");
  EXPECT_EQ(task.Dest, "/my/ref");
  EXPECT_EQ(task.AgeMode, 3);
  EXPECT_EQ(task.VerifyMode, vmFiles);
  EXPECT_TRUE(task.Origin);
  EXPECT_EQ(task.Filter.Text, "*.doc");
  EXPECT_TRUE(task.FixedPwd.isEmpty());
  EXPECT_TRUE(task.TaskFile.isEmpty());
  EXPECT_FALSE(task.LoadedTask);
  // The exception: it was ssDirs before loading and comes back with both flags.
  EXPECT_EQ(task.Bak.Selection, ssDirs | ssFiles);
}

TEST_F(VerifyTask, ProgramIniKeepsTheWindowsSettingsButNotAgeModeOrDriveId) {
  {
    TVerifyTask task(prefs);
    // Comes before the assignments, since Init reads the settings from this file as well as naming
    // it for SaveToIni.
    task.Init(tmp.file("vk.ini"));
    task.Source = "/b/set.zip";
    task.Dest = "/ref";
    task.AgeMode = 5;
    task.TimeCount = 4;
    task.Date = EncodeDate(2024, 2, 29);
    // Assigned directly and not through SetVerifyMode, so Origin stays on; the check of Origin at
    // the end depends on it.
    task.VerifyMode = vmSingleZip;
    task.NoDecrypt = true;
    task.DriveId = "Other?";
    task.SourceHistory = {"/b/set.zip", "/older"};
    task.DestHistory = {"/ref"};
    ASSERT_TRUE(task.SaveToIni()) << task.SaveError.toStdString();
  }
  const QString text = Text("vk.ini");
  // Age mode and drive ID are written to the file even though reading does not take them back.
  EXPECT_TRUE(text.contains("Mode=5")) << text.toStdString();
  EXPECT_TRUE(text.contains("DriveId=Other?"));
  EXPECT_TRUE(text.contains("Date=2024-02-29"));
  EXPECT_TRUE(text.contains("[VSource]"));

  // Set before the second task is made, and different from the "Other?" in the file, so the check
  // shows which of the two wins.
  prefs.OtherSettings.DefDriveId = "Pref?";
  TVerifyTask read(prefs);
  read.Init(tmp.file("vk.ini"));
  EXPECT_EQ(read.Source, "/b/set.zip");
  EXPECT_EQ(read.LastSource, "/b/set.zip");
  EXPECT_EQ(read.Dest, "/ref");
  // The file says 5, but the window starts with age mode 0.
  EXPECT_EQ(read.AgeMode, 0);
  EXPECT_EQ(read.TimeCount, 4);
  EXPECT_EQ(read.Date, EncodeDate(2024, 2, 29));
  EXPECT_EQ(read.VerifyMode, vmSingleZip);
  EXPECT_TRUE(read.NoDecrypt);
  EXPECT_EQ(read.DriveId, "Pref?");
  EXPECT_TRUE(read.Origin);
  EXPECT_EQ(read.SourceHistory, QStringList({"/b/set.zip", "/older"}));
}

}  // namespace

TEST_F(VerifyTask, SeparatedFilesCutAnArchivePathButNotAFolderWithADot) {
  // A real folder whose name looks as if it had a file ending.
  tmp.write("b/backup.2024/f.txt", "f");
  // A real file, while "set.zip" is not created: its name alone has to be enough for the cut.
  tmp.write("b/set.7z", "an archive of another tool");
  struct {
    QString source, want;
  } cases[] = {
      {tmp.file("b/set.zip"), tmp.file("b") + "/"},
      {tmp.file("b/set.7z"), tmp.file("b") + "/"},
      {tmp.file("b/backup.2024"), tmp.file("b/backup.2024")},
      {tmp.file("b"), tmp.file("b")},
  };
  for (const auto& c : cases) {
    TVerifyTask task(prefs);
    task.Source = c.source;
    // A new task is already in this mode, so the setter has to fit Source to it even when the mode
    // does not change.
    task.SetVerifyMode(vmFiles);
    // A cut path keeps its closing slash ("b/set.zip" gives "b/"), while a folder is left exactly
    // as given, without one added.
    EXPECT_EQ(task.Source, c.want) << c.source.toStdString();
  }
}
