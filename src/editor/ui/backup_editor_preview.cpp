// The editor's previews of what its source entries select.
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QTreeWidget>

#include "editor/ui/backup_editor.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "task/backup_task.h"

namespace {

// Adds the preview commands to the folder, task and directory tree menus and shows which files the
// source entries select or leave out. The folder commands end in ShowEntryPreview, which works on
// the current entry and varies by its flags; the task command scans the entries marked Selected
// instead. A scan fills a line list, a file count and a total size through task_.ListSelection
// while a status window is up, and the result then goes to dialogs_.ShowPreview. The menus
// pmFolder and pmTask and the tree must exist before ConnectPreviewCommands runs.
QString TotalsText(const TBackupTask& task, int count, int64_t size) {
  return CountTextWithStr(Tr("No files"), Tr("1 file totaling %s"), Tr("%u files totaling %s"), count,
                          task.SizeText(size), true);
}

}  // namespace

void TBackupEditor::ConnectPreviewCommands() {
  pmFolder->addSeparator();
  pmiPreview = pmFolder->addAction(N_("Show all selected files ..."));
  pmiExludePreview = pmFolder->addAction(N_("Show all excluded files ..."));
  pmiBackupPreview = pmFolder->addAction(N_("Show all files to be backed up ..."));
  pmiNoBackupPreview = pmFolder->addAction(N_("Show all files not to be backed up ..."));
  // Same caption as pmiBackupPreview but a wider reach: this one covers the selected entries of
  // the whole task, the other only the current entry.
  pmiBackupInfo = pmTask->addAction(N_("Show all files to be backed up ..."));
  const std::pair<QAction*, const char*> names[] = {{pmiPreview, "pmiPreview"},
                                                    {pmiExludePreview, "pmiExludePreview"},
                                                    {pmiBackupPreview, "pmiBackupPreview"},
                                                    {pmiNoBackupPreview, "pmiNoBackupPreview"},
                                                    {pmiBackupInfo, "pmiBackupInfo"}};
  for (const auto& [action, name] : names) action->setObjectName(QString::fromLatin1(name));
  connect(pmiPreview, &QAction::triggered, this, [this] { PreviewBtnClick(); });
  connect(pmiExludePreview, &QAction::triggered, this, [this] { pmiExludePreviewClick(); });
  connect(pmiBackupPreview, &QAction::triggered, this, [this] { pmiBackupPreviewClick(); });
  connect(pmiNoBackupPreview, &QAction::triggered, this, [this] { pmiNoBackupPreviewClick(); });
  connect(pmiBackupInfo, &QAction::triggered, this, [this] { pmiBackupInfoClick(); });
  pmTree = new QMenu(DirTreeView);
  pmTree->setObjectName("pmTree");
  itmShowfiles = pmTree->addAction(N_("Show files of subdirectory ..."));
  pmTree->addSeparator();
  itmPreview2 = pmTree->addAction(N_("Show all selected files ..."));
  itmExcludePreview2 = pmTree->addAction(N_("Show all excluded files ..."));
  itmShowfiles->setObjectName("itmShowfiles");
  itmPreview2->setObjectName("itmPreview2");
  itmExcludePreview2->setObjectName("itmExcludePreview2");
  connect(itmShowfiles, &QAction::triggered, this, [this] { itmShowfilesClick(); });
  connect(itmPreview2, &QAction::triggered, this, [this] { PreviewBtnClick(); });
  connect(itmExcludePreview2, &QAction::triggered, this, [this] { pmiExludePreviewClick(); });
  DirTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  // Without a current item there is no folder to list, so that command is greyed out each time the
  // menu opens. The position arrives in viewport coordinates, hence the mapping through the
  // viewport and not the tree itself.
  connect(DirTreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    itmShowfiles->setEnabled(DirTreeView->currentItem() != nullptr);
    pmTree->popup(DirTreeView->viewport()->mapToGlobal(pos));
  });
}

void TBackupEditor::itmShowfilesClick() {
  if (QTreeWidgetItem* item = DirTreeView->currentItem()) dialogs_.ShowFolderFiles(GetNodePath(item));
}

// False only for a zip layout with UseArch off. Any other layout gives true whatever UseArch says.
bool TBackupEditor::PreviewChecksArchive() const {
  return !IsZipLayout(task_.Task.Dest.DestMode) || task_.Task.Mode.UseArch;
}

// Does nothing without a current entry. Both "to be backed up" commands pass backupView and the
// result of PreviewChecksArchive; the plain selection previews pass false for both.
void TBackupEditor::ShowEntryPreview(const QString& title, bool inverse, bool backupView, bool checkArchive) {
  const TExtensionList* entry = CurrentEntry();
  if (!entry) return;
  std::vector<TSelectionLine> lines;
  int count = 0;
  int64_t size = 0;
  ShowStatusWindow(title, Tr("Scanning directories"), false, 0);
  task_.ListSelection(entry->SPath, QString(), QString(), false, inverse, false, checkArchive, count, size, lines,
                      *entry);
  HideStatusWindow();
  TPreviewOptions options = 0;
  // The exclude option needs both an inverse listing and an entry with IncludeDirs set; an inverse
  // preview of an entry without it opens with no such option.
  if (inverse && entry->IncludeDirs) options |= PreviewOptions({poExclude});
  if (entry->TmPeriod.TmRef == trCreate) options |= PreviewOptions({poShowCrTm});
  if (backupView) options |= PreviewOptions({poNotEmpty});
  dialogs_.ShowPreview(title, entry->SPath, TotalsText(task_, count, size), options, lines);
}

void TBackupEditor::PreviewBtnClick() { ShowEntryPreview(Tr("Preview of backup selection"), false, false, false); }

void TBackupEditor::pmiExludePreviewClick() { ShowEntryPreview(Tr("Preview of excluded files"), true, false, false); }

void TBackupEditor::pmiBackupPreviewClick() {
  ShowEntryPreview(Tr("Preview of files to be backed up"), false, true, PreviewChecksArchive());
}

void TBackupEditor::pmiNoBackupPreviewClick() {
  ShowEntryPreview(Tr("Preview of files not to be backed up"), true, true, PreviewChecksArchive());
}

void TBackupEditor::pmiBackupInfoClick() {
  // Only an empty list stops here. A list with no selected entry still opens the preview, with a
  // count and size of 0.
  if (task_.SourceList.empty()) return;
  const QString title = Tr("Preview of files to be backed up");
  std::vector<TSelectionLine> lines;
  int count = 0;
  int64_t size = 0;
  ShowStatusWindow(title, Tr("Scanning directories"), false, 0);
  // The counters and the line list live outside the loop and go into each scan, so the single
  // total relies on ListSelection adding to them and not starting afresh.
  for (const auto& entry : task_.SourceList)
    if (entry->Selected)
      task_.ListSelection(entry->SPath, QString(), QString(), false, false, true, PreviewChecksArchive(), count, size,
                          lines, *entry);
  HideStatusWindow();
  dialogs_.ShowPreview(title, Tr("All selected directories"), TotalsText(task_, count, size),
                       PreviewOptions({poNotEmpty, poNoDirSel}), lines);
}
