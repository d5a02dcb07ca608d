/*
 * Runs and opens restore, verify and clean-up task files on one backup form. The table ops_ holds
 * the calls of each kind: the constructor fills in the plain starts, and the other calls are
 * tested before use because they may be empty. RunTasks takes a list apart, hands each file to its
 * kind's Start or to NotFound, and folds the exit codes left in the form into the worst one.
 * OpenTask goes through Edit instead and notes the opened file in Current. The runs share the form
 * with its log and exit code, so they go one after another.
 */
#include "app/tool_tasks.h"

#include "app/run_tasks.h"
#include "app/tool_pane.h"
#include "backup/backup_form.h"
#include "engine/core/prompter.h"
#include "foundation/date_time.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "platform/event_log.h"
#include "program/program_folders.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/main_services.h"
#include "run/run_texts.h"
#include "tools/cleanup_start.h"
#include "tools/cleanup_task.h"
#include "tools/restore_start.h"
#include "tools/restore_task.h"
#include "tools/verify_start.h"
#include "tools/verify_task.h"

// The start calls capture this, so the object must stay at the address where it was built. No task
// is made here; each plain start makes its own when first called.
TToolTasks::TToolTasks(TBackupForm& form, const QString& iniName) : form_(form), iniName_(iniName) {
  ops_[tkRestore].Start = [this](const QString& file, int wtDel, int selAction, TInteraction ia) {
    return StartPlainRestore(file, wtDel, selAction, ia);
  };
  ops_[tkVerify].Start = [this](const QString& file, int wtDel, int selAction, TInteraction ia) {
    return StartPlainVerify(file, wtDel, selAction, ia);
  };
  ops_[tkCleanup].Start = [this](const QString& file, int wtDel, int selAction, TInteraction ia) {
    return StartPlainCleanup(file, wtDel, selAction, ia);
  };
}

// Defined here, where the task types are complete, as deleting the owned tasks requires.
TToolTasks::~TToolTasks() = default;

void TToolTasks::ResetPositions() {
  // The constructor sets no ResetPosition, so a kind is passed over until one is put in.
  for (TToolKindOps& ops : ops_)
    if (ops.ResetPosition) ops.ResetPosition();
}

void TToolTasks::SaveSettings() {
  for (TToolKindOps& ops : ops_)
    if (ops.SaveSettings) ops.SaveSettings();
}

TBuResult TToolTasks::StartPlainRestore(const QString& taskFile, int wtDel, int selAction, TInteraction ia) {
  // Made and initialised from the INI at the first restore, then kept for the later ones.
  if (!restore_) {
    restore_ = std::make_unique<TRestoreTask>(form_.Prefs);
    restore_->Init(iniName_);
  }
  const TBuResult result = StartRestore(*restore_, form_, taskFile, wtDel, selAction, ia);
  // The next task of a list starts from the window's own settings.
  restore_->RestoreOptions();
  return result;
}

TBuResult TToolTasks::StartPlainVerify(const QString& taskFile, int wtDel, int selAction, TInteraction ia) {
  if (!verify_) {
    verify_ = std::make_unique<TVerifyTask>(form_.Prefs);
    verify_->Init(iniName_);
  }
  // The log mode of verify runs, unless the task file names its own.
  const int pMode = ActionLogMode(form_.Prefs.LogSettings, 8);
  const TBuResult result = StartVerify(*verify_, form_, taskFile, pMode, wtDel, selAction, ia);
  verify_->RestoreOptions();
  return result;
}

TBuResult TToolTasks::StartPlainCleanup(const QString& taskFile, int wtDel, int selAction, TInteraction ia) {
  // Kept between runs like the restore and verify tasks, which is why its options must be put back
  // after each run.
  if (!cleanup_) {
    cleanup_ = std::make_unique<TCleanupTask>(form_.Prefs);
    cleanup_->Init(iniName_);
  }
  const TBuResult result = StartClean(*cleanup_, form_, taskFile, wtDel, selAction, ia);
  cleanup_->RestoreOptions();
  return result;
}

TBuResult TToolTasks::RunTasks(TTaskKind kind, const QString& taskList, int selAction, TInteraction iaMode) {
  TBuResult result = brOK;
  int worst = ecSuccess;
  QString rest = taskList;
  // Stop is asked between tasks, not during one. An error result ends the list, while a missing
  // file leaves the result as it was and the list goes on.
  while (!rest.isEmpty() && result != brError && !(Stop && Stop())) {
    QString item;
    CutNextQuotedItem(rest, QLatin1Char(','), QLatin1Char('"'), item);
    // An empty item, as between two commas, counts neither as a task nor as a missing file.
    if (item.isEmpty()) continue;
    QString path;
    ExpandTaskPath(item, TaskFileExt(kind), path);
    // A folder goes to the start too, which says what it is.
    if ((FileExistsXL(path) || DirectoryExistsXL(path)) && ops_[kind].Start) {
      result = ops_[kind].Start(path, form_.AutoWaitTime, selAction, iaMode);
    } else {
      NotFound(kind, path, iaMode);
    }
    // NotFound sets the form's exit code too, so a missing file counts here. With the second of
    // three files missing, the third still runs and the worst of the three codes remains.
    worst = WorseExitCode(worst, form_.ExitCode);
    if (AfterTask) AfterTask(path);
  }
  // Each task has overwritten the form's code, so the worst is written back at the end. The
  // returned result is only that of the last task started: brOK if none was, even when files were
  // missing.
  form_.SetExitCode(worst);
  return result;
}

// A listed task file that does not exist counts as "task file not found".
void TToolTasks::NotFound(TTaskKind kind, const QString& path, TInteraction iaMode) {
  const TToolKindInfo& info = ToolKindInfo(kind);
  form_.SetExitCode(ecTaskNotFound);
  // These texts may still be those of the task before and must not pass for this one's.
  form_.RunSummary.clear();
  form_.MailFailure.clear();
  const bool prompt = iaMode == iaPrompt || iaMode == iaErrorPrompt;
  TRunLog& log = form_.Log;
  log.CheckLogError(log.OpenLogFile(1, QString(), false), prompt ? form_.Prompts : nullptr);
  log.InitLog(Tr(info.LogCaption));
  log.BeginLog(Now(), Tr(TaskKindInfo(kind).Caption) + QStringLiteral(": ") + MakeRelativePath(TaskFolder, path));
  log.WriteToLog(1, QStringLiteral("  *** ") + DateTimeToStr(Now()) + QStringLiteral(" - ") + Tr("File not found: ") +
                        path);
  form_.CloseLog(true);
  // A quiet run, or one with StartApp set, shows no message: the event log takes it, provided the
  // source is registered.
  if (IsQuietMode(iaMode) || StartApp != 0) {
    if (EventSourceRegistered)
      WriteEventLog(QStringLiteral("Vaultkeep"), EVENTLOG_ERROR_TYPE, 1, info.MissingEvent, {path});
  } else if (form_.Prompts) {
    // The prompting modes pass 0 as the wait time, as OpenTask does; other modes pass the form's
    // AutoWaitTime.
    form_.Prompts->ShowError(FileNotFoundText(path), prompt ? 0 : form_.AutoWaitTime);
  }
}

// Reads the file into a task made just for this test, so the tasks kept for the runs and their
// options stay untouched.
bool TToolTasks::Loads(TTaskKind kind, const QString& fileName) const {
  std::unique_ptr<TToolTask> task;
  switch (kind) {
    case tkRestore: task = std::make_unique<TRestoreTask>(form_.Prefs); break;
    case tkVerify: task = std::make_unique<TVerifyTask>(form_.Prefs); break;
    case tkCleanup: task = std::make_unique<TCleanupTask>(form_.Prefs); break;
    default: return false;
  }
  return task->LoadTaskFile(fileName);
}

int TToolTasks::OpenTask(TTaskKind kind, const QString& fileName) {
  // Stays empty when the path does not exist, when the kind has no Edit, or when Edit returns
  // nothing. All three end as not opened and leave Current alone.
  QString saved;
  if (!FileExistsXL(fileName) && !DirectoryExistsXL(fileName)) {
    if (form_.Prompts) form_.Prompts->ShowError(FileNotFoundText(fileName), 0);
  } else if (ops_[kind].Edit) {
    saved = ops_[kind].Edit(fileName);
  }
  if (saved.isEmpty()) return kToolTaskNotOpened;
  // The name that Edit returned is noted, not the one passed in.
  Current[kind] = saved;
  return ToolKindInfo(kind).OpenCode;
}
