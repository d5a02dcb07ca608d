/*
 * Lets the user pick a folder in a modal dialog where a tree, a path box and an optional file
 * panel follow one selection. Execute seeds the state, SelectFolder chooses a root and opens the
 * start path, and RunModal waits for the answer. A move in the tree goes through TreeChanged into
 * the path box; typing goes the other way, with selecting_ set so that the tree does not overwrite
 * the text. The path box, not the tree, holds the answer. One shared instance serves the free
 * functions, so settings_ and its history live on between calls, and done saves them when an INI
 * section is named.
 */
#include "widgets/shell_dir_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/directory_walk.h"
#include "foundation/format.h"
#include "foundation/number_format.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "foundation/window_placement.h"
#include "platform/file_find.h"
#include "platform/known_folders.h"
#include "platform/posix_file.h"
#include "platform/symbolic_links.h"
#include "platform/trash.h"
#include "platform/volumes.h"
#include "widgets/folder_tree.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/select_dlg.h"
#include "widgets/show_message_dlg.h"
#include "widgets/text_dialogs.h"
#include "widgets/translate_component.h"

namespace {

// Keeps at least one character, so "/" stays "/" and an empty path stays empty, while
// "/srv/data//" becomes "/srv/data".
QString WithoutTrailingDelimiter(const QString& path) {
  QString p = path;
  while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  return p;
}

QString PathOf(const QTreeWidgetItem* item) { return TFolderTree::PathOf(item); }

}  // namespace

TShellDirDialog::TShellDirDialog(QWidget* parent)
    : TCommonDialog(parent, {"network", "computer", "desktop", "documents", "home", "folder-up", "folder-new", "ok",
                             "cancel"}) {
  setObjectName(QStringLiteral("ShellDirDialog"));
  setWindowTitle(DN_("Select directory"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);

  Splitter = new QSplitter(this);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  Splitter->setChildrenCollapsible(false);
  auto* panelLeft = new QWidget(Splitter);
  panelLeft->setObjectName(QStringLiteral("PanelLeft"));
  auto* left = new QHBoxLayout(panelLeft);
  left->setContentsMargins(0, 0, 0, 0);
  auto* panRoot = new QVBoxLayout;
  spbNetwork = AddSpeedButton(QStringLiteral("spbNetwork"), DN_("Network"), QStringLiteral("network"));
  spbComputer = AddSpeedButton(QStringLiteral("spbComputer"), DN_("Computer"), QStringLiteral("computer"));
  spbDesktop = AddSpeedButton(QStringLiteral("spbDesktop"), DN_("Desktop"), QStringLiteral("desktop"));
  spbMyFiles = AddSpeedButton(QStringLiteral("spbMyFiles"), DN_("Documents"), QStringLiteral("documents"));
  const std::pair<TKtSpeedButton*, TDirRoot> roots[] = {
      {spbNetwork, drNetwork}, {spbComputer, drComputer}, {spbDesktop, drDesktop}, {spbMyFiles, drDocuments}};
  for (auto [button, root] : roots) {
    button->setText(button->toolTip());
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(32, 32));
    button->SetGroupIndex(1);
    button->setMinimumWidth(76);
    panRoot->addWidget(button);
    // The pair array ends with the constructor, so root is captured by value. The click only
    // changes the root; it opens no folder of its own.
    connect(button, &QToolButton::clicked, this, [this, root] {
      SetRoot(root);
      ShellTreeView->setFocus();
    });
  }
  panRoot->addStretch(1);
  left->addLayout(panRoot);
  ShellTreeView = new TFolderTree(panelLeft);
  ShellTreeView->setObjectName(QStringLiteral("ShellTreeView"));
  ShellTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  left->addWidget(ShellTreeView, 1);
  ShellListView = new QTreeWidget(Splitter);
  ShellListView->setObjectName(QStringLiteral("ShellListView"));
  ShellListView->setRootIsDecorated(false);
  ShellListView->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size")});
  ShellListView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  ShellListView->setSortingEnabled(true);
  ShellListView->hide();
  layout->addWidget(Splitter, 1);

  auto* dirRow = new QHBoxLayout;
  auto* dirLabel = new QLabel(DN_("Directory:"), this);
  dirLabel->setObjectName(QStringLiteral("Label1"));
  dirRow->addWidget(dirLabel);
  cbxSelectedDir = new QComboBox(this);
  cbxSelectedDir->setObjectName(QStringLiteral("cbxSelectedDir"));
  cbxSelectedDir->setEditable(true);
  // Pressing Enter in the box must not add the typed text to the drop-down; entries come from
  // settings_.History, which grows only on OK.
  cbxSelectedDir->setInsertPolicy(QComboBox::NoInsert);
  cbxSelectedDir->setMaxVisibleItems(kDirHistoryCount);
  cbxSelectedDir->setToolTip(DN_("Directory"));
  cbxSelectedDir->setProperty("vkNoTranslate", true);
  dirLabel->setBuddy(cbxSelectedDir);
  dirRow->addWidget(cbxSelectedDir, 1);
  spbHome = AddSpeedButton(QStringLiteral("spbHome"), DN_("Go to default folder"), QStringLiteral("home"));
  spbUp = AddSpeedButton(QStringLiteral("spbUp"), DN_("One folder up"), QStringLiteral("folder-up"));
  spbNew = AddSpeedButton(QStringLiteral("spbNew"), DN_("Create new folder"), QStringLiteral("folder-new"));
  for (TKtSpeedButton* b : {spbHome, spbUp, spbNew}) dirRow->addWidget(b);
  layout->addLayout(dirRow);

  auto* bottom = new QHBoxLayout;
  cbxFiles = new QCheckBox(DN_("Show files"), this);
  cbxFiles->setObjectName(QStringLiteral("cbxFiles"));
  bottom->addWidget(cbxFiles);
  laVolHint = new QLabel(this);
  laVolHint->setObjectName(QStringLiteral("laVolHint"));
  laVolHint->setProperty("vkNoTranslate", true);
  bottom->addWidget(laVolHint, 1);
  btbOK = AddButton(QStringLiteral("btbOK"), DN_("OK"), QStringLiteral("ok"), mrNone);
  btbOK->setDefault(true);
  btbCancel = AddButton(QStringLiteral("btbCancel"), DN_("Cancel"), QStringLiteral("cancel"), mrCancel);
  bottom->addWidget(btbOK);
  bottom->addWidget(btbCancel);
  layout->addLayout(bottom);

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  auto addAction = [this](const char* name, const char* text) {
    QAction* a = PopupMenu->addAction(QString::fromLatin1(text));
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  QAction* itmCreate = addAction("itmCreate", DN_("Create folder"));
  QAction* itmDelete = addAction("itmDelete", DN_("Delete folder"));
  PopupMenu->addSeparator();
  QAction* itmUpdate = addAction("itmUpdate", DN_("Update"));
  addAction("cancel1", DN_("Cancel"));
  connect(itmCreate, &QAction::triggered, this, &TShellDirDialog::NewClick);
  connect(itmDelete, &QAction::triggered, this, &TShellDirDialog::DeleteClick);
  connect(itmUpdate, &QAction::triggered, this, &TShellDirDialog::RefreshSelected);
  // The menu commands work on the current item, so the folder under the pointer is made current
  // first. A click beside the items keeps the old selection. The refresh runs before the menu
  // opens, so the user decides on the present state.
  connect(ShellTreeView, &QWidget::customContextMenuRequested, this, [this](QPoint pos) {
    if (QTreeWidgetItem* item = ShellTreeView->itemAt(pos)) ShellTreeView->setCurrentItem(item);
    RefreshSelected();
    PopupMenu->exec(ShellTreeView->viewport()->mapToGlobal(pos));
  });

  connect(ShellTreeView, &QTreeWidget::currentItemChanged, this, &TShellDirDialog::TreeChanged);
  // textEdited comes from typing only, not from setEditText, so TreeChanged cannot trigger this
  // handler.
  connect(cbxSelectedDir->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
    if (DirectoryExists(text)) {
      // While the flag is set TreeChanged returns at once and the typed text survives: for "/usr/"
      // the tree goes to "/usr" but the box keeps its slash and the cursor. As TreeChanged is
      // skipped, the free space is updated here by hand.
      selecting_ = true;
      if (!GoTo(WithoutTrailingDelimiter(text))) {
        // The path may lie outside the present root, for example "/etc" while the desktop is
        // shown. The computer root starts at "/", so the second attempt is made from there.
        SetRoot(drComputer);
        GoTo(WithoutTrailingDelimiter(text));
      }
      selecting_ = false;
      UpdateFreeSpace();
    }
    UpdateOk();
  });
  connect(cbxSelectedDir, &QComboBox::activated, this, [this](int index) {
    SelectFolder(cbxSelectedDir->itemText(index));
  });
  connect(cbxFiles, &QCheckBox::toggled, this, &TShellDirDialog::ShowFiles);
  connect(spbUp, &QToolButton::clicked, this, &TShellDirDialog::UpClick);
  connect(spbHome, &QToolButton::clicked, this, &TShellDirDialog::HomeClick);
  connect(spbNew, &QToolButton::clicked, this, &TShellDirDialog::NewClick);
  // The button has mrNone and this handler closes the dialog itself, because the folder must be in
  // the history before done writes the settings. Without trailing delimiters "/srv/data" and
  // "/srv/data/" give the same entry.
  connect(btbOK, &QPushButton::clicked, this, [this] {
    AddDirToHistory(settings_.History, WithoutTrailingDelimiter(cbxSelectedDir->currentText()));
    done(mrOk);
  });

  resize(560, 460);
  settings_.Left = x();
  // Widths that hold until LoadFromIni reads others. Execute sizes the window from them, so the
  // width of 560 above is replaced at the first call.
  settings_.DirWidth = 420;
  settings_.FileWidth = 300;
  FinishCreate();
}

QString TShellDirDialog::TreePath() const { return PathOf(ShellTreeView->currentItem()); }

void TShellDirDialog::LoadFromIni(const QString& iniName, const QString& section) {
  // The names are stored before reading, so a section that does not exist yet or cannot be read is
  // still the one SaveSettings writes to.
  FIniName = iniName;
  FIniSection = section;
  try {
    if (!LoadDirDialogSettings(iniName, section, settings_)) return;
  } catch (...) {
    return;  // an unreadable section leaves the defaults
  }
  // Top 0 stands for no stored position; Execute then places the form itself.
  if (settings_.Top != 0) move(settings_.Left, settings_.Top);
}

// Top becomes 50 and not 0, so the next Execute keeps this place instead of centring the form.
void TShellDirDialog::ResetPosition() {
  settings_.Top = 50;
  settings_.Left = 50;
  move(50, 50);
}

// Replaces the top-level items of the tree and presses the matching button. It selects no folder,
// so callers follow it with GoTo. Tree items obtained earlier must not be used after this call;
// take their paths first.
void TShellDirDialog::SetRoot(TDirRoot root) {
  root_ = root;
  const std::pair<TKtSpeedButton*, TDirRoot> buttons[] = {
      {spbNetwork, drNetwork}, {spbComputer, drComputer}, {spbDesktop, drDesktop}, {spbMyFiles, drDocuments}};
  for (auto [button, r] : buttons)
    if (r == root) button->SetDown(true);
  std::vector<std::pair<QString, QString>> roots;
  switch (root) {
    case drComputer: roots.emplace_back(QStringLiteral("/"), QStringLiteral("/")); break;
    case drDesktop: roots.emplace_back(DialogsText("Desktop"), GetDesktopDir()); break;
    case drDocuments: roots.emplace_back(DialogsText("Documents"), GetDocumentsDir()); break;
    case drNetwork:
      // Each mount point becomes a root of its own, shown by its path. Without network mounts the
      // list handed to the tree is empty.
      for (const QString& mount : GetNetworkMountPoints()) roots.emplace_back(mount, mount);
      break;
  }
  ShellTreeView->SetRoots(roots);
}

bool TShellDirDialog::GoTo(const QString& target) { return ShellTreeView->GoTo(WithoutTrailingDelimiter(target)); }

// Opens d, or whatever ChooseStartFolder makes of it and the default folder. If the path is not
// reached under the chosen root, the computer root is tried. An empty start path clears the
// selection and the box, which leaves OK disabled.
void TShellDirDialog::SelectFolder(const QString& d) {
  const TStartFolder start = ChooseStartFolder(d, FDefaultDir);
  SetRoot(start.Root);
  if (start.Path.isEmpty()) {
    ShellTreeView->setCurrentItem(nullptr);
    ShellTreeView->clearSelection();
    cbxSelectedDir->setEditText(QString());
    UpdateFreeSpace();
    UpdateOk();
    return;
  }
  if (!GoTo(start.Path) && start.Root != drComputer) {
    SetRoot(drComputer);
    GoTo(start.Path);
  }
  // Called directly because currentItemChanged does not come when the current item stays the same,
  // and the box could then show an old path.
  TreeChanged();
}

void TShellDirDialog::TreeChanged() {
  if (selecting_) return;
  cbxSelectedDir->setEditText(TreePath());
  UpdateFreeSpace();
  UpdateOk();
  if (ShellListView->isVisible()) FillFiles();
}

// Measures the folder named in the box, which while typing can differ from the one selected in the
// tree. An empty box gives an empty label.
void TShellDirDialog::UpdateFreeSpace() {
  const QString dir = cbxSelectedDir->currentText();
  laVolHint->setText(dir.isEmpty() ? QString() : FreeSpaceText(dir));
}

// OK depends on the text in the box being an existing folder, not on the tree. setEditText does
// not raise textEdited, so code that changes the text has to call this itself.
void TShellDirDialog::UpdateOk() { btbOK->setEnabled(DirectoryExists(cbxSelectedDir->currentText())); }

// Rereads the selected folder only, then whatever is derived from it; the folder may have vanished
// meanwhile, hence the new check for OK.
void TShellDirDialog::RefreshSelected() {
  QTreeWidgetItem* item = ShellTreeView->currentItem();
  if (!item) return;
  ShellTreeView->Refresh(item);
  if (ShellListView->isVisible()) FillFiles();
  UpdateFreeSpace();
  UpdateOk();
}

void TShellDirDialog::FillFiles() {
  ShellListView->clear();
  const QString dir = TreePath();
  if (dir.isEmpty()) return;
  for (const QString& name : ListFolderEntries(dir, false, hidden_)) {
    TSearchRec sr;
    // A file that cannot be looked up, perhaps removed since the listing, is still shown, with
    // size 0.
    const int64_t size = FindEntry(AddTrailingDelimiter(dir) + name, faAnyFile, sr) == 0 ? sr.Size : 0;
    auto* item = new QTreeWidgetItem(ShellListView, QStringList{name, FormatByteSize(false, true, QChar(0), size)});
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  }
}

// Widens or narrows the window by the file panel so that the tree keeps its width. With a window
// of 560, a panel of 300 and a splitter handle of h, showing gives 860 + h and hiding returns to
// 560.
void TShellDirDialog::ShowFiles(bool show) {
  if (!cbxFiles->isVisible() && show) return;
  // Read before the panel appears, because the splitter then divides the space anew.
  const int dirWidth = ShellTreeView->parentWidget()->width();
  if (show) {
    ShellListView->show();
    Splitter->setSizes({dirWidth, settings_.FileWidth});
    resize(width() + settings_.FileWidth + Splitter->handleWidth(), height());
    FillFiles();
  } else if (ShellListView->isVisible()) {
    // The width has to be stored before hiding, as it is both the amount taken off the window and
    // the width for the next showing.
    settings_.FileWidth = ShellListView->width();
    ShellListView->hide();
    resize(std::max(200, width() - settings_.FileWidth - Splitter->handleWidth()), height());
  }
  UpdateFreeSpace();
  UpdateOk();
}

bool TShellDirDialog::Execute(const QString& aTitle, bool hidden, bool fileView, bool zipAsFiles,
                              const QString& homeDir, QString& dir) {
  (void)zipAsFiles;
  setWindowTitle(aTitle);
  FDefaultDir = homeDir;
  hidden_ = hidden;
  // The flag must be set before SelectFolder, which fills the tree.
  ShellTreeView->Hidden = hidden;
  SelectFolder(dir);
  cbxFiles->setVisible(fileView);
  {
    // Without the blocker setChecked could run ShowFiles, which resizes the window by the panel
    // width; visibility and size are set directly below.
    const QSignalBlocker block(cbxFiles);
    cbxFiles->setChecked(settings_.FileView);
  }
  ShellListView->setVisible(fileView && settings_.FileView);
  // The dialog is not on screen yet, so isVisible would be false for its children; isVisibleTo
  // asks whether the panel will show with it. With the default widths the window becomes 720 wide
  // with files and 420 without.
  resize(settings_.DirWidth + (ShellListView->isVisibleTo(this) ? settings_.FileWidth : 0), height());
  if (ShellListView->isVisibleTo(this)) FillFiles();
  spbHome->setVisible(!homeDir.isEmpty());
  spbHome->setToolTip(DialogsText("Default: ") + homeDir);
  cbxSelectedDir->blockSignals(true);
  // Clearing and refilling the box replaces its text, at the latest with the first history entry,
  // so the start path is kept aside and put back.
  const QString text = cbxSelectedDir->currentText();
  cbxSelectedDir->clear();
  cbxSelectedDir->addItems(settings_.History);
  cbxSelectedDir->setEditText(text);
  cbxSelectedDir->blockSignals(false);
  UpdateFreeSpace();
  UpdateOk();
  if (settings_.Top == 0) PlaceForm(this, MainFormCenterPos, false);
  KeepFormOnScreen(this);
  ShellTreeView->setFocus();
  if (QTreeWidgetItem* item = ShellTreeView->currentItem()) ShellTreeView->scrollToItem(item);
  // Any result other than OK leaves dir as the caller passed it.
  if (RunModal() != mrOk) return false;
  // The box is read, so a typed path counts even if the tree could not follow it. "/srv/data" is
  // returned as "/srv/data/".
  dir = AddTrailingDelimiter(cbxSelectedDir->currentText());
  return true;
}

void TShellDirDialog::UpClick() {
  QTreeWidgetItem* item = ShellTreeView->currentItem();
  // Copied now, since SetRoot below discards the item.
  const QString path = PathOf(item);
  // Inside the tree the parent item is simply selected. At a root item, or anywhere under the
  // documents root, the view changes to the computer root: from the desktop root "/home/u/Desktop"
  // it goes to "/home/u". When there is no parent, as for "/", the path itself is selected again.
  if (item && item->parent() && root_ != drDocuments) {
    ShellTreeView->setCurrentItem(item->parent());
  } else if (!path.isEmpty()) {
    SetRoot(drComputer);
    const QString up = ExtractParentDir(path);
    GoTo(up.isEmpty() ? path : up);
  } else {
    SetRoot(drComputer);
  }
  if (QTreeWidgetItem* current = ShellTreeView->currentItem()) ShellTreeView->scrollToItem(current);
  ShellTreeView->setFocus();
}

void TShellDirDialog::HomeClick() {
  if (!DirectoryExists(FDefaultDir)) {
    ErrorDialog(DialogsText("Directory not found:") + QStringLiteral("\r\n") + FDefaultDir + u'!');
    // History entries are stored without a trailing delimiter, so the default folder is stripped
    // the same way to match them.
    settings_.History.removeAll(WithoutTrailingDelimiter(FDefaultDir));
    cbxSelectedDir->clear();
    cbxSelectedDir->addItems(settings_.History);
    // The network root is kept if the default folder can be reached there. From any other root, or
    // when that fails, the computer root is used.
    if (cbxSelectedDir->count() > 0) cbxSelectedDir->setCurrentIndex(0);
  } else if (root_ == drNetwork && GoTo(FDefaultDir)) {
    // Stays under the network root.
  } else {
    SetRoot(drComputer);
    GoTo(FDefaultDir);
  }
  ShellTreeView->setFocus();
}

// Creates a folder below the selected one and selects it. The name may hold several levels: "a/b"
// is checked as "a" and "b" and creates both. Cancelling or an empty name does nothing.
void TShellDirDialog::NewClick() {
  const QString parent = TreePath();
  if (parent.isEmpty()) return;
  QString name;
  if (!EditString(MainFormCenterPos, parent, DialogsText("New subdirectory:"), name) || name.isEmpty()) return;
  const QString folder = AddTrailingDelimiter(parent) + name;
  // Missing parents are created too, but no part may hold a control character.
  bool valid = true;
  for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) valid = valid && IsValidFileName(part);
  if (!valid || !ForceDirectories(folder)) {
    ErrorDialog(DialogsText("Could not create directory:") + QStringLiteral("\r\n") + folder + u'!');
    return;
  }
  // The tree is rebuilt from "/", so the new folder is read from disk and can be found whatever
  // root was shown before.
  SetRoot(drComputer);
  GoTo(folder);
  TreeChanged();
}

// Deletes the selected folder after asking. The path is taken first, because UpClick moves the
// selection to the parent; the final refresh then rereads that parent and the deleted folder
// disappears from the tree.
void TShellDirDialog::DeleteClick() {
  const QString path = TreePath();
  if (path.isEmpty()) return;
  const int answer = ShowSelectDialog(DialogsText("Delete directory"), TryFormat(DialogsText("Delete \"%s\""), {path}),
                                      mtConfirmation, true,
                                      {DialogsText("Definitely"), DialogsText("To recycle bin")}, QString(), 0, -1);
  if (answer < 0) return;
  UpClick();
  bool ok;
  // The low byte is the index into the two choices: 1 is the recycle bin, 0 goes on to deletion
  // for good. A negative answer was a cancel.
  if ((answer & 0xFF) == 1) {
    ok = ShellItemDeleteDir(path, true) == 0;
    if (ok) InfoDialog(TryFormat(DialogsText("%s moved to Recycle Bin!"), {path}));
  } else if (IsSymbolicLink(path)) {
    // A link goes by itself; the folder it points to stays.
    ok = DeleteFilePath(path) == 0;
  } else {
    TDeleteCounts counts;
    ok = DeleteDirectoryTree(path, true, counts);
    if (ok)
      InfoDialog(TryFormat(DialogsText("%u directories with %u files deleted!"), {counts.Folders, counts.Files}));
  }
  if (!ok) ErrorDialog(DialogsText("Error deleting directory:") + QStringLiteral("\r\n") + path + u'!');
  RefreshSelected();
}

void TShellDirDialog::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
    RefreshSelected();
    return;
  }
  if (event->modifiers() == Qt::ControlModifier) {
    const std::pair<int, TKtSpeedButton*> keys[] = {{Qt::Key_C, spbComputer}, {Qt::Key_D, spbMyFiles},
                                                    {Qt::Key_H, spbHome},     {Qt::Key_N, spbNew},
                                                    {Qt::Key_T, spbDesktop},  {Qt::Key_U, spbUp},
                                                    {Qt::Key_W, spbNetwork}};
    for (auto [k, button] : keys)
      if (k == key) {
        // A hidden button is not clicked, such as Home without a default folder, but its key is
        // still consumed.
        if (button->isVisible()) button->click();
        return;
      }
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    // With OK disabled the key is dropped here, so the base class cannot close the dialog with an
    // invalid path.
    if (btbOK->isEnabled()) btbOK->click();
    return;
  }
  TCommonDialog::keyPressEvent(event);
}

// Runs on cancel too. Saving comes first because the base call hides the dialog, and SaveSettings
// asks whether the file panel is visible.
void TShellDirDialog::done(int result) {
  SaveSettings();
  TCommonDialog::done(result);
}

void TShellDirDialog::SaveSettings() {
  // Without INI names nothing is recorded, not even in memory, so a Top of 0 stays 0 and the form
  // is centred each time.
  if (FIniName.isEmpty() || FIniSection.isEmpty()) return;
  settings_.Top = y();
  settings_.Left = x();
  settings_.DirWidth = ShellTreeView->parentWidget()->width();
  // A hidden panel has no useful width; the one stored by ShowFiles or read earlier stays.
  if (ShellListView->isVisible()) settings_.FileWidth = ShellListView->width();
  settings_.FileView = cbxFiles->isChecked();
  try {
    SaveDirDialogSettings(FIniName, FIniSection, settings_);
  } catch (...) {
    // The choice counts even when the settings cannot be written.
  }
}

TShellDirDialog* ShellDirDialog() {
  // Kept for the life of the program, as the main window keeps it.
  static TShellDirDialog* dialog = nullptr;
  if (!dialog) {
    dialog = new TShellDirDialog;
    // Empty names mean that nothing is saved until LoadFromIni is called again with a real file
    // and section.
    dialog->LoadFromIni(QString(), QString());
  }
  return dialog;
}

bool SelectShellDirectoryEx(const QString& aTitle, bool hidden, bool fileView, bool zipAsFiles,
                            const QString& homeDir, QString& dir) {
  return ShellDirDialog()->Execute(aTitle, hidden, fileView, zipAsFiles, homeDir, dir);
}

bool SelectShellDirectory(const QString& aTitle, bool hidden, bool fileView, const QString& homeDir, QString& dir) {
  // The true for zipAsFiles has no effect, as Execute ignores it.
  return SelectShellDirectoryEx(aTitle, hidden, fileView, true, homeDir, dir);
}
