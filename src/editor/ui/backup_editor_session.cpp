// The window's side of the editor session: what the session asks of the
// window, and the task commands that show what the session did.
#include <QPushButton>
#include <QTabWidget>

#include "editor/editor_session.h"
#include "program/program_requests.h"
#include "editor/ui/backup_editor.h"
#include "engine/core/prompter.h"
#include "task/backup_task.h"

// Links the editor session with its window in both directions. TSessionView passes the session's
// display requests and questions on to the editor's widgets and dialogs, while InitTask, OpenTask
// and ClearTask run the session and then refresh what is shown. These commands set the edit status
// last, so that what the display code does to it on the way does not count. The view holds a plain
// reference to the editor and must not outlive it.
class TBackupEditor::TSessionView final : public TEditorSessionView {
 public:
  explicit TSessionView(TBackupEditor& editor) : e_(editor) {}
  void ShowEditStatus(TEditStatus status) override { e_.sbSaveTask->setEnabled(status != esSaved); }
  void ShowTaskName() override { e_.ShowTaskName(); }
  void ShowSaved(const QString& fileName, bool asNew) override {
    // Only a file saved under a new name is announced to the main window, if there is one.
    if (asNew && e_.Program.MainWindow) e_.Program.MainWindow->AddBackupTask(fileName);
    if (!asNew) e_.SetSelectionPage(espSubDirs);
    e_.pcTools->setCurrentWidget(e_.tsDirs);
  }
  void ShowDestination() override { e_.ShowDestination(); }
  TModalResult AskSaveChanges(const QString& text) override {
    e_.pcMain->setCurrentIndex(epDirectories);
    // Without a prompter the answer is cancel, so nothing is decided on the user's behalf.
    return e_.task_.Prompts ? e_.task_.Prompts->YesNoCancel(text, mrCancel) : mrCancel;
  }
  QString ChooseSaveFile(const QString& title, const QString& start) override {
    return e_.dialogs_.ChooseSaveFile(title, start);
  }
  TTaskCheckDialogs CheckDialogs() override { return e_.CheckDialogs(); }
  TSlotServices* Slots() override { return e_.Slots(); }
  void LogLine(const QString& line) override {
    if (e_.Program.Log) e_.Program.Log->LogLine(line);
  }
  TRemoveAnswer AskRemoveSource(int index) override { return e_.AskRemoveSource(index); }
  void DeleteSourceBackup(int index) override { e_.DeleteSourceBackup(index); }

 private:
  TBackupEditor& e_;
};

std::unique_ptr<TEditorSessionView> TBackupEditor::MakeSessionView() { return std::make_unique<TSessionView>(*this); }

bool TBackupEditor::InitTask() {
  ClearSourceList();
  const bool ok = session_.Start();
  if (ok)
    ShowCurrentEntry();
  else
    ShowTotals();
  ShowTaskControls();
  ShowTaskName();
  // Start's result decides the status: a task that was loaded counts as saved, otherwise it is
  // new.
  SetEditStatus(ok ? esSaved : esNew);
  return ok;
}

bool TBackupEditor::OpenTask(const QString& fileName, bool scanAll) {
  ClearSourceList();
  if (!session_.Open(fileName, scanAll)) {
    // A failed open still shows the current entry, because the list was emptied above; the edit
    // status is left alone.
    ShowCurrentEntry();
    return false;
  }
  ShowCurrentEntry();
  if (!scanAll) ShowOpenedEntry();
  ShowTaskControls();
  // The task as read, whatever showing it touched.
  SetEditStatus(esSaved);
  return true;
}

// A hidden window asks nothing and returns 0.
int TBackupEditor::AskSaveChanges() { return isVisible() ? session_.AskSaveChanges() : 0; }

void TBackupEditor::ClearTask() {
  // The session is cleared first, so the display calls below work from the cleared task.
  session_.Clear();
  ClearSourceList();
  ShowTaskName();
  pcMain->setCurrentWidget(tsDirectories);
  pcTools->setCurrentWidget(tsDirs);
  SetSelectionPage(espSubDirs);
  UpdateReplaceItems();
  ShowTaskControls();
  ShowTotals();
  SetEditStatus(esNew);
}

