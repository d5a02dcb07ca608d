// "Verify backup ..." of the task editor: what each destination layout hands
// to the verify window.
#include "desktop/ui/verify_hand_over.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "backup/backup_form.h"
#include "program/vk_settings.h"
#include "support/core_app.h"
#include "task/time_period.h"

namespace {

// Checks how a backup task's destination settings turn into the arguments of the verify window.
// One form with a single source folder is run through the eight layouts, and a callback records
// what would be opened instead of opening it. The same form is then stripped of its sources and
// switched to FTP to cover the fallback folder and the other callback.
TEST(VerifyHandOver, EachLayoutHandsItsBackupToTheVerifyWindow) {
  EnsureCoreApplication();
  TVkSettings prefs = FactorySettings();
  TBackupForm form(prefs);
  form.Task.Dest.Destination = "/mnt/bk";
  form.Task.Dest.ZipName = "VK-Zip";
  form.Task.Dest.DriveId = "Drv?";
  form.Task.Processing.Compress = true;
  form.ActTaskName = "/tasks/t.buj";
  auto entry = std::make_unique<TExtensionList>(NewPeriod(), sdmNormal);
  entry->SPath = entry->VPath = "/data/docs";
  form.SourceList.push_back(std::move(entry));
  struct Case {
    int layout;
    QString location, zipBase, reference;
  };
  // Layout 3 refers to the parent of the source, /data. Layout 5 puts the source's folder name
  // into the archive name, so VK-Zip becomes docs-Zip. Layout 6 turns Drv? into DrvR within the
  // path. Only 6 and 7 fill zipBase, since their archive lies in folders below the destination.
  const Case cases[] = {
      {0, "/mnt/bk", "", ""},
      {1, "/mnt/bk", "", "/"},
      {2, "/mnt/bk", "", "/data/docs"},
      {3, "/mnt/bk", "", "/data"},
      {4, "/mnt/bk/VK-Zip.zip", "", "/"},
      {5, "/mnt/bk/docs-Zip.zip", "", "/data/docs"},
      {6, "/mnt/bk/DrvR/data/docs/VK-Zip.zip", "/mnt/bk", ""},
      {7, "/mnt/bk/data/docs/VK-Zip.zip", "/mnt/bk", "/"},
  };
  QStringList handed;
  TVerifyWindowCalls verify;
  verify.Dir = [&](const QString& buTask, const QString& source, const QString& base, const QString& dest,
                              const QString& driveId, int destMode, bool unCompress) {
    // Joining the seven arguments lets one comparison cover them all, and appending to a list
    // exposes a second call.
    handed << QStringList{buTask, source, base, dest, driveId, QString::number(destMode), unCompress ? "z" : "-"}.join('|');
    return QString("/tasks/v.vfj");
  };
  for (const Case& c : cases) {
    form.Task.Dest.DestMode = c.layout;
    handed.clear();
    EXPECT_EQ(VerifyTaskBackup(form, "/home/u/Documents", verify), "/tasks/v.vfj");
    // The drive pattern is handed on unexpanded, even for layout 6, where the location already
    // contains DrvR.
    const QString expected = QStringList{"/tasks/t.buj", c.location, c.zipBase, c.reference, "Drv?",
                                         QString::number(c.layout), "z"}
                                 .join('|');
    EXPECT_EQ(handed, QStringList{expected}) << c.layout;
  }
  // Without sources the documents folder is the reference; an FTP backup goes to the FTP window.
  form.SourceList.clear();
  form.Task.Dest.DestMode = 2;
  // The same layout 2 gave /data/docs while the source was listed.
  EXPECT_EQ(VerifyHandOver(form, "/home/u/Documents").Reference, "/home/u/Documents");
  form.Task.Dest.BuFtp = true;
  form.Task.Dest.FtpPar.Host = "ftp.example";
  QString ftpSeen;
  verify.Ftp = [&](const TFtpParams& ftpPar, const QString& buTask, const QString& dest,
                              const QString& driveId) {
    ftpSeen = ftpPar.Host + "|" + buTask + "|" + dest + "|" + driveId;
    return QString();
  };
  VerifyTaskBackup(form, "/home/u/Documents", verify);
  // The third field is the documents folder rather than /mnt/bk.
  EXPECT_EQ(ftpSeen, "ftp.example|/tasks/t.buj|/home/u/Documents|Drv?");
}

}  // namespace
