// The backup job around one run: load, log, archive name, run, counters.
#include <QStringList>

#include "backup/backup_form.h"
#include "backup/log_names.h"
#include "backup/main_services.h"
#include "backup/program_values.h"
#include "backup/prompter.h"
#include "backup/value_texts.h"
#include "foundation/date_time.h"
#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "platform/event_log.h"
#include "platform/volumes.h"

namespace {

constexpr unsigned kEventTaskNotFound = 0xC000000E;

QString SlotPrefix(int nr) { return nr > 0 ? Format(QStringLiteral("Automatic backup %u: "), {nr}) : QString(); }

// The volume label of the drive of the first source entry; empty when there
// is none or it has no label.
QString FirstSourceVolume(const std::vector<std::unique_ptr<TExtensionList>>& sources) {
  if (sources.empty()) return {};
  QString label;
  if (!GetVolumeLabel(sources.front()->SPath, label)) return {};
  return label;
}

void SetExitCode(MainServices* main, int code, int nr) {
  if (main)
    main->SetExitCode(code, nr);
  else
    ProgramExitCode = code;
}

}  // namespace

QString TBackupForm::DestinationWithCount() const {
  if (Task.Dest.BuFtp) return {};
  QString dest;
  ExpandDestPlaceholders(Task.Dest.Destination, FirstSourceVolume(SourceList), Task.Info.BackupCount, dest);
  return dest;
}

QString TBackupForm::MakeZipName(const QString& zs) const {
  QString name;
  if (zs.isEmpty())
    name = QStringLiteral("VK-Zip-") + FormatDateTime(QStringLiteral("yyyy-mm-dd"), Date());
  else
    ExpandDestPlaceholders(zs, FirstSourceVolume(SourceList), Task.Info.BackupCount, name);
  return AddFileExt(name, QStringLiteral("zip"), 0);
}

TModalResult TBackupForm::ShowFinalStatus(TResultStatus mode, const QString& hint, const QString& status1,
                                          const QString& status2, int64_t files, int64_t bytes, uint32_t color,
                                          int wait) {
  if (!ProgressWindow) return mrNone;
  if (files <= 0 || ProgressWindow->Stopped())
    ProgressWindow->SetTotalText(QString());
  else
    ProgressWindow->SetTotalText(SizeProgress ? SizeToText(false, bytes) : FileCountText(files, false));
  return ProgressWindow->ShowStatus(mode, hint, status1, status2, color, wait);
}

TBuResult TBackupForm::DoBackupJob(int nr, TInteraction interAct, TThreadPriority priority,
                                   const QString& taskPath) {
  TBuResult result = brError;
  ClearSourceList();
  const bool prompt = interAct == iaPrompt || interAct == iaErrorPrompt;

  if (!FileExistsXL(taskPath)) {
    SetExitCode(Main, ecTaskNotFound, nr);
    Log.CheckLogError(Log.OpenLogFile(1, QString(), false), prompt);
    Log.InitLog(QStringLiteral("Data backup"));
    const QString title = nr > 0 ? SlotPrefix(nr) + taskPath
                                 : QStringLiteral("Backup task: ") + MakeRelativePath(TaskFolder, taskPath);
    Log.BeginLog(Now(), title);
    Log.WriteToLog(1, QStringLiteral("  *** ") + DateTimeToStr(Now()) + QStringLiteral(" - File not found: ") +
                          taskPath);
    if (interAct == iaQuiet) {
      if (EventSourceRegistered)
        WriteEventLog(QStringLiteral("Vaultkeep"), EVENTLOG_ERROR_TYPE, 1, kEventTaskNotFound, {taskPath});
    } else if (Prompts) {
      Prompts->ShowError(SlotPrefix(nr) + Format(QStringLiteral("File\r\n\"%s\"\r\nnot found!"), {taskPath}),
                         prompt ? 0 : AutoWaitTime);
    }
    Log.CloseLogFile(true);
    return brError;
  }

  const bool quiet = IsQuietMode(interAct);
  if (quiet && Main) Main->StartIconAnimate();
  if (!LoadTaskFile(taskPath, true, interAct)) {
    if (Main) Main->StopIconAnimate(true);
    Log.CloseLogFile(true);
    return brError;
  }
  ActTaskName = taskPath;
  ScanSourceDirs(Task.Scanning.ScanDirs, !quiet);

  const bool mailLog = Task.Report.MailMode != mmNone && Task.Report.MailData.LogMode != mmNone;
  QString logName;
  ResolveLogNameForDest(Task.Log.TaskLogName, LoadedTaskName, DestinationWithCount(), logName);
  Log.CheckLogError(Log.OpenLogFile(Task.Log.TaskProtMode, logName, mailLog), prompt);

  ZipName = MakeZipName(CmdZip.isEmpty() ? Task.Dest.ZipName : CmdZip);
  CopyPriority = priority;

  if (RunBackup) {
    result = RunBackup(nr, taskPath, interAct);
  } else {
    Log.WriteToLog(1, QStringLiteral("  *** ") + DateTimeToStr(Now()) + QStringLiteral(" - No backup run available"));
    SetExitCode(Main, ecErrors, nr);
  }
  if (result != brError && ReplSourceDir.isEmpty()) UpdateTaskCounters(taskPath);
  if (Main) Main->StopIconAnimate(true);
  Log.CloseLogFile(true);
  return result;
}
