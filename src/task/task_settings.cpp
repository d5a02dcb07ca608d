/*
 * Resets a task's settings to the declared defaults, then overlays the values taken from the
 * preferences.
 */
#include "task/task_settings.h"

#include "foundation/comma_text.h"
#include "program/program_folders.h"
#include "program/vk_settings.h"

void InitTaskSettings(TTaskSettings& task, const TVkSettings& prefs) {
  task = TTaskSettings();
  InitFtpParams(task.Dest.FtpPar);
  task.Dest.DriveId = prefs.OtherSettings.DefDriveId;
  task.Dest.UserZipName = kDefaultZipName;
  task.Dest.ZipName = kDefaultZipName;
  task.Transfer.TaskBufferSize = prefs.CopySettings.BufferSize;
  task.Processing.Compress = prefs.CopySettings.CompMode != 0;
  // CompMode 0 turns compression off, 1 selects zip, and another value such as 2 compresses
  // without zip.
  task.Processing.ZipCompress = prefs.CopySettings.CompMode == 1;
  task.Processing.AktNoComp = CommaTextToList(prefs.CopySettings.NoCompress);
  InitBakSecSettings(task.Sync.BakSec, prefs);
  InitSyncSecSettings(task.Sync.SyncSec, prefs);
  // Keeps bits 0 to 2 and 6. Bit 0x400 is dropped, so ShowErrors stays false.
  task.Log.TaskProtMode = prefs.LogSettings.LogMode & 0x47;
  InitMailData(task.Report.MailData);
  InitExternalProg(1, task.Programs.BuPreCmd);
  InitExternalProg(1, task.Programs.BuPostCmd);
}
