/*
 * Builds the control groups shared by the task windows, copies a task into them and writes the
 * user's input back. Data runs from task_ to the controls through the Show methods, and back
 * through handlers that store a value and call Changed. updating_ separates the two directions:
 * while it is set, controls can be filled without the task being marked as changed. The task's
 * edit status drives the Save button. The source and destination rows must be built before
 * ShowTask, which uses their boxes without testing them.
 */
#include "tools/ui/tool_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "editor/ui/account_dialog.h"
#include "editor/ui/filter_dialog.h"
#include "editor/ui/ftp_dialog.h"
#include "editor/ui/log_dialog.h"
#include "editor/ui/mail_dialog.h"
#include "engine/net/ftp_connection.h"
#include "foundation/date_time.h"
#include "foundation/format.h"
#include "foundation/history_list.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/known_folders.h"
#include "platform/name_codec.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "run/log_names.h"
#include "run/main_services.h"
#include "run/run_texts.h"
#include "run/volume_paths.h"
#include "tools/age_limits.h"
#include "widgets/form_placement.h"
#include "widgets/history_combo.h"
#include "widgets/input_text_dialog.h"
#include "widgets/kt_buttons.h"
#include "widgets/new_password_dialog.h"
#include "widgets/shell_dir_dialog.h"
#include "widgets/show_message_dlg.h"
#include "widgets/window_prompter.h"

namespace {

// "Restore tasks|*.%s" with the extension, then "all|*.*", as Qt's filters.
QStringList TaskFilters(const char* filter, const QString& ext) {
  // With the extension "abc", "Restore tasks|*.%s" becomes "Restore tasks (*.abc)". A text without
  // a bar serves whole as the name and gets its mask from the extension.
  const QString text = TryFormat(Tr(filter), {ext});
  const qsizetype bar = text.indexOf(QLatin1Char('|'));
  const QString name = bar < 0 ? text : text.left(bar);
  const QString mask = bar < 0 ? QStringLiteral("*.") + ext : text.mid(bar + 1);
  return {name + QStringLiteral(" (") + mask + QLatin1Char(')'), Tr("all") + QStringLiteral(" (*)")};
}

bool HasExtension(const QString& path) { return !ExtractFileExt(path).isEmpty(); }

}  // namespace

TToolWindow::TToolWindow(QWidget* parent, TToolTask& task, TTaskKind kind)
    : TCommonDialog(parent, {"documents", "doc-save-zip", "network", "menu", "edit", "password", "showpassword",
                             "doc-view", "doc-open", "copy", "ok", "utilities", "b-right", "close", "folder-up",
                             "info-blue"}),
      task_(task),
      kindId_(kind),
      kind_(ToolKindInfo(kind)),
      logKind_(TaskKindInfo(kind).LogKind) {
  setWindowTitle(kind_.LogCaption);  // translated with the form
  // The task calls this back about its status, so the code that loads, saves or edits need not
  // touch the Save button itself. The button is tested because the status can change before
  // BuildCommandRow has made it.
  task_.OnEditStatus = [this] {
    if (SaveBtn) SaveBtn->setEnabled(task_.EditStatus() == esChanged);
    // Loading and saving end in the saved state with the file named.
    if (task_.EditStatus() == esSaved && !task_.TaskFile.isEmpty()) lastTaskFile_ = task_.TaskFile;
  };
}

// The task is held by reference and can outlive the window; its callback captures this window and
// would otherwise be left pointing at a destroyed object.
TToolWindow::~TToolWindow() { task_.OnEditStatus = nullptr; }

void TToolWindow::SetSchedulerAvailable(bool available) {
  schedulerAvailable_ = available;
  if (btnSchedTask) btnSchedTask->setVisible(available);
}

QWidget* TToolWindow::BuildSourceRow(QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  cbSource = new THistoryCombo(row);
  cbSource->setObjectName(QStringLiteral("cbSource"));
  cbSource->setEditable(true);
  cbSource->setToolTip(N_("Directories"));
  cbSource->setMinimumWidth(320);
  cbSource->setProperty("vkNoTranslate", true);
  btnTools = AddButton(QStringLiteral("btnTools"), QString(), QStringLiteral("menu"), mrNone);
  btnTools->setParent(row);
  btnTools->setToolTip(N_("Replace mount folder by volume label"));
  pmDest = new QMenu(this);
  pmDest->setObjectName(QStringLiteral("pmDest"));
  QAction* user = pmDest->addAction(Tr("Connect to network resource using different credentials"));
  user->setObjectName(QStringLiteral("pmiUser"));
  QAction* vol = pmDest->addAction(Tr("Use volume label instead of mount folder"));
  vol->setObjectName(QStringLiteral("pmiVolName"));
  pmDest->addSeparator();
  pmDest->addAction(Tr("Cancel"));
  connect(user, &QAction::triggered, this, [this] { AccountClick(); });
  connect(vol, &QAction::triggered, this, [this] { VolumeNameClick(); });
  connect(btnTools, &QPushButton::clicked, this, [this] { pmDest->popup(ScreenBottomLeft(btnTools)); });
  // Qt sends this signal for texts set by the program too, so the flag must stop it while the box
  // is being filled. Typed text goes straight into the task; this handler adds nothing to the
  // history.
  connect(cbSource, &QComboBox::editTextChanged, this, [this](const QString& text) {
    if (updating_) return;
    task_.Source = text;
    Changed();
  });
  l->addWidget(cbSource, 1);
  l->addWidget(btnTools);
  return row;
}

TKtButton* TToolWindow::BuildSourceButton(QWidget* parent) {
  btSource = AddButton(QStringLiteral("btSource"), QString(), QStringLiteral("documents"), mrNone);
  btSource->setParent(parent);
  btSource->setToolTip(N_("Select backup directory"));
  connect(btSource, &QPushButton::clicked, this, [this] { SourceClick(); });
  return btSource;
}

QWidget* TToolWindow::BuildDestRow(QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  cbDest = new THistoryCombo(row);
  cbDest->setObjectName(QStringLiteral("cbDest"));
  cbDest->setEditable(true);
  cbDest->setMinimumWidth(320);
  cbDest->setProperty("vkNoTranslate", true);
  btDest = AddButton(QStringLiteral("btDest"), QString(), QStringLiteral("documents"), mrNone);
  btDest->setParent(row);
  btDest->setToolTip(N_("Select destination directory"));
  connect(btDest, &QPushButton::clicked, this, [this] { DestClick(); });
  connect(cbDest, &QComboBox::editTextChanged, this, [this](const QString& text) {
    if (updating_) return;
    task_.Dest = text;
    Changed();
  });
  l->addWidget(cbDest, 1);
  l->addWidget(btDest);
  return row;
}

TKtButton* TToolWindow::BuildDriveIdButton(QWidget* parent) {
  bbtDriveId = AddButton(QStringLiteral("bbtDriveId"), N_("Settings"), QStringLiteral("edit"), mrNone);
  bbtDriveId->setParent(parent);
  connect(bbtDriveId, &QPushButton::clicked, this, [this] { DriveIdClick(); });
  return bbtDriveId;
}

TKtButton* TToolWindow::BuildPasswordButton(QWidget* parent) {
  bbPassword = AddButton(QStringLiteral("bbPassword"), N_("Password"), QStringLiteral("showpassword"), mrNone);
  bbPassword->setParent(parent);
  bbPassword->setToolTip(kind_.PasswordHint);
  connect(bbPassword, &QPushButton::clicked, this, [this] { PasswordClick(); });
  return bbPassword;
}

QGroupBox* TToolWindow::BuildMailGroup(QWidget* parent) {
  gbMail = new QGroupBox(N_("Mail settings"), parent);
  gbMail->setObjectName(QStringLiteral("gbMail"));
  auto* l = new QHBoxLayout(gbMail);
  cbMail = new QCheckBox(N_("Send mail"), gbMail);
  cbMail->setObjectName(QStringLiteral("cbMail"));
  TKtButton* mailBtn = AddButton(QStringLiteral("MailBtn"), N_("Edit"), QStringLiteral("edit"), mrNone);
  mailBtn->setParent(gbMail);
  // clicked comes from the user and not from setChecked, so ShowMailState can tick the box without
  // opening the mail settings.
  connect(cbMail, &QCheckBox::clicked, this, [this](bool on) { MailCheckClick(on); });
  connect(mailBtn, &QPushButton::clicked, this, [this] { MailClick(); });
  l->addWidget(cbMail, 1);
  l->addWidget(mailBtn);
  return gbMail;
}

QGroupBox* TToolWindow::BuildLogGroup(QWidget* parent) {
  gbLog = new QGroupBox(N_("Log"), parent);
  gbLog->setObjectName(QStringLiteral("gbLog"));
  auto* l = new QHBoxLayout(gbLog);
  lbProt = new QLabel(gbLog);
  lbProt->setObjectName(QStringLiteral("lbProt"));
  lbProt->setProperty("vkNoTranslate", true);
  TKtButton* btnLog = AddButton(QStringLiteral("btnLog"), QString(), QStringLiteral("edit"), mrNone);
  btnLog->setParent(gbLog);
  btnLog->setToolTip(N_("Settings for log"));
  TKtButton* show = AddButton(QStringLiteral("bbtShowLog"), N_("Show"), QStringLiteral("doc-view"), mrNone);
  show->setParent(gbLog);
  show->setToolTip(N_("Show log file"));
  connect(btnLog, &QPushButton::clicked, this, [this] { LogClick(); });
  connect(show, &QPushButton::clicked, this, [this] { ShowLogClick(); });
  l->addWidget(lbProt, 1);
  l->addWidget(btnLog);
  l->addWidget(show);
  return gbLog;
}

QLayout* TToolWindow::BuildCommandRow(const char* startCaption) {
  auto* row = new QHBoxLayout;
  LoadBtn = AddButton(QStringLiteral("LoadBtn"), QString(), QStringLiteral("doc-open"), mrNone);
  LoadBtn->setToolTip(kind_.LoadTitle);
  SaveAsBtn = AddButton(QStringLiteral("SaveAsBtn"), QString(), QStringLiteral("copy"), mrNone);
  SaveAsBtn->setToolTip(kind_.SaveAsHint);
  SaveBtn = AddButton(QStringLiteral("SaveBtn"), QString(), QStringLiteral("ok"), mrNone);
  SaveBtn->setToolTip(kind_.SaveTitle);
  SaveBtn->setEnabled(false);
  btnSchedTask = AddButton(QStringLiteral("btnSchedTask"), N_("Scheduled tasks"), QStringLiteral("utilities"), mrNone);
  btnSchedTask->setVisible(schedulerAvailable_);
  bbtStart = AddButton(QStringLiteral("bbtStart"), startCaption, QStringLiteral("b-right"), mrNone);
  TKtButton* back = AddButton(QStringLiteral("bbtBack"), N_("Close"), QStringLiteral("close"), mrNone);
  TKtButton* info = AddButton(QStringLiteral("bbtInfo"), QString(), QStringLiteral("info-blue"), mrNone);
  info->setToolTip(N_("Version info"));
  connect(info, &QPushButton::clicked, this, [this] {
    if (Main) Main->ShowVersionInfo();
  });
  connect(LoadBtn, &QPushButton::clicked, this, [this] { OpenTaskFile(); });
  connect(SaveAsBtn, &QPushButton::clicked, this, [this] { SaveTaskFileAs(); });
  connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveTaskFile(); });
  connect(btnSchedTask, &QPushButton::clicked, this, [this] { SchedTaskClick(); });
  connect(bbtStart, &QPushButton::clicked, this, [this] {
    if (OnStart) OnStart();
  });
  // For a visible QDialog close leads to reject, so this button takes the same path as Esc, with
  // the question about unsaved changes.
  connect(back, &QPushButton::clicked, this, [this] { close(); });
  row->addWidget(LoadBtn);
  row->addWidget(SaveAsBtn);
  row->addWidget(SaveBtn);
  row->addWidget(btnSchedTask);
  row->addStretch(1);
  row->addWidget(bbtStart);
  row->addWidget(back);
  row->addWidget(info);
  return row;
}

void TToolWindow::Changed() {
  if (!updating_) task_.Changed();
}

void TToolWindow::SetSourceText(const QString& text) {
  AddToHistory(task_.SourceHistory, text);
  task_.Source = text;
  // The box's own handler is silenced here, which is why the task is written directly above. The
  // former flag value is put back, not simply false: inside an outer update the final Changed must
  // stay without effect.
  const bool was = updating_;
  updating_ = true;
  cbSource->AssignList(task_.SourceHistory);
  cbSource->setEditText(text);
  updating_ = was;
  Changed();
}

void TToolWindow::ShowPasswordState() {
  // The button is tested because its builder need not have run. An empty fixed password gives the
  // "showpassword" glyph, a set one "password".
  if (bbPassword) bbPassword->SetGlyph(imlGlyphs, task_.FixedPwd.isEmpty() ? "showpassword" : "password");
}

void TToolWindow::ShowLogMode() {
  if (lbProt) lbProt->setText(ProtModeText(task_.ProtMode));
}

void TToolWindow::ShowMailState() {
  if (!cbMail) return;
  // ShowTask calls this with updating_ already true. Restoring the saved value leaves it true on
  // return; setting it to false would end the protection halfway through ShowTask.
  const bool was = updating_;
  updating_ = true;
  cbMail->setChecked(task_.MailMode != mmNone);
  updating_ = was;
}

void TToolWindow::ShowDriveIdHint() {
  if (bbtDriveId) bbtDriveId->setToolTip(TryFormat(Tr("Drive identifier = %s"), {task_.DriveId}));
}

void TToolWindow::ShowCaption() {
  setWindowTitle(WindowCaption(Tr(kind_.LogCaption), task_.TaskFile));
}

void TToolWindow::ShowTask() {
  const bool was = updating_;
  // Everything from here on mirrors the task. The derived window's ShowOwnControls runs under the
  // flag too, so it can set its controls without marking the task as changed.
  updating_ = true;
  cbSource->AssignList(task_.SourceHistory);
  cbDest->AssignList(task_.DestHistory);
  ShowOwnControls();
  ShowPasswordState();
  ShowLogMode();
  ShowMailState();
  ShowDriveIdHint();
  ShowCaption();
  if (SaveBtn) SaveBtn->setEnabled(task_.EditStatus() == esChanged);
  updating_ = was;
}

bool TToolWindow::LoadTask(const QString& fileName) {
  // Changed calls that reach this window while the task is being read must not count as edits.
  // After a failure the message comes from SaveError, which serves loading as well as saving.
  // After success ShowTask comes first, so TaskLoaded finds the controls already filled.
  updating_ = true;
  const bool loaded = task_.LoadTaskFile(fileName);
  updating_ = false;
  if (!loaded) {
    ErrorDialog(task_.SaveError);
    return false;
  }
  ShowTask();
  TaskLoaded();
  return true;
}

bool TToolWindow::OpenTaskFile() {
  if (ConfirmSaveChanges() == 2) return false;
  QFileDialog chooser(this, Tr(kind_.LoadTitle));
  chooser.setObjectName(QStringLiteral("OpenTaskDialog"));
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setFileMode(QFileDialog::ExistingFile);
  chooser.setAcceptMode(QFileDialog::AcceptOpen);
  chooser.setDefaultSuffix(QString::fromLatin1(TaskKindInfo(kindId_).Extension));
  chooser.setNameFilters(TaskFilters(kind_.TaskFilter, QString::fromLatin1(TaskKindInfo(kindId_).Extension)));
  chooser.setDirectory(task_.TaskFile.isEmpty() ? TaskFolder : ExtractFilePath(task_.TaskFile));
  if (!task_.TaskFile.isEmpty()) chooser.selectFile(ExtractFileName(task_.TaskFile));
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return false;
  return LoadTask(chooser.selectedFiles().constFirst());
}

bool TToolWindow::SaveTo(const QString& fileName) {
  if (task_.SaveTaskFile(fileName)) {
    ShowCaption();
    return true;
  }
  ErrorDialog(task_.SaveError);
  return false;
}

bool TToolWindow::SaveTaskFileAs() {
  QFileDialog chooser(this, Tr(kind_.SaveTitle));
  chooser.setObjectName(QStringLiteral("SaveTaskDialog"));
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setAcceptMode(QFileDialog::AcceptSave);
  chooser.setDefaultSuffix(QString::fromLatin1(TaskKindInfo(kindId_).Extension));
  chooser.setNameFilters(TaskFilters(kind_.TaskFilter, QString::fromLatin1(TaskKindInfo(kindId_).Extension)));
  chooser.setDirectory(task_.TaskFile.isEmpty() ? TaskFolder : ExtractFilePath(task_.TaskFile));
  if (!task_.TaskFile.isEmpty()) chooser.selectFile(ExtractFileName(task_.TaskFile));
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return false;
  return SaveTo(chooser.selectedFiles().constFirst());
}

// A task that has no file yet needs a name first. Cancelling that chooser gives false, which
// ConfirmSaveChanges passes on to the task as a save that did not happen.
bool TToolWindow::SaveTaskFile() { return task_.TaskFile.isEmpty() ? SaveTaskFileAs() : SaveTo(task_.TaskFile); }

int TToolWindow::ConfirmSaveChanges() {
  // The window supplies the title, the question box and the saving, and the task makes its
  // decision out of them. reject and MayReplaceShownTask take a result of 2 or more as a refusal
  // to go on.
  return task_.ConfirmSaveChanges(
      Tr(kind_.SaveTitle),
      [this](const QString& question) {
        switch (ConfirmYesNoDialogAt(ScreenTopLeft(QuestionAnchor()), question)) {
          case mrYes:
            return TSaveAnswer::Yes;
          case mrNo:
            return TSaveAnswer::No;
          default:
            return TSaveAnswer::Cancel;
        }
      },
      [this] { return SaveTaskFile(); });
}

void TToolWindow::DestClick() {
  // start goes into the dialog as the folder to begin with and comes back as the folder chosen.
  QString start = NearestExistingDir(task_.Dest, GetDocumentsDir());
  if (!SelectShellDirectory(Tr(kind_.DestTitle), false, false, QString(), start)) return;
  AddToHistory(task_.DestHistory, start);
  task_.Dest = start;
  const bool was = updating_;
  updating_ = true;
  cbDest->AssignList(task_.DestHistory);
  cbDest->setEditText(start);
  updating_ = was;
  Changed();
}


void TToolWindow::SourceClick() {
  // FTP is tested first, because the layout mode says nothing about the place. For local backups
  // mode 0 means separate files, so a folder is chosen; the other modes ask for a zip archive.
  if (task_.UseFtp) {
    if (!EditFtpSettings(task_.FtpPar, false, 0, task_.IniName())) return;
    ShowSourceKind();
    Changed();
  } else if (LayoutMode() != 0) {
    ChooseZip();
  } else {
    ChooseFolder();
  }
}

void TToolWindow::ClearSource() {
  task_.Source.clear();
  const bool was = updating_;
  updating_ = true;
  cbSource->setEditText(QString());
  updating_ = was;
  Changed();
}

void TToolWindow::ChooseZip() {
  const QString text = task_.Source;
  // Three cases: "/bak/a.zip" gives the folder "/bak" and, on the next line, the name "a.zip";
  // "/bak" is itself the folder; an empty source falls back to LastSource.
  QString folder = HasExtension(text) ? ExtractFileDir(text) : text.isEmpty() ? task_.LastSource : text;
  const QString name = HasExtension(text) ? ExtractFileName(text) : QString();
  const bool perDir = LayoutMode() == 1;
  // With one archive per directory, the root folder is settled before an archive is picked.
  // Cancelling here leaves the source as it was, whereas cancelling the chooser below clears it.
  if (perDir && !ChooseZipRoot(folder)) return;
  QString label;
  // Turns a path written with a volume label into one that can be opened, and keeps the label for
  // writing the chosen archive's path further down. No prompter is passed, so the user is not
  // asked about a missing volume; its label is dropped.
  if (ResolveVolumePath(folder, label, nullptr) == kVolumeMissing) label.clear();
  QFileDialog chooser(this, Tr(perDir ? kind_.ZipDirTitle : kind_.ZipTitle));
  chooser.setObjectName(QStringLiteral("OpenZipDialog"));
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setFileMode(QFileDialog::ExistingFile);
  chooser.setAcceptMode(QFileDialog::AcceptOpen);
  chooser.setNameFilters({Tr("Zip archives") + QStringLiteral(" (*.zip)"), Tr("all") + QStringLiteral(" (*)")});
  chooser.setDirectory(NearestExistingDir(folder, GetDocumentsDir()));
  if (!name.isEmpty()) chooser.selectFile(name);
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) {
    ClearSource();
    SourceChosen(QString());
    return;
  }
  SetSourceText(MakeVolumePathFor(chooser.selectedFiles().constFirst(), label));
  // The folder handed on is the one settled above, not that of the chosen archive, which may lie
  // in a subfolder.
  SourceChosen(folder);
}

void TToolWindow::ChooseFolder() {
  QString start = task_.Source;
  QString label;
  TWindowPrompter prompter;
  // Kinds without SourceAsks pass no prompter, so an absent volume counts as missing without a
  // question. start is then emptied and the dialog begins at the fallback folder.
  if (ResolveVolumePath(start, label, kind_.SourceAsks ? &prompter : nullptr) == kVolumeMissing) start.clear();
  start = NearestExistingDir(start, GetDocumentsDir());
  if (!SelectShellDirectory(Tr(kind_.SourceTitle), kind_.SourceAsks, false, QString(), start)) return;
  SetSourceText(MakeVolumePathFor(start, label));
  SourceChosen(QString());
}

void TToolWindow::AccountClick() {
  if (EditUserAccount(Tr(kind_.AccountTitle),
                      Tr("User account for connection to") + QLatin1Char('\n') + task_.Source, task_.UserAccount,
                      task_.UserPwd, false, false, 0))
    Changed();
}

void TToolWindow::VolumeNameClick() {
  TWindowPrompter prompter;
  const QString volume = MakeVolumePath(task_.Source, &prompter);
  // An empty result gives nothing to use, and an equal one means that the path already has this
  // form; neither may add a history entry or mark the task.
  if (!volume.isEmpty() && volume != task_.Source) SetSourceText(volume);
}

void TToolWindow::DriveIdClick() {
  // The placeholder rule is applied twice: to the text offered, and below to the answer, since the
  // user can edit it freely in between.
  QString id = WithDrivePlaceholder(task_.DriveId);
  if (!InputText(ScreenTopRight(bbtDriveId), Tr("Drive identifier"), Tr("Use ? as placeholder for R (the root folder)"),
                 false, id))
    return;
  // Not a change of the task: the identifier only names drive folders.
  task_.DriveId = WithDrivePlaceholder(id);
  ShowDriveIdHint();
}

void TToolWindow::PasswordClick() {
  QByteArray pwd = task_.FixedPwd.toUtf8();
  if (!NewAnsiPassword(Tr("Use fixed password"), pwd, true, false, VkSettings.OtherSettings.MinPwdLength)) return;
  task_.FixedPwd = QString::fromUtf8(pwd);
  ShowPasswordState();
  Changed();
}

void TToolWindow::MailCheckClick(bool checked) {
  if (updating_) return;
  if (!checked) {
    task_.MailMode = mmNone;
  } else if (task_.MailMode == mmNone) {
    // The mode is set before the dialog opens, so that it starts with mail switched on. Cancelling
    // puts mmNone back.
    task_.MailMode = mmAlways;
    // For a task file "weekly.abc" the title is the task kind's caption followed by ": weekly";
    // without a file nothing follows the colon.
    const QString title = Tr(TaskKindInfo(kindId_).Caption) + QStringLiteral(": ") + RemoveFileExt(ExtractFileName(task_.TaskFile));
    if (!EditMailSettings(MailSender, task_.IniName(), title, task_.MailData, task_.MailMode)) task_.MailMode = mmNone;
  }
  // The click has already ticked the box, so it must be set again from the mode: after a cancelled
  // dialog the mode is mmNone and the tick goes away.
  ShowMailState();
  Changed();
}

void TToolWindow::MailClick() {
  const QString title = Tr(TaskKindInfo(kindId_).Caption) + QStringLiteral(": ") + RemoveFileExt(ExtractFileName(task_.TaskFile));
  if (!EditMailSettings(MailSender, task_.IniName(), title, task_.MailData, task_.MailMode)) return;
  ShowMailState();
  Changed();
}

void TToolWindow::LogClick() {
  const QPoint at = ScreenTopLeft(LoadBtn);
  const bool ok = task_.LoadedTask ? EditLogSettings(at, logKind_, task_.ProtMode, task_.TaskLogName)
                                   : EditLogMode(at, logKind_, task_.ProtMode);
  if (!ok) return;
  ShowLogMode();
  Changed();
}

void TToolWindow::ShowLogClick() {
  QString logFile;
  ResolveLogPath(task_.TaskLogName, task_.TaskFile, &VkSettings.Directories, logFile);
  if (logFile.isEmpty()) logFile = DefaultLogFile;
  if (Main) Main->ShowLog(logFile);
}

void TToolWindow::SchedTaskClick() {
  const TModalResult answer = ConfirmYesNoDialogAt(ScreenTopLeft(btnSchedTask), Tr("Use current settings?"));
  if (answer == mrCancel) return;
  // Scheduling works with a task file, so there must be one first. Yes saves the current task, No
  // lets the user open another, and OnScheduleTask runs after either has succeeded and a file name
  // is known.
  const bool have = answer == mrYes ? SaveTaskFile() : OpenTaskFile();
  if (have && !task_.TaskFile.isEmpty() && OnScheduleTask) OnScheduleTask(task_.TaskFile);
}

void TToolWindow::CloseTask() {
  // Without a snapshot there is nothing to put back, and the shown settings stay. Otherwise the
  // order counts: the task's options first, then the derived window's own, and ShowTask last so
  // that it displays both.
  if (!task_.HasSnapshot()) return;
  updating_ = true;
  task_.RestoreOptions();
  updating_ = false;
  PutBackOwnSettings();
  ShowTask();
}

namespace {
// Shared by all windows of this class, not kept per window, so one call of EndWithoutQuestions
// reaches them together.
bool endingWithoutQuestions = false;
}

void TToolWindow::EndWithoutQuestions(bool on) { endingWithoutQuestions = on; }

bool TToolWindow::MayReplaceShownTask() {
  // While the program is ending, a request to show another task is refused outright: no question
  // may appear and the current task stays.
  if (endingWithoutQuestions) return false;
  if (ConfirmSaveChanges() >= 2) return false;
  raise();
  activateWindow();
  return true;
}

void TToolWindow::reject() {
  // Taken before the question and CloseTask run. The last line replaces it only with a name that
  // is not empty, so a name known from the start survives even if TaskFile has been emptied by
  // then.
  jobName_ = task_.TaskFile;
  if (!endingWithoutQuestions && ConfirmSaveChanges() >= 2) return;
  CloseTask();
  // After the answer No the status can still be esChanged. Resetting it disables the Save button
  // and keeps the old changes from raising the question again.
  task_.SetEditStatus(esSaved);
  TCommonDialog::reject();
  // A new task saved on the way out keeps its file name.
  if (!task_.TaskFile.isEmpty()) jobName_ = task_.TaskFile;
}

QString TToolWindow::RunModalTask() {
  // exec blocks until the window closes, and reject fills jobName_ on the way. The name is cleared
  // first so that one from an earlier showing is not returned.
  jobName_.clear();
  ShowTask();
  exec();
  return jobName_;
}

QString TToolWindow::ShowTaskFile(const QString& taskFile, int logAction) {
  const bool shown = isVisible();
  if (shown && !MayReplaceShownTask()) return QString();
  // Comes before LoadTask, whose ShowTask puts the log mode on the label.
  task_.ProtMode = ActionLogMode(task_.Prefs.LogSettings, logAction);
  if (!LoadTask(taskFile)) return QString();
  // A visible window has taken over the task in place, so the call returns at once, with no second
  // exec. A hidden window is run modally and answers when it closes.
  return shown ? taskFile : RunModalTask();
}

void TToolWindow::ResetPosition() { move(50, 50); }

void TToolWindow::showEvent(QShowEvent* event) {
  TCommonDialog::showEvent(event);
  // The limit moves with today's date, and the window can be shown long after BuildAgePages first
  // set it. dpDate is used untested, so a derived window has to build the age pages before it is
  // shown.
  dpDate->setMaximumDate(QDate::currentDate().addDays(365));
  ShowTask();
}

void TToolWindow::EnableWhileRunning(bool enabled) {
  setEnabled(enabled);
  if (enabled) {
    raise();
    activateWindow();
  }
}

void TToolWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowHelp(QString::fromLatin1(TaskKindInfo(kindId_).HelpTopic), [](const QString& text) { ErrorDialog(text); });
    return;
  }
  TCommonDialog::keyPressEvent(event);
}

QString TToolWindow::AgeUnitName(int unit) {
  static const char* const kUnits[] = {N_("days"), N_("weeks"), N_("months"), N_("years")};
  // The unit is forced into the table, so -1 gives days and 9 gives years. The words are
  // translated at the call and not when the table is set up.
  return Tr(kUnits[qBound(0, unit, 3)]);
}

QStackedWidget* TToolWindow::BuildAgePages(QWidget* parent) {
  pcDate = new QStackedWidget(parent);
  pcDate->setObjectName(QStringLiteral("pcDate"));
  auto* tsNone = new QWidget(pcDate);
  auto* tsPeriod = new QWidget(pcDate);
  tsPeriod->setObjectName(QStringLiteral("tsPeriod"));
  auto* periodRow = new QHBoxLayout(tsPeriod);
  periodRow->setContentsMargins(0, 0, 0, 0);
  reCount = new QSpinBox(tsPeriod);
  reCount->setObjectName(QStringLiteral("reCount"));
  reCount->setRange(kMinAgeCount, kMaxAgeCount);
  cbTimeUnits = new QComboBox(tsPeriod);
  cbTimeUnits->setObjectName(QStringLiteral("cbTimeUnits"));
  cbTimeUnits->setProperty("vkNoTranslate", true);
  // Item index and unit number are the same, from 0 for days to 3 for years; the handler in
  // BuildAgeModeGroup relies on it. The names arrive translated, so the box is marked as not to be
  // translated again.
  for (int unit = 0; unit < 4; ++unit) cbTimeUnits->addItem(AgeUnitName(unit));
  periodRow->addWidget(reCount);
  periodRow->addWidget(cbTimeUnits);
  periodRow->addStretch(1);
  auto* tsDate = new QWidget(pcDate);
  tsDate->setObjectName(QStringLiteral("tsDate"));
  auto* dateRow = new QHBoxLayout(tsDate);
  dateRow->setContentsMargins(0, 0, 0, 0);
  dpDate = new QDateEdit(tsDate);
  dpDate->setObjectName(QStringLiteral("dpDate"));
  dpDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  dpDate->setCalendarPopup(true);
  dpDate->setToolTip(N_("Select date"));
  dpDate->setMaximumDate(QDate::currentDate().addDays(365));
  dateRow->addWidget(dpDate);
  dateRow->addStretch(1);
  // ShowAgeModeControls selects the pages by number, so their order is fixed: 0 is empty, for
  // modes with nothing to enter, 1 takes count and unit, 2 takes a date.
  pcDate->addWidget(tsNone);
  pcDate->addWidget(tsPeriod);
  pcDate->addWidget(tsDate);
  return pcDate;
}

TKtButton* TToolWindow::BuildSecCopyRows(QGroupBox* box) {
  auto* rows = new QGridLayout(box);
  auto* laBakSec = new QLabel(N_("from backup:"), box);
  laBakSec->setObjectName(QStringLiteral("laBakSec"));
  auto* lasyncSec = new QLabel(N_("from synchronization:"), box);
  lasyncSec->setObjectName(QStringLiteral("lasyncSec"));
  laBakText = new QLabel(box);
  laBakText->setObjectName(QStringLiteral("laBakText"));
  laBakText->setProperty("vkNoTranslate", true);
  laSyncText = new QLabel(box);
  laSyncText->setObjectName(QStringLiteral("laSyncText"));
  laSyncText->setProperty("vkNoTranslate", true);
  // The button has no click handler yet; it is returned so that the caller can connect its own.
  TKtButton* button = AddButton(QStringLiteral("btnBakCopies"), QString(), QStringLiteral("edit"), mrNone);
  button->setParent(box);
  rows->addWidget(laBakSec, 0, 0, Qt::AlignTop);
  rows->addWidget(laBakText, 0, 1);
  rows->addWidget(lasyncSec, 1, 0, Qt::AlignTop);
  rows->addWidget(laSyncText, 1, 1);
  rows->addWidget(button, 0, 2, 2, 1, Qt::AlignTop);
  rows->setColumnStretch(1, 1);
  return button;
}

QRadioButton* TToolWindow::Radio(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QRadioButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

QCheckBox* TToolWindow::AddOption(QWidget* parent, const char* name, const char* caption, bool* field) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  // toggled also fires on setChecked, unlike clicked, so the flag must be tested. The field's
  // address is kept in the connection and has to stay valid as long as the box exists.
  connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
    if (updating_) return;
    *field = on;
    Changed();
  });
  return box;
}

QString TToolWindow::FtpLocationText(const TFtpParams& par) {
  const QString url = GetFtpUrl(par);
  if (par.CaseMode == tcLower) return url + QStringLiteral("  (") + Tr("file names in lower case") + u')';
  if (par.CaseMode == tcUpper) return url + QStringLiteral("  (") + Tr("file names in UPPER CASE") + u')';
  return url;
}

QStackedWidget* TToolWindow::BuildLocationPages(QWidget* parent, const char* name) {
  auto* pages = new QStackedWidget(parent);
  pages->setObjectName(QString::fromLatin1(name));
  QWidget* tsDir = BuildSourceRow(pages);
  tsDir->setObjectName(QStringLiteral("tsDir"));
  auto* tsFtp = new QWidget(pages);
  tsFtp->setObjectName(QStringLiteral("tsFtp"));
  auto* ftpRow = new QHBoxLayout(tsFtp);
  ftpRow->setContentsMargins(0, 0, 0, 0);
  edtFtp = new QLineEdit(tsFtp);
  edtFtp->setObjectName(QStringLiteral("edtFtp"));
  // Shows the server folder without letting it be typed; it is changed through the FTP settings
  // that the source button opens.
  edtFtp->setReadOnly(true);
  ftpRow->addWidget(edtFtp);
  pages->addWidget(tsDir);
  pages->addWidget(tsFtp);
  return pages;
}

QWidget* TToolWindow::BuildOriginPage(QWidget* parent) {
  auto* tsOrigin = new QWidget(parent);
  tsOrigin->setObjectName(QStringLiteral("tsOrigin"));
  auto* originRow = new QHBoxLayout(tsOrigin);
  originRow->setContentsMargins(0, 0, 0, 0);
  auto* label5 = new QLabel(N_("Only available if the backup destination was separated by drives"), tsOrigin);
  label5->setObjectName(QStringLiteral("Label5"));
  label5->setWordWrap(true);
  originRow->addWidget(label5, 1);
  originRow->addWidget(BuildDriveIdButton(tsOrigin));
  return tsOrigin;
}

QGroupBox* TToolWindow::BuildFilterGroup(const char* name, const char* title, const char* buttonTip) {
  auto* group = new QGroupBox(title, this);
  group->setObjectName(QString::fromLatin1(name));
  auto* row = new QHBoxLayout(group);
  FilterText = new QLabel(group);
  FilterText->setObjectName(QStringLiteral("FilterText"));
  FilterText->setProperty("vkNoTranslate", true);
  FilterText->setToolTip(N_("Filename and extension filter"));
  TKtButton* filterBtn = AddButton(QStringLiteral("FilterBtn"), QString(), QStringLiteral("edit"), mrNone);
  filterBtn->setParent(group);
  filterBtn->setToolTip(buttonTip);
  connect(filterBtn, &QPushButton::clicked, this, [this] { FilterClick(); });
  row->addWidget(FilterText, 1);
  row->addWidget(filterBtn);
  return group;
}

void TToolWindow::ShowFilterText() {
  TTextFilter shown(true, true);
  task_.Filter.ApplyTo(shown);
  FilterText->setText(FilterDescription(shown));
}

bool TToolWindow::EditFilter(const QString& title, const QString& caption) {
  // The dialog works on a copy: a cancelled edit leaves the task's filter as it was, and TakeFrom
  // carries over an accepted one.
  TTextFilter edited(true, true);
  task_.Filter.ApplyTo(edited);
  if (!EditTextFilter(title, caption, true, true, edited, task_.IniName())) return false;
  task_.Filter.TakeFrom(edited);
  ShowFilterText();
  Changed();
  return true;
}

QGroupBox* TToolWindow::BuildBackupGroup(const char* title, QGridLayout*& rows) {
  auto* gbxSource = new QGroupBox(title, this);
  gbxSource->setObjectName(QStringLiteral("gbxSource"));
  rows = new QGridLayout(gbxSource);
  modes_ = new QButtonGroup(this);
  // The ids 0, 1 and 2 are the layout modes that SourceClick and ChooseZip test. Neither these
  // buttons nor the location buttons are connected here.
  modes_->addButton(Radio(gbxSource, "rbSingle", N_("Separated files")), 0);
  modes_->addButton(Radio(gbxSource, "rbFolderZip", N_("Zip archives per directory")), 1);
  modes_->addButton(Radio(gbxSource, "rbZip", N_("Single zip archive")), 2);
  auto* modeRow = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) modeRow->addWidget(modes_->button(i));
  modeRow->addStretch(1);
  rows->addLayout(modeRow, 0, 0, 1, 3);
  auto* kindRow = new QHBoxLayout;
  auto* laKind = new QLabel(N_("Location:"), gbxSource);
  laKind->setObjectName(QStringLiteral("laLocation"));
  rbLocal = Radio(gbxSource, "rbLocal", N_("Local or network directory"));
  rbFtp = Radio(gbxSource, "rbFtp", N_("FTP server directory"));
  // Needed because Qt makes radio buttons with the same parent exclude one another. Without
  // separate groups, choosing a location would uncheck the backup mode.
  auto* kinds = new QButtonGroup(this);
  kinds->addButton(rbLocal);
  kinds->addButton(rbFtp);
  kindRow->addWidget(laKind);
  kindRow->addWidget(rbLocal);
  kindRow->addWidget(rbFtp);
  kindRow->addStretch(1);
  rows->addLayout(kindRow, 1, 0, 1, 3);
  pcSource = BuildLocationPages(gbxSource, "pcSource");
  rows->addWidget(pcSource, 2, 0, 1, 2);
  rows->addWidget(BuildSourceButton(gbxSource), 2, 2);
  rows->setColumnStretch(0, 1);
  return gbxSource;
}

void TToolWindow::ShowBackupKind(int layoutMode) {
  const bool ftp = task_.UseFtp;
  rbFtp->setChecked(ftp);
  rbLocal->setChecked(!ftp);
  // The zip layouts are offered for local backups only. This method just disables their buttons
  // and does not switch the mode, which stays the caller's concern.
  modes_->button(1)->setEnabled(!ftp);
  modes_->button(2)->setEnabled(!ftp);
  pcSource->setCurrentIndex(ftp ? 1 : 0);
  edtFtp->setText(ftp ? FtpLocationText(task_.FtpPar) : QString());
  btSource->setToolTip(ftp ? Tr("Select backup directory on FTP server") : Tr("Select backup directory"));
  const char* glyph = ftp ? "network" : layoutMode == 0 ? "documents" : "doc-save-zip";
  btSource->SetGlyph(imlGlyphs, QString::fromLatin1(glyph));
}

QGroupBox* TToolWindow::BuildCompareGroup(const char* title, bool& origin) {
  // The address is kept after the method returns, and the radio buttons write through it, so the
  // bool referred to must live as long as they do.
  origin_ = &origin;
  auto* gbxDest = new QGroupBox(title, this);
  gbxDest->setObjectName(QStringLiteral("gbxDest"));
  auto* rows = new QVBoxLayout(gbxDest);
  destChoice_ = new QWidget(gbxDest);
  auto* choice = new QHBoxLayout(destChoice_);
  choice->setContentsMargins(0, 0, 0, 0);
  rbtOrigin = Radio(destChoice_, "rbtOrigin", N_("Source directory"));
  rbtSelect = Radio(destChoice_, "rbtSelect", N_("Selected directory"));
  choice->addWidget(rbtOrigin);
  choice->addWidget(rbtSelect);
  choice->addStretch(1);
  rows->addWidget(destChoice_);
  pcDest = new QStackedWidget(gbxDest);
  pcDest->setObjectName(QStringLiteral("pcDest"));
  QWidget* tsOrigin = BuildOriginPage(pcDest);
  QWidget* tsSelection = BuildDestRow(pcDest);
  tsSelection->setObjectName(QStringLiteral("tsSelection"));
  pcDest->addWidget(tsOrigin);
  pcDest->addWidget(tsSelection);
  rows->addWidget(pcDest);
  // Copied into both connections. They use clicked, which setChecked does not send, so
  // ShowDestChoice cannot call back into it.
  auto choose = [this](bool fromOrigin) {
    *origin_ = fromOrigin;
    ShowDestChoice();
    Changed();
  };
  connect(rbtOrigin, &QRadioButton::clicked, this, [choose] { choose(true); });
  connect(rbtSelect, &QRadioButton::clicked, this, [choose] { choose(false); });
  return gbxDest;
}

void TToolWindow::ShowDestChoice() {
  const bool was = updating_;
  updating_ = true;
  rbtOrigin->setChecked(*origin_);
  rbtSelect->setChecked(!*origin_);
  pcDest->setCurrentIndex(*origin_ ? 0 : 1);
  updating_ = was;
}

QGroupBox* TToolWindow::BuildAgeModeGroup() {
  // The radio buttons of the age modes: name, caption, mode.
  struct TAgeButton {
    const char* name;
    const char* caption;
    int mode;
  };
  // The mode numbers double as button ids. 3 and 4 stand for older and newer in general: another
  // unit can lead to another mode number, which ShowAgeModeControls maps back to these two
  // buttons.
  static const TAgeButton kAges[] = {{"rbAll", N_("All"), 0},           {"rbNewer", N_("All newer than"), 4},
                                     {"rbOlder", N_("All older than"), 3}, {"rbSince", N_("All since"), 2},
                                     {"rbBefore", N_("All before"), 1},  {"rbDate", N_("Only this date"), 11}};
  auto* gbTimeSlot = new QGroupBox(N_("Age of files"), this);
  gbTimeSlot->setObjectName(QStringLiteral("gbTimeSlot"));
  auto* rows = new QGridLayout(gbTimeSlot);
  ages_ = new QButtonGroup(this);
  for (int i = 0; i < int(std::size(kAges)); ++i) {
    QRadioButton* b = Radio(gbTimeSlot, kAges[i].name, kAges[i].caption);
    ages_->addButton(b, kAges[i].mode);
    // Fills three rows column by column: entry 1 lands in row 1, column 0, and entry 4 in row 1,
    // column 1.
    rows->addWidget(b, i % 3, i / 3);
  }
  BuildAgePages(gbTimeSlot);
  rows->addWidget(pcDate, 3, 0, 1, 2);
  connect(cbTimeUnits, &QComboBox::activated, this, [this](int unit) {
    // Changes the unit and keeps the direction: an older-than mode stays one, now counted in the
    // new unit.
    if (!updating_) SetAgeMode(AgeModeOfUnit(unit, AgeModeIsOlder(task_.AgeMode)), false);
  });
  connect(reCount, &QSpinBox::valueChanged, this, [this](int count) {
    if (updating_) return;
    task_.TimeCount = count;
    Changed();
  });
  connect(dpDate, &QDateEdit::dateChanged, this, [this](QDate day) {
    if (updating_) return;
    task_.Date = FromQDate(day);
    Changed();
  });
  return gbTimeSlot;
}

void TToolWindow::ShowAgeModeControls() {
  const bool was = updating_;
  updating_ = true;
  const int mode = task_.AgeMode;
  int button = mode;
  // A count mode belongs to button 3 or 4 whatever its unit; other modes are looked up under their
  // own number, such as 11 for a single date. An id without a button gives null and checks
  // nothing.
  if (AgeModeHasCount(mode)) button = AgeModeIsOlder(mode) ? 3 : 4;
  if (QAbstractButton* b = ages_->button(button)) b->setChecked(true);
  pcDate->setCurrentIndex(AgeModeHasCount(mode) ? 1 : AgeModeHasDate(mode) ? 2 : 0);
  cbTimeUnits->setCurrentIndex(AgeUnitOf(mode));
  reCount->setToolTip(Tr("Enter number of ") + AgeUnitName(AgeUnitOf(mode)));
  // The count is clamped for display alone: the flag keeps the handler from storing the result, so
  // a value out of range stays in the task until the user edits it.
  reCount->setValue(qBound(kMinAgeCount, task_.TimeCount, kMaxAgeCount));
  dpDate->setDate(ToQDate(task_.Date));
  updating_ = was;
}

void TToolWindow::SetAgeMode(int ageMode, bool quiet) {
  // Numbers outside 0 to 11 fall back to 0, all files: 12 and -1 both end there. quiet updates the
  // controls but leaves the task unmarked, for calls that are not an edit.
  task_.AgeMode = ageMode >= 0 && ageMode <= 11 ? ageMode : 0;
  ShowAgeModeControls();
  if (!quiet) Changed();
}

void TToolWindow::ShowSecCopySelection() {
  auto text = [](const TSecSettings& sec) {
    // With neither ssDirs nor ssFiles set the text is "none", whatever other bits the selection
    // has; one of the two is enough for the detailed text.
    return (sec.Selection & (ssDirs | ssFiles)) == 0 ? Tr("none") : SecCopyText(sec, true);
  };
  laBakText->setText(text(task_.Bak));
  laSyncText->setText(text(task_.SyncSec));
}
