/*
 * Edits a restore task in a window and starts the restore from it. The controls write user input
 * into rt_, and ShowOwnControls carries rt_ back to the controls, with updating_ set so that the
 * handlers ignore changes made by code. Restore mode and source kind depend on each other:
 * SetRestoreMode and SelectSourceKind both end in ShowRestoreMode, which calls
 * UpdateOptionControls to work out afresh which options are on offer. StartClick checks the input,
 * opens the log, runs a TLocalRestore or TFtpRestore, and then reports errors and closes the log.
 */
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

#include "run/run_context.h"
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
#include "tools/tool_start.h"
#include "widgets/form_placement.h"
#include "widgets/history_combo.h"
#include "widgets/kt_buttons.h"
#include "widgets/shell_dir_dialog.h"
#include "widgets/show_message_dlg.h"

namespace {

bool HasExtension(const QString& path) { return !ExtractFileExt(path).isEmpty(); }

}  // namespace

// Builds the controls first and calls ShowTask last, when the controls that show the task exist.
TRestoreDialog::TRestoreDialog(TRestoreTask& task, QWidget* parent)
    : TToolWindow(parent, task, tkRestore), rt_(task) {
  setObjectName(QStringLiteral("RestoreDialog"));
  auto* layout = new QVBoxLayout(this);
  BuildSourceGroup(layout);
  layout->addWidget(BuildCompareGroup(N_("Restore to"), rt_.Origin));

  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(BuildAgeModeGroup());
  connect(ages_, &QButtonGroup::idClicked, this, [this](int mode) {
    if (!updating_) SetAgeMode(mode, false);
  });
  left->addWidget(BuildFilterGroup("gbxFilter", N_("File filter"), N_("Filter for filenames")));

  auto* overwriteRG = new QGroupBox(N_("Overwrite"), this);
  overwriteRG->setObjectName(QStringLiteral("OverwriteRG"));
  auto* overRows = new QGridLayout(overwriteRG);
  overwrite_ = new QButtonGroup(this);
  overwrite_->addButton(Radio(overwriteRG, "rbOverAll", N_("all existing files")), orAll);
  overwrite_->addButton(Radio(overwriteRG, "rbOverOlder", N_("existing files when older")), orNewer);
  overwrite_->addButton(Radio(overwriteRG, "rbOverNone", N_("no existing files")), orNone);
  // The button ids double as grid rows, so the three overwrite rules have to be numbered 0 to 2;
  // for an id without a button, button(i) would return null. The time settings button sits in row
  // 1.
  for (int i = 0; i < 3; ++i) overRows->addWidget(overwrite_->button(i), i, 0);
  btnTimeSettings = AddButton(QStringLiteral("btnTimeSettings"), N_("Time-comparison settings"),
                              QStringLiteral("edit"), mrNone);
  btnTimeSettings->setParent(overwriteRG);
  overRows->addWidget(btnTimeSettings, 1, 1);
  // Time settings matter only when files are compared by age, so their button is enabled for
  // orNewer alone. ShowOwnControls applies the same rule when a task is shown.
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
  // Unlike clicked, toggled is also emitted when code calls setChecked, as ShowOwnControls does.
  // Without the updating_ check, showing a task would count as a change by the user.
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
  // The result of StartClick is dropped here; a start by button reports through its messages and
  // the log.
  OnStart = [this] { StartClick(); };
  ShowTask();
}

void TRestoreDialog::BuildSourceGroup(QLayout* into) {
  QGridLayout* rows = nullptr;
  into->addWidget(BuildBackupGroup(N_("Restore from"), rows));
  connect(modes_, &QButtonGroup::idClicked, this, [this](int mode) {
    if (updating_) return;
    SetRestoreMode(mode);
    Changed();
  });
  // A click on the kind already in use does nothing. A real switch to local clears
  // ResetArchiveBit, and the FTP handler below sets it, but only if the FTP settings were
  // accepted.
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

// Each box is tied to its task field through the pointer given to AddOption. Which boxes are
// visible or enabled is decided later, in UpdateOptionControls, because that depends on mode and
// source.
QWidget* TRestoreDialog::BuildOptionsGroup(QWidget* parent) {
  gbOptions = new QGroupBox(N_("Restore of"), parent);
  gbOptions->setObjectName(QStringLiteral("gbOptions"));
  auto* rows = new QGridLayout(gbOptions);
  cbCreationTime = AddOption(gbOptions, "cbCreationTime", N_("Creation time"), &rt_.CreationTime);
  cbCreationTime->setToolTip(N_("Restore last write and creation time of files"));
  cbAltStreams = AddOption(gbOptions, "cbAltStreams", N_("Extended attributes"), &rt_.AltStreams);
  cbPerms = AddOption(gbOptions, "cbPerms", N_("File permissions"), &rt_.Permissions);
  cbSummary = AddOption(gbOptions, "cbSummary", N_("Document summaries"), &rt_.Summary);
  cbJunctions = AddOption(gbOptions, "cbJunctions", N_("Folder links"), &rt_.Links);
  cbEmptyDirs = AddOption(gbOptions, "cbEmptyDirs", N_("Restore empty directories"), &rt_.EmptyDirs);
  cbResArchive = AddOption(gbOptions, "cbResArchive", N_("Reset archive bit"), &rt_.ResetArchiveBit);
  cbSync = AddOption(gbOptions, "cbSync", N_("Synchronize"), &rt_.Sync);
  cbDecrypt = AddOption(gbOptions, "cbDecrypt", N_("No decryption of *.enc files"), &rt_.NoDecrypt);
  laUnpack = new QLabel(N_("Uncompress:"), gbOptions);
  laUnpack->setObjectName(QStringLiteral("laUnpack"));
  GzUnPackCB = AddOption(gbOptions, "GzUnPackCB", N_("gz/gze"), &rt_.GzUnpack);
  ZipUnpackCB = AddOption(gbOptions, "ZipUnpackCB", N_("zip files"), &rt_.ZipUnpack);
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

void TRestoreDialog::ShowSecCopySettings() {
  laBakText->setText(SecCopyText(rt_.Bak, rt_.SecCopies));
  laSyncText->setText(SecCopyText(rt_.SyncSec, rt_.SecCopies));
}

// The button lookup can return null for a mode without a button, hence the check. Restoring a
// single zip file has no choice of destination kind, so destChoice_ is hidden then.
void TRestoreDialog::ShowRestoreMode() {
  if (QAbstractButton* b = modes_->button(rt_.RestoreMode)) b->setChecked(true);
  destChoice_->setVisible(rt_.RestoreMode != rmSingleZip);
  ShowBackupKind(rt_.RestoreMode);
  UpdateOptionControls();
}

// Matches the option boxes to what mode, source kind and file system allow, and changes task
// fields as well as controls. The old value of updating_ is put back instead of false because
// calls nest: under ShowOwnControls it is true on entry and must still be true on return, or the
// rest of that method would run unguarded.
void TRestoreDialog::UpdateOptionControls() {
  const bool was = updating_;
  updating_ = true;
  // For FTP the file system is given as fsRemote and rt_.Source is not examined, since it is not
  // the source in use.
  const TRestoreOptionOffer o =
      RestoreOptionOffer(rt_.RestoreMode, rt_.UseFtp, rt_.UseFtp ? int(fsRemote) : int(GetFileSystemKind(rt_.Source)));
  // An option that is not on offer is switched off in the task too. With Links true and o.Links
  // false, the field becomes false and stays false when a later source offers links again, until
  // the user ticks the box.
  auto offer = [](QCheckBox* box, bool& field, bool enabled) {
    box->setEnabled(enabled);
    if (!enabled) field = false;
    box->setChecked(field);
  };
  // The unpack boxes are only hidden when not on offer; their fields keep their values, unlike
  // those handled by the lambda above.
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

// A mode outside rmFiles to rmSingleZip is taken as rmFiles. The zip modes switch off restoring to
// the origin, so a destination is needed then.
void TRestoreDialog::SetRestoreMode(int mode) {
  rt_.RestoreMode = mode >= rmFiles && mode <= rmSingleZip ? mode : rmFiles;
  if (rt_.RestoreMode != rmFiles) {
    rt_.Origin = false;
    ShowDestChoice();
    // The file chooser opens only for a visible window and not while a task is loading, so that
    // setting up the window or reading a task never stops for a dialog.
    if (!rt_.Source.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) && isVisible() && !rt_.LoadingTask)
      ChooseZip();
  } else if (!rt_.UseFtp && HasExtension(rt_.Source)) {
    // Going back to files turns an archive path into its folder: "/backup/docs.zip" becomes
    // "/backup". A source without an extension is kept.
    SetSourceText(ExtractFileDir(rt_.Source));
  }
  ShowRestoreMode();
}

// Returns false only when the user cancels the FTP settings, and the source is then local. A
// hidden window or a loading task skips the question and counts as accepted. FTP works in rmFiles
// mode only, so the mode is reset before the controls are shown.
bool TRestoreDialog::SelectSourceKind(bool ftp) {
  bool accepted = true;
  if (ftp && isVisible() && !rt_.LoadingTask) accepted = EditFtpSettings(rt_.FtpPar, false, 0, rt_.IniName());
  rt_.UseFtp = ftp && accepted;
  if (rt_.UseFtp) rt_.RestoreMode = rmFiles;
  ShowRestoreMode();
  return accepted;
}

// Copies the whole task into the controls without triggering the handlers. The nested
// ShowRestoreMode may still clear task fields that the current source does not offer.
void TRestoreDialog::ShowOwnControls() {
  const bool was = updating_;
  updating_ = true;
  cbSource->setEditText(rt_.Source);
  cbDest->setEditText(rt_.Dest);
  ShowDestChoice();
  ShowAgeModeControls();
  ShowRestoreMode();
  ShowFilterText();
  ShowSecCopySettings();
  gbBakFiles->setChecked(rt_.SecCopies);
  if (QAbstractButton* b = overwrite_->button(rt_.Overwrite)) b->setChecked(true);
  btnTimeSettings->setEnabled(rt_.Overwrite == orNewer);
  updating_ = was;
}

void TRestoreDialog::TaskLoaded() { ShowOwnControls(); }

void TRestoreDialog::PutBackOwnSettings() { ShowOwnControls(); }

// The new source may lie on another file system, which changes the options on offer. The path is
// read from rt_.Source, not from the argument, so the field must be set before this call.
void TRestoreDialog::SourceChosen(const QString&) { UpdateOptionControls(); }

void TRestoreDialog::FilterClick() { EditFilter(Tr("Filter for filenames"), Tr("Restore files")); }

void TRestoreDialog::BakCopiesClick() {
  if (!ShowRestBakDialog(tkRestore, Tr("Take security copies into account on restore"), rt_.Bak, rt_.SyncSec,
                         rt_.BuJobName))
    return;
  ShowSecCopySettings();
  Changed();
}

void TRestoreDialog::TimeSettingsClick() {
  if (!EditTimeTolerance(ScreenBottomLeft(btnTimeSettings), rt_.DeltaTime, rt_.DstIgnore)) return;
  Changed();
}

QString TRestoreDialog::NewTask(const QString& buTask) { return RestoreDir(buTask); }

QString TRestoreDialog::EditTask(const QString& taskFile) { return RestoreTask(taskFile); }

// The confirmation list is handed on only for an interactive start; with another interaction kind
// the run gets null.
TBuResult TRestoreDialog::StartTask(const QString& taskFile, int wtDel, int selAction, TInteraction ia) {
  return StartRestore(rt_, *Context, taskFile, wtDel, selAction, ia, ia == iaPrompt ? Confirm : nullptr);
}

// The preset must fill rt_ before the window runs, since the window shows and edits that task.
QString TRestoreDialog::RestoreDir(const QString& buTask) {
  PresetRestoreTask(rt_, buTask);
  return RunModalTask();
}

QString TRestoreDialog::RestoreTask(const QString& restFile) { return ShowTaskFile(restFile, 16); }

// Runs the restore with the task as it stands in rt_. Without a Context it returns brError at
// once; missing input is reported and returns brOK before the log is opened or the task status
// touched.
TBuResult TRestoreDialog::StartClick() {
  if (!Context) return brError;
  TRunContext& ctx = *Context;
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
  // Lives until the method returns, so its scope covers the error messages and the follow-up
  // action as well as the run itself.
  TRunInProgress running(ctx.Main);
  ctx.SetExitCode(ecSuccess);
  TPowerInhibitor awake;
  awake.Acquire(QStringLiteral("sleep:idle"), Tr("Restoring"));
  OpenToolLog(tkRestore, rt_, ctx, rt_.TaskFile, ctx.Prompts);

  TBuResult result = brError;
  int notFound = 0;
  // Only local restores enter the histories. Dest can be empty here only if files go back to their
  // origin, as the check above returns otherwise.
  if (!rt_.UseFtp) {
    AddToHistory(rt_.SourceHistory, rt_.Source);
    if (!rt_.Dest.isEmpty()) AddToHistory(rt_.DestHistory, rt_.Dest);
    ShowTask();
  }
  // Gives both kinds of run the same callbacks. They hold references to this window and ctx, which
  // is fine because each run object ends with its own block below.
  auto prepare = [this, &ctx](TRestoreRun& run) {
    run.Confirm = Confirm;
    if (ctx.Main) run.ShowLog = [&ctx](const QString& log) { ctx.Main->ShowLog(log); };
    run.RestoreWindow = [this](bool enabled) { EnableWhileRunning(enabled); };
  };
  if (rt_.UseFtp) {
    TFtpRestore run(rt_, ctx);
    prepare(run);
    result = run.RunFtpRestore(true, false, notFound, ctx.AutoWaitTime);
  } else {
    TLocalRestore run(rt_, ctx);
    prepare(run);
    result = run.RunLocalRestore(true, false, notFound, ctx.AutoWaitTime);
  }
  // Done whatever the result, so that the window is usable again even if the run ended without
  // enabling it.
  setEnabled(true);
  // A cancelled run gets no error message. Otherwise FTP with notFound 0 or 1 reports the
  // connection, 2 names Dest for both kinds, and a local run with 1 names Source; a local failure
  // with 0 shows nothing here.
  if (result == brError && ctx.ExitCode != ecCanceled) {
    if (rt_.UseFtp && notFound != 2)
      ErrorDialog(Tr("Connection to FTP server failed") + QStringLiteral(": ") + GetFtpUrl(rt_.FtpPar));
    else if (notFound != 0)
      ErrorDialog(Format(Tr("Could not find directory: \"%s\""), {notFound == 1 ? rt_.Source : rt_.Dest}));
  }
  awake.Release();
  ctx.CloseLog(result == brError);
  if (ctx.Main) ctx.Main->UpdateLogView();
  // A result other than brError and brOK asks for a follow-up action. It comes last, after the
  // sleep block is released and the log closed, and needs the main services.
  if (result != brError && result != brOK && ctx.Main) ctx.Main->PerformAction(result);
  return result;
}
