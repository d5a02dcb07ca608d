// The editor's list of source entries: item texts and hints, adding folders
// and files (buttons, the folder tree, the dialogs, drops), moving and
// sorting, availability and the display of the current entry.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>

#include <optional>
#include <utility>

#include "editor/source_list.h"
#include "editor/task_checks.h"
#include "editor/ui/backup_editor.h"
#include "engine/core/prompter.h"
#include "engine/core/run_host.h"
#include "foundation/directory_walk.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/placeholders.h"
#include "foundation/program_identity.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "platform/file_attributes.h"
#include "platform/mount_watch.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "program/vk_settings.h"
#include "run/run_texts.h"
#include "run/volume_paths.h"
#include "task/backup_task.h"
#include "widgets/folder_tree.h"
#include "widgets/style_utils.h"

namespace {

// Keeps the visible list of source entries in step with task_.SourceList, where row i of
// SelectedDirBox stands for entry i. Commands change the vector first, then FillSourceItems
// rebuilds the rows and ShowSourceEntry scans and displays one entry. Three members hold this
// together: fillingSources_ silences the list's signals while code changes it, UpdateBusy keeps a
// second display from starting inside a running one, and LastIndex remembers the row last shown.
// Buttons, drops and dialogs that add something all end in AddSourceDir.
constexpr int kSubDirsPage = 0;

// An item of the source list: the list's own check box, then the text 5
// pixels further on; a selected item in the selection colours, an unavailable
// (disabled) one in grey.
class TSourceItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The text is taken out of the option first, so the style draws only the background and the
  // check box, and the text is then painted here in its own place and colour.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    const bool selected = opt.state & QStyle::State_Selected;
    // Both groups get the same colours, so a selected row looks the same when the window loses the
    // focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      opt.palette.setColor(group, QPalette::Highlight, ListSelectionColor());
      opt.palette.setColor(group, QPalette::HighlightedText, ListSelectionTextColor());
    }
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    QColor pen = selected ? ListSelectionTextColor() : opt.palette.color(QPalette::Active, QPalette::Text);
    // Comes after the selection colour on purpose: a disabled item is grey even when it is
    // selected.
    if (!(opt.state & QStyle::State_Enabled)) pen = opt.palette.color(QPalette::Disabled, QPalette::Text);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(5, 0, 0, 0);
    painter->save();
    painter->setPen(pen);
    painter->setFont(opt.font);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
  }
};

}  // namespace

// Returns null when no row is current or the row has no entry. The list keeps ownership, so the
// pointer is good only until the entry is erased.
TExtensionList* TBackupEditor::CurrentEntry() const {
  const int row = SelectedDirBox->currentRow();
  return row >= 0 && row < int(task_.SourceList.size()) ? task_.SourceList[size_t(row)].get() : nullptr;
}

QString TBackupEditor::GetSourceItemText(const TExtensionList& entry, bool shortForm, bool withCounts) const {
  // Before the window is shown, the plain path is enough; the fitted text depends on the width of
  // the list.
  if (!isVisible()) return entry.VPath;
  const QString info = entry.IsAvailable ? GetSelectionInfo(entry, shortForm, task_.Prefs.LogSettings)
                                         : QStringLiteral(" (") + Tr("not available") + u')';
  // With NoVolCheck the path stands alone, otherwise the volume name is worked into it.
  QString path = task_.Task.Scanning.NoVolCheck ? entry.VPath : MakeVolumePathFor(entry.VPath, entry.VName);
  QString text;
  if (shortForm) {
    const QFontMetrics metrics = SelectedDirBox->fontMetrics();
    // Room beside the check box and the item's margins.
    const int room = SelectedDirBox->viewport()->width() - 2 * metrics.height() - 10;
    text = FitSourceText(path, info, [&](const QString& s) { return metrics.horizontalAdvance(s) <= room; });
  } else {
    text = ReplaceFolderPlaceholders(path) + info;
  }
  if (withCounts)
    text += QStringLiteral("\n   ") + CountTextWithStr(Tr("No files"), Tr("1 file totaling %s"), Tr("%u files totaling %s"),
                                                       std::max(entry.ICount, 0), task_.SizeText(entry.IBytes), true);
  return text;
}

// Selects a row without running SelectedDirBoxClick. The flag is cleared at the end whatever it
// was before, so this must not be called in the middle of a longer silenced change.
void TBackupEditor::SetCurrentSourceRow(int row) {
  fillingSources_ = true;
  SelectedDirBox->setCurrentRow(row);
  fillingSources_ = false;
}

void TBackupEditor::FillSourceItems() {
  // Read before clear(), which drops the current row.
  const int row = SelectedDirBox->currentRow();
  fillingSources_ = true;
  SelectedDirBox->clear();
  for (const auto& entry : task_.SourceList) {
    auto* item = new QListWidgetItem(GetSourceItemText(*entry, true, false), SelectedDirBox);
    // An unavailable entry can be neither selected nor ticked, yet still shows its tick. Other
    // methods read the enabled flag as the mark of availability.
    item->setFlags(entry->IsAvailable ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable)
                                      : Qt::ItemIsUserCheckable);
    item->setCheckState(entry->Selected ? Qt::Checked : Qt::Unchecked);
  }
  // If the earlier row is gone or has become unavailable, no row is current afterwards, and
  // callers must expect that.
  if (row >= 0 && row < SelectedDirBox->count() && (SelectedDirBox->item(row)->flags() & Qt::ItemIsEnabled))
    SelectedDirBox->setCurrentRow(row);
  fillingSources_ = false;
}

void TBackupEditor::UpdateSourceAvailability() {
  // The leading :: selects the free function; without it the name would mean this member, which
  // takes no arguments.
  const std::vector<int> changed = ::UpdateSourceAvailability(task_);
  FillSourceItems();
  UpdateReplaceItems();
  // A lone entry that came or went is scanned and shown at once; with several entries only the
  // rows are refreshed.
  if (task_.SourceList.size() == 1 && !changed.empty()) RefreshCurrentSource(true, true, true);
}

void TBackupEditor::HandleDeviceChange() {
  if (isVisible()) UpdateSourceAvailability();
}

// Scans the entry if it is ticked and a scan is forced or due, then refreshes its row, the totals,
// the type lists and the folder tree. With keepSelected false the entry is displayed although no
// row stays current.
void TBackupEditor::ShowSourceEntry(int index, bool interactive, bool forceScan, bool rebuildTree, bool keepSelected) {
  // Scans pump events: a display queued meanwhile must not start a second one.
  if (UpdateBusy || index < 0 || index >= int(task_.SourceList.size())) return;
  TExtensionList& entry = *task_.SourceList[size_t(index)];
  // Its row is disabled and cannot be the current one.
  if (!entry.IsAvailable) keepSelected = false;
  UpdateBusy = true;
  // Filling the controls may alter the edit status, so it is kept here and put back at the end;
  // looking at an entry is not an edit.
  const TEditStatus status = task_.EditStatus;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  {
    // A scan without its status window follows a change of a control, often
    // the focus leaving a field for a pressed button: the button's click
    // must come whole after it, or Save would lose its first click.
    std::optional<TInputHold> hold;
    if (!interactive) hold.emplace();
    // DoUpdate is cleared only after a successful scan, so a failed one is tried again at the next
    // display.
    if ((forceScan || entry.DoUpdate) && entry.Selected && task_.ScanSourceDir(entry, interactive)) entry.DoUpdate = false;
  }
  SetCurrentSourceRow(keepSelected ? index : -1);
  if (keepSelected) SelectedDirBox->item(index)->setText(GetSourceItemText(entry, true, false));
  ShowTotals();
  ShowTypeLists(entry);
  ShowSubDirTree(&entry, rebuildTree);
  // Depends on the row set above, because CurrentEntry reads it from the list.
  if (CurrentEntry() == &entry) ShowFileSelection();
  if (CurrentEntry() != &entry) {
    // The totals of the entry shown, though no item stays selected.
    NoAutoUpdate = NeedsManualScan(entry);
    for (QPushButton* b : {btnUpdate, btnFilesUpdate, btnTypesUpdate}) b->setEnabled(NoAutoUpdate);
  }
  SetEditStatus(status);
  QApplication::restoreOverrideCursor();
  UpdateBusy = false;
}

// Without a current row the first available entry is tried; if there is none, nothing happens.
void TBackupEditor::RefreshCurrentSource(bool interactive, bool forceScan, bool rebuildTree) {
  if (task_.SourceList.empty()) return;
  if (SelectedDirBox->currentRow() < 0) SelectFirstAvailableSource();
  const int row = SelectedDirBox->currentRow();
  if (row >= 0) ShowSourceEntry(row, interactive, forceScan, rebuildTree, true);
}

void TBackupEditor::btnUpdateClick() {
  // The entry is rescanned before the availability check, which rebuilds all the rows.
  RefreshCurrentSource(true, true, true);
  UpdateSourceAvailability();
}

void TBackupEditor::UpdateItemClick() {
  pcMain->setCurrentWidget(tsDirectories);
  btnUpdateClick();
  itUpdateTreeClick();
}

void TBackupEditor::itUpdateTreeClick() {
  QTreeWidgetItem* current = ShellTreeView->currentItem();
  if (!current) return;
  ShellTreeView->Refresh(current);
  ShellTreeView->scrollToItem(current);
}

// Does nothing while NoAutoUpdate is set; such an entry waits for one of the update buttons. The
// scan runs without its status window.
void TBackupEditor::AutoUpdateSelection() {
  if (!NoAutoUpdate) RefreshCurrentSource(false, true, true);
}

// Returns the index of the new entry, or a negative value if none was added. The display is
// refreshed in both cases.
int TBackupEditor::AddSourceDir(const QString& dir, bool filesOnly) {
  const auto sortKey = [this](const TExtensionList& e) { return GetSourceItemText(e, false, false); };
  // The new entry goes below the current one: row 2 gives position 3, and no current row gives -1
  // + 1 = 0, the top. The sort key is passed only while sorting is on.
  const int result = session_.AddSource(dir, filesOnly, SelectedDirBox->currentRow() + 1,
                                        SortDirs ? std::function<QString(const TExtensionList&)>(sortKey) : nullptr);
  if (result >= 0) {
    FillSourceItems();
    // An unavailable entry stays in the list but does not become current, so callers cannot assume
    // that CurrentEntry is the new one.
    if (task_.SourceList[size_t(result)]->IsAvailable) {
      SetCurrentSourceRow(result);
      LastIndex = result;
    }
  }
  UpdateReplaceItems();
  if (SelectedDirBox->currentRow() >= 0) ShowSourceEntry(SelectedDirBox->currentRow(), true, false, true, true);
  ShowTotals();
  ApplyDestMode();
  return result;
}

// Each folder among the files becomes an entry of its own, with a filter that includes just the
// names picked from it.
void TBackupEditor::AddSourceFiles(const QStringList& files) {
  for (const TFileGroup& group : GroupFilesByFolder(files)) {
    if (AddSourceDir(group.Dir, true) < 0) continue;
    TExtensionList* entry = CurrentEntry();
    // AddSourceDir may have left another entry current. Without this comparison the filter would
    // be set on the wrong folder.
    if (!entry || entry->SPath != ReplaceFolderPlaceholders(group.Dir)) continue;
    const TFilesFilter filter = FilesFilter(group.Names);
    entry->FFilter->SetRegular(filter.Regular);
    entry->FFilter->SetFilter(filter.Text);
    entry->FFilter->SetMode(fmInclude);
    // AddSourceDir showed the entry before it had its filter, so its figures must be worked out
    // again.
    entry->DoUpdate = true;
    SelectedDirBox->currentItem()->setText(GetSourceItemText(*entry, true, false));
    RefreshCurrentSource(!NoAutoUpdate, true, true);
  }
}

// Folders are added at once, while files are collected first so that those of one folder share an
// entry. A path that is neither is passed over.
void TBackupEditor::HandleDroppedFiles(const QStringList& paths) {
  activateWindow();
  raise();
  QStringList files;
  for (const QString& path : paths) {
    if (DirectoryExists(path))
      AddSourceDir(path, false);
    else if (FileExists(path))
      files << path;
  }
  if (!files.isEmpty()) AddSourceFiles(files);
}

void TBackupEditor::AddBtnClick() {
  const QStringList paths = ShellTreeView->SelectedPaths();
  // For a single folder the text of edFolder counts, not the tree, so a path can also be given
  // with nothing selected there.
  if (paths.size() == 1 || (paths.isEmpty() && !edFolder->text().isEmpty())) {
    AddSourceDir(edFolder->text(), false);
  } else if (paths.size() > 1) {
    const auto chosen = dialogs_.ChooseEntries(Tr("Add selected directories to task"),
                                               Tr("All selected items will be added to the list of the directories to be "
                                         "backed-up"),
                                      paths);
    if (chosen)
      for (int i : *chosen)
        if (i >= 0 && i < paths.size()) AddSourceDir(paths[i], false);
    ShellTreeView->clearSelection();
  }
  SetSelectionPage(kSubDirsPage);
  ShellTreeView->setFocus();
}

void TBackupEditor::AddDirBtnClick() {
  const QString start = NearestExistingDir(ReplaceFolderPlaceholders(edFolder->text()), GetUserDocumentsDir());
  const QString dir = dialogs_.ChooseFolder(Tr("Select directory to be backed up"), start);
  if (dir.isEmpty()) return;
  // A bare root would be empty without its delimiter, so it is passed on as chosen. If nothing was
  // added, the pages and the folder field stay as they are.
  if (AddSourceDir(ExcludeTrailingPathDelimiter(dir).isEmpty() ? dir : ExcludeTrailingPathDelimiter(dir), false) < 0)
    return;
  edFolder->setText(dir);
  pcMain->setCurrentWidget(tsDirectories);
  SetSelectionPage(kSubDirsPage);
  if (pcTools->currentWidget() == tsDirs) ShellTreeView->setFocus();
}

void TBackupEditor::btAddFileClick() {
  const QStringList files =
      dialogs_.ChooseFiles(Tr("Select files to be backed up"), ReplaceFolderPlaceholders(edFolder->text()));
  if (!files.isEmpty()) AddSourceFiles(files);
}

// Keeps the flag and the button alike. setChecked does not emit clicked, so SortBtnClick is not
// entered again. The value is returned so that a caller can switch and test in one step.
bool TBackupEditor::SetSortDirs(bool value) {
  SortDirs = value;
  SortBtn->setChecked(value);
  return value;
}

void TBackupEditor::UpBtnClick() { MoveCurrentSource(-1); }

void TBackupEditor::DownBtnClick() { MoveCurrentSource(1); }

void TBackupEditor::MoveCurrentSource(int delta) {
  const int row = SelectedDirBox->currentRow();
  if (SelectedDirBox->count() < 2 || row < 0) return;
  const int to = MoveSource(task_.SourceList, row, delta);
  // A negative result means that the entry could not move, so the list and the edit status are
  // left alone.
  if (to < 0) return;
  // An order made by hand ends automatic sorting; otherwise the next folder added would be sorted
  // in.
  SetSortDirs(false);
  // LastIndex follows its entry. Moving row 2 up to 1 turns a LastIndex of 2 into 1 and one of 1
  // into 2; other values stay.
  if (LastIndex == row || LastIndex == to) LastIndex = LastIndex == row ? to : row;
  FillSourceItems();
  SetCurrentSourceRow(to);
  SetEditStatus(esChanged);
}

void TBackupEditor::SortBtnClick() {
  if (task_.SourceList.empty()) {
    // The click may already have flipped the button, so it is set back to the real state.
    SortBtn->setChecked(SortDirs);
    return;
  }
  // Remembered by address, because sorting gives the entry another row.
  const TExtensionList* current = CurrentEntry();
  // Switching sorting off leaves the present order; only switching it on rearranges the list.
  if (SetSortDirs(!SortDirs))
    SortSources(task_.SourceList, [this](const TExtensionList& e) { return GetSourceItemText(e, false, false); });
  FillSourceItems();
  for (int i = 0; i < int(task_.SourceList.size()); ++i)
    if (task_.SourceList[size_t(i)].get() == current) SetCurrentSourceRow(i);
  LastIndex = SelectedDirBox->currentRow();
  SetEditStatus(esChanged);
}

// Brings the folder tree to the current entry's folder, but only while its page is showing. The
// page's change handler calls this again when the user returns to it.
void TBackupEditor::SyncShellTree() {
  if (pcTools->currentWidget() != tsDirs) return;
  const TExtensionList* entry = CurrentEntry();
  const QString path = entry ? entry->SPath : QString();
  // The order matters: a path already shown needs no move, and GoTo is tried only on a folder that
  // can be listed. If any of this fails, the tree starts again at the root.
  if (path != ShellTreeView->CurrentPath() &&
      (path.isEmpty() || !CanListDirectory(path) || !ShellTreeView->GoTo(path))) {
    ShellTreeView->SetRoots({{QStringLiteral("/"), QStringLiteral("/")}});
    ShellTreeView->setCurrentItem(ShellTreeView->topLevelItem(0));
  }
  QTreeWidgetItem* current = ShellTreeView->currentItem();
  ShellTreeView->Refresh(current);
  // Takes the path the tree really reached, which after a fallback to the root is not the entry's.
  edFolder->setText(ShellTreeView->CurrentPath());
  if (current) ShellTreeView->scrollToItem(current);
}

// Runs when the current row changes through the user; changes made by code are silenced by
// fillingSources_. Availability is tested afresh, since the folder may have come or gone after the
// list was filled.
void TBackupEditor::SelectedDirBoxClick(int row) {
  if (UpdateBusy || fillingSources_ || row < 0 || row >= int(task_.SourceList.size())) return;
  TExtensionList& entry = *task_.SourceList[size_t(row)];
  const bool available = IsSourceAvailable(task_, entry);
  if (available != entry.IsAvailable) {
    entry.IsAvailable = available;
    SelectedDirBox->item(row)->setText(GetSourceItemText(entry, true, false));
  }
  if (row == LastIndex) {
    SyncShellTree();
  } else if (available) {
    // The display follows once the click is handled.
    QTimer::singleShot(0, this, [this, row] {
      // The list may have become shorter by the time the timer fires, so the row is tested again.
      if (row < int(task_.SourceList.size())) ShowSourceEntry(row, true, true, true, true);
    });
    ShowSelectionPage(tsSubDir);
    ShowSidePage(tsDirs);
    SelectedDirBox->item(row)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // Set at once, although the display comes later, so that the calls in between already know the
    // new row.
    LastIndex = row;
  } else {
    SelectedDirBox->item(row)->setFlags(Qt::ItemIsUserCheckable);
    // The folder has gone, so its row is disabled and the selection returns to the entry last
    // shown.
    SetCurrentSourceRow(LastIndex);
  }
  UpdateReplaceItems();
}

namespace {

// Local paths of a text/uri-list, every byte of their names kept.
QStringList DroppedPaths(const QMimeData& mime) {
  QStringList paths;
  for (QByteArray line : mime.data(QStringLiteral("text/uri-list")).split('\n')) {
    // Lines of a text/uri-list end in CR LF; the split leaves the CR, which trimming removes.
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith('#') || !line.startsWith("file://")) continue;
    const qsizetype slash = line.indexOf('/', 7);
    if (slash < 0) continue;
    const QByteArray host = line.mid(7, slash - 7);
    if (!host.isEmpty() && host != "localhost") continue;
    // The percent codes are undone on bytes, before any conversion to text, so a name that is not
    // valid UTF-8 is not damaged on the way.
    paths << DecodeFileName(QByteArray::fromPercentEncoding(line.mid(slash)));
  }
  return paths;
}

}  // namespace

// Setting a page that is already current emits no change signal, so the tree is synchronised
// directly in that case.
void TBackupEditor::ShowSidePage(QWidget* page) {
  if (pcTools->currentWidget() == page)
    SyncShellTree();
  else
    pcTools->setCurrentWidget(page);  // the change handler syncs the tree
}

void TBackupEditor::ShowSelectionPage(QWidget* page) {
  pcSelection->setTabVisible(pcSelection->indexOf(tsTypes), TypesAvailable());
  // A request for the types page is ignored while its tab is hidden.
  if (page != tsTypes || TypesAvailable()) pcSelection->setCurrentWidget(page);
}

// Handles events of three watched widgets: the page tabs, the selection panel and the list's
// viewport. True stops the event here, false lets the widget see it too.
bool TBackupEditor::SourceListEvent(QObject* watched, QEvent* event) {
  if (watched == pcSelection->tabBar() && event->type() == QEvent::MouseButtonPress) {
    // The pages belong to an entry: none to show, or one being shown, keeps the page.
    if (UpdateBusy || SelectedDirBox->currentRow() < 0) return true;
    // A press on the tab already showing causes no page change, so its side page is brought back
    // from here.
    if (pcSelection->currentWidget() == tsTypes) ShowSidePage(tsFTypes);
    return false;
  }
  if (watched == pnSelections && event->type() == QEvent::Enter) QToolTip::hideText();
  if (watched != SelectedDirBox->viewport()) return false;
  switch (event->type()) {
    case QEvent::Leave: QToolTip::hideText(); return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      const bool fromTree = drag->source() == ShellTreeView && AddBtn->isEnabled();
      // A drag without a source comes from another program and must carry a list of files. A drag
      // that started in this list matches neither case and is refused.
      if (fromTree || (!drag->source() && drag->mimeData()->hasFormat(QStringLiteral("text/uri-list"))))
        drag->acceptProposedAction();
      else
        drag->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (drop->source() == ShellTreeView)
        AddBtnClick();
      else if (!drop->source())
        HandleDroppedFiles(DroppedPaths(*drop->mimeData()));
      drop->acceptProposedAction();
      return true;
    }
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      QListWidgetItem* item = SelectedDirBox->itemAt(help->pos());
      const int row = item ? SelectedDirBox->row(item) : -1;
      const bool held = QApplication::mouseButtons() != Qt::NoButton ||
                        (QApplication::keyboardModifiers() & Qt::ShiftModifier);
      if (!task_.Prefs.ViewSettings.ShowToolTips || held || UpdateBusy || row < 0 ||
          row >= int(task_.SourceList.size())) {
        QToolTip::hideText();
        return true;
      }
      const TExtensionList& entry = *task_.SourceList[size_t(row)];
      const QString whole = entry.IsAvailable ? GetSourceItemText(entry, false, true) : Tr("not available");
      // Dots mark a shortened text and a percent sign a placeholder; in both cases the row does
      // not show the full path.
      const bool partial = item->text().contains(QStringLiteral("...")) || item->text().contains(u'%');
      // The whole text over the item; the count line alone below it. Qt puts a tip (2, 16) off its point.
      const QRect rect = SelectedDirBox->visualItemRect(item);
      const QPoint at(20, partial ? rect.top() : rect.bottom());
      QToolTip::showText(SelectedDirBox->viewport()->mapToGlobal(at) - QPoint(2, 16),
                         partial ? whole : whole.section(u'\n', 1), SelectedDirBox->viewport(), rect);
      return true;
    }
    default: return false;
  }
}

void TBackupEditor::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
  // Minimising the editor takes the program's other visible windows along; menus are left out.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != this && w->isVisible() && !w->isMinimized() && !qobject_cast<QMenu*>(w)) w->showMinimized();
}

void TBackupEditor::ConnectSourceControls() {
  SelectedDirBox->setItemDelegate(new TSourceItemDelegate(SelectedDirBox));
  SelectedDirBox->viewport()->installEventFilter(this);
  pnSelections->installEventFilter(this);
  SelectedDirBox->viewport()->setAcceptDrops(true);
  SelectedDirBox->setAcceptDrops(true);
  SelectedDirBox->setDragEnabled(true);
  ShellTreeView->Hidden = true;
  ShellTreeView->SetRoots({{QStringLiteral("/"), QStringLiteral("/")}});
  ShellTreeView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ShellTreeView->setDragEnabled(true);
  connect(ShellTreeView, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (pcTools->currentWidget() != tsDirs) return;
    const QStringList paths = ShellTreeView->SelectedPaths();
    if (paths.size() > 1)
      edFolder->setText(Format(Tr("%u directories selected!"), {int(paths.size())}));
    else if (paths.size() == 1)
      edFolder->setText(paths.front());
    AddBtn->setEnabled(true);
  });
  connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
  connect(btFolder, &QPushButton::clicked, this, [this] { AddDirBtnClick(); });
  connect(btAddFile, &QPushButton::clicked, this, [this] { btAddFileClick(); });
  connect(pmiRescan, &QAction::triggered, this, [this] { btnUpdateClick(); });
  connect(itUpdateTree, &QAction::triggered, this, [this] { itUpdateTreeClick(); });
  connect(UpBtn, &QPushButton::clicked, this, [this] { UpBtnClick(); });
  connect(DownBtn, &QPushButton::clicked, this, [this] { DownBtnClick(); });
  connect(SortBtn, &QPushButton::clicked, this, [this] { SortBtnClick(); });
  for (QPushButton* b : {btnUpdate, btnFilesUpdate, btnTypesUpdate}) {
    // Off until ShowSourceEntry finds an entry that needs a manual scan.
    b->setEnabled(false);
    connect(b, &QPushButton::clicked, this, [this] { btnUpdateClick(); });
  }
  connect(SelectedDirBox, &QListWidget::currentRowChanged, this, [this](int row) { SelectedDirBoxClick(row); });
  connect(SelectedDirBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    const int row = SelectedDirBox->row(item);
    if (fillingSources_ || UpdateBusy || row < 0 || row >= int(task_.SourceList.size())) return;
    const bool checked = item->checkState() == Qt::Checked;
    // itemChanged also fires when a text or flag changes. The tick is the same then, and the task
    // must not be marked as changed.
    if (task_.SourceList[size_t(row)]->Selected == checked) return;
    task_.SourceList[size_t(row)]->Selected = checked;
    SetEditStatus(esChanged);
    ShowTotals();
  });
  connect(pcTools, &QTabWidget::currentChanged, this, [this] {
    if (pcTools->currentWidget() != tsDirs) return;
    SyncShellTree();
    AddBtn->setText(Tr("Add directory\nto task"));
  });
  pcSelection->tabBar()->installEventFilter(this);
  // A tab the user chose brings its side page; the program's own page changes do not.
  connect(pcSelection, &QTabWidget::tabBarClicked, this, [this] { selectionClicked_ = true; });
  connect(pcSelection, &QTabWidget::currentChanged, this, [this] {
    // Reads the mark and clears it in one step, so one click on a tab accounts for one page
    // change.
    if (!std::exchange(selectionClicked_, false)) return;
    const bool types = pcSelection->currentWidget() == tsTypes;
    // Excluded folders have changed, so the entry is scanned again before its types are shown; the
    // tree need not be rebuilt.
    if (types && task_.ExDirChanged) RefreshCurrentSource(true, true, false);
    ShowSidePage(types ? tsFTypes : tsDirs);
  });
  ConnectRemoveControls();
  // The callback refers to this window, and mounts_ owns the watch, so the two end together.
  mounts_ = std::make_unique<TMountWatch>([this] { HandleDeviceChange(); });
}
