/*
 * Edits the log level, its extra options and the log file of a task. LogFieldsOf unpacks the mode
 * word and name into fields, ShowSettings puts them into the controls, and after OK Fields
 * collects them for StoreLogMode and StoreLogName. ApplyLevel looks after the boxes that depend on
 * the level, ChooseTaskLog after the file controls, and ShowFolder after the folder line. kind_
 * and logDir_ must be set before ShowSettings, since these steps read them.
 */
#include "editor/ui/log_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "foundation/translation.h"
#include "program/placeholder_choice.h"
#include "program/program_folders.h"
#include "program/vk_settings.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/placeholder_dialog.h"

namespace {

constexpr int kNewTaskLogName = 0x200;  // preference word: new tasks log to "%taskname%.log"

struct TLevelButton {
  const char* name;
  const char* caption;
};
// The index of a row is both the level and the button id, from 0 for "Off" to 3 for "Verbose", so
// the order must not change.
const TLevelButton kLevels[] = {
    {"rbOff", N_("Off")}, {"rbShort", N_("Short")}, {"rbLong", N_("Long")}, {"rbVerbose", N_("Verbose")}};

}  // namespace

TLogDialog::TLogDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel", "edit", "documents", "default"}) {
  setObjectName(QStringLiteral("LogDialog"));
  setWindowTitle(N_("Settings for log"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* rgMode = new QGroupBox(N_("Mode:"), this);
  rgMode->setObjectName(QStringLiteral("rgMode"));
  auto* modeRows = new QVBoxLayout(rgMode);
  levels_ = new QButtonGroup(this);
  for (int i = 0; i < int(std::size(kLevels)); ++i) {
    auto* b = new QRadioButton(QString::fromLatin1(kLevels[i].caption), rgMode);
    b->setObjectName(QString::fromLatin1(kLevels[i].name));
    levels_->addButton(b, i);
    modeRows->addWidget(b);
  }
  modeRows->addStretch(1);
  top->addWidget(rgMode);

  gbOptions = new QGroupBox(N_("Options"), this);
  gbOptions->setObjectName(QStringLiteral("gbOptions"));
  auto* optionRows = new QVBoxLayout(gbOptions);
  cbDetails = new QCheckBox(N_("Show warnings and detailed error messages"), gbOptions);
  cbDetails->setObjectName(QStringLiteral("cbDetails"));
  // Its caption follows the level; the window sets it translated.
  cbDetails->setProperty("vkNoTranslate", true);
  cbPrint = new QCheckBox(N_("Print automatically after action"), gbOptions);
  cbPrint->setObjectName(QStringLiteral("cbPrint"));
  cbSummary = new QCheckBox(N_("Error summary"), gbOptions);
  cbSummary->setObjectName(QStringLiteral("cbSummary"));
  optionRows->addWidget(cbDetails);
  optionRows->addWidget(cbPrint);
  optionRows->addWidget(cbSummary);
  optionRows->addStretch(1);
  // Keeps its room while hidden, so that the window does not jump.
  QSizePolicy keep = gbOptions->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  gbOptions->setSizePolicy(keep);
  top->addWidget(gbOptions, 1);
  layout->addLayout(top);

  gbLogFile = new QGroupBox(N_("Log file"), this);
  gbLogFile->setObjectName(QStringLiteral("gbLogFile"));
  auto* fileRows = new QGridLayout(gbLogFile);
  rbDefaultLog = new QRadioButton(N_("Use default log file"), gbLogFile);
  rbDefaultLog->setObjectName(QStringLiteral("rbDefaultLog"));
  rbTaskLog = new QRadioButton(N_("Use following log file for current task"), gbLogFile);
  rbTaskLog->setObjectName(QStringLiteral("rbTaskLog"));
  edLogName = new QLineEdit(gbLogFile);
  edLogName->setObjectName(QStringLiteral("edLogName"));
  edLogName->setMinimumWidth(320);
  edLogName->setToolTip(N_("Name of log file"));
  sbPlaceholder = AddSpeedButton(QStringLiteral("sbPlaceholder"), N_("Insert placeholder"), QStringLiteral("edit"));
  // As a child of the group box the button disappears with it when Execute hides the file part.
  sbPlaceholder->setParent(gbLogFile);
  btnTaskName = AddButton(QStringLiteral("btnTaskName"), N_("Set to name of task"), QStringLiteral("documents"), mrNone);
  btnTaskName->setParent(gbLogFile);
  cbDelete = new QCheckBox(N_("Delete previous log entries"), gbLogFile);
  cbDelete->setObjectName(QStringLiteral("cbDelete"));
  auto* dirCaption = new QLabel(N_("Directory:"), gbLogFile);
  dirCaption->setObjectName(QStringLiteral("laDirCaption"));
  laDir = new QLabel(gbLogFile);
  laDir->setObjectName(QStringLiteral("laDir"));
  laDir->setProperty("vkNoTranslate", true);
  // A folder name is shown as it is, even if it contains characters that look like rich text.
  laDir->setTextFormat(Qt::PlainText);
  laDir->setMinimumWidth(300);
  // The window is fixed to the size its layout asks for. Ignoring the label's own width keeps a
  // long path from widening it; the minimum width still holds.
  laDir->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  fileRows->addWidget(rbDefaultLog, 0, 0, 1, 3);
  fileRows->addWidget(rbTaskLog, 1, 0, 1, 3);
  fileRows->addWidget(edLogName, 2, 0, 1, 2);
  fileRows->addWidget(sbPlaceholder, 2, 2);
  fileRows->addWidget(cbDelete, 3, 0);
  fileRows->addWidget(btnTaskName, 3, 1, 1, 2, Qt::AlignRight);
  fileRows->addWidget(dirCaption, 4, 0, 1, 3);
  fileRows->addWidget(laDir, 5, 0, 1, 3);
  fileRows->setColumnStretch(0, 1);
  layout->addWidget(gbLogFile);

  auto* row = new QHBoxLayout;
  TKtButton* global = AddButton(QStringLiteral("btnGlobal"), N_("Set values to global preferences"),
                                QStringLiteral("default"), mrNone);
  row->addWidget(global);
  layout->addLayout(AddOkCancelRow(row));
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // idClicked comes only from the user, so the setChecked in ApplyLevel does not lead back here.
  // Choosing a level clears the details and summary boxes.
  connect(levels_, &QButtonGroup::idClicked, this, [this](int level) { ApplyLevel(level, false, false); });
  // Details make no sense without a log, so ticking the box at "Off" raises the level to "Short"
  // and keeps the tick. updating_ holds this back while ApplyLevel sets the box itself.
  connect(cbDetails, &QCheckBox::toggled, this, [this](bool on) {
    if (on && !updating_ && levels_->checkedId() <= 0) ApplyLevel(1, true, false);
  });
  // clicked is not sent for changes made by code, which is why the code that checks these buttons
  // calls ChooseTaskLog itself.
  connect(rbDefaultLog, &QRadioButton::clicked, this, [this] { ChooseTaskLog(false); });
  connect(rbTaskLog, &QRadioButton::clicked, this, [this] { ChooseTaskLog(true); });
  connect(edLogName, &QLineEdit::textChanged, this, [this] { ShowFolder(); });
  connect(btnTaskName, &QPushButton::clicked, this, [this] {
    // Set before ChooseTaskLog, which fills in a name only when the field is empty; here an
    // existing name is to be replaced.
    edLogName->setText(TaskLogName(kind_));
    rbTaskLog->setChecked(true);
    ChooseTaskLog(true);
  });
  connect(sbPlaceholder, &QToolButton::clicked, this, [this] {
    const QString word = SelectPlaceholder(ScreenBottomLeft(sbPlaceholder), kind_ == lkBackup ? ptBuLog : ptOtherLog,
                                           QString());
    // The word goes in at the cursor and replaces a selection. An empty word leaves the name
    // alone.
    if (!word.isEmpty()) edLogName->insert(word);
  });
  connect(global, &QPushButton::clicked, this, [this] {
    const int mode = VkSettings.LogSettings.LogMode;
    // The file choice comes from the preference bit: a word with 0x200 set gives the
    // "%taskname%.log" name, one without it an empty name. The fields are only shown, so Cancel
    // still drops them.
    ShowSettings(mode, (mode & kNewTaskLogName) ? QStringLiteral("%taskname%.log") : QString());
  });
  FinishCreate(QStringLiteral("dialogs"), QString::fromLatin1(kDefaultTextDomain));
}

// Runs the window and writes to the caller's variables only after OK. Without fileSelect the file
// part is hidden and logName is neither read nor written.
bool TLogDialog::Execute(QPoint aPos, TLogKind logKind, bool fileSelect, int& logMode, QString& logName) {
  kind_ = logKind;
  GetLogDir(VkSettings.Directories, logDir_);
  setWindowTitle(Tr(LogKindTitle(logKind)));
  gbLogFile->setVisible(fileSelect);
  ShowSettings(logMode, fileSelect ? logName : QString());
  adjustSize();
  PlaceAt(aPos);
  if (RunModal() != mrOk) return false;
  const TLogFields fields = Fields();
  // Without a file choice the task log, name and delete fields go in as off and empty, whatever
  // the hidden controls hold.
  logMode = StoreLogMode(kind_, fileSelect ? fields : TLogFields{fields.Level, fields.Print, fields.Details,
                                                                  fields.Summary, false, QString(), false});
  if (fileSelect) logName = StoreLogName(fields, logDir_);
  return true;
}

// Serves both the first display and the button for the global preferences, so it has to set every
// control, not just those that differ.
void TLogDialog::ShowSettings(int mode, const QString& name) {
  const TLogFields fields = LogFieldsOf(kind_, mode, name);
  cbPrint->setChecked(fields.Print);
  ApplyLevel(fields.Level, fields.Details, fields.Summary);
  // ApplyLevel has cleared the flag at its end, so it is set again for the file controls.
  updating_ = true;
  edLogName->setText(fields.Name);
  rbTaskLog->setChecked(fields.TaskLog);
  rbDefaultLog->setChecked(!fields.TaskLog);
  updating_ = false;
  ChooseTaskLog(fields.TaskLog);
  // Comes last, because ChooseTaskLog unticks this box when the default log is used.
  cbDelete->setChecked(fields.DeletePrevious);
}

// Checks the button of the level and shows the boxes that this level offers for the kind of task.
// The level must be one of the ids 0 to 3, as the button is used without a test for null.
void TLogDialog::ApplyLevel(int level, bool details, bool summary) {
  updating_ = true;
  levels_->button(level)->setChecked(true);
  const TLogBoxes boxes = LogBoxesOf(kind_, level);
  gbOptions->setVisible(boxes.Options);
  cbDetails->setVisible(boxes.Details != TLogDetails::Hidden);
  cbDetails->setText(boxes.Details == TLogDetails::SkippedFiles ? Tr("Show skipped files in log")
                                                                : Tr("Show warnings and detailed error messages"));
  // A box that is not offered is also unticked, so that Fields cannot pick up a tick the user does
  // not see: with Details hidden, details = true still gives an empty box.
  cbDetails->setChecked(boxes.Details != TLogDetails::Hidden && details);
  cbSummary->setVisible(boxes.Summary);
  cbSummary->setChecked(boxes.Summary && summary);
  updating_ = false;
}

// Going to the default log drops the name and the delete tick. Coming back finds the field empty
// and proposes the name from TaskLogName, not the one typed before.
void TLogDialog::ChooseTaskLog(bool taskLog) {
  if (!taskLog) {
    edLogName->clear();
    cbDelete->setChecked(false);
  } else if (edLogName->text().isEmpty()) {
    edLogName->setText(TaskLogName(kind_));
  }
  edLogName->setEnabled(taskLog);
  sbPlaceholder->setEnabled(taskLog);
  // Stays usable with the default log too, since a click on it switches to the task log.
  btnTaskName->setEnabled(true);
  cbDelete->setEnabled(taskLog);
  ShowFolder();
}

// Shows the folder that results from the name typed so far, shortened to fit; the full path then
// goes into the tooltip.
void TLogDialog::ShowFolder() {
  const QString folder = LogFolderShown(edLogName->text(), logDir_);
  // Before the first layout the label's width says little, so its minimum is the floor: a width of
  // 100 counts as 300, one of 420 stays 420.
  const int room = qMax(laDir->width(), laDir->minimumWidth());
  const QString shown = MinimizeNameOf(folder, laDir->font(), room);
  laDir->setText(shown);
  laDir->setToolTip(shown != folder ? folder : QString());
}

TLogFields TLogDialog::Fields() const {
  TLogFields fields;
  // No checked button gives -1, which is taken as level 0, "Off".
  fields.Level = qMax(0, levels_->checkedId());
  fields.Print = cbPrint->isChecked();
  fields.Details = cbDetails->isChecked();
  fields.Summary = cbSummary->isChecked();
  fields.TaskLog = rbTaskLog->isChecked();
  fields.Name = edLogName->text();
  fields.DeletePrevious = cbDelete->isChecked();
  return fields;
}

bool EditLogSettings(QPoint aPos, TLogKind logKind, int& logMode, QString& logName) {
  TLogDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aPos, logKind, true, logMode, logName);
}

// The dialog needs a name to refer to, but with fileSelect false it leaves this one untouched.
bool EditLogMode(QPoint aPos, TLogKind logKind, int& logMode) {
  TLogDialog dialog(QApplication::activeWindow());
  QString unused;
  return dialog.Execute(aPos, logKind, false, logMode, unused);
}
