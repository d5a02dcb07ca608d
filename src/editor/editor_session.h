#pragma once
// The task editor's open task as a session, without a widget: opening a task
// file, its name and change state, saving in place or under a new name, the
// question before unsaved changes are dropped, and adding or removing a
// source entry. The window shows the session and answers its questions
// through TEditorSessionView; the other questions and messages go to the
// task's Prompts. Every write goes through the task file's writer (a
// temporary name put in place, no link or pipe followed). Main thread only.
#include <QString>
#include <functional>

#include "editor/task_checks.h"
#include "engine/core/modal_result.h"
#include "task/backup_task.h"

class THistoryList;
class TSlotServices;
class TExtensionList;

// What the editor's caption calls the open task: new without a name, new
// with a name that is no file yet, or a task read from its file.
enum TCaptType { ctNew, ctNewTask, ctBuTask };

// What removing a source entry does.
enum TRemoveAnswer { raCancel, raRemove, raRemoveWithBackup };

// What the session needs of the window that shows it.
class TEditorSessionView {
 public:
  virtual ~TEditorSessionView() = default;
  // The change state is Status now (the window's "Save" follows it).
  virtual void ShowEditStatus(TEditStatus status) = 0;
  // The task's name or caption type changed.
  virtual void ShowTaskName() = 0;
  // Saved to FileName, in place or (AsNew) under a new name.
  virtual void ShowSaved(const QString& fileName, bool asNew) = 0;
  // The destination after the checks normalised or chose it.
  virtual void ShowDestination() = 0;
  // The question before unsaved changes are dropped: mrYes, mrNo or mrCancel.
  virtual TModalResult AskSaveChanges(const QString& text) = 0;
  // The file to save under, chosen under Title starting at Start; empty when cancelled.
  virtual QString ChooseSaveFile(const QString& title, const QString& start) = 0;
  // What the checks before a save may open.
  virtual TTaskCheckDialogs CheckDialogs() = 0;
  // The automatic-task slots; nullptr: no slot follows a new name.
  virtual TSlotServices* Slots() = 0;
  // A line for the program's log.
  virtual void LogLine(const QString& line) = 0;
  // Whether entry Index goes, and whether its backed-up folder goes with it.
  virtual TRemoveAnswer AskRemoveSource(int index) = 0;
  // Deletes the backed-up folder of entry Index (before the entry goes).
  virtual void DeleteSourceBackup(int index) = 0;
};

class TEditorSession {
 public:
  // Task is the program's open task and Recent its recent-task list; both and
  // View must outlive the session.
  TEditorSession(TBackupTask& task, THistoryList& recent, TEditorSessionView& view);

  TCaptType CaptType = ctNew;

  // Loads ActTaskName as the window shows: the task of an existing file
  // (ctBuTask), else the defaults (ctNew without a name, else ctNewTask).
  // The reader's result; the change state is left to the caller.
  bool Start();
  // Reads FileName as the open task; with ScanAll its entries are rescanned
  // when the task asks for it. False when it cannot be read: the source list
  // stays empty and ActTaskName unchanged.
  bool Open(const QString& fileName, bool scanAll);
  // An empty new task without a name.
  void Clear();

  TEditStatus Status() const { return task_.EditStatus; }
  bool Modified() const { return task_.EditStatus == esChanged; }
  void SetStatus(TEditStatus status);

  // The checks of the task and Question; the destination may be normalised
  // or chosen on the way. False to stop.
  bool CheckAndConfirm(const QString& question);
  // "Save": the checks, then SaveInPlace, or SaveAs for a new or read-only file.
  void Save();
  // Writes the task to its file unless its task password is not given; false
  // (the task stays changed) when nothing was written.
  bool SaveInPlace();
  // A new name is chosen; AskPwd first asks what becomes of a fixed
  // password. The slots that run the old file may follow it; a task password
  // stays with the old file.
  bool SaveAs(bool askPwd);
  // Writes the task as FileName (its backup count reset) and makes it the
  // task's name.
  bool SaveNew(const QString& fileName);
  bool CheckTaskPassword();
  // 0 retain, 1 edit, 2 clear the fixed password; negative when closed.
  int AskFixedPassword();
  // What the answer of AskFixedPassword does to the task.
  void ApplyFixedPasswordChoice(int choice);

  // Before the changes are dropped (closing, a new or another task): 0 go
  // on, 1 changes dropped, 2 stay. Once the program is told to end, nothing
  // is asked: the changes go to a side file (KeepUnsavedChanges).
  int AskSaveChanges();
  // Writes the changed task beside its file as "NAME (unsaved).buj" (the
  // task folder for a new task), never over an existing file, and says so
  // through LogLine; 1 (the task file itself is left as it was).
  int KeepUnsavedChanges();
  // The program ends on a signal: no session asks any more (main thread).
  static void EndWithoutQuestions(bool on = true);

  // Adds Dir (placeholders allowed) as a normal or files-only entry at index
  // At after the layout's check and the overlap question; with SortKey the
  // entries are then ordered by it. The entry's index, or -1 when refused or
  // its folder cannot be scanned (reported).
  int AddSource(const QString& dir, bool filesOnly, int at,
                const std::function<QString(const TExtensionList&)>& sortKey = {});
  // The question when Dir overlaps entry Other; true to go on.
  bool ConfirmOverlap(const QString& dir, int other);
  // Removes entry Index when the view agrees, its backed-up folder first when
  // asked for; false when nothing was removed.
  bool RemoveSource(int index);

 private:
  TBackupTask& task_;
  THistoryList& recent_;
  TEditorSessionView& view_;
};
