/*
 * Runs three modal dialogs that choose or show folders and files. ListDir is the common directory
 * reader behind the file view and the file selection. In the folder and file-selection dialogs,
 * Prepare copies the caller's data into the controls, RunModal waits, and the result is written
 * back only after OK. The file view instead keeps a root and a current folder and refills its list
 * on each move between them. The free functions at the end of each section wrap a dialog on the
 * stack, so it is gone when they return.
 */
#include "editor/ui/selection_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "editor/source_list.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/placeholders.h"
#include "foundation/program_identity.h"
#include "foundation/text_filter.h"
#include "foundation/translation.h"
#include "foundation/window_placement.h"
#include "platform/file_attributes.h"
#include "platform/file_find.h"
#include "platform/posix_file.h"
#include "program/placeholder_choice.h"
#include "program/program_folders.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/placeholder_dialog.h"
#include "widgets/shell_dir_dialog.h"
#include "widgets/show_message_dlg.h"

namespace {

// Returns the same pointer with its own type, so a widget can be created, named and assigned in
// one expression.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

struct TDirEntry {
  QString Name;
  bool Folder = false;
  int64_t Size = 0;
};

// The folders, then the files of Dir, each sorted by name.
std::vector<TDirEntry> ListDir(const QString& dir, bool withFolders) {
  // If the first search finds nothing, the loop is skipped and the result is empty; the caller
  // cannot tell an empty folder from one that could not be read.
  std::vector<TDirEntry> entries;
  TSearchRec sr;
  if (FindFirst(AddTrailingDelimiter(dir) + QStringLiteral("*.*"), faAnyFile, sr) == 0) {
    do {
      // Skips "." and "..", which would otherwise show up as subfolders.
      if (!IsNotDotDir(sr.Name)) continue;
      const bool folder = (sr.Attr & faDirectory) != 0;
      if (folder && !withFolders) continue;
      entries.push_back({sr.Name, folder, sr.Size});
    } while (FindNext(sr) == 0);
  }
  FindClose(sr);
  // Folders sort before files, and names ignore case: folder "z", then "a.txt", then "B.txt".
  // Names differing only in case count as equal, so their order among themselves is not fixed.
  std::sort(entries.begin(), entries.end(), [](const TDirEntry& a, const TDirEntry& b) {
    if (a.Folder != b.Folder) return a.Folder;
    return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
  });
  return entries;
}

}  // namespace

// ---- folder with placeholders

TPhDirDialog::TPhDirDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel", "doc-open"}) {
  setObjectName(QStringLiteral("PhDirDialog"));
  setWindowTitle(N_("Select directory to be backed up"));
  auto* layout = new QVBoxLayout(this);
  laHint = Named(new QLabel(this), "laHint");
  laHint->setProperty("vkNoTranslate", true);
  laHint->setWordWrap(true);
  layout->addWidget(laHint);
  auto* row = new QHBoxLayout;
  edFolder = Named(new QLineEdit(this), "edFolder");
  edFolder->setToolTip(N_("Directory to be backed up"));
  edFolder->setMinimumWidth(360);
  row->addWidget(edFolder, 1);
  bbDirMode = AddSpeedButton(QStringLiteral("bbDirMode"), N_("Select directory"), QStringLiteral("doc-open"));
  bbPlaceholder = AddSpeedButton(QStringLiteral("bbPlaceholder"), N_("Insert placeholder"), QString());
  // A plain text button, hence the empty icon name above.
  bbPlaceholder->setText(QStringLiteral("%"));
  bbPlaceholder->setProperty("vkNoTranslate", true);
  row->addWidget(bbDirMode);
  row->addWidget(bbPlaceholder);
  layout->addLayout(row);
  layout->addLayout(AddOkCancelRow());
  connect(bbDirMode, &QToolButton::clicked, this, [this] { bbDirModeClick(); });
  connect(bbPlaceholder, &QToolButton::clicked, this, [this] { bbPlaceholderClick(); });
  FinishCreate();
  // Measured while the hint label still counts in the layout; Prepare subtracts the label's height
  // when there is no caption.
  designHeight_ = sizeHint().height();
}

void TPhDirDialog::Prepare(QPoint aPos, const QString& aCaption, const QString& dir) {
  edFolder->setText(dir);
  laHint->setText(aCaption);
  laHint->setVisible(!aCaption.isEmpty());
  layout()->activate();
  // With a design height of 120 and a hint 18 high, an empty caption gives 102. The width stays as
  // it is.
  resize(width(), aCaption.isEmpty() ? designHeight_ - laHint->sizeHint().height() : designHeight_);
  // Placed after the resize, when the window has its final height.
  PlaceAt(aPos);
}

bool TPhDirDialog::Execute(QPoint aPos, const QString& aCaption, QString& dir) {
  Prepare(aPos, aCaption, dir);
  if (RunModal() != mrOk) return false;
  // The text is taken as typed, with its placeholders unexpanded and without a check that the
  // folder exists.
  dir = edFolder->text();
  return true;
}

void TPhDirDialog::bbDirModeClick() {
  // Placeholders are expanded only to find a folder to start browsing from; the edit keeps its
  // text unless a folder is chosen.
  QString dir = NearestExistingDir(ReplaceFolderPlaceholders(edFolder->text()), GetUserDocumentsDir());
  // The chosen folder replaces the whole text, placeholders included. Its trailing delimiter is
  // dropped, except where nothing would remain: "/home/a/" becomes "/home/a", but "/" stays "/".
  if (SelectShellDirectory(Tr("Select directory to be backed up"), true, false, QString(), dir))
    edFolder->setText(ExcludeTrailingPathDelimiter(dir).isEmpty() ? dir : ExcludeTrailingPathDelimiter(dir));
}

void TPhDirDialog::bbPlaceholderClick() {
  const QString placeholder = SelectPlaceholder(ScreenBottomRight(bbPlaceholder), ptPath, QString());
  // Goes in at the caret, unlike the folder choice, which replaces everything. The test matters
  // because inserting an empty string would still delete selected text.
  if (!placeholder.isEmpty()) edFolder->insert(placeholder);
}

bool SelectSourceDir(QPoint aPos, const QString& aCaption, QString& dir) {
  // The active window becomes the parent; it may be null, and the dialog then has none.
  TPhDirDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aPos, aCaption, dir);
}

// ---- files of a folder

TShowFilesDialog::TShowFilesDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "folder-up"}) {
  setObjectName(QStringLiteral("ShowFilesDialog"));
  setWindowTitle(N_("Show files"));
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  pnTop = Named(new QLabel(this), "pnTop");
  pnTop->setProperty("vkNoTranslate", true);
  pnTop->setFrameShape(QFrame::StyledPanel);
  top->addWidget(pnTop, 1);
  btnDirUp = AddSpeedButton(QStringLiteral("btnDirUp"), N_("One directory up"), QStringLiteral("folder-up"));
  top->addWidget(btnDirUp);
  layout->addLayout(top);
  lvFiles = Named(new QTreeWidget(this), "lvFiles");
  lvFiles->setRootIsDecorated(false);
  lvFiles->setHeaderLabels({N_("Name"), N_("Size")});
  lvFiles->setProperty("vkNoTranslate", true);
  // The name takes what the size leaves.
  lvFiles->header()->setStretchLastSection(false);
  // Stretching column 0 needs the last-section stretch switched off above, or the size column
  // would grow as well.
  lvFiles->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  lvFiles->header()->resizeSection(1, 100);
  layout->addWidget(lvFiles, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  TKtButton* close = AddButton(QStringLiteral("OKBtn"), N_("Close"), QStringLiteral("ok"), mrOk);
  close->setDefault(true);
  bottom->addWidget(close);
  layout->addLayout(bottom);
  resize(560, 420);
  connect(btnDirUp, &QToolButton::clicked, this, [this] { btnDirUpClick(); });
  // The UserRole data of column 0 is the folder flag set by ShowCurrent. A double click on a file
  // does nothing.
  connect(lvFiles, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (item && item->data(0, Qt::UserRole).toBool()) OpenFolder(item->text(0));
  });
  FinishCreate();
}

bool TShowFilesDialog::Show(const QString& aTitle, const QString& dir, bool modal) {
  setWindowTitle(aTitle.isEmpty() ? Tr("Show files") : aTitle);
  // Checked before any state changes, so after a failure root_, current_ and the list are as they
  // were, though the window title is already set.
  if (dir.isEmpty() || !DirectoryExists(dir)) {
    ErrorDialog(Format(Tr("Directory not found:\n%s!"), {dir}));
    return false;
  }
  // The trailing delimiter lets the prefix test in btnDirUpClick compare whole folder names:
  // "/a/b/" is not a prefix of "/a/bc/".
  root_ = current_ = AddTrailingDelimiter(dir);
  ShowCurrent();
  if (modal) RunModal();
  return true;
}

void TShowFilesDialog::OpenFolder(const QString& name) {
  // A name is one step down: no delimiter, no "." or "..".
  if (name.contains(u'/') || !IsNotDotDir(name)) return;
  const QString dir = AddTrailingDelimiter(current_ + name);
  // The folder may have gone since the list was filled; the view then stays where it is.
  if (!DirectoryExists(dir)) return;
  current_ = dir;
  ShowCurrent();
}

void TShowFilesDialog::btnDirUpClick() {
  if (current_ == root_) return;
  // The delimiter has to go first, or ExtractFilePath would return the same folder: "/a/b/c/"
  // becomes "/a/b/c", then "/a/b/".
  current_ = AddTrailingDelimiter(ExtractFilePath(ExcludeTrailingPathDelimiter(current_)));
  // Falls back to the root should the step up lead outside it.
  if (!current_.startsWith(root_)) current_ = root_;
  ShowCurrent();
}

void TShowFilesDialog::ShowCurrent() {
  // The path is shown without its trailing delimiter, except for "/", which would become empty.
  const QString shown = ExcludeTrailingPathDelimiter(current_).isEmpty() ? current_
                                                                          : ExcludeTrailingPathDelimiter(current_);
  pnTop->setText(shown);
  lvFiles->setToolTip(Tr("Directory:") + QStringLiteral(" ") + shown);
  btnDirUp->setEnabled(current_ != root_);
  // The list is rebuilt from disk on each call, so changes made outside the dialog appear after
  // the next move.
  lvFiles->clear();
  const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon), file = style()->standardIcon(QStyle::SP_FileIcon);
  for (const TDirEntry& e : ListDir(current_, true)) {
    // Folders get an empty size text; files show the plain number, without a unit.
    auto* item = new QTreeWidgetItem(lvFiles, {e.Name, e.Folder ? QString() : QString::number(e.Size)});
    item->setIcon(0, e.Folder ? folder : file);
    // Read back by the double-click handler to tell folders from files.
    item->setData(0, Qt::UserRole, e.Folder);
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  }
}

void ShowDirFiles(const QString& aTitle, const QString& dir) {
  TShowFilesDialog dialog(QApplication::activeWindow());
  // The result can be ignored, as Show has already reported a missing folder.
  dialog.Show(aTitle, dir);
}

// ---- files of a files-only entry

TSelectFilesDialog::TSelectFilesDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel"}) {
  setObjectName(QStringLiteral("SelectFilesDialog"));
  setWindowTitle(N_("Files to be backed up"));
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  auto* pathRow = new QHBoxLayout;
  auto* laPath = Named(new QLabel(N_("Directory:"), this), "laPath");
  lePath = Named(new QLineEdit(this), "lePath");
  lePath->setReadOnly(true);
  lePath->setProperty("vkNoTranslate", true);
  laPath->setBuddy(lePath);
  pathRow->addWidget(laPath);
  pathRow->addWidget(lePath, 1);
  layout->addLayout(pathRow);
  auto* grid = new QGridLayout;
  auto* laSelected = Named(new QLabel(N_("Selected files:"), this), "laSelected");
  auto* laExisting = Named(new QLabel(N_("Existing files:"), this), "laExisting");
  lbFiles = Named(new QListWidget(this), "lbFiles");
  FileListBox = Named(new QListWidget(this), "FileListBox");
  // Extended selection lets one click on "<" or ">" move several names.
  for (QListWidget* list : {lbFiles, FileListBox}) {
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setProperty("vkNoTranslate", true);
  }
  laSelected->setBuddy(lbFiles);
  laExisting->setBuddy(FileListBox);
  btnAdd = AddSpeedButton(QStringLiteral("btnAdd"), N_("Add selected files"), QString());
  btnRemove = AddSpeedButton(QStringLiteral("btnRemove"), N_("Remove selected files"), QString());
  btnAdd->setText(QStringLiteral("<"));
  btnRemove->setText(QStringLiteral(">"));
  for (QToolButton* b : {btnAdd, btnRemove}) b->setProperty("vkNoTranslate", true);
  auto* buttons = new QVBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnAdd);
  buttons->addWidget(btnRemove);
  buttons->addStretch(1);
  grid->addWidget(laSelected, 0, 0);
  grid->addWidget(laExisting, 0, 2);
  grid->addWidget(lbFiles, 1, 0);
  grid->addLayout(buttons, 1, 1);
  grid->addWidget(FileListBox, 1, 2);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
  layout->addLayout(grid, 1);
  cbInvert = Named(new QCheckBox(N_("Backup all files except the selected"), this), "cbInvert");
  layout->addWidget(cbInvert);
  layout->addLayout(AddOkCancelRow());
  resize(600, 420);
  connect(btnAdd, &QToolButton::clicked, this, [this] { btnAddClick(); });
  connect(btnRemove, &QToolButton::clicked, this, [this] { btnRemoveClick(); });
  // A double click acts on the whole selection through the same handlers as the buttons.
  connect(FileListBox, &QListWidget::itemDoubleClicked, this, [this] { btnAddClick(); });
  connect(lbFiles, &QListWidget::itemDoubleClicked, this, [this] { btnRemoveClick(); });
  FinishCreate();
}

void TSelectFilesDialog::Prepare(QPoint aPos, const QString& dir, const TTextFilter& aFilter) {
  // One negative coordinate is enough to centre: (-1, 200) is treated like (-1, -1).
  PlaceAt(aPos.x() < 0 || aPos.y() < 0 ? MainFormCenterPos : aPos);
  lePath->setText(dir);
  FileListBox->clear();
  // Files only: the entry being edited has no subfolders to choose from.
  for (const TDirEntry& e : ListDir(dir, false)) FileListBox->addItem(e.Name);
  // Any mode other than fmExclude leaves the box clear.
  cbInvert->setChecked(aFilter.GetMode() == fmExclude);
  lbFiles->clear();
  // The filter is turned back into single names. They are not compared with the folder, so a
  // chosen file that no longer exists stays listed until it is removed.
  lbFiles->addItems(FilesFilterNames(aFilter.GetFilter(), aFilter.GetRegular()));
}

bool TSelectFilesDialog::Execute(QPoint aPos, const QString& dir, TTextFilter& aFilter) {
  Prepare(aPos, dir, aFilter);
  if (RunModal() != mrOk) return false;
  Store(aFilter);
  return true;
}

void TSelectFilesDialog::Store(TTextFilter& aFilter) const {
  QStringList names;
  // All listed names are stored, whether or not they are highlighted.
  for (int i = 0; i < lbFiles->count(); ++i) names << lbFiles->item(i)->text();
  // Names holding mask syntax go into an expression that matches them alone.
  const TFilesFilter filter = FilesFilter(names);
  aFilter.SetRegular(filter.Regular);
  aFilter.SetFilter(filter.Text);
  // Only the two modes the check box can express are written.
  aFilter.SetMode(cbInvert->isChecked() ? fmExclude : fmInclude);
}

void TSelectFilesDialog::btnAddClick() {
  // Walks the list from top to bottom, so names are added in display order and not in the order
  // they were clicked.
  for (int i = 0; i < FileListBox->count(); ++i) {
    const QString name = FileListBox->item(i)->text();
    // Skips names already chosen. The match is case-sensitive, so "A.txt" and "a.txt" can both be
    // added, as they may be two different files.
    if (FileListBox->item(i)->isSelected() && lbFiles->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
      lbFiles->addItem(name);
  }
}

// Deleting an item also takes it out of its list widget. selectedItems returns a separate list, so
// the deletes do not disturb the loop. The existing files on the right are not touched.
void TSelectFilesDialog::btnRemoveClick() { qDeleteAll(lbFiles->selectedItems()); }

bool SelectFilesAt(QPoint aPos, const QString& dir, TTextFilter& aFilter) {
  TSelectFilesDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aPos, dir, aFilter);
}

// Passes the centre marker that Prepare also uses for negative positions.
bool SelectFiles(const QString& dir, TTextFilter& aFilter) { return SelectFilesAt(MainFormCenterPos, dir, aFilter); }
