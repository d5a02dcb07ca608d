#include "tools/ui/tool_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QStackedWidget>

#include "editor/ui/account_dialog.h"
#include "editor/ui/log_dialog.h"
#include "editor/ui/mail_dialog.h"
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
  const QString text = TryFormat(Tr(filter), {ext});
  const qsizetype bar = text.indexOf(QLatin1Char('|'));
  const QString name = bar < 0 ? text : text.left(bar);
  const QString mask = bar < 0 ? QStringLiteral("*.") + ext : text.mid(bar + 1);
  return {name + QStringLiteral(" (") + mask + QLatin1Char(')'), Tr("all") + QStringLiteral(" (*)")};
}

}  // namespace

TToolWindow::TToolWindow(QWidget* parent, TToolTask& task, const TToolWindowTexts& texts)
    : TCommonDialog(parent, {"documents", "doc-save-zip", "network", "menu", "edit", "password", "showpassword",
                             "doc-view", "doc-open", "copy", "ok", "utilities", "b-right", "close", "folder-up"}),
      task_(task),
      texts_(texts) {
  task_.OnEditStatus = [this] {
    if (SaveBtn) SaveBtn->setEnabled(task_.EditStatus() == esChanged);
    // Loading and saving end in the saved state with the file named.
    if (task_.EditStatus() == esSaved && !task_.TaskFile.isEmpty()) lastTaskFile_ = task_.TaskFile;
  };
}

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
  btnTools->setToolTip(N_("Replace drive letter by volume name"));
  pmDest = new QMenu(this);
  pmDest->setObjectName(QStringLiteral("pmDest"));
  QAction* user = pmDest->addAction(Tr("Connect to network resource using different credentials"));
  user->setObjectName(QStringLiteral("pmiUser"));
  QAction* vol = pmDest->addAction(Tr("Use volume name instead of drive letter"));
  vol->setObjectName(QStringLiteral("pmiVolName"));
  pmDest->addSeparator();
  pmDest->addAction(Tr("Cancel"));
  connect(user, &QAction::triggered, this, [this] { AccountClick(); });
  connect(vol, &QAction::triggered, this, [this] { VolumeNameClick(); });
  connect(btnTools, &QPushButton::clicked, this, [this] { pmDest->popup(ScreenBottomLeft(btnTools)); });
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
  bbPassword->setToolTip(texts_.PasswordHint);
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
  LoadBtn->setToolTip(texts_.LoadTitle);
  SaveAsBtn = AddButton(QStringLiteral("SaveAsBtn"), QString(), QStringLiteral("copy"), mrNone);
  SaveAsBtn->setToolTip(texts_.SaveAsHint);
  SaveBtn = AddButton(QStringLiteral("SaveBtn"), QString(), QStringLiteral("ok"), mrNone);
  SaveBtn->setToolTip(texts_.SaveTitle);
  SaveBtn->setEnabled(false);
  btnSchedTask = AddButton(QStringLiteral("btnSchedTask"), N_("Scheduled tasks"), QStringLiteral("utilities"), mrNone);
  btnSchedTask->setVisible(schedulerAvailable_);
  bbtStart = AddButton(QStringLiteral("bbtStart"), startCaption, QStringLiteral("b-right"), mrNone);
  TKtButton* back = AddButton(QStringLiteral("bbtBack"), N_("Close"), QStringLiteral("close"), mrNone);
  connect(LoadBtn, &QPushButton::clicked, this, [this] { OpenTaskFile(); });
  connect(SaveAsBtn, &QPushButton::clicked, this, [this] { SaveTaskFileAs(); });
  connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveTaskFile(); });
  connect(btnSchedTask, &QPushButton::clicked, this, [this] { SchedTaskClick(); });
  connect(bbtStart, &QPushButton::clicked, this, [this] {
    if (OnStart) OnStart();
  });
  connect(back, &QPushButton::clicked, this, [this] { close(); });
  row->addWidget(LoadBtn);
  row->addWidget(SaveAsBtn);
  row->addWidget(SaveBtn);
  row->addWidget(btnSchedTask);
  row->addStretch(1);
  row->addWidget(bbtStart);
  row->addWidget(back);
  return row;
}

void TToolWindow::Changed() {
  if (!updating_) task_.Changed();
}

void TToolWindow::SetSourceText(const QString& text) {
  AddToHistory(task_.SourceHistory, text);
  task_.Source = text;
  const bool was = updating_;
  updating_ = true;
  cbSource->AssignList(task_.SourceHistory);
  cbSource->setEditText(text);
  updating_ = was;
  Changed();
}

void TToolWindow::ShowPasswordState() {
  if (bbPassword) bbPassword->SetGlyph(imlGlyphs, task_.FixedPwd.isEmpty() ? "showpassword" : "password");
}

void TToolWindow::ShowLogMode() {
  if (lbProt) lbProt->setText(ProtModeText(task_.ProtMode));
}

void TToolWindow::ShowMailState() {
  if (!cbMail) return;
  const bool was = updating_;
  updating_ = true;
  cbMail->setChecked(task_.MailMode != mmNone);
  updating_ = was;
}

void TToolWindow::ShowDriveIdHint() {
  if (bbtDriveId) bbtDriveId->setToolTip(TryFormat(Tr("Drive identifier = %s"), {task_.DriveId}));
}

void TToolWindow::ShowCaption() {
  setWindowTitle(WindowCaption(Tr(texts_.Caption), task_.TaskFile));
}

void TToolWindow::ShowTask() {
  const bool was = updating_;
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
  QFileDialog chooser(this, Tr(texts_.LoadTitle));
  chooser.setObjectName(QStringLiteral("OpenTaskDialog"));
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setFileMode(QFileDialog::ExistingFile);
  chooser.setAcceptMode(QFileDialog::AcceptOpen);
  chooser.setDefaultSuffix(QString::fromLatin1(texts_.Extension));
  chooser.setNameFilters(TaskFilters(texts_.TaskFilter, QString::fromLatin1(texts_.Extension)));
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
  QFileDialog chooser(this, Tr(texts_.SaveTitle));
  chooser.setObjectName(QStringLiteral("SaveTaskDialog"));
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setAcceptMode(QFileDialog::AcceptSave);
  chooser.setDefaultSuffix(QString::fromLatin1(texts_.Extension));
  chooser.setNameFilters(TaskFilters(texts_.TaskFilter, QString::fromLatin1(texts_.Extension)));
  chooser.setDirectory(task_.TaskFile.isEmpty() ? TaskFolder : ExtractFilePath(task_.TaskFile));
  if (!task_.TaskFile.isEmpty()) chooser.selectFile(ExtractFileName(task_.TaskFile));
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return false;
  return SaveTo(chooser.selectedFiles().constFirst());
}

bool TToolWindow::SaveTaskFile() { return task_.TaskFile.isEmpty() ? SaveTaskFileAs() : SaveTo(task_.TaskFile); }

int TToolWindow::ConfirmSaveChanges() {
  return task_.ConfirmSaveChanges(
      Tr(texts_.SaveTitle),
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
  QString start = NearestExistingDir(task_.Dest, GetDocumentsDir());
  if (!SelectShellDirectory(Tr(texts_.DestTitle), false, false, QString(), start)) return;
  AddToHistory(task_.DestHistory, start);
  task_.Dest = start;
  const bool was = updating_;
  updating_ = true;
  cbDest->AssignList(task_.DestHistory);
  cbDest->setEditText(start);
  updating_ = was;
  Changed();
}

void TToolWindow::AccountClick() {
  if (EditUserAccount(Tr(texts_.AccountTitle),
                      Tr("User account for connection to") + QLatin1Char('\n') + task_.Source, task_.UserAccount,
                      task_.UserPwd, false, false, 0))
    Changed();
}

void TToolWindow::VolumeNameClick() {
  TWindowPrompter prompter;
  const QString volume = MakeVolumePath(task_.Source, &prompter);
  if (!volume.isEmpty() && volume != task_.Source) SetSourceText(volume);
}

void TToolWindow::DriveIdClick() {
  QString id = WithDrivePlaceholder(task_.DriveId);
  if (!InputText(ScreenTopRight(bbtDriveId), Tr("Drive identifier"), Tr("Use ? as placeholder for drive letter"),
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
    task_.MailMode = mmAlways;
    const QString title = Tr(texts_.MailTitle) + QStringLiteral(": ") + RemoveFileExt(ExtractFileName(task_.TaskFile));
    if (!EditMailSettings(ProgramMailSender(), title, task_.MailData, task_.MailMode)) task_.MailMode = mmNone;
  }
  ShowMailState();
  Changed();
}

void TToolWindow::MailClick() {
  const QString title = Tr(texts_.MailTitle) + QStringLiteral(": ") + RemoveFileExt(ExtractFileName(task_.TaskFile));
  if (!EditMailSettings(ProgramMailSender(), title, task_.MailData, task_.MailMode)) return;
  ShowMailState();
  Changed();
}

void TToolWindow::LogClick() {
  const QPoint at = ScreenTopLeft(LoadBtn);
  const bool ok = task_.LoadedTask ? EditLogSettings(at, texts_.LogKind, task_.ProtMode, task_.TaskLogName)
                                   : EditLogMode(at, texts_.LogKind, task_.ProtMode);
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
  const bool have = answer == mrYes ? SaveTaskFile() : OpenTaskFile();
  if (have && !task_.TaskFile.isEmpty() && OnScheduleTask) OnScheduleTask(task_.TaskFile);
}

void TToolWindow::CloseTask() {
  if (!task_.HasSnapshot()) return;
  updating_ = true;
  task_.RestoreOptions();
  updating_ = false;
  PutBackOwnSettings();
  ShowTask();
}

void TToolWindow::reject() {
  if (ConfirmSaveChanges() >= 2) return;
  CloseTask();
  task_.SetEditStatus(esSaved);
  TCommonDialog::reject();
}

void TToolWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowHelp(QString::fromLatin1(texts_.HelpTopic), [](const QString& text) { ErrorDialog(text); });
    return;
  }
  TCommonDialog::keyPressEvent(event);
}

QString TToolWindow::AgeUnitName(int unit) {
  static const char* const kUnits[] = {N_("days"), N_("weeks"), N_("months"), N_("years")};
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
