/*
 * Drives one open backup task through loading, editing, saving and closing, with the task object,
 * the recent-task list and the view held by reference. The change state lives in the task, and
 * SetStatus passes it to the view, so the two stay in step. Save, SaveAs and AskSaveChanges run
 * the task checks first and then end in SaveInPlace or SaveNew, which do the writing and mark the
 * task saved only after the writer succeeds. AddSource and RemoveSource alter the source list and
 * mark the task changed. Once the program is told to end, AskSaveChanges writes a side file
 * instead of asking.
 */
#include "editor/editor_session.h"

#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "editor/source_list.h"
#include "engine/core/prompter.h"
#include "foundation/format.h"
#include "foundation/history_list.h"
#include "foundation/path_utils.h"
#include "foundation/placeholders.h"
#include "foundation/translation.h"
#include "platform/file_attributes.h"
#include "platform/posix_file.h"
#include "platform/volumes.h"
#include "program/program_folders.h"
#include "program/program_values.h"
#include "program/slot_services.h"
#include "program/vk_settings.h"
#include "task/extension_list.h"
#include "task/time_period.h"

namespace {

// Shared by all sessions of the process. AskSaveChanges reads it before and again after its
// question, because it can be set while the question is open.
bool endingWithoutQuestions = false;

// A negative attribute value counts as not read-only, so Save then takes the ordinary in-place
// path and leaves any failure to the writer.
bool IsReadOnlyFile(const QString& path) {
  const int attr = FileGetAttr(path);
  return attr >= 0 && (attr & faReadOnly);
}

QString SaveQuestion() { return Tr("Do you really want to save this task?"); }

}  // namespace

TEditorSession::TEditorSession(TBackupTask& task, THistoryList& recent, TEditorSessionView& view)
    : task_(task), recent_(recent), view_(view) {}

// The name is copied first, so the caption is chosen from the name as it stood before loading. A
// file that exists but cannot be loaded ends like a missing one: defaults and ctNewTask.
bool TEditorSession::Start() {
  task_.ClearSourceList();
  const QString name = task_.ActTaskName;
  const bool ok = !name.isEmpty() && FileExists(name) && task_.LoadTaskFile(name, true, iaNone);
  if (ok) {
    CaptType = ctBuTask;
  } else {
    task_.SetTaskDefaults();
    CaptType = name.isEmpty() ? ctNew : ctNewTask;
  }
  return ok;
}

// The name, the recent list and the saved status are touched only after a successful load.
// SetStatus comes last, so the task counts as unchanged even after the rescan.
bool TEditorSession::Open(const QString& fileName, bool scanAll) {
  task_.ClearSourceList();
  CaptType = ctBuTask;
  if (!task_.LoadTaskFile(fileName, true, iaNone)) return false;
  task_.ActTaskName = fileName;
  AddRecentTask(recent_, fileName);
  view_.ShowTaskName();
  if (scanAll && task_.Task.Scanning.ScanDirs) task_.ScanSourceDirs(true, true);
  SetStatus(esSaved);
  return true;
}

void TEditorSession::Clear() {
  task_.SetTaskDefaults();
  task_.ClearSourceList();
  task_.ActTaskName.clear();
  CaptType = ctNew;
}

void TEditorSession::SetStatus(TEditStatus status) {
  task_.EditStatus = status;
  view_.ShowEditStatus(status);
}

// The destination is shown even when the checks refuse, since they may already have altered it.
// The task's own status is then sent to the view in case the checks changed it.
bool TEditorSession::CheckAndConfirm(const QString& question) {
  const bool ok = CheckAndConfirmTask(task_, view_.CheckDialogs(), question);
  view_.ShowDestination();  // normalised or chosen
  SetStatus(task_.EditStatus);
  return ok;
}

// A read-only file is never written in place from here: the user is told, and SaveAs also asks
// about a fixed encryption password.
void TEditorSession::Save() {
  if (!CheckAndConfirm(SaveQuestion())) return;
  if (task_.ActTaskName.isEmpty()) {
    SaveAs(false);
  } else if (IsReadOnlyFile(task_.ActTaskName)) {
    if (task_.Prompts)
      task_.Prompts->ShowText(Tr("Backup task"), Tr("The loaded task file is read only, save task using another name!"),
                              0);
    SaveAs(true);
  } else {
    SaveInPlace();
  }
}

// An empty task password means the file is unprotected. Without Prompts nobody can be asked, so
// overwriting a protected file is refused.
bool TEditorSession::CheckTaskPassword() {
  if (task_.Task.Info.TaskPwd.isEmpty()) return true;
  QString pwd;
  return task_.Prompts &&
         task_.Prompts->InputPassword(Tr("Save current task"),
                                      Format(Tr("To overwrite the task file:\n%s\nrequires a password!"),
                                             {task_.ActTaskName}),
                                      pwd) &&
         pwd == task_.Task.Info.TaskPwd;
}

// Runs no task checks itself; each caller in this class has done them before. The task password is
// asked for here, so every in-place write passes that question.
bool TEditorSession::SaveInPlace() {
  if (!CheckTaskPassword()) {
    task_.ShowError(Tr("Unauthorized attempt to overwrite the taskfile!"));
    return false;
  }
  // A failed save keeps the task changed; the writer has said why.
  if (!task_.SaveTaskFile(task_.ActTaskName)) return false;
  SetStatus(esSaved);
  view_.ShowSaved(task_.ActTaskName, false);
  return true;
}

// Returns 0, retain, without asking when there is no fixed password to decide about or nobody to
// ask. SaveAs treats a negative answer as cancelling the save.
int TEditorSession::AskFixedPassword() {
  const TTaskProcessing& p = task_.Task.Processing;
  if (!p.FixPwd || p.CryptPwd.isEmpty() || !task_.Prompts) return 0;
  return task_.Prompts->Choose(Tr("Backup task") + QStringLiteral(": ") + ExtractFileName(task_.ActTaskName),
                               Tr("This task is using a fixed password for encryption!\nHow should the password be "
                                  "processed?"),
                               {Tr("Retain"), Tr("Edit"), Tr("Clear")}, 0);
}

void TEditorSession::ApplyFixedPasswordChoice(int choice) {
  TTaskProcessing& p = task_.Task.Processing;
  // A cancelled input leaves the present password in place.
  if (choice == 1) {
    QString pwd;
    if (task_.Prompts && task_.Prompts->InputNewPassword(Tr("File encryption"), Tr("Password:"),
                                                         task_.Prefs.OtherSettings.MinPwdLength, pwd))
      p.CryptPwd = pwd;
  } else if (choice == 2) {
    // Password and flag go together, so the task does not claim a fixed password that is empty.
    p.CryptPwd.clear();
    p.FixPwd = false;
  }
}

// The order matters: the password question, the checks and the file choice can each still cancel,
// and the password answer takes effect only after all three.
bool TEditorSession::SaveAs(bool askPwd) {
  const int fixed = askPwd ? AskFixedPassword() : 0;
  if (fixed < 0) return false;
  if (!CheckAndConfirm(SaveQuestion())) return false;
  const QString old = task_.ActTaskName;
  const QString name = view_.ChooseSaveFile(Tr("Save current task"), old.isEmpty() ? TaskFolder : old);
  if (name.isEmpty()) return false;
  ApplyFixedPasswordChoice(fixed);
  // Choosing the present name is an overwrite, so it needs the task password and leaves the backup
  // count and the slots alone.
  if (name == old) return SaveInPlace();
  // The slots that run the old file may follow it to the new one.
  TSlotServices* autoSlots = view_.Slots();
  bool repoint = false;
  if (autoSlots && !old.isEmpty()) {
    QStringList numbers;
    // Each search resumes behind the last hit. Slots are counted from 0 but shown from 1, so hits
    // at 0 and 2 appear as "1,3".
    for (int i = autoSlots->AutoTaskIndexOf(old, 0); i >= 0; i = autoSlots->AutoTaskIndexOf(old, i + 1))
      numbers << QString::number(i + 1);
    repoint = !numbers.isEmpty() && task_.Prompts &&
              task_.Prompts->Confirm(QString(),
                                     Format(Tr("The task \"%s\" is used for automatic backup %s.\nDo you want to "
                                               "replace it by the new task \"%s\"?"),
                                            {TaskNameInFolder(old), numbers.join(u','), TaskNameInFolder(name)}),
                                     false);
  }
  // A task password stays with the file it protects.
  const QString taskPwd = task_.Task.Info.TaskPwd;
  // Cleared before writing so that the new file carries no task password. A failed write puts it
  // back, because the open task then still belongs to the protected file.
  task_.Task.Info.TaskPwd.clear();
  if (!SaveNew(name)) {
    task_.Task.Info.TaskPwd = taskPwd;
    return false;
  }
  // Slots move only once the new file is written; otherwise they would name a file that does not
  // exist.
  if (repoint) autoSlots->RenameAutoTasks(old, name);
  return true;
}

// The count is set to 1 before writing because it is part of what is saved, and restored on
// failure. Name, caption and recent list change only after success.
bool TEditorSession::SaveNew(const QString& fileName) {
  const int count = task_.Task.Info.BackupCount;
  task_.Task.Info.BackupCount = 1;
  if (!task_.SaveTaskFile(fileName)) {
    task_.Task.Info.BackupCount = count;
    return false;
  }
  task_.ActTaskName = fileName;
  AddRecentTask(recent_, fileName);
  CaptType = ctBuTask;
  view_.ShowTaskName();
  SetStatus(esSaved);
  view_.ShowSaved(fileName, true);
  return true;
}

void TEditorSession::EndWithoutQuestions(bool on) { endingWithoutQuestions = on; }

int TEditorSession::KeepUnsavedChanges() {
  const QString base = task_.ActTaskName.isEmpty() ? IncludeTrailingPathDelimiter(TaskFolder) + Tr("New backup task")
                                                   : RemoveFileExt(task_.ActTaskName);
  // For "daily.buj" the first candidate is "daily (unsaved).buj", then "daily (unsaved 2).buj" and
  // so on up to 999.
  QString side = base + QStringLiteral(" (unsaved).buj");
  for (int n = 2; PathExists(side) && n < 1000; ++n)
    side = base + QStringLiteral(" (unsaved %1).buj").arg(n);
  const QString name = task_.ActTaskName.isEmpty() ? Tr("New backup task") : task_.ActTaskName;
  // The second existence test covers the case that all candidates were taken: then nothing is
  // written and the changes are reported as not kept.
  const bool kept = !PathExists(side) && task_.SaveTaskFile(side);
  const QString line = kept ? Format(Tr("Unsaved changes of \"%s\" kept in \"%s\""), {name, side})
                            : Format(Tr("Unsaved changes of \"%s\" could not be kept"), {name});
  std::fprintf(stderr, "vaultkeep: %s\n", line.toLocal8Bit().constData());
  // Flushed at once because the program is about to end.
  std::fflush(stderr);
  view_.LogLine(line);
  // Set whether or not the file was written, so a further AskSaveChanges returns 0 and makes no
  // second side file.
  SetStatus(esSaved);
  return 1;
}

int TEditorSession::AskSaveChanges() {
  if (task_.EditStatus != esChanged) return 0;
  if (endingWithoutQuestions) return KeepUnsavedChanges();
  const QString text = task_.ActTaskName.isEmpty()
                           ? Tr("Save new backup task?")
                           : Format(Tr("Save changed task to \"%s\"?"), {ExtractFileName(task_.ActTaskName)});
  const TModalResult answer = view_.AskSaveChanges(text);
  // The question was closed because the program ends.
  if (endingWithoutQuestions) return KeepUnsavedChanges();
  // After "no", a named task is marked saved and the caller goes on with 0. A task without a name
  // keeps its changed status and returns 1.
  if (answer == mrNo) {
    if (task_.ActTaskName.isEmpty()) return 1;
    SetStatus(esSaved);
    return 0;
  }
  // Any answer other than yes or no, such as closing the question, means stay.
  if (answer != mrYes) return 2;
  const bool checked = CheckTaskSettings(task_, view_.CheckDialogs());
  view_.ShowDestination();
  if (!checked || !ConfirmDestructiveOptions(task_, SaveQuestion())) return 2;
  const bool saved = task_.ActTaskName.isEmpty() ? SaveAs(false) : SaveInPlace();
  // Changes that were not written are not dropped by closing.
  return saved ? 0 : 2;
}

// Other must be a valid index into the source list; it is shown counted from 1. Without Prompts
// the overlap is refused.
bool TEditorSession::ConfirmOverlap(const QString& dir, int other) {
  return task_.Prompts &&
         task_.Prompts->Confirm(QString(),
                                Format(Tr("Overlapping directories:\n%s\noverlaps existing entry %u:\n%s\n=> Add "
                                          "directory anyway?"),
                                       {dir, other + 1, task_.SourceList[size_t(other)]->SPath}),
                                false);
}

// The entry is built and scanned outside the list and inserted last, so every return of -1 leaves
// the list and the change state as they were.
int TEditorSession::AddSource(const QString& dir, bool filesOnly, int at,
                              const std::function<QString(const TExtensionList&)>& sortKey) {
  // A root such as "/" would become empty without its delimiter, so it is kept as given, while
  // "/data/" becomes "/data".
  const QString path = ExcludeTrailingPathDelimiter(dir).isEmpty() ? dir : ExcludeTrailingPathDelimiter(dir);
  const QString s = ReplaceFolderPlaceholders(path);
  const int kind = GetPathKind(s);
  QString volume;
  if (kind == PATH_REMOVABLE && !GetVolumeLabel(s, volume)) volume.clear();
  if (!CheckMethodForSources(task_, s, volume, -1)) return -1;
  const int other = FindOverlappingSource(task_, s, !filesOnly, -1);
  if (other >= 0 && !ConfirmOverlap(s, other)) return -1;
  auto entry = std::make_unique<TExtensionList>(NewPeriod(), filesOnly ? sdmFiles : sdmNormal);
  // VPath keeps the placeholders as typed; SPath holds the folder they stand for now.
  entry->VPath = path;
  entry->SPath = s;
  entry->VName = volume;
  // An unmounted mount point or an absent medium is no folder to scan.
  entry->IsAvailable = kind != PATH_UNKNOWN && IsSourceAvailable(task_, *entry);
  // An entry whose source is absent is still added, only without a scan. A failed scan of an
  // available one discards it.
  if (entry->IsAvailable) {
    if (!task_.ScanSourceDir(*entry, true)) {
      task_.ShowError(Format(Tr("Directory \"%s\" not found!"), {s}));
      return -1;
    }
    entry->DoUpdate = false;
  }
  // With three entries, 10 becomes 3 (append) and -1 becomes 0 (front).
  at = std::clamp(at, 0, int(task_.SourceList.size()));
  // The raw pointer stays valid when ownership moves into the list, and finds the entry again
  // after sorting has changed its index.
  const TExtensionList* added = entry.get();
  task_.SourceList.insert(task_.SourceList.begin() + at, std::move(entry));
  int result = at;
  if (sortKey) {
    SortSources(task_.SourceList, sortKey);
    for (int i = 0; i < int(task_.SourceList.size()); ++i)
      if (task_.SourceList[size_t(i)].get() == added) result = i;
  }
  SetStatus(esChanged);
  return result;
}

bool TEditorSession::RemoveSource(int index) {
  if (index < 0 || index >= int(task_.SourceList.size())) return false;
  const TRemoveAnswer answer = view_.AskRemoveSource(index);
  if (answer == raCancel) return false;
  // The view identifies the entry by its index, so the backup must go before the erase shifts the
  // later entries.
  if (answer == raRemoveWithBackup) view_.DeleteSourceBackup(index);
  task_.SourceList.erase(task_.SourceList.begin() + index);
  SetStatus(esChanged);
  return true;
}
