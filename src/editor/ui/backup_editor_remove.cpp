// The editor's commands that take source entries out of the task or give
// them another folder: "Remove selected directory from task" (the button and
// an entry dragged onto the folder tree), "Replace selected directory ...",
// "Replace directories no longer available ..." and "Remove all directories
// no longer available".
#include <QDropEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "editor/source_list.h"
#include "editor/task_checks.h"
#include "editor/ui/backup_editor.h"
#include "editor/ui/check_list_dialog.h"
#include "editor/ui/confirm_remove_dialog.h"
#include "editor/ui/source_removal.h"
#include "engine/core/prompter.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/placeholders.h"
#include "foundation/translation.h"
#include "platform/volumes.h"
#include "widgets/folder_tree.h"
#include "widgets/history_combo.h"
#include "widgets/form_placement.h"

// Takes source entries out of the task or points them at another folder, relying on row i of
// SelectedDirBox standing for task_.SourceList[i]. Removal of the current row goes through
// session_.RemoveSource, whose view forwards the question and the deletion of the backup to
// AskRemoveSource and DeleteSourceBackup. Removal of unavailable entries edits the list directly.
// Both ways end in ShowAfterRemoval, which rebuilds the rows and picks the next entry to show.
// Replacement goes through ReplaceSourceDir, which changes an entry in place, so the row numbers
// of the others hold.
void TBackupEditor::ConnectRemoveControls() {
  ShellTreeView->viewport()->installEventFilter(this);
  ShellTreeView->viewport()->setAcceptDrops(true);
  connect(RemBtn, &QPushButton::clicked, this, [this] { RemBtnClick(); });
  connect(pmiReplace, &QAction::triggered, this, [this] { pmiReplaceClick(); });
  connect(pmiReplDir, &QAction::triggered, this, [this] { pmiReplDirClick(); });
  connect(pmiRemove, &QAction::triggered, this, [this] { pmiRemoveClick(); });
}

// Returns true when the event is used up here; false leaves it to the tree, so a drag that did not
// start in the source list gets the tree's own handling.
bool TBackupEditor::RemoveDragEvent(QObject* watched, QEvent* event) {
  if (watched != ShellTreeView->viewport()) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // Enter and move events both derive from QDropEvent, so one cast serves the two cases.
      auto* drag = static_cast<QDropEvent*>(event);
      if (drag->source() != SelectedDirBox) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (drop->source() != SelectedDirBox) return false;
      drop->acceptProposedAction();
      // The place of the drop does not matter: what is removed is the current row of the list.
      RemBtnClick();
      return true;
    }
    default: return false;
  }
}

// A negative index is taken as 0, and one past the end does nothing. Every question and check
// comes before the entry is touched, so each early return leaves the task as it was.
void TBackupEditor::ReplaceSourceDir(const QString& caption, int index) {
  index = std::max(index, 0);
  if (index >= int(task_.SourceList.size())) return;
  TExtensionList& entry = *task_.SourceList[size_t(index)];
  SetSelectionPage(espSubDirs);
  const QString title = caption.isEmpty() ? Format(Tr("Replacement for %s"), {entry.VPath}) : caption;
  const QString chosen = dialogs_.ChooseSourceDir(title, entry.VPath);
  if (chosen.isEmpty()) return;
  // A folder that is nothing but its delimiter, such as "/", would become empty and is kept whole;
  // "/data/x/" becomes "/data/x".
  const QString path = ExcludeTrailingPathDelimiter(chosen).isEmpty() ? chosen : ExcludeTrailingPathDelimiter(chosen);
  const QString s = ReplaceFolderPlaceholders(path);
  const int kind = GetPathKind(s);
  QString volume;
  // Only a removable path gets a volume name, and a failed lookup must not leave half a label
  // behind.
  if (kind == PATH_REMOVABLE && !GetVolumeLabel(s, volume)) volume.clear();
  // The entry being replaced is still in the list here, so both checks are told its index.
  if (!CheckMethodForSources(task_, s, volume, index)) return;
  const int other = FindOverlappingSource(task_, s, true, index);
  if (other >= 0 && !session_.ConfirmOverlap(s, other)) return;

  // The whole entry comes back when the new folder does not do.
  const std::unique_ptr<TExtensionList> before = TExtensionList::CreateAssign(entry);
  entry.Clear();
  // VPath keeps the placeholders as chosen, SPath has them expanded. Both must be set before the
  // availability test, which is given the entry itself.
  entry.VPath = path;
  entry.SPath = s;
  entry.VName = volume;
  entry.IsAvailable = kind != PATH_UNKNOWN && IsSourceAvailable(task_, entry);
  if (entry.IsAvailable && task_.ScanSourceDir(entry, true)) {
    // ShowSourceEntry scans only ticked entries, so the tick must be set before it is called.
    entry.Selected = true;
    entry.DoUpdate = true;
    FillSourceItems();
    SetCurrentSourceRow(index);
    // Marks the row as the one on display, so SelectedDirBoxClick does not load it a second time.
    LastIndex = index;
    UpdateReplaceItems();
    ShowSourceEntry(index, true, true, true, true);
    SetEditStatus(esChanged);
    return;
  }
  entry.Assign(*before);
  FillSourceItems();
  task_.ShowError(Format(Tr("Directory \"%s\" not found!"), {s}));
}

void TBackupEditor::pmiReplaceClick() {
  if (task_.SourceList.empty()) {
    AddDirBtnClick();
    return;
  }
  const int row = SelectedDirBox->currentRow();
  if (row >= 0) ReplaceSourceDir(QString(), row);
}

// Paths and rows run in parallel. The rows can be collected up front because a replacement neither
// adds nor removes entries.
void TBackupEditor::pmiReplDirClick() {
  const int previous = SelectedDirBox->currentRow();
  QStringList paths;
  std::vector<int> rows;
  for (int i = 0; i < SelectedDirBox->count() && i < int(task_.SourceList.size()); ++i) {
    // FillSourceItems leaves the enabled flag off unavailable entries, so the flag serves as the
    // availability test.
    if (SelectedDirBox->item(i)->flags() & Qt::ItemIsEnabled) continue;
    paths << task_.SourceList[size_t(i)]->SPath;
    rows.push_back(i);
  }
  if (rows.size() == 1) {
    ReplaceSourceDir(Format(Tr("Replacement for %s"), {paths.front()}), rows.front());
  } else if (rows.size() > 1) {
    QList<int> flags(paths.size(), 0);
    if (SelectFromCheckList(ScreenTopLeft(SelectedDirBox), Tr("Replace selected directories"),
                            Tr("Select which directories no longer available you want to replace"),
                            Tr("Directories:"), paths, flags))
      for (qsizetype i = 0; i < flags.size(); ++i)
        if (flags[i] & 1) ReplaceSourceDir(Format(Tr("Replacement for %s"), {paths[i]}), rows[size_t(i)]);
  }
  // A successful replacement makes its own row current, so the earlier row is put back if it can
  // still be selected.
  if (previous >= 0 && previous < SelectedDirBox->count() &&
      (SelectedDirBox->item(previous)->flags() & Qt::ItemIsEnabled))
    SetCurrentSourceRow(previous);
}

// Index is the row wanted after the removal, or -1 for none. The entry that followed a removed one
// has moved up into its row.
void TBackupEditor::ShowAfterRemoval(int index) {
  FillSourceItems();
  // Removing row 3 of 4 leaves 3 rows, so min(3, 2) gives row 2; an empty list gives -1.
  int row = std::min(index, SelectedDirBox->count() - 1);
  // An unavailable row cannot be shown, so another is looked for; the row is read back and may
  // still be -1.
  if (row >= 0 && !(SelectedDirBox->item(row)->flags() & Qt::ItemIsEnabled)) {
    SetCurrentSourceRow(-1);
    SelectFirstAvailableSource();
    row = SelectedDirBox->currentRow();
  } else {
    SetCurrentSourceRow(row);
  }
  LastIndex = row;
  if (row < 0) {
    ClearSubDirTree();
    ShowTotals();
  } else {
    ShowSourceEntry(row, true, true, true, true);
    SyncShellTree();
  }
  UpdateReplaceItems();
  ApplyDestMode();
  SetEditStatus(esChanged);
}

void TBackupEditor::pmiRemoveClick() {
  const int previous = SelectedDirBox->currentRow();
  bool removed = false;
  // Goes from the end to the front, so an erase does not shift the entries still to be tested.
  for (int i = int(task_.SourceList.size()) - 1; i >= 0; --i) {
    if (i < SelectedDirBox->count() && (SelectedDirBox->item(i)->flags() & Qt::ItemIsEnabled)) continue;
    task_.SourceList.erase(task_.SourceList.begin() + i);
    removed = true;
  }
  if (!removed) return;
  ShowAfterRemoval(previous < 0 ? -1 : std::min(previous, int(task_.SourceList.size()) - 1));
}

void TBackupEditor::RemBtnClick() {
  const int index = SelectedDirBox->currentRow();
  if (session_.RemoveSource(index)) ShowAfterRemoval(index);
}

TRemoveAnswer TBackupEditor::AskRemoveSource(int index) {
  const TBackupFolderPlan plan = PlanBackupFolder(task_, index, BuZiel->currentText());
  if (plan.Offer) {
    // Three outcomes: cancel keeps the entry, yes removes it with its backup, and every other
    // result removes the entry alone.
    const TModalResult answer =
        ConfirmRemoveSource(ScreenTopLeft(RemBtn), task_.SourceList[size_t(index)]->SPath, plan.BackupDir);
    return answer == mrCancel ? raCancel : answer == mrYes ? raRemoveWithBackup : raRemove;
  }
  // Without a prompter nobody can agree, so the entry stays.
  return task_.Prompts && task_.Prompts->Confirm(QString(), RemBtn->toolTip() + u'?', true) ? raRemove : raCancel;
}

// Index must still name the entry to be removed: the plan is worked out again from the same task,
// index and BuZiel text as in AskRemoveSource.
void TBackupEditor::DeleteSourceBackup(int index) {
  // The plan the question offered: nothing changed in between.
  const TBackupFolderPlan plan = PlanBackupFolder(task_, index, BuZiel->currentText());
  if (task_.Task.Dest.BuFtp)
    DeleteFtpBackupFolder(task_, index, plan, windowTitle());
  else
    DeleteLocalBackupFolder(task_, index, plan, windowTitle(), Program.Backups);
}
