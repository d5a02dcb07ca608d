// The task editor's destination, layout and backup-mode controls, and the
// controls of the task pages whose states the rules of method_rules.h decide.
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "editor/ui/backup_editor.h"
#include "editor/ui/suffix_dialog.h"
#include "editor/ui/sync_suffix_dialog.h"
#include "engine/net/ftp_connection.h"
#include "foundation/number_format.h"
#include "foundation/path_utils.h"
#include "foundation/placeholders.h"
#include "foundation/program_identity.h"
#include "foundation/translation.h"
#include "platform/btrfs_snapshot.h"
#include "platform/trash.h"
#include "platform/volumes.h"
#include "program/placeholder_choice.h"
#include "program/vk_settings.h"
#include "run/destination_info.h"
#include "run/file_system_kind.h"
#include "run/run_texts.h"
#include "run/volume_paths.h"
#include "task/backup_task.h"
#include "widgets/form_placement.h"
#include "editor/ui/editor_controls.h"
#include "widgets/history_combo.h"
#include "widgets/placeholder_dialog.h"
#include "widgets/translate_component.h"

namespace {

// Qt's setChecked emits toggled but not clicked. The handlers connected in ConnectDestControls
// listen to clicked, so setting a button here does not store anything back into the task.
void SetChecked(QAbstractButton* button, bool on) {
  if (button->isChecked() != on) button->setChecked(on);
}

// The label of a source folder's volume: its label path's, else the mounted volume's.
QString SourceVolumeLabel(const QString& path) {
  // The label runs from the second character to the next colon. For ":Data:/docs" the search from
  // index 1 finds 5, so mid(1, 4) gives "Data".
  if (IsVolumeLabelPath(path)) return path.mid(1, path.indexOf(QLatin1Char(':'), 1) - 1);
  return ReadVolumeLabel(path);
}

// The folder that stands for a local destination: the nearest existing one
// before any placeholder; empty when there is none.
QString ExistingDestDir(const QString& destination) {
  const QString before = PathBeforePlaceholders(destination);
  if (before.isEmpty()) return QString();
  const QString path = ExpandVolumePath(before);
  // A path that is still a label path after ExpandVolumePath has no folder to probe, so it counts
  // as having none.
  return IsVolumeLabelPath(path) ? QString() : NearestExistingDir(path, QString());
}

}  // namespace

// Radio buttons with the same parent exclude each other, so the three parents gbMethod, tsSingle
// and tsZip form three separate choices. The outer pair picks the page of pcMethod. Each page
// remembers its own inner choice while hidden, and pcMethodChange relies on that when the user
// switches back.
QWidget* TBackupEditor::BuildMethodGroup(QWidget* page) {
  gbMethod = Named(new QGroupBox(N_("Backup method"), page), "gbMethod");
  gbMethod->setFocusPolicy(Qt::StrongFocus);
  auto* l = new QGridLayout(gbMethod);
  rbSingle = Radio(gbMethod, "rbSingle", N_("Separate files"));
  rbZip = Radio(gbMethod, "rbZip", N_("Zip archive(s)"));
  rbSingle->setChecked(true);
  pcMethod = Named(new QStackedWidget(gbMethod), "pcMethod");
  tsSingle = Named(new QWidget(pcMethod), "tsSingle");
  auto* single = new QGridLayout(tsSingle);
  single->setContentsMargins(16, 0, 0, 0);
  rbDrives = Radio(tsSingle, "rbDrives", N_("Separate directories for drives"));
  rbOrigin = Radio(tsSingle, "rbOrigin", N_("Full original directory structure"));
  rbOneDir = Radio(tsSingle, "rbOneDir", N_("One directory without full path"));
  rbRoot = Radio(tsSingle, "rbRoot", N_("Separated by root directory"));
  rbDrives->setChecked(true);
  int cell = 0;
  for (QRadioButton* b : {rbDrives, rbOrigin, rbOneDir, rbRoot}) single->addWidget(b, cell++, 0);
  // After the loop cell is 4, the first row below the buttons; stretching it keeps them together
  // at the top.
  single->setRowStretch(cell, 1);
  tsZip = Named(new QWidget(pcMethod), "tsZip");
  auto* zip = new QGridLayout(tsZip);
  zip->setContentsMargins(16, 0, 0, 0);
  rbOneZip = Radio(tsZip, "rbOneZip", N_("All files into one zip archive"));
  rbZipRoot = Radio(tsZip, "rbZipRoot", N_("Separated by root directory"));
  rbZipDir = Radio(tsZip, "rbZipDir", N_("Separated by drive and subdirectory"));
  rbZipOrg = Radio(tsZip, "rbZipOrg", N_("Separated by subdirectory"));
  // This default decides the first switch to zip: pcMethodChange finds rbZipDir checked and stores
  // dmZipPerDriveDir, unless ShowDestMode has checked another button of the page meanwhile.
  rbZipDir->setChecked(true);
  cell = 0;
  for (QRadioButton* b : {rbOneZip, rbZipRoot, rbZipDir, rbZipOrg}) zip->addWidget(b, cell++, 0);
  auto* name = new QHBoxLayout;
  auto* size = new QHBoxLayout;
  laZipName = Named(new QLabel(N_("Name of zip archive:"), tsZip), "laZipName");
  ZipNameEdit = Named(new QLineEdit(tsZip), "ZipNameEdit");
  ZipNameEdit->setProperty("vkNoTranslate", true);
  PhZipBtn = Named(new QPushButton(QStringLiteral("%"), tsZip), "PhZipBtn");
  PhZipBtn->setProperty("vkNoTranslate", true);
  PhZipBtn->setToolTip(N_("Insert placeholder"));
  // A click must not pull the focus out of ZipNameEdit, whose caret and selection PhZipBtnClick
  // uses as the place to insert.
  PhZipBtn->setFocusPolicy(Qt::NoFocus);
  name->addWidget(laZipName);
  name->addWidget(ZipNameEdit, 1);
  name->addWidget(PhZipBtn);
  size->addWidget(Named(new QLabel(N_("Maximum size:"), tsZip), "laZipSize"));
  cbZipSize = Named(new QComboBox(tsZip), "cbZipSize");
  cbZipSize->setEditable(true);
  // Typed sizes are not added to the list, so its items stay as built here. SetMaxZipSize and
  // ApplyControlStates both rely on item 0 being the text for "unlimited".
  cbZipSize->setInsertPolicy(QComboBox::NoInsert);
  cbZipSize->setProperty(kTranslateItemsProperty, true);
  // ApplyControlStates looks up the formatted size among these texts. An item is selected only if
  // its spelling equals what FormatByteSize returns; otherwise the size appears as free text.
  cbZipSize->addItems({N_("unlimited"), QStringLiteral("10 MiB"), QStringLiteral("100 MiB"), QStringLiteral("250 MiB"),
                       QStringLiteral("650 MiB"), QStringLiteral("2 GiB"), QStringLiteral("4 GiB")});
  size->addWidget(cbZipSize);
  size->addStretch(1);
  zip->addLayout(name, cell++, 0);
  zip->addLayout(size, cell, 0);
  pcMethod->addWidget(tsSingle);
  pcMethod->addWidget(tsZip);
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(rbSingle);
  kinds->addWidget(rbZip);
  kinds->addStretch(1);
  l->addLayout(kinds, 0, 0);
  l->addWidget(pcMethod, 1, 0);
  return gbMethod;
}

QWidget* TBackupEditor::BuildOtherGroup(QWidget* page) {
  gbOther = Named(new QGroupBox(N_("Miscellaneous"), page), "gbOther");
  auto* l = new QGridLayout(gbOther);
  cbCreationTime = Box(gbOther, "cbCreationTime", N_("Copy creation time"));
  cbCopySummary = Box(gbOther, "cbCopySummary", N_("Copy document summary"));
  cbCopySummary->setToolTip(N_("Available only on NTFS destinations"));
  cbDelDir = Box(gbOther, "cbDelDir", N_("Delete empty directories at destination"));
  cbVerify = Box(gbOther, "cbVerify", N_("Verify copied files"));
  cbCopyPerms = Box(gbOther, "cbCopyPerms", N_("Copy file permissions"));
  cbAltStreams = Box(gbOther, "cbAltStreams", N_("Copy extended attributes"));
  cbUseVss = Box(gbOther, "cbUseVss", N_("Use a file system snapshot"));
  // The order of this array, not the order of creation above, sets the rows.
  QCheckBox* boxes[] = {cbCreationTime, cbCopySummary, cbCopyPerms, cbAltStreams, cbVerify, cbDelDir, cbUseVss};
  for (int i = 0; i < int(std::size(boxes)); ++i) l->addWidget(boxes[i], i, 0);
  return gbOther;
}

QWidget* TBackupEditor::BuildSecureGroup(QWidget* page) {
  gbSecure = Named(new QGroupBox(N_("Security backup of old file versions"), page), "gbSecure");
  auto* l = new QGridLayout(gbSecure);
  KeepBakCB = Box(gbSecure, "KeepBakCB", N_("During backup"));
  KeepSyncCB = Box(gbSecure, "KeepSyncCB", N_("During synchronization"));
  BakNameBtn = Named(new QPushButton(N_("Settings"), gbSecure), "BakNameBtn");
  SyncNameBtn = Named(new QPushButton(N_("Settings"), gbSecure), "SyncNameBtn");
  l->addWidget(KeepBakCB, 0, 0);
  l->addWidget(BakNameBtn, 0, 1);
  l->addWidget(KeepSyncCB, 1, 0);
  l->addWidget(SyncNameBtn, 1, 1);
  // The empty third column takes up the spare width, so the Settings buttons stay beside their
  // boxes.
  l->setColumnStretch(2, 1);
  return gbSecure;
}

// Call this once, after the controls of the pages exist: it uses their pointers directly, and a
// second call would run each handler twice. The connections use signals of user action such as
// clicked, activated and textEdited, so that filling the controls from the task does not feed back
// into it.
void TBackupEditor::ConnectDestControls() {
  // ApplyControlStates sets showingControls_ while it fills the controls; a change reported during
  // that time is not an edit by the user.
  auto changed = [this] {
    if (!showingControls_) SetEditStatus(esChanged);
  };
  connect(rbWin, &QRadioButton::clicked, this, [this] { rbWinClick(); });
  connect(rbFtp, &QRadioButton::clicked, this, [this] { rbFtpClick(); });
  connect(btnDestDir, &QPushButton::clicked, this, [this] { btnDestDirClick(); });
  pmDest = Named(new QMenu(btnDestTools), "pmDest");
  pmiDestDir = Named(pmDest->addAction(N_("Select backup destination directory")), "pmiDestDir");
  pmiVolume = Named(pmDest->addAction(N_("Use volume label instead of mount folder")), "pmiVolume");
  pmiPlaceholder = Named(pmDest->addAction(N_("Insert placeholder")), "pmiPlaceholder");
  connect(pmiDestDir, &QAction::triggered, this, [this] { btnDestDirClick(); });
  connect(pmiVolume, &QAction::triggered, this, [this] { btnVolumeClick(); });
  connect(pmiPlaceholder, &QAction::triggered, this, [this] { pmiPlaceholderClick(); });
  connect(btnDestTools, &QPushButton::clicked, this, [this] { pmDest->popup(ScreenBottomLeft(btnDestTools)); });
  connect(BuZiel, &QComboBox::activated, this, [this] {
    SetEditStatus(esChanged);
    // ShowDestination puts the task's destination into the box, not the reverse, so the picked
    // text has to be in the task by the time this runs.
    ShowDestination();
  });
  connect(paDriveId, &QPushButton::clicked, this, [this] {
    // The prompt works on a copy, so cancelling leaves the stored identifier as it was.
    QString id = task_.Task.Dest.DriveId;
    if (!task_.Prompts || !task_.Prompts->InputText(Tr("Drive identifier"), Tr("Use ? as placeholder for R (the root folder)"), id))
      return;
    // The identifier needs a place for the root folder, so a missing one is appended: "Disk"
    // becomes "Disk?", and an empty entry becomes "?".
    if (!id.contains(QLatin1Char('?'))) id += QLatin1Char('?');
    task_.Task.Dest.DriveId = DriveId = id;
    ShowDriveId();
    SetEditStatus(esChanged);
  });

  // The layout.
  connect(rbSingle, &QRadioButton::clicked, this, [this] {
    // The page has to change first, because pcMethodChange reads the current page to decide which
    // group of buttons gives the mode.
    pcMethod->setCurrentWidget(tsSingle);
    pcMethodChange();
  });
  connect(rbZip, &QRadioButton::clicked, this, [this] {
    pcMethod->setCurrentWidget(tsZip);
    // Zip layouts do not carry the summary option. It is cleared before pcMethodChange, whose
    // refresh then shows the box unchecked.
    task_.Task.CopyOptions.CopySummary = false;
    pcMethodChange();
  });
  const std::pair<QRadioButton*, int> layouts[] = {
      {rbDrives, dmDriveFolders}, {rbOrigin, dmFullPath},      {rbOneDir, dmOneFolder},         {rbRoot, dmRootFolders},
      {rbOneZip, dmOneZip},       {rbZipRoot, dmZipPerRoot},   {rbZipDir, dmZipPerDriveDir},    {rbZipOrg, dmZipPerDir}};
  for (const auto& [button, mode] : layouts)
    connect(button, &QRadioButton::clicked, this, [this, mode] {
      // The inner buttons store their mode directly; only the outer pair has to work it out
      // through pcMethodChange.
      task_.Task.Dest.DestMode = mode;
      ApplyDestMode();
    });
  connect(ZipNameEdit, &QLineEdit::textEdited, this, [this, changed](const QString& text) {
    // This stores each keystroke without UpdateTaskControls, which would probe the destination's
    // file system every time.
    task_.Task.Dest.ZipName = text;
    changed();
  });
  connect(PhZipBtn, &QPushButton::clicked, this, [this] { PhZipBtnClick(); });
  // A picked item and a typed text end in the same function. When both signals arrive for one
  // entry, the second finds the size unchanged and does not mark the task again.
  connect(cbZipSize, &QComboBox::activated, this, [this](int index) { SetMaxZipSize(cbZipSize->itemText(index)); });
  connect(cbZipSize->lineEdit(), &QLineEdit::editingFinished, this,
          [this] { SetMaxZipSize(cbZipSize->currentText()); });

  // The backup mode and the archive bit.
  connect(BuModeCB, &QComboBox::activated, this, [this](int index) { BuModeCBCloseUp(index); });
  // Builds the handler for a button that sets one value. The store comes first, because
  // UpdateTaskControls redraws the buttons from the task and would otherwise undo the click. The
  // inner lambda copies store and changed, since it outlives this call.
  auto box = [this, changed](QAbstractButton* b, std::function<void(bool)> store) {
    connect(b, &QAbstractButton::clicked, this, [this, store, changed](bool on) {
      store(on);
      UpdateTaskControls();
      changed();
    });
  };
  // The stores below keep a reference to this member, so a task loaded later must be assigned into
  // task_.Task, not put in another object.
  TTaskSettings& t = task_.Task;
  box(UseArchivCB, [&t](bool on) { SetUseArchive(t.Mode, on); });
  box(ResArchivCB, [&t](bool on) { t.Mode.ArchBit = on; });
  box(cbArchFile, [&t](bool on) { t.Mode.OnlyArch = on; });
  // Security copies and what synchronisation shares with them.
  box(KeepBakCB, [&t](bool on) { t.Sync.BakFiles = on; });
  box(KeepSyncCB, [&t](bool on) { t.Sync.SyncFiles = on; });
  box(cbSyncRecycle, [&t](bool on) { t.Sync.UseRecycler = on; });
  box(rbSyncBefore, [&t](bool on) { t.Sync.SyncBefore = on; });
  // Clicking a radio button reports true, so this one stores the negated value: "after" means
  // SyncBefore is false.
  box(rbSyncAfter, [&t](bool on) { t.Sync.SyncBefore = !on; });
  connect(BakNameBtn, &QPushButton::clicked, this, [this] {
    const TTaskDestination& d = task_.Task.Dest;
    // FTP takes precedence over the layout, and only the single archive counts as zip here. A
    // local dmZipPerRoot task gets boDefault.
    const TBakOptions kind = d.BuFtp ? boFTP : d.DestMode == dmOneZip ? boZip : boDefault;
    if (ShowSuffixDialog(kind, d.DestMode == dmDriveFolders, task_.Task.Sync.BakSec)) SetEditStatus(esChanged);
  });
  connect(SyncNameBtn, &QPushButton::clicked, this, [this] {
    const TTaskDestination& d = task_.Task.Dest;
    if (ShowSyncSuffixDialog(d.BuFtp, d.DestMode == dmDriveFolders, task_.Task.Sync.SyncSec)) SetEditStatus(esChanged);
  });
  // The copy options that only store their state.
  box(cbCreationTime, [&t](bool on) { t.CopyOptions.CreationTime = on; });
  box(cbDelDir, [&t](bool on) { t.CopyOptions.EmptyDirs = on; });
  box(cbVerify, [&t](bool on) { t.Processing.Verify = on; });
  box(cbCopyPerms, [&t](bool on) { t.CopyOptions.CopyPermissions = on; });
  box(cbAltStreams, [&t](bool on) { t.CopyOptions.CopyAltStreams = on; });
  box(cbUseVss, [&t](bool on) { t.Processing.UseVss = on; });
}

// Switches the destination page together with BuFtp and the buffer size. Nothing but the tooltip
// changes if the page is already shown. The result is false only when the FTP dialog was
// cancelled; BuFtp is then false again, although pcDest has moved to the requested page.
bool TBackupEditor::SetDestinationType(QWidget* page, bool ask) {
  TTaskDestination& d = task_.Task.Dest;
  int& buffer = task_.Task.Transfer.TaskBufferSize;
  const TVkCopySettings& sizes = task_.Prefs.CopySettings;
  bool ok = true;
  if (pcDest->currentWidget() != page) {
    if (page == tsWin) {
      // The page also changes when a local task is shown after an FTP one. Only a task that was
      // FTP until now counts as edited.
      if (d.BuFtp) SetEditStatus(esChanged);
      d.BuFtp = false;
      // The buffer follows the type only while it equals the other type's default. With defaults
      // of, say, 64 for local and 16 for FTP, a value of 16 becomes 64 here, but 40 is kept as the
      // user's own.
      if (buffer == sizes.FTPBufferSize) buffer = sizes.BufferSize;
    } else {
      d.BuFtp = true;
      // Without ask, the dialog still opens if the host or user name is missing, since the
      // destination would be incomplete.
      if (ask || d.FtpPar.Host.isEmpty() || d.FtpPar.Username.isEmpty()) {
        if (dialogs_.EditFtp(d.FtpPar)) {
          edtFtp->setText(GetFtpUrl(d.FtpPar));
          SetEditStatus(esChanged);
        } else {
          d.BuFtp = false;
          ok = false;
        }
      }
      // After a cancelled dialog BuFtp is false, and the buffer keeps its local size.
      if (d.BuFtp && buffer == sizes.BufferSize) buffer = sizes.FTPBufferSize;
    }
    pcDest->setCurrentWidget(page);
  }
  btnDestDir->setToolTip(pcDest->currentWidget() == tsFtp ? Tr("Backup destination on FTP server")
                                                          : Tr("Select backup destination directory"));
  return ok;
}

void TBackupEditor::rbWinClick() {
  SetDestinationType(tsWin, false);
  pcMain->setCurrentIndex(epDirectories);
  ShowDestination();
}

void TBackupEditor::rbFtpClick() {
  if (SetDestinationType(tsFtp, true)) {
    pcMain->setCurrentIndex(epDirectories);
    ShowDestination();
  } else {
    // setChecked does not emit clicked, so rbWinClick is called by hand. It also brings back the
    // tsWin page, which the cancelled switch had left.
    rbWin->setChecked(true);
    rbWinClick();
  }
}

// Brings the destination controls in line with the task: path, FTP address, page, radio button,
// menu and tooltip. Code that changes the destination stores it in the task first and then calls
// this.
void TBackupEditor::ShowDestination() {
  const TTaskDestination& d = task_.Task.Dest;
  // Marks the text change below as coming from the program, not from typing.
  showingDest_ = true;
  if (BuZiel->currentText() != d.Destination) {
    BuZiel->setEditText(d.Destination);
    // The remembered caret belonged to the replaced text and no longer points to a meaningful
    // place.
    destCaret_ = -1;
  }
  showingDest_ = false;
  edtFtp->setText(GetFtpUrl(d.FtpPar));
  SetDestinationType(d.BuFtp ? tsFtp : tsWin, false);
  const bool ftp = task_.Task.Dest.BuFtp;  // a cancelled FTP dialog left it local
  SetChecked(ftp ? rbFtp : rbWin, true);
  UpdateTaskControls();
  cbDelDir->setEnabled(true);
  for (QAction* item : {pmiDestDir, pmiVolume, pmiPlaceholder}) item->setVisible(!ftp);
  if (ftp) return;
  QString hint;
  if (GetFileSystemKind(d.Destination) != fsRemote) {
    const QString dir = ExistingDestDir(d.Destination);
    // A label path already contains its label, so it is shown even when the volume has no folder
    // here. Other paths need an existing folder whose volume can be read.
    const QString label = IsVolumeLabelPath(d.Destination) ? SourceVolumeLabel(d.Destination)
                          : dir.isEmpty()                   ? QString()
                                                            : ReadVolumeLabel(dir);
    if (!label.isEmpty()) hint = Tr("Destination volume: ") + label + QLatin1Char('\n');
  }
  BuZiel->setToolTip(hint + DestinationInfoText(d.Destination, task_.Prefs.LogSettings));
}

// Serves both the button and the menu item. An FTP destination opens the connection dialog and a
// local one the folder chooser; cancelling either leaves the destination as it was.
void TBackupEditor::btnDestDirClick() {
  TTaskDestination& d = task_.Task.Dest;
  if (d.BuFtp) {
    if (dialogs_.EditFtp(d.FtpPar)) {
      d.BuFtp = true;
      edtFtp->setText(GetFtpUrl(d.FtpPar));
      SetEditStatus(esChanged);
      ShowDestination();
    }
    return;
  }
  pcMain->setCurrentIndex(epDirectories);
  const QString documents = GetUserDocumentsDir();
  QString start = PathBeforePlaceholders(BuZiel->currentText());
  QString label;
  if (IsVolumeLabelPath(start)) {
    // The medium is asked for while it is missing.
    start = ResolveVolumePath(start, label, task_.Prompts) == kVolumeResolved ? NearestExistingDir(start, documents)
                                                                               : documents;
  } else {
    start = NearestExistingDir(start, documents);
  }
  QString dir = dialogs_.ChooseFolder(Tr("Select destination directory"), start);
  if (dir.isEmpty()) return;
  // A folder on the labelled volume stays tied to it; one elsewhere is a plain path.
  dir = MakeVolumePathFor(dir, label);
  d.Destination = dir;
  AddToComboHistory(BuZiel, dir);
  SetEditStatus(esChanged);
  d.BuFtp = false;
  ShowDestination();
}

void TBackupEditor::btnVolumeClick() {
  // The conversion starts from the text in the box. An empty result means there is no label path,
  // and the destination is kept.
  const QString path = MakeVolumePath(BuZiel->currentText(), task_.Prompts);
  if (!path.isEmpty()) {
    task_.Task.Dest.Destination = path;
    ShowDestination();
  }
  SetEditStatus(esChanged);
}

// Returns the label shared by the sources, or an empty string if there are no sources, one has no
// label, or two differ. Case is ignored and the last spelling wins: "Data" and "DATA" give "DATA".
QString TBackupEditor::CommonSourceVolume() const {
  QString common;
  for (const auto& entry : task_.SourceList) {
    const QString label = SourceVolumeLabel(entry->VPath);
    if (label.isEmpty() || (!common.isEmpty() && label.compare(common, Qt::CaseInsensitive) != 0)) return QString();
    common = label;
  }
  return common;
}

void TBackupEditor::pmiPlaceholderClick() {
  // Taken before the dialog opens, because destCaret_ may be reset while the focus is elsewhere.
  const int caret = destCaret_;
  const QString word = dialogs_.ChooseTimePlaceholder(ScreenBottomRight(btnDestTools));
  if (!word.isEmpty()) {
    // A volume name in the destination has one value for the whole task, so it needs sources that
    // share a volume.
    if (IsVolumePlaceholder(word) && CommonSourceVolume().isEmpty()) {
      task_.ShowError(Tr("Placeholder for volume name is only available for source directories on same drive!"));
      return;
    }
    task_.Task.Dest.Destination = InsertAtCaret(BuZiel->currentText(), word, caret);
    ShowDestination();
    destCaret_ = -1;
    SetEditStatus(esChanged);
  }
  BuZiel->setFocus();
}

void TBackupEditor::ShowDestMode() {
  const int mode = task_.Task.Dest.DestMode;
  QRadioButton* inner[] = {rbDrives, rbOrigin, rbOneDir, rbRoot, rbOneZip, rbZipRoot, rbZipDir, rbZipOrg};
  // The mode is used as an index, so inner must list the buttons in the order of the dm values,
  // starting at zero. A mode outside the range leaves the inner buttons alone.
  if (mode >= dmDriveFolders && mode <= dmZipPerDir) SetChecked(inner[mode], true);
  SetChecked(IsZipLayout(mode) ? rbZip : rbSingle, true);
  pcMethod->setCurrentWidget(IsZipLayout(mode) ? tsZip : tsSingle);
}

// Derives the mode from the visible page and its checked button. A task with dmFullPath that goes
// to zip gets the zip page's choice; on the way back rbOrigin is still checked and dmFullPath
// returns. If no other button is checked, the result is dmDriveFolders or dmOneZip.
void TBackupEditor::pcMethodChange() {
  int& mode = task_.Task.Dest.DestMode;
  if (pcMethod->currentWidget() == tsSingle)
    mode = rbRoot->isChecked() ? dmRootFolders : rbOneDir->isChecked() ? dmOneFolder : rbOrigin->isChecked() ? dmFullPath
                                                                                                            : dmDriveFolders;
  else
    mode = rbZipRoot->isChecked() ? dmZipPerRoot : rbZipDir->isChecked() ? dmZipPerDriveDir
                                                   : rbZipOrg->isChecked() ? dmZipPerDir
                                                                           : dmOneZip;
  ApplyDestMode();
}

// Applies the rules to the mode already stored in the task, then redraws from the result. The
// leading :: is needed because this method hides the free function of the same name.
void TBackupEditor::ApplyDestMode() {
  ::ApplyDestMode(task_);
  ShowDestMode();  // a refused layout fell back
  UpdateTaskControls();
  ShowDestination();
  SetEditStatus(esChanged);
}

// Refreshes the display after the free function has run and, unlike BuModeCBCloseUp, does not mark
// the task as changed.
void TBackupEditor::ShowBackupMode() {
  ::ShowBackupMode(task_.Task);
  UpdateTaskControls();
}

void TBackupEditor::BuModeCBCloseUp(int index) {
  // Only a user's choice gets here: the setCurrentIndex in ApplyControlStates does not emit
  // activated, so the refresh below cannot call back.
  SetBackupMode(task_.Task.Mode, index);
  UpdateTaskControls();
  SetEditStatus(esChanged);
}

void TBackupEditor::PhZipBtnClick() {
  // selectionStart is -1 without a selection, hence the cursor position. Both values are read
  // before the dialog, which may disturb them.
  const int from = ZipNameEdit->hasSelectedText() ? ZipNameEdit->selectionStart() : ZipNameEdit->cursorPosition();
  const int length = int(ZipNameEdit->selectedText().size());
  const QString word = dialogs_.ChooseTimePlaceholder(ScreenBottomRight(PhZipBtn));
  if (word.isEmpty()) return;
  TTaskDestination& d = task_.Task.Dest;
  if (d.DestMode == dmZipPerRoot) {
    // With one archive per root folder the name must contain the root folder text, so the whole
    // name is replaced instead of inserting at the caret.
    d.ZipName = kRootDirText + QLatin1Char('-') + word;
  } else {
    // Restores the place; insert then replaces the selection. With "old" selected in "old-data",
    // the result is the placeholder followed by "-data"; a length of 0 only sets the caret.
    ZipNameEdit->setSelection(from, length);
    ZipNameEdit->insert(word);
    d.ZipName = ZipNameEdit->text();
  }
  UpdateTaskControls();
  SetEditStatus(esChanged);
}

void TBackupEditor::SetMaxZipSize(const QString& text) {
  int64_t size = 0;
  const bool valid = ParseMaxZipSize(text, cbZipSize->itemText(0), size);
  TTaskDestination& d = task_.Task.Dest;
  // Compared before the new size is stored, so re-entering the same size does not mark the task as
  // changed.
  const bool changed = size != d.MaxZipSize;
  d.MaxZipSize = size;
  // The box shows "unlimited" before the error takes the focus from it.
  UpdateTaskControls();
  if (!valid) task_.ShowError(Tr("Invalid size value!"));
  if (changed) SetEditStatus(esChanged);
}

// Collects what the control rules need to know about the machine. It queries file systems and runs
// on each UpdateTaskControls. For FTP the destination facts keep their initial values, but the
// snapshot check still applies, as it concerns the sources.
TDestFacts TBackupEditor::GatherDestFacts() const {
  TDestFacts f;
  const TTaskDestination& d = task_.Task.Dest;
  if (!d.BuFtp) {
    // The destination may not exist yet, so its nearest existing parent answers for it.
    const QString dir = ExistingDestDir(d.Destination);
    const TFileSystem kind = dir.isEmpty() ? fsNotAvail : GetFileSystemKind(dir);
    f.KindKnown = kind != fsNotAvail;
    f.PosixCapable = IsPosixCapable(kind);
    f.Remote = kind == fsRemote;
    // KindKnown is tested first, so the trash is not queried for an empty path.
    f.TrashUsable = f.KindKnown && TrashAvailable(dir);
  }
  // The snapshot covers the subvolume of the first source: all must lie in it.
  QString subvolume;
  for (const auto& entry : task_.SourceList) {
    const QString root = BtrfsSubvolumeRoot(entry->SPath);
    // A source outside a subvolume, or in a different one, ends the check with SnapshotUsable at
    // its initial value.
    if (root.isEmpty() || (!subvolume.isEmpty() && root != subvolume)) return f;
    subvolume = root;
  }
  // An empty source list leaves subvolume empty and so gives false. The effective user must also
  // be root.
  f.SnapshotUsable = !subvolume.isEmpty() && ::geteuid() == 0;
  return f;
}

// The central refresh: the facts and the task go through the rules, and the resulting states are
// applied to the controls. Call it after changing a setting that the rules or the controls depend
// on.
void TBackupEditor::UpdateTaskControls() {
  const TTaskControls c = ::UpdateTaskControls(task_.Task, int(task_.SourceList.size()), GatherDestFacts());
  ApplyControlStates(c);
  ApplyProcessingStates(c);
  paTaskLog->setText(Tr("Log: ") + ProtModeText(task_.Task.Log.TaskProtMode));
}

void TBackupEditor::ApplyControlStates(const TTaskControls& c) {
  const TTaskSettings& t = task_.Task;
  // Stays set until the last line. An early return added in between would leave it on, and the
  // changed handler would ignore later edits.
  showingControls_ = true;
  BuModeCB->setCurrentIndex(c.BuModeIndex);
  BuModeCB->setEnabled(c.BuModeEnabled);
  // The enum value serves as the item index, so the items of cbSync must follow the order of
  // SyncMode.
  cbSync->setCurrentIndex(int(t.Sync.SyncMode));
  cbSync->setEnabled(c.SyncGroupEnabled);
  SetChecked(t.Sync.SyncBefore ? rbSyncBefore : rbSyncAfter, true);
  rbSyncBefore->setEnabled(c.SyncWhenEnabled);
  rbSyncAfter->setEnabled(c.SyncWhenEnabled);
  // Each row gives a box, whether it is enabled, and its value. The value comes from the task even
  // for a disabled box, so what is shown matches what is stored.
  const std::tuple<QCheckBox*, bool, bool> boxes[] = {
      {cbSyncRecycle, c.SyncRecycleEnabled, t.Sync.UseRecycler},
      {KeepBakCB, c.KeepBakEnabled, t.Sync.BakFiles},
      {KeepSyncCB, c.KeepSyncEnabled, t.Sync.SyncFiles},
      {cbVerify, c.VerifyEnabled, t.Processing.Verify},
      {cbDelDir, c.DelDirEnabled, t.CopyOptions.EmptyDirs},
      {cbCreationTime, c.CreationTimeEnabled, t.CopyOptions.CreationTime},
      {cbCopySummary, c.CopySummaryEnabled, t.CopyOptions.CopySummary},
      {cbAltStreams, c.AltStreamsEnabled, t.CopyOptions.CopyAltStreams},
      {cbCopyPerms, c.CopyPermsEnabled, t.CopyOptions.CopyPermissions},
      {cbUseVss, c.UseVssEnabled, t.Processing.UseVss},
      {UseArchivCB, c.ArchBoxesEnabled, t.Mode.UseArch},
      {ResArchivCB, c.ArchBoxesEnabled, t.Mode.ArchBit},
      {cbArchFile, c.ArchBoxesEnabled, t.Mode.OnlyArch},
  };
  for (const auto& [b, enabled, checked] : boxes) {
    b->setEnabled(enabled);
    SetChecked(b, checked);
  }
  BakNameBtn->setEnabled(c.BakNameEnabled);
  SyncNameBtn->setEnabled(c.SyncNameEnabled);
  ResArchivCB->setVisible(c.ResArchivVisible);
  cbArchFile->setVisible(c.OnlyArchVisible);
  paDriveId->setVisible(c.DriveIdVisible);
  for (QWidget* w : {static_cast<QWidget*>(laZipName), static_cast<QWidget*>(ZipNameEdit),
                     static_cast<QWidget*>(PhZipBtn)})
    w->setVisible(c.ZipNameVisible);
  ZipNameEdit->setEnabled(c.ZipNameEnabled);
  // setText moves the cursor to the end, so an unchanged name is left alone.
  if (ZipNameEdit->text() != t.Dest.ZipName) ZipNameEdit->setText(t.Dest.ZipName);
  // Zero stands for no limit and shows as item 0, in whatever language that item currently has.
  const QString size = t.Dest.MaxZipSize == 0 ? cbZipSize->itemText(0)
                                              : FormatByteSize(false, true, QLatin1Char('.'), t.Dest.MaxZipSize);
  const int item = cbZipSize->findText(size);
  if (item >= 0)
    cbZipSize->setCurrentIndex(item);
  else
    cbZipSize->setEditText(size);
  showingControls_ = false;
}
