#include "tools/cleanup_start.h"

#include "engine/net/ftp_params.h"
#include "foundation/history_list.h"
#include "foundation/long_path.h"
#include "foundation/mem_ini_file.h"
#include "foundation/placeholders.h"
#include "foundation/unicode_ini_file.h"
#include "platform/known_folders.h"
#include "program/vk_settings.h"
#include "run/run_texts.h"
#include "task/sec_settings.h"
#include "tools/cleanup_scan.h"
#include "tools/cleanup_task.h"
#include "tools/tool_task_file.h"

namespace {

const QString kGlobal = QStringLiteral("Global");

QString DefaultIdent(const TVkSettings& prefs) {
  const QString& id = prefs.OtherSettings.DefDriveId;
  return id.isEmpty() ? DefaultDriveId() : id;
}

// What a new task on either kind of location starts with.
void PresetNew(TCleanupTask& task, const QString& driveId) {
  task.DriveId = WithDrivePlaceholder(driveId);
  task.ProtMode = ActionLogMode(task.Prefs.LogSettings, 32);
  task.TaskLogName.clear();
  task.LoadedTask = false;
  task.TaskFile.clear();
}

}  // namespace

void PresetCleanupTask(TCleanupTask& task, const QString& buTask) {
  const TVkSettings& prefs = task.Prefs;
  QString dir = GetDocumentsDir();
  QString driveId = DefaultIdent(prefs);
  TFtpParams ftpPar;
  InitFtpParams(ftpPar);
  bool ftp = false;
  task.BuJobName = buTask;
  task.UserAccount.clear();
  task.UserPwd.clear();
  if (!buTask.isEmpty() && FileExistsXL(buTask)) {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(buTask);
    ftp = ini.ReadBool(kGlobal, QStringLiteral("FtpBackup"), false);
    if (ftp)
      ReadFtpParams(ini, QStringLiteral("Ftp"), ftpPar);
    else
      dir = ini.ReadString(kGlobal, QStringLiteral("Destination"), QString());
    driveId = ini.ReadString(kGlobal, QStringLiteral("DriveId"), driveId);
    const TMemIniFile& mem = ini;
    ReadSecSettingsFromTask(mem, task.Bak, task.SyncSec, prefs);
    ReadUserSection(ini, task.UserAccount, task.UserPwd);
  }
  task.Subject = csFiles;
  task.SetEditStatus(esNew);
  if (ftp)
    PresetCleanupFtp(task, ftpPar, driveId);
  else
    PresetCleanupDir(task, dir, driveId);
}

void PresetCleanupDir(TCleanupTask& task, const QString& dir, const QString& driveId) {
  PresetNew(task, driveId);
  InitFtpParams(task.FtpPar);
  task.UseFtp = false;
  if (dir.isEmpty()) return;
  task.Source = PathBeforePlaceholders(dir);
  AddToHistory(task.SourceHistory, task.Source);
}

void PresetCleanupFtp(TCleanupTask& task, const TFtpParams& ftpPar, const QString& driveId) {
  PresetNew(task, driveId);
  task.FtpPar = ftpPar;
  task.FtpPar.CaseMode = TTextChange::tcNone;
  if (!task.FtpPar.Directory.isEmpty())
    task.FtpPar.Directory = PathBeforePlaceholders(task.FtpPar.Directory);
  task.UseFtp = true;
}
