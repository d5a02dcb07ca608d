#include "tools/ui/restore_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "backup/backup_form.h"
#include "editor/sec_copy_rules.h"
#include "editor/ui/compare_dialog.h"
#include "editor/ui/filter_dialog.h"
#include "editor/ui/ftp_dialog.h"
#include "editor/ui/rest_bak_dialog.h"
#include "engine/net/ftp_connection.h"
#include "foundation/format.h"
#include "foundation/history_list.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/known_folders.h"
#include "platform/power_actions.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/main_services.h"
#include "run/file_system_kind.h"
#include "run/run_texts.h"
#include "run/volume_paths.h"
#include "tools/age_limits.h"
#include "tools/restore_ftp.h"
#include "tools/restore_run.h"
#include "tools/restore_start.h"
#include "tools/ui/confirm_files_dialog.h"
#include "widgets/form_placement.h"
#include "widgets/history_combo.h"
#include "widgets/kt_buttons.h"
#include "widgets/shell_dir_dialog.h"
#include "widgets/show_message_dlg.h"

namespace {

const TToolWindowTexts kTexts{N_("Restore files from backup"),
                              N_("Load restore task"),
                              N_("Save restore task"),
                              N_("Save restore task as new file"),
                              N_("Select directory to which to restore files"),
                              N_("Restore tasks|*.%s"),
                              "rsj",
                              N_("Restore task"),
                              N_("Restore files"),
                              N_("Fixed password for restoring encrypted files"),
                              "vk-restore.html",
                              lkRestore};


// The radio buttons of the age modes: name, caption, mode.
struct TAgeButton {
  const char* name;
  const char* caption;
  int mode;
};
const TAgeButton kAges[] = {{"rbAll", N_("All"), 0},           {"rbNewer", N_("All newer than"), 4},
                            {"rbOlder", N_("All older than"), 3}, {"rbSince", N_("All since"), 2},
                            {"rbBefore", N_("All before"), 1},  {"rbDate", N_("Only this date"), 11}};

QRadioButton* Radio(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QRadioButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

bool HasExtension(const QString& path) { return !ExtractFileExt(path).isEmpty(); }

}  // namespace

TRestoreDialog::TRestoreDialog(TRestoreTask& task, QWidget* parent)
    : TToolWindow(parent, task, kTexts), rt_(task) {
  setObjectName(QStringLiteral("RestoreDialog"));
  setWindowTitle(kTexts.Caption);
  auto* layout = new QVBoxLayout(this);
  BuildSourceGroup(this, layout);
  BuildDestGroup(this, layout);

  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(BuildAgeGroup(this));
  auto* gbxFilter = new QGroupBox(N_("File filter"), this);
  gbxFilter->setObjectName(QStringLiteral("gbxFilter"));
  auto* filterRow = new QHBoxLayout(gbxFilter);
  FilterText = new QLabel(gbxFilter);
  FilterText->setObjectName(QStringLiteral("FilterText"));
  FilterText->setProperty("vkNoTranslate", true);
  FilterText->setToolTip(N_("Filename and extension filter"));
  TKtButton* filterBtn = AddButton(QStringLiteral("FilterBtn"), QString(), QStringLiteral("edit"), mrNone);
  filterBtn->setParent(gbxFilter);
  filterBtn->setToolTip(N_("Filter for filenames"));
  connect(filterBtn, &QPushButton::clicked, this, [this] { FilterClick(); });
  filterRow->addWidget(FilterText, 1);
  filterRow->addWidget(filterBtn);
  left->addWidget(gbxFilter);

  auto* overwriteRG = new QGroupBox(N_("Overwrite"), this);
  overwriteRG->setObjectName(QStringLiteral("OverwriteRG"));
  auto* overRows = new QGridLayout(overwriteRG);
  overwrite_ = new QButtonGroup(this);
  overwrite_->addButton(Radio(overwriteRG, "rbOverAll", N_("all existing files")), orAll);
  overwrite_->addButton(Radio(overwriteRG, "rbOverOlder", N_("existing files when older")), orNewer);
  overwrite_->addButton(Radio(overwriteRG, "rbOverNone", N_("no existing files")), orNone);
  for (int i = 0; i < 3; ++i) overRows->addWidget(overwrite_->button(i), i, 0);
  btnTimeSettings = AddButton(QStringLiteral("btnTimeSettings"), N_("Time-comparison settings"),
                              QStringLiteral("edit"), mrNone);
  btnTimeSettings->setParent(overwriteRG);
  overRows->addWidget(btnTimeSettings, 1, 1);
  connect(overwrite_, &QButtonGroup::idClicked, this, [this](int rule) {
    rt_.Overwrite = rule;
    btnTimeSettings->setEnabled(rule == orNewer);
    Changed();
  });
  connect(btnTimeSettings, &QPushButton::clicked, this, [this] { TimeSettingsClick(); });
  left->addWidget(overwriteRG);
  left->addStretch(1);
  columns->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  right->addWidget(BuildOptionsGroup(this));
  gbBakFiles = new QGroupBox(N_("Take security copies into account"), this);
  gbBakFiles->setObjectName(QStringLiteral("gbBakFiles"));
  gbBakFiles->setCheckable(true);
  TKtButton* bakBtn = BuildSecCopyRows(gbBakFiles);
  bakBtn->setToolTip(N_("Settings to exclude security copies created at backup and/or synchronization"));
  connect(gbBakFiles, &QGroupBox::toggled, this, [this](bool on) {
    if (updating_) return;
    rt_.SecCopies = on;
    ShowSecCopySettings();
    Changed();
  });
  connect(bakBtn, &QPushButton::clicked, this, [this] { BakCopiesClick(); });
  right->addWidget(gbBakFiles);
  auto* mailLog = new QHBoxLayout;
  mailLog->addWidget(BuildMailGroup(this));
  mailLog->addWidget(BuildLogGroup(this));
  right->addLayout(mailLog);
  right->addStretch(1);
  columns->addLayout(right, 1);
  layout->addLayout(columns);
  layout->addLayout(BuildCommandRow(N_("Show selected files\nand start restore")));
  bbtStart->SetWordWrap(true);

  FinishCreate(QStringLiteral("dialogs"), QString::fromLatin1(kDefaultTextDomain));
  OnStart = [this] { StartClick(); };
  ShowTask();
}

void TRestoreDialog::BuildSourceGroup(QWidget* parent, QLayout* into) {
  auto* gbxSource = new QGroupBox(N_("Restore from"), parent);
  gbxSource->setObjectName(QStringLiteral("gbxSource"));
  auto* rows = new QGridLayout(gbxSource);
  modes_ = new QButtonGroup(this);
  modes_->addButton(Radio(gbxSource, "rbSingle", N_("Separated files")), rmFiles);
  modes_->addButton(Radio(gbxSource, "rbFolderZip", N_("Zip archives per directory")), rmZipPerDir);
  modes_->addButton(Radio(gbxSource, "rbZip", N_("Single zip archive")), rmSingleZip);
  auto* modeRow = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) modeRow->addWidget(modes_->button(i));
  modeRow->addStretch(1);
  rows->addLayout(modeRow, 0, 0, 1, 3);
  auto* kindRow = new QHBoxLayout;
  auto* laKind = new QLabel(N_("Location:"), gbxSource);
  laKind->setObjectName(QStringLiteral("laLocation"));
  rbLocal = Radio(gbxSource, "rbLocal", N_("Local or network directory"));
  rbFtp = Radio(gbxSource, "rbFtp", N_("FTP server directory"));
  auto* kinds = new QButtonGroup(this);
  kinds->addButton(rbLocal);
  kinds->addButton(rbFtp);
  kindRow->addWidget(laKind);
  kindRow->addWidget(rbLocal);
  kindRow->addWidget(rbFtp);
  kindRow->addStretch(1);
  rows->addLayout(kindRow, 1, 0, 1, 3);
  pcSource = new QStackedWidget(gbxSource);
  pcSource->setObjectName(QStringLiteral("pcSource"));
  QWidget* tsDir = BuildSourceRow(pcSource);
  tsDir->setObjectName(QStringLiteral("tsDir"));
  auto* tsFtp = new QWidget(pcSource);
  tsFtp->setObjectName(QStringLiteral("tsFtp"));
  auto* ftpRow = new QHBoxLayout(tsFtp);
  ftpRow->setContentsMargins(0, 0, 0, 0);
  edtFtp = new QLineEdit(tsFtp);
  edtFtp->setObjectName(QStringLiteral("edtFtp"));
  edtFtp->setReadOnly(true);
  ftpRow->addWidget(edtFtp);
  pcSource->addWidget(tsDir);
  pcSource->addWidget(tsFtp);
  rows->addWidget(pcSource, 2, 0, 1, 2);
  rows->addWidget(BuildSourceButton(gbxSource), 2, 2);
  rows->setColumnStretch(0, 1);
  into->addWidget(gbxSource);

  connect(modes_, &QButtonGroup::idClicked, this, [this](int mode) {
    if (updating_) return;
    SetRestoreMode(mode);
    Changed();
  });
  connect(rbLocal, &QRadioButton::clicked, this, [this] {
    if (updating_ || !rt_.UseFtp) return;
    SelectSourceKind(false);
    rt_.ResetArchiveBit = false;
    ShowOwnControls();
    Changed();
  });
  connect(rbFtp, &QRadioButton::clicked, this, [this] {
    if (updating_ || rt_.UseFtp) return;
    if (SelectSourceKind(true)) rt_.ResetArchiveBit = true;
    ShowOwnControls();
    Changed();
  });
}

void TRestoreDialog::BuildDestGroup(QWidget* parent, QLayout* into) {
  auto* gbxDest = new QGroupBox(N_("Restore to"), parent);
  gbxDest->setObjectName(QStringLiteral("gbxDest"));
  auto* rows = new QVBoxLayout(gbxDest);
  destGroup_ = new QWidget(gbxDest);
  auto* choice = new QHBoxLayout(destGroup_);
  choice->setContentsMargins(0, 0, 0, 0);
  rbtOrigin = Radio(destGroup_, "rbtOrigin", N_("Source directory"));
  rbtSelect = Radio(destGroup_, "rbtSelect", N_("Selected directory"));
  choice->addWidget(rbtOrigin);
  choice->addWidget(rbtSelect);
  choice->addStretch(1);
  rows->addWidget(destGroup_);
  pcDest = new QStackedWidget(gbxDest);
  pcDest->setObjectName(QStringLiteral("pcDest"));
  auto* tsOrigin = new QWidget(pcDest);
  tsOrigin->setObjectName(QStringLiteral("tsOrigin"));
  auto* originRow = new QHBoxLayout(tsOrigin);
  originRow->setContentsMargins(0, 0, 0, 0);
  auto* label5 = new QLabel(N_("Only available if the backup destination was separated by drives"), tsOrigin);
  label5->setObjectName(QStringLiteral("Label5"));
  label5->setWordWrap(true);
  originRow->addWidget(label5, 1);
  originRow->addWidget(BuildDriveIdButton(tsOrigin));
  QWidget* tsSelection = BuildDestRow(pcDest);
  tsSelection->setObjectName(QStringLiteral("tsSelection"));
  pcDest->addWidget(tsOrigin);
  pcDest->addWidget(tsSelection);
  rows->addWidget(pcDest);
  into->addWidget(gbxDest);
  connect(rbtOrigin, &QRadioButton::clicked, this, [this] {
    rt_.Origin = true;
    ShowDestChoice();
    Changed();
  });
  connect(rbtSelect, &QRadioButton::clicked, this, [this] {
    rt_.Origin = false;
    ShowDestChoice();
    Changed();
  });
}

QWidget* TRestoreDialog::BuildAgeGroup(QWidget* parent) {
  auto* gbTimeSlot = new QGroupBox(N_("Age of files"), parent);
  gbTimeSlot->setObjectName(QStringLiteral("gbTimeSlot"));
  auto* rows = new QGridLayout(gbTimeSlot);
  ages_ = new QButtonGroup(this);
  for (int i = 0; i < int(std::size(kAges)); ++i) {
    QRadioButton* b = Radio(gbTimeSlot, kAges[i].name, kAges[i].caption);
    ages_->addButton(b, kAges[i].mode);
    rows->addWidget(b, i % 3, i / 3);
  }
  BuildAgePages(gbTimeSlot);
  rows->addWidget(pcDate, 3, 0, 1, 2);
  connect(ages_, &QButtonGroup::idClicked, this, [this](int mode) {
    if (!updating_) SetAgeMode(mode, false);
  });
  connect(cbTimeUnits, &QComboBox::activated, this, [this](int unit) {
    if (!updating_) SetAgeMode(AgeModeOfUnit(unit, AgeModeIsOlder(rt_.AgeMode)), false);
  });
  connect(reCount, &QSpinBox::valueChanged, this, [this](int count) {
    if (updating_) return;
    rt_.TimeCount = count;
    Changed();
  });
  connect(dpDate, &QDateEdit::dateChanged, this, [this](QDate date) {
    if (updating_) return;
    rt_.Date = EncodeDate(date.year(), date.month(), date.day());
    Changed();
  });
  return gbTimeSlot;
}

QCheckBox* TRestoreDialog::AddOption(QWidget* parent, const char* name, const char* caption,
                                     bool TRestoreTask::*field) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
    if (updating_) return;
    rt_.*field = on;
    Changed();
  });
  return box;
}

QWidget* TRestoreDialog::BuildOptionsGroup(QWidget* parent) {
  gbOptions = new QGroupBox(N_("Restore of"), parent);
  gbOptions->setObjectName(QStringLiteral("gbOptions"));
  auto* rows = new QGridLayout(gbOptions);
  cbCreationTime = AddOption(gbOptions, "cbCreationTime", N_("Creation time"), &TRestoreTask::CreationTime);
  cbCreationTime->setToolTip(N_("Restore last write and creation time of files"));
  cbAltStreams = AddOption(gbOptions, "cbAltStreams", N_("Alternate data streams"), &TRestoreTask::AltStreams);
  cbPerms = AddOption(gbOptions, "cbPerms", N_("File permissions"), &TRestoreTask::Permissions);
  cbSummary = AddOption(gbOptions, "cbSummary", N_("Document summaries"), &TRestoreTask::Summary);
  cbJunctions = AddOption(gbOptions, "cbJunctions", N_("Junctions"), &TRestoreTask::Links);
  cbEmptyDirs = AddOption(gbOptions, "cbEmptyDirs", N_("Restore empty directories"), &TRestoreTask::EmptyDirs);
  cbResArchive = AddOption(gbOptions, "cbResArchive", N_("Reset archive bit"), &TRestoreTask::ResetArchiveBit);
  cbSync = AddOption(gbOptions, "cbSync", N_("Synchronize"), &TRestoreTask::Sync);
  cbDecrypt = AddOption(gbOptions, "cbDecrypt", N_("No decryption of *.enc files"), &TRestoreTask::NoDecrypt);
  laUnpack = new QLabel(N_("Uncompress:"), gbOptions);
  laUnpack->setObjectName(QStringLiteral("laUnpack"));
  GzUnPackCB = AddOption(gbOptions, "GzUnPackCB", N_("gz/gze"), &TRestoreTask::GzUnpack);
  ZipUnpackCB = AddOption(gbOptions, "ZipUnpackCB", N_("zip files"), &TRestoreTask::ZipUnpack);
  rows->addWidget(cbCreationTime, 0, 0);
  rows->addWidget(cbPerms, 1, 0);
  rows->addWidget(cbAltStreams, 2, 0);
  rows->addWidget(cbSummary, 3, 0);
  rows->addWidget(cbJunctions, 4, 0);
  rows->addWidget(cbEmptyDirs, 0, 1);
  rows->addWidget(cbResArchive, 1, 1);
  rows->addWidget(cbSync, 2, 1);
  rows->addWidget(cbDecrypt, 3, 1);
  auto* unpackRow = new QHBoxLayout;
  unpackRow->addWidget(laUnpack);
  unpackRow->addWidget(GzUnPackCB);
  unpackRow->addWidget(ZipUnpackCB);
  unpackRow->addStretch(1);
  rows->addLayout(unpackRow, 5, 0, 1, 2);
  rows->addWidget(BuildPasswordButton(gbOptions), 4, 1);
  return gbOptions;
}

QWidget* TRestoreDialog::QuestionAnchor() const { return gbOptions; }

void TRestoreDialog::showEvent(QShowEvent* event) {
  TToolWindow::showEvent(event);
  dpDate->setMaximumDate(QDate::currentDate().addDays(365));
  ShowTask();
}

void TRestoreDialog::ShowDestChoice() {
  const bool was = updating_;
  updating_ = true;
  rbtOrigin->setChecked(rt_.Origin);
  rbtSelect->setChecked(!rt_.Origin);
  pcDest->setCurrentIndex(rt_.Origin ? 0 : 1);
  updating_ = was;
}

void TRestoreDialog::ShowAgeControls() {
  const bool was = updating_;
  updating_ = true;
  const int mode = rt_.AgeMode;
  int button = mode;
  if (AgeModeHasCount(mode)) button = AgeModeIsOlder(mode) ? 3 : 4;
  if (QAbstractButton* b = ages_->button(button)) b->setChecked(true);
  pcDate->setCurrentIndex(AgeModeHasCount(mode) ? 1 : AgeModeHasDate(mode) ? 2 : 0);
  cbTimeUnits->setCurrentIndex(AgeUnitOf(mode));
  reCount->setToolTip(Tr("Enter number of ") + AgeUnitName(AgeUnitOf(mode)));
  reCount->setValue(qBound(kMinAgeCount, rt_.TimeCount, kMaxAgeCount));
  const QDate date = QDate(1899, 12, 30).addDays(qint64(rt_.Date));
  dpDate->setDate(date);
  updating_ = was;
}

void TRestoreDialog::SetAgeMode(int ageMode, bool quiet) {
  rt_.AgeMode = ageMode >= 0 && ageMode <= 11 ? ageMode : 0;
  ShowAgeControls();
  if (!quiet) Changed();
}

void TRestoreDialog::ShowFilter() {
  TTextFilter filter(true, true);
  rt_.Filter.ApplyTo(filter);
  FilterText->setText(FilterDescription(filter));
}

void TRestoreDialog::ShowSecCopySettings() {
  laBakText->setText(SecCopyText(rt_.Bak, rt_.SecCopies));
  laSyncText->setText(SecCopyText(rt_.SyncSec, rt_.SecCopies));
}

void TRestoreDialog::ShowSourceKind() {
  const bool ftp = rt_.UseFtp;
  rbFtp->setChecked(ftp);
  rbLocal->setChecked(!ftp);
  modes_->button(rmZipPerDir)->setEnabled(!ftp);
  modes_->button(rmSingleZip)->setEnabled(!ftp);
  pcSource->setCurrentIndex(ftp ? 1 : 0);
  edtFtp->setText(ftp ? GetFtpUrl(rt_.FtpPar) : QString());
  btSource->setToolTip(ftp ? Tr("Select backup directory on FTP server") : Tr("Select backup directory"));
  const char* glyph = ftp ? "network" : rt_.RestoreMode == rmFiles ? "documents" : "doc-save-zip";
  btSource->SetGlyph(imlGlyphs, QString::fromLatin1(glyph));
}

void TRestoreDialog::ShowRestoreMode() {
  if (QAbstractButton* b = modes_->button(rt_.RestoreMode)) b->setChecked(true);
  destGroup_->setVisible(rt_.RestoreMode != rmSingleZip);
  ShowSourceKind();
  UpdateOptionControls();
}

void TRestoreDialog::UpdateOptionControls() {
  const bool was = updating_;
  updating_ = true;
  const TRestoreOptionOffer o =
      RestoreOptionOffer(rt_.RestoreMode, rt_.UseFtp, rt_.UseFtp ? int(fsRemote) : int(GetFileSystemKind(rt_.Source)));
  auto offer = [](QCheckBox* box, bool& field, bool enabled) {
    box->setEnabled(enabled);
    if (!enabled) field = false;
    box->setChecked(field);
  };
  laUnpack->setVisible(o.Unpack);
  GzUnPackCB->setVisible(o.Unpack);
  ZipUnpackCB->setVisible(o.Unpack);
  GzUnPackCB->setChecked(rt_.GzUnpack);
  ZipUnpackCB->setChecked(rt_.ZipUnpack);
  cbSync->setVisible(o.Sync && !rt_.UseFtp);
  if (!o.Sync) rt_.Sync = false;
  cbSync->setChecked(rt_.Sync);
  rbFtp->setEnabled(o.FtpKind);
  offer(cbJunctions, rt_.Links, o.Links);
  offer(cbPerms, rt_.Permissions, o.Permissions);
  offer(cbAltStreams, rt_.AltStreams, o.AltStreams);
  offer(cbSummary, rt_.Summary, o.Summary);
  offer(cbCreationTime, rt_.CreationTime, o.CreationTime);
  cbDecrypt->setVisible(o.NoDecrypt);
  cbDecrypt->setChecked(rt_.NoDecrypt);
  gbBakFiles->setVisible(o.SecCopies);
  cbEmptyDirs->setChecked(rt_.EmptyDirs);
  cbResArchive->setChecked(rt_.ResetArchiveBit);
  updating_ = was;
}

void TRestoreDialog::SetRestoreMode(int mode) {
  rt_.RestoreMode = mode >= rmFiles && mode <= rmSingleZip ? mode : rmFiles;
  if (rt_.RestoreMode != rmFiles) {
    rt_.Origin = false;
    ShowDestChoice();
    if (!rt_.Source.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) && isVisible() && !rt_.LoadingTask)
      ChooseZip();
  } else if (!rt_.UseFtp && HasExtension(rt_.Source)) {
    SetSourceText(ExtractFileDir(rt_.Source));
  }
  ShowRestoreMode();
}

bool TRestoreDialog::SelectSourceKind(bool ftp) {
  bool accepted = true;
  if (ftp && isVisible() && !rt_.LoadingTask) accepted = EditFtpSettings(rt_.FtpPar, false, 0);
  rt_.UseFtp = ftp && accepted;
  if (rt_.UseFtp) rt_.RestoreMode = rmFiles;
  ShowRestoreMode();
  return accepted;
}

void TRestoreDialog::ShowOwnControls() {
  const bool was = updating_;
  updating_ = true;
  cbSource->setEditText(rt_.Source);
  cbDest->setEditText(rt_.Dest);
  ShowDestChoice();
  ShowAgeControls();
  ShowRestoreMode();
  ShowFilter();
  ShowSecCopySettings();
  gbBakFiles->setChecked(rt_.SecCopies);
  if (QAbstractButton* b = overwrite_->button(rt_.Overwrite)) b->setChecked(true);
  btnTimeSettings->setEnabled(rt_.Overwrite == orNewer);
  updating_ = was;
}

void TRestoreDialog::TaskLoaded() { ShowOwnControls(); }

void TRestoreDialog::PutBackOwnSettings() { ShowOwnControls(); }

void TRestoreDialog::SourceClick() {
  if (rt_.UseFtp) {
    if (EditFtpSettings(rt_.FtpPar, false, 0)) {
      ShowSourceKind();
      Changed();
    }
  } else if (rt_.RestoreMode != rmFiles) {
    ChooseZip();
  } else {
    ChooseFolder();
  }
}

void TRestoreDialog::ChooseZip() {
  QString dir = rt_.Source.isEmpty() ? rt_.LastSource : rt_.Source;
  QString label;
  if (ResolveVolumePath(dir, label, nullptr) == kVolumeMissing) label.clear();
  const QString folder = HasExtension(dir) ? ExtractFileDir(dir) : dir;
  QFileDialog chooser(this, rt_.RestoreMode == rmZipPerDir ? Tr("Select zip archive in root folder for restore")
                                                           : Tr("Select zip archive for restore"));
  chooser.setObjectName(QStringLiteral("OpenZipDialog"));
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setFileMode(QFileDialog::ExistingFile);
  chooser.setAcceptMode(QFileDialog::AcceptOpen);
  chooser.setNameFilters({Tr("Zip archives") + QStringLiteral(" (*.zip)"), Tr("all") + QStringLiteral(" (*)")});
  chooser.setDirectory(NearestExistingDir(folder, GetDocumentsDir()));
  if (HasExtension(dir)) chooser.selectFile(ExtractFileName(dir));
  QString chosen;
  if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
    chosen = MakeVolumePathFor(chooser.selectedFiles().constFirst(), label);
  if (chosen.isEmpty()) {
    rt_.Source.clear();
    const bool was = updating_;
    updating_ = true;
    cbSource->setEditText(QString());
    updating_ = was;
    Changed();
  } else {
    SetSourceText(chosen);
  }
  UpdateOptionControls();
}

void TRestoreDialog::ChooseFolder() {
  QString start = rt_.Source;
  QString label;
  if (ResolveVolumePath(start, label, nullptr) == kVolumeMissing) start.clear();
  start = NearestExistingDir(start, GetDocumentsDir());
  if (!SelectShellDirectory(Tr("Select directory from which to restore files"), false, false, QString(), start))
    return;
  SetSourceText(MakeVolumePathFor(start, label));
  UpdateOptionControls();
}

void TRestoreDialog::FilterClick() {
  TTextFilter filter(true, true);
  rt_.Filter.ApplyTo(filter);
  if (!EditTextFilter(Tr("Filter for filenames"), Tr("Restore files"), true, true, filter)) return;
  rt_.Filter.TakeFrom(filter);
  ShowFilter();
  Changed();
}

void TRestoreDialog::BakCopiesClick() {
  if (!ShowRestBakDialog(taRestore, Tr("Take security copies into account on restore"), rt_.Bak, rt_.SyncSec,
                         rt_.BuJobName))
    return;
  ShowSecCopySettings();
  Changed();
}

void TRestoreDialog::TimeSettingsClick() {
  if (!EditTimeTolerance(ScreenBottomLeft(btnTimeSettings), rt_.DeltaTime, rt_.DstIgnore)) return;
  Changed();
}

void TRestoreDialog::reject() {
  jobName_ = rt_.TaskFile;
  TToolWindow::reject();
  // A new task saved on the way out keeps its file name.
  if (!rt_.TaskFile.isEmpty()) jobName_ = rt_.TaskFile;
}

QString TRestoreDialog::RunModalTask() {
  jobName_.clear();
  ShowTask();
  exec();
  return jobName_;
}

QString TRestoreDialog::RestoreDir(const QString& buTask) {
  PresetRestoreTask(rt_, buTask);
  return RunModalTask();
}

QString TRestoreDialog::RestoreTask(const QString& restFile) {
  rt_.ProtMode = ActionLogMode(rt_.Prefs.LogSettings, 16);
  if (!LoadTask(restFile)) return QString();
  rt_.FixedPwd.clear();
  return RunModalTask();
}

void TRestoreDialog::ResetPosition() { move(50, 50); }

TBuResult TRestoreDialog::StartClick() {
  if (!Form) return brError;
  TBackupForm& form = *Form;
  if (!rt_.UseFtp && rt_.Source.trimmed().isEmpty()) {
    ErrorDialog(Tr("Please select the location from which to restore files!"));
    return brOK;
  }
  // A server restore needs its destination as much as a local one.
  if (!rt_.Origin && rt_.Dest.trimmed().isEmpty()) {
    ErrorDialog(Tr("Please specify the directory you want to restore"));
    return brOK;
  }
  if (rt_.EditStatus() == esNew) rt_.SetEditStatus(esChanged);
  TRunInProgress running(form.Main);
  if (form.Main)
    form.Main->SetExitCode(ecSuccess, 0);
  else
    ProgramExitCode = ecSuccess;
  TPowerInhibitor awake;
  awake.Acquire(QStringLiteral("sleep:idle"), Tr("Restoring"));
  OpenRestoreLog(rt_, form, rt_.TaskFile, form.Prompts);

  TBuResult result = brError;
  int notFound = 0;
  if (!rt_.UseFtp) {
    AddToHistory(rt_.SourceHistory, rt_.Source);
    if (!rt_.Dest.isEmpty()) AddToHistory(rt_.DestHistory, rt_.Dest);
    ShowTask();
  }
  auto prepare = [this, &form](TRestoreRun& run) {
    run.Confirm = Confirm ? Confirm : &ConfirmFilesDialog();
    if (form.Main) run.ShowLog = [&form](const QString& log) { form.Main->ShowLog(log); };
    run.RestoreWindow = [this](bool enabled) {
      setEnabled(enabled);
      if (enabled) {
        raise();
        activateWindow();
      }
    };
  };
  if (rt_.UseFtp) {
    TFtpRestore run(rt_, form);
    prepare(run);
    result = run.RunFtpRestore(true, false, notFound, form.AutoWaitTime);
  } else {
    TLocalRestore run(rt_, form);
    prepare(run);
    result = run.RunLocalRestore(true, false, notFound, form.AutoWaitTime);
  }
  setEnabled(true);
  if (result == brError && ProgramExitCode != ecCanceled) {
    if (rt_.UseFtp && notFound != 2)
      ErrorDialog(Tr("Connection to FTP server failed") + QStringLiteral(": ") + GetFtpUrl(rt_.FtpPar));
    else if (notFound != 0)
      ErrorDialog(Format(Tr("Could not find directory: \"%s\""), {notFound == 1 ? rt_.Source : rt_.Dest}));
  }
  awake.Release();
  form.Log.CloseLogFile(result == brError);
  if (result != brError && result != brOK && form.Main) form.Main->PerformAction(result);
  return result;
}
