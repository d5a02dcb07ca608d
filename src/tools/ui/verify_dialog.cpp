/*
 * Builds the verify window, keeps its controls in step with the task it was given and runs that
 * task. User clicks change the task first, and the Show methods then copy the task into the
 * controls, with updating_ set so that handlers ignore what the program itself changes. The Verify
 * methods preset or load the task and show the window modally through Execute. Start goes through
 * StartClick, which checks the input and brackets the run with the log, and RunTask, which picks
 * the FTP or the local run and reports missing locations.
 */
#include "tools/ui/verify_dialog.h"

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

#include "editor/sec_copy_rules.h"
#include "editor/ui/filter_dialog.h"
#include "editor/ui/ftp_dialog.h"
#include "editor/ui/rest_bak_dialog.h"
#include "engine/net/ftp_connection.h"
#include "foundation/format.h"
#include "foundation/history_list.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/translation.h"
#include "platform/known_folders.h"
#include "platform/posix_file.h"
#include "platform/power_actions.h"
#include "program/program_folders.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/log_names.h"
#include "run/main_services.h"
#include "run/report_mail.h"
#include "run/run_context.h"
#include "run/run_texts.h"
#include "run/volume_paths.h"
#include "tools/age_limits.h"
#include "tools/verify_run.h"
#include "tools/verify_start.h"
#include "widgets/history_combo.h"
#include "widgets/kt_buttons.h"
#include "widgets/shell_dir_dialog.h"
#include "widgets/show_message_dlg.h"

namespace {

}  // namespace

// The groups are built before ShowTask, because the Show methods use UnpackCB, cbDecrypt and
// gbSecCopies without a null check. The option boxes are bound to fields of the task by address,
// one more reason why the task must outlive the window.
TVerifyDialog::TVerifyDialog(TVerifyTask& task, QWidget* parent) : TToolWindow(parent, task, tkVerify), vt_(task) {
  setObjectName(QStringLiteral("VerifyDialog"));
  auto* layout = new QVBoxLayout(this);
  BuildSourceGroup(layout);
  gbxDest = BuildCompareGroup(N_("Compare to"), vt_.Origin);
  layout->addWidget(gbxDest);

  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(BuildAgeModeGroup());
  connect(ages_, &QButtonGroup::idClicked, this, [this](int mode) {
    if (!updating_ && isVisible()) SetAgeMode(mode, false);
  });
  left->addWidget(BuildFilterGroup("gbxFilter", N_("File filter"), N_("Filter for filenames")));
  left->addStretch(1);
  columns->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  right->addWidget(BuildSecCopyGroup());
  auto* mailLog = new QHBoxLayout;
  mailLog->addWidget(BuildMailGroup(this));
  mailLog->addWidget(BuildLogGroup(this));
  right->addLayout(mailLog);
  auto* pwdRow = new QHBoxLayout;
  pwdRow->addStretch(1);
  pwdRow->addWidget(BuildPasswordButton(this));
  right->addLayout(pwdRow);
  right->addStretch(1);
  columns->addLayout(right, 1);
  layout->addLayout(columns);
  layout->addLayout(BuildCommandRow(N_("Verify files")));
  bbtStart->setToolTip(N_("Compare all selected files to source"));
  findChild<QWidget*>(QStringLiteral("MailBtn"))
      ->setToolTip(N_("Settings for automatic E-Mail delivery after verification"));
  OnStart = [this] { StartClick(); };

  FinishCreate(QStringLiteral("dialogs"), QString::fromLatin1(kDefaultTextDomain));
  ShowTask();
}

void TVerifyDialog::BuildSourceGroup(QLayout* into) {
  QGridLayout* rows = nullptr;
  QGroupBox* gbxSource = BuildBackupGroup(N_("Backup to be verified"), rows);
  UnpackCB = AddOption(gbxSource, "UnpackCB", N_("Examine compressed single files"), &vt_.UnCompress);
  cbDecrypt = AddOption(gbxSource, "cbDecrypt", N_("No decryption of *.enc files"), &vt_.NoDecrypt);
  auto* optionRow = new QHBoxLayout;
  optionRow->addWidget(UnpackCB);
  optionRow->addWidget(cbDecrypt);
  optionRow->addStretch(1);
  rows->addLayout(optionRow, 3, 0, 1, 3);
  into->addWidget(gbxSource);

  // idClicked comes from a click and not from setChecked; the updating_ test covers the rest of a
  // program-driven refresh, and a hidden window changes nothing here.
  connect(modes_, &QButtonGroup::idClicked, this, [this](int mode) {
    if (updating_ || !isVisible()) return;
    SetVerifyMode(mode);
    Changed();
  });
  connect(rbLocal, &QRadioButton::clicked, this, [this] {
    if (updating_ || !vt_.UseFtp) return;
    SetFtpMode(false);
    Changed();
  });
  // The UseFtp test drops a click on the kind already in force; without it each such click would
  // open the FTP settings again.
  connect(rbFtp, &QRadioButton::clicked, this, [this] {
    if (updating_ || vt_.UseFtp) return;
    SetFtpMode(true);
    Changed();
  });
}

QWidget* TVerifyDialog::BuildSecCopyGroup() {
  gbSecCopies = new QGroupBox(N_("Exclude security copies from verification"), this);
  gbSecCopies->setObjectName(QStringLiteral("gbSecCopies"));
  TKtButton* bakBtn = BuildSecCopyRows(gbSecCopies);
  bakBtn->setToolTip(N_("Settings to exclude security copies created at backup and/or synchronization"));
  connect(bakBtn, &QPushButton::clicked, this, [this] { BakCopiesClick(); });
  return gbSecCopies;
}

QWidget* TVerifyDialog::QuestionAnchor() const { return gbxDest; }

// The base class may leave the window open. Then the task is still being edited, and its password
// has to stay.
void TVerifyDialog::reject() {
  TToolWindow::reject();
  if (isVisible()) return;
  vt_.FixedPwd.clear();
  ShowPasswordState();
}

// Restores the earlier value of updating_ instead of clearing it: ShowOwnControls calls this with
// the flag already set and has more controls to fill afterwards, so a plain false would let their
// handlers change the task halfway through.
void TVerifyDialog::ShowVerifyMode() {
  const bool was = updating_;
  updating_ = true;
  const int mode = vt_.VerifyMode;
  if (QAbstractButton* b = modes_->button(mode)) b->setChecked(true);
  destChoice_->setVisible(mode != vmSingleZip);
  UnpackCB->setVisible(mode == vmFiles);
  cbDecrypt->setVisible(mode == vmFiles);
  UnpackCB->setChecked(vt_.UnCompress);
  cbDecrypt->setChecked(vt_.NoDecrypt);
  // Security copies can be left out only for separated files in a local folder, so both conditions
  // count. SetFtpMode calls this method for that reason even when the mode stays the same.
  gbSecCopies->setVisible(mode == vmFiles && !vt_.UseFtp);
  rbFtp->setEnabled(mode == vmFiles);
  ShowBackupKind(mode);
  updating_ = was;
}

// The task may replace its Source when the mode changes, so the edit field is rewritten only when
// the text differs. The last test reads the mode, Source and UseFtp back from the task, not from
// the argument, and opens the archive chooser only for a visible window whose archive file does
// not exist.
void TVerifyDialog::ApplyVerifyMode(int mode, bool mayChoose) {
  const QString before = vt_.Source;
  vt_.SetVerifyMode(mode);
  if (vt_.Source != before) SetSourceText(vt_.Source);
  ShowDestChoice();
  ShowVerifyMode();
  if (mayChoose && vt_.VerifyMode != vmFiles && !vt_.UseFtp && isVisible() && !FileExists(vt_.Source)) ChooseZip();
}

void TVerifyDialog::SetVerifyMode(int mode) { ApplyVerifyMode(mode, true); }

// Choosing the local kind asks nothing and returns true. For the FTP kind a cancelled settings
// dialog makes accepted false, so UseFtp becomes false as well. An accepted one also forces
// vmFiles, since an FTP backup is verified as separated files only.
bool TVerifyDialog::SetFtpMode(bool onFtp) {
  bool accepted = true;
  if (onFtp && isVisible() && !vt_.LoadingTask) accepted = EditFtpSettings(vt_.FtpPar, false, 0, vt_.IniName());
  vt_.UseFtp = onFtp && accepted;
  if (vt_.UseFtp) vt_.SetVerifyMode(vmFiles);
  ShowVerifyMode();
  return accepted;
}

// The whole refresh runs under updating_, as setting the edit texts and buttons would otherwise
// look like user input.
void TVerifyDialog::ShowOwnControls() {
  const bool was = updating_;
  updating_ = true;
  cbSource->setEditText(vt_.Source);
  cbDest->setEditText(vt_.Dest);
  ShowDestChoice();
  ShowAgeModeControls();
  ShowVerifyMode();
  ShowFilterText();
  ShowSecCopySelection();
  updating_ = was;
}

void TVerifyDialog::TaskLoaded() {
  // A zip-mode task whose archive is missing asks for it while the window is shown.
  ApplyVerifyMode(vt_.VerifyMode, true);
}

void TVerifyDialog::PutBackOwnSettings() { ShowOwnControls(); }

bool TVerifyDialog::ChooseZipRoot(QString& folder) {
  // First the backup's root folder, where the archives' folders begin.
  if (!vt_.ZipBase.isEmpty() && DirectoryExists(vt_.ZipBase)) folder = vt_.ZipBase;
  // When the start folder is gone, the search goes to an existing folder near it, with the
  // documents folder as the fallback, so the dialog gets a usable start.
  folder = NearestExistingDir(folder, GetDocumentsDir());
  return SelectShellDirectory(Tr(kind_.SourceTitle), false, false, GetDocumentsDir(), folder);
}

// An empty folder means there is nothing to remember. A remembered one becomes the start folder of
// the next ChooseZipRoot.
void TVerifyDialog::SourceChosen(const QString& zipFolder) {
  if (!zipFolder.isEmpty()) vt_.ZipBase = zipFolder;
}

void TVerifyDialog::FilterClick() { EditFilter(Tr("Filter for filenames"), Tr("Verify files")); }

void TVerifyDialog::BakCopiesClick() {
  if (!ShowRestBakDialog(tkVerify, Tr("Exclude security copies from verification"), vt_.Bak, vt_.SyncSec,
                         vt_.BuJobName))
    return;
  ShowSecCopySelection();
  Changed();
}

QString TVerifyDialog::NewTask(const QString& buTask) { return VerifyNew(buTask); }

QString TVerifyDialog::EditTask(const QString& taskFile) { return VerifyTask(taskFile); }

TBuResult TVerifyDialog::StartTask(const QString& taskFile, int wtDel, int selAction, TInteraction ia) {
  // The log mode of verify runs, unless the task file names its own.
  return StartVerify(vt_, *Context, taskFile, ActionLogMode(Context->Prefs.LogSettings, 8), wtDel, selAction, ia);
}

// Blocks until the window closes, and only then reads the last task file. The callers forget that
// name beforehand; otherwise closing the window without loading or saving would return the name
// from an earlier showing.
QString TVerifyDialog::Execute() {
  ShowTask();
  exec();
  return LastTaskFile();
}

QString TVerifyDialog::VerifyDir(const QString& buTask, const QString& source, const QString& base,
                                 const QString& dest, const QString& driveId, int destMode, bool unCompress) {
  ForgetLastTaskFile();
  PresetVerifyDir(vt_, buTask, source, base, dest, driveId, destMode, unCompress);
  return Execute();
}

QString TVerifyDialog::VerifyFTP(const TFtpParams& ftpPar, const QString& buTask, const QString& dest,
                                 const QString& driveId) {
  ForgetLastTaskFile();
  PresetVerifyFtp(vt_, ftpPar, buTask, dest, driveId);
  return Execute();
}

QString TVerifyDialog::VerifyNew(const QString& buTask) {
  ForgetLastTaskFile();
  PresetVerifyTask(vt_, buTask);
  return Execute();
}

// A window already on the screen takes the new task in place and returns at once, because a second
// exec on it would nest modal loops. The question comes before anything is forgotten, so a refusal
// leaves the shown task and its file name alone. After a failed load the result is empty.
QString TVerifyDialog::VerifyTask(const QString& verFile) {
  const bool shown = isVisible();
  if (shown && !MayReplaceShownTask()) return QString();
  ForgetLastTaskFile();
  if (!LoadTask(verFile)) return QString();
  return shown ? verFile : Execute();
}

// The log is opened before RunTask and closed before the log view is refreshed and the
// after-action starts, so both find a finished log. Input errors return before the log is opened.
TBuResult TVerifyDialog::StartClick() {
  if (!Context) return brOK;
  TRunContext& ctx = *Context;
  ctx.SetExitCode(ecSuccess);
  vt_.VfAction = 0;
  // A started task is worth saving when the window closes.
  if (vt_.EditStatus() == esNew) vt_.Changed();
  // Only the local kind is checked here. For FTP, RunFtpVerify itself refuses an empty or missing
  // reference folder. Source is tested first, so the user gets one message at a time.
  if (!vt_.UseFtp) {
    QString message;
    if (vt_.Source.isEmpty())
      message = Tr("Please specify the directory to be verified!");
    else if (!vt_.Origin && vt_.Dest.isEmpty())
      message = Tr("Please specify the directory used for verification!");
    if (!message.isEmpty()) {
      ErrorDialog(message);
      return brOK;
    }
    AddToHistory(vt_.SourceHistory, vt_.Source);
    AddToHistory(vt_.DestHistory, vt_.Dest);
    // Shows the histories just extended, before the run begins.
    ShowTask();
  }
  // This guard and the sleep inhibitor live until the method returns, so they cover the run and
  // also the after-action.
  const TRunInProgress running(ctx.Main);
  TPowerInhibitor awake;
  awake.Acquire(QStringLiteral("sleep:idle"), Tr("Verifying"));
  const bool mailLog = vt_.MailMode != mmNone && vt_.MailData.LogMode != mmNone;
  QString logName;
  ResolveTaskLogName(vt_.TaskLogName, vt_.TaskFile, logName);
  ctx.Log.CheckLogError(ctx.Log.OpenLogFile(vt_.ProtMode, logName, mailLog), ctx.Prompts);
  ctx.Log.InitLog(Tr("Verify backed-up files"));
  const TBuResult result = RunTask();
  ctx.Log.CloseLogFile();
  if (ctx.Main) ctx.Main->UpdateLogView();
  // brOK and brError carry no after-action; any other result is passed on as the action to
  // perform.
  if (result != brOK && result != brError && ctx.Main) ctx.Main->PerformAction(result);
  return result;
}

// The mail and the run object live only for this call, and the mail gets its context before the
// run is built on it. StartClick has checked that Context is set and has opened the log.
TBuResult TVerifyDialog::RunTask() {
  TRunContext& ctx = *Context;
  TReportMail mail(ctx.Log, ctx.Prefs);
  mail.Run = &ctx;
  TVerifyRun run(ctx.Prefs, vt_, ctx.Log, mail);
  run.Progress = ctx.ProgressWindow;
  run.Prompts = ctx.Prompts;
  run.Main = ctx.Main;
  run.Context = &ctx;
  run.Caption = windowTitle();
  const int wait = ctx.Prefs.ViewSettings.AutoWaitTime;
  int notFound = vnFound;
  TBuResult result = brOK;
  if (vt_.UseFtp) {
    // The connection belongs to this block. When it cannot be opened, the user is told here and
    // brOK goes back, so StartClick closes the log and performs no after-action.
    std::unique_ptr<TExtFtp> ftp;
    if (!OpenFtpConnection(ToolFtpContext(ctx.Prefs, ctx.Prompts, false), vt_.FtpPar, ftp)) {
      ErrorDialog(Tr("Connection to FTP server failed") + QStringLiteral(": ") + edtFtp->text());
      return brOK;
    }
    result = run.RunFtpVerify(*ftp, true, false, wait, notFound);
  } else {
    result = run.RunLocalVerify(true, false, vt_.VerifyMode, wait, notFound);
  }
  // A missing location is reported by the run through notFound, not by a window of its own. With
  // vnReferenceMissing the text names Dest; otherwise it names Source, as a file in the zip modes
  // and as a folder for vmFiles. An error with vnFound gets no box here.
  if (result == brError && notFound != vnFound) {
    const QString dirText = Tr("Could not find directory: \"%s\"");
    if (notFound == vnReferenceMissing)
      ErrorDialog(Format(dirText, {vt_.Dest}));
    else if (vt_.VerifyMode != vmFiles)
      ErrorDialog(Tr("File") + QStringLiteral("\r\n\"") + vt_.Source + QStringLiteral("\"\r\n") + Tr("not found!"));
    else
      ErrorDialog(Format(dirText, {vt_.Source}));
  }
  if ((run.StatusAnswer & srShowLog) && ctx.Main) ctx.Main->ShowLog(ctx.Log.LastLogFile);
  return result;
}
