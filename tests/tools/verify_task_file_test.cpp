// The verify task file against a golden file, and a save that fails.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>

#include "foundation/file_version_info.h"
#include "foundation/program_identity.h"
#include "program/vk_settings.h"
#include "support/unprivileged.h"
#include "task/task_test_files.h"
#include "tools/verify_task.h"

namespace {

// Read at run time, so the golden file can hold the mark "@VERSION@" and need not be edited for
// each new version.
QString ProgramVersion() {
  TFileVersionInfo info;
  ReadProgramVersionInfo(info);
  return info.Version;
}

// Every key away from its default, without passwords (they are scrambled
// with random padding).
void FillTask(TVerifyTask& t) {
  t.Source = QStringLiteral("/media/backup/VK-Zip.zip");
  t.ZipBase = QStringLiteral("/media/backup");
  t.Dest = QStringLiteral("/home/user/reference files");
  t.AgeMode = 9;
  t.TimeCount = 2;
  // A leap day, which exists only if year, month and day are kept together correctly.
  t.Date = EncodeDate(2024, 2, 29);
  t.ProtMode = 0xC6;
  t.TaskLogName = QStringLiteral("verify-%date%.log");
  t.UnCompress = false;
  t.Bak.DirPrefix = QStringLiteral("old");
  t.Bak.FileSuffix = QStringLiteral("-%date%");
  t.SyncSec.DirPrefix = QStringLiteral("gone");
  t.SyncSec.FileSuffix = QStringLiteral("-x");
  // With the first value true the text is a regular expression and has to be a valid one, since
  // loading does not take over an invalid filter.
  t.Filter = {true, fmInclude, QStringLiteral("\\.docx?$")};
  t.DriveId = QStringLiteral("Disk?");
  t.MailMode = mmError;
  t.MailData.SMTP = QStringLiteral("mail.example.org");
  t.MailData.Recipients = QStringLiteral("admin@example.org");
  t.MailData.Sender = QStringLiteral("Backup");
  t.FtpPar.Host = QStringLiteral("ftp.example.org");
  t.FtpPar.Directory = QStringLiteral("/backups");
  t.UserAccount = QStringLiteral("verifier");
  // Called after Source and ZipBase are set, because the setter fits other fields to the mode;
  // Origin is left to it here.
  t.SetVerifyMode(vmZipPerDir);
}

// Turns the task into one list, so a single comparison covers it and a mismatch prints both sides.
// Values are matched by position, and a field missing from this list is not compared.
QStringList Fields(const TVerifyTask& t) {
  return {t.Source, t.ZipBase, t.Dest, QString::number(t.VerifyMode), QString::number(t.Origin),
          QString::number(t.AgeMode), QString::number(t.TimeCount), QString::number(t.Date),
          QString::number(t.ProtMode), t.TaskLogName, QString::number(t.UnCompress), QString::number(t.NoDecrypt),
          t.FixedPwd, t.Bak.DirPrefix, t.Bak.FileSuffix, t.SyncSec.DirPrefix, t.SyncSec.FileSuffix,
          QString::number(t.Filter.Regular), QString::number(t.Filter.Mode), t.Filter.Text, t.DriveId,
          QString::number(t.UseFtp), QString::number(t.MailMode), t.MailData.SMTP, t.MailData.Recipients,
          t.FtpPar.Host, t.FtpPar.Directory, t.UserAccount, t.UserPwd};
}

class VerifyTaskFile : public ::testing::Test {
 protected:
  TTempDir tmp;
  TVkSettings prefs = FactorySettings();
};

}  // namespace

TEST_F(VerifyTaskFile, GoldenFileIsWrittenByteIdenticalAndLoadsBackEqual) {
  TVerifyTask task(prefs);
  FillTask(task);
  // Marks the task as changed first, so that esSaved below is the result of the save.
  task.Changed();
  const QString out = tmp.file(QStringLiteral("task.vfj"));
  ASSERT_TRUE(task.SaveTaskFile(out)) << task.SaveError.toStdString();
  EXPECT_EQ(task.EditStatus(), esSaved);

  QString golden = Utf16LeText(ReadTestData(QStringLiteral("verify_task_test/full_task.vfj")));
  // An unreadable golden file stops the test here and does not show up as a confusing difference.
  ASSERT_FALSE(golden.isEmpty());
  golden.replace(QStringLiteral("@VERSION@"), ProgramVersion());
  // The text is compared first because its mismatch is readable; the bytes after it also cover the
  // encoding.
  EXPECT_EQ(ReadTaskText(out), golden);
  EXPECT_EQ(ReadWholeFile(out), Utf16LeFile(golden));

  TVerifyTask loaded(prefs);
  ASSERT_TRUE(loaded.LoadTaskFile(out));
  EXPECT_EQ(Fields(loaded), Fields(task));
  // Saving what was loaded and getting the same bytes shows that loading loses nothing the file
  // holds.
  const QString again = tmp.file(QStringLiteral("again.vfj"));
  ASSERT_TRUE(loaded.SaveTaskFile(again));
  EXPECT_EQ(ReadWholeFile(again), ReadWholeFile(out));
}

TEST_F(VerifyTaskFile, FailedSaveKeepsTheTaskChangedAndTheOldFile) {
  const QString dir = tmp.file(QStringLiteral("locked"));
  QDir().mkpath(dir);
  const QString file = dir + QStringLiteral("/task.vfj");
  TVerifyTask task(prefs);
  task.Source = QStringLiteral("/old");
  // Creates the file that the failing save must leave as it is.
  ASSERT_TRUE(task.SaveTaskFile(file));
  const QByteArray old = ReadWholeFile(file);
  ::chmod(tmp.path().toUtf8().constData(), 0755);
  ::chmod(dir.toUtf8().constData(), 0555);
  ::chmod(file.toUtf8().constData(), 0666);
  // The folder is at 0555 and the file at 0666, so the file itself could be opened for writing,
  // but nothing can be created or renamed beside it. Root is not held back by these modes, hence
  // the run as another user, who needs the 0755 on the outer folder to get in.
  const QString result = RunUnprivileged([&] {
    TVerifyTask child(prefs);
    child.Source = QStringLiteral("/new");
    child.Changed();
    const bool saved = child.SaveTaskFile(file);
    // The outcome comes back as one text, with booleans as 0 or 1. SaveError is filled in last, so
    // a percent sign in it cannot be taken for a place mark.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(saved)
        .arg(child.EditStatus() == esChanged)
        .arg(child.LoadedTask)
        .arg(child.SaveError);
  });
  ::chmod(dir.toUtf8().constData(), 0755);
  // Not saved, still changed, not loaded, then the error; one arg call fills in both places of the
  // path.
  EXPECT_EQ(result,
            QStringLiteral("0 1 0 Error saving task \"%1\"!\r\nError writing to \"%1\". Access is denied (0x00000005)")
                .arg(file));
  EXPECT_EQ(ReadWholeFile(file), old);
  // Hidden files are listed too, so a temporary file left behind would be noticed under a dotted
  // name as well.
  EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("task.vfj")});
}
