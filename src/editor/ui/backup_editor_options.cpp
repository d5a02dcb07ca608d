// The fifteen option pages of the editor's "Other options", each loaded from
// the task when shown and stored by "Apply changes".
#include <QButtonGroup>
#include <QDir>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "editor/log_rules.h"
#include "editor/ui/backup_editor.h"
#include "editor/ui/editor_controls.h"
#include "engine/core/prompter.h"
#include "foundation/translation.h"
#include "program/placeholder_choice.h"
#include "program/program_folders.h"
#include "program/vk_settings.h"
#include "run/log_names.h"
#include "task/backup_task.h"
#include "widgets/form_placement.h"
#include "widgets/placeholder_dialog.h"
#include "widgets/translate_component.h"

namespace {

// The option pages' list texts and page names, in their order.
const char* const kPageTexts[opPageCount] = {
    N_("Task description"), N_("Task security"),    N_("Log file"),        N_("Log settings"),
    N_("Filename processing"), N_("Folder links"), N_("Copy settings"),  N_("Copy time out"),
    N_("Copy priority"),    N_("Transfer speed"),    N_("Timestamp file"),  N_("Skip directories"),
    N_("Scan directories"), N_("Status display"),    N_("Removable media")};
// Runs parallel to kPageTexts: BuildOptionPages reads both with one index, and that index is also
// the op... constant, the list row and the tab index. A new page needs its entry at the same
// position in both arrays; an array left one short still compiles and ends in a null pointer.
const char* const kPageNames[opPageCount] = {"tsDesc",     "tsSecurity", "tsLogFile",  "tsLog",      "tsFilenames",
                                             "tsJunction", "tsBuffer",   "tsTimeout",  "tsPriority", "tsSpeed",
                                             "tsTimestamp", "tsSkip",    "tsScanDirs", "tsDisplay",  "tsMedia"};

// Stays in the field and in the task as a placeholder; ShowOptionPage expands only a copy of the
// name, to see whether it is an absolute path.
const QString kTaskLogName = QStringLiteral("%taskname%.log");

// The range set here also limits values set by code: QSpinBox clamps, so 5000 given to a box of 0
// to 3600 becomes 3600.
QSpinBox* Spin(QWidget* parent, const char* name, int min, int max, int step) {
  auto* s = Named(new QSpinBox(parent), name);
  s->setRange(min, max);
  s->setSingleStep(step);
  s->setMinimumWidth(110);
  return s;
}

// A row of Label and Field, left aligned.
QHBoxLayout* Row(QWidget* label, QWidget* field, QWidget* more = nullptr) {
  // Has no parent yet; the caller must pass it to addLayout, which takes ownership.
  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(field);
  if (more) row->addWidget(more);
  row->addStretch(1);
  return row;
}

}  // namespace

// Needs btnAccount to exist already, as it is put into the button row here. Connects nothing:
// ConnectOptionControls does that and may run only after this method has created the controls.
QWidget* TBackupEditor::BuildOptionPages(QWidget* parent) {
  auto* panel = Named(new QWidget(parent), "paOptionPages");
  auto* l = new QHBoxLayout(panel);
  l->setContentsMargins(0, 0, 0, 0);
  lbOptions = Named(new QListWidget(panel), "lbOptions");
  pcOptions = Named(new QTabWidget(panel), "pcOptions");
  // With the bar hidden the tab widget serves as a plain stack of pages, chosen through lbOptions;
  // the tabs therefore get empty titles.
  pcOptions->tabBar()->hide();
  QWidget* pages[opPageCount];
  QVBoxLayout* lay[opPageCount];
  for (int i = 0; i < opPageCount; ++i) {
    lbOptions->addItem(QString::fromUtf8(kPageTexts[i]));
    pages[i] = Named(new QWidget(pcOptions), kPageNames[i]);
    lay[i] = new QVBoxLayout(pages[i]);
    pcOptions->addTab(pages[i], QString());
  }
  lbOptions->setMaximumWidth(200);
  // The items hold the source texts of kPageTexts, which were not run through Tr, hence the mark
  // on the list.
  lbOptions->setProperty(kTranslateItemsProperty, true);

  BuildTaskPages(pages, lay);
  BuildLogPages(pages, lay);
  BuildFileNamePages(pages, lay);
  BuildCopyPages(pages, lay);
  BuildSwitchPages(pages, lay);
  // Must follow the page builders, since the stretch has to be the last item to push the controls
  // to the top. The description page gets none, so its text box can fill the whole height.
  for (int i = 0; i < opPageCount; ++i)
    if (i != opDescription) lay[i]->addStretch(1);

  btnApply = Named(new QPushButton(N_("Apply changes"), panel), "btnApply");
  auto* right = new QVBoxLayout;
  right->addWidget(pcOptions, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnAccount);  // the task options' account button shares the row
  buttons->addStretch(1);
  buttons->addWidget(btnApply);
  right->addLayout(buttons);
  l->addWidget(lbOptions);
  l->addLayout(right, 1);
  return panel;
}

// "Task description" and "Task security": the task's description and password.
void TBackupEditor::BuildTaskPages(QWidget* const pages[], QVBoxLayout* const lay[]) {
  meDesc = Named(new QPlainTextEdit(pages[opDescription]), "meDesc");
  // Holds the user's own text, not a text of the program. The log name, log directory and
  // replacement character carry the same mark.
  meDesc->setProperty("vkNoTranslate", true);
  lay[opDescription]->addWidget(meDesc);

  QWidget* sec = pages[opSecurity];
  edTaskPwd = Named(new QLineEdit(sec), "edTaskPwd");
  edConfPwd = Named(new QLineEdit(sec), "edConfPwd");
  // The typed text is hidden, so it is entered twice; btnApplyClick reports PwdMismatch and stores
  // nothing further when the two differ.
  for (QLineEdit* e : {edTaskPwd, edConfPwd}) {
    e->setEchoMode(QLineEdit::Password);
    e->setMinimumWidth(200);
  }
  lay[opSecurity]->addLayout(Row(new QLabel(N_("Password:"), sec), edTaskPwd));
  lay[opSecurity]->addLayout(Row(new QLabel(N_("Confirm password:"), sec), edConfPwd));
}

// "Log file" and "Log settings": which log, and what goes into it.
void TBackupEditor::BuildLogPages(QWidget* const pages[], QVBoxLayout* const lay[]) {
  QWidget* log = pages[opLogFile];
  // These two radio buttons exclude each other just by sharing the parent widget; no button group
  // is needed. Another radio button placed directly on this page would join the pair.
  rbDefLog = Named(new QRadioButton(N_("Use default log file"), log), "rbDefLog");
  rbTaskLog = Named(new QRadioButton(N_("Use following log file for current task"), log), "rbTaskLog");
  edLogname = Named(new QLineEdit(log), "edLogname");
  edLogname->setProperty("vkNoTranslate", true);
  btLogPh = Named(new QPushButton(QStringLiteral("%"), log), "btLogPh");
  btLogPh->setProperty("vkNoTranslate", true);
  btLogPh->setToolTip(N_("Insert placeholder"));
  btLogPh->setMaximumWidth(40);
  btLogReset = Named(new QPushButton(N_("Set to name of task"), log), "btLogReset");
  cbDelLog = Named(new QCheckBox(N_("Delete previous log entries"), log), "cbDelLog");
  laLogDirCaption = Named(new QLabel(N_("Directory:"), log), "laLogDirCaption");
  laLogDir = Named(new QLabel(log), "laLogDir");
  laLogDir->setProperty("vkNoTranslate", true);
  // Without this QLabel guesses the format, and a folder name that looks like markup would be
  // drawn as rich text.
  laLogDir->setTextFormat(Qt::PlainText);
  lay[opLogFile]->addWidget(rbDefLog);
  lay[opLogFile]->addWidget(rbTaskLog);
  auto* name = new QHBoxLayout;
  name->addWidget(edLogname, 1);
  name->addWidget(btLogPh);
  name->addWidget(btLogReset);
  lay[opLogFile]->addLayout(name);
  lay[opLogFile]->addLayout(Row(laLogDirCaption, laLogDir));
  lay[opLogFile]->addWidget(cbDelLog);

  QWidget* logs = pages[opLogSettings];
  rgMode = Named(new QGroupBox(N_("Mode:"), logs), "rgMode");
  auto* modes = new QHBoxLayout(rgMode);
  // Has no member variable: the other methods fetch it with findChild on rgMode, so it must be a
  // child of rgMode and the only button group there. The ids are the log modes themselves: 0 Off,
  // 1 Short, 2 Long, 3 Verbose. Reordering modeTexts would change what a stored mode means.
  auto* modeGroup = new QButtonGroup(rgMode);
  const char* modeTexts[] = {N_("Off"), N_("Short"), N_("Long"), N_("Verbose")};
  for (int i = 0; i < 4; ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(modeTexts[i]), rgMode);
    b->setObjectName(QStringLiteral("rbMode%1").arg(i));
    modeGroup->addButton(b, i);
    modes->addWidget(b);
  }
  gbLogOptions = Named(new QGroupBox(N_("Options:"), logs), "gbLogOptions");
  auto* opts = new QVBoxLayout(gbLogOptions);
  cbWarning = Named(new QCheckBox(N_("Show warnings and detailed error messages"), gbLogOptions), "cbWarning");
  cbPrint = Named(new QCheckBox(N_("Print automatically after backup"), gbLogOptions), "cbPrint");
  cbErrSummary = Named(new QCheckBox(N_("Error summary"), gbLogOptions), "cbErrSummary");
  for (QCheckBox* b : {cbWarning, cbPrint, cbErrSummary}) opts->addWidget(b);
  bbLogReset = Named(new QPushButton(N_("Set values to global preferences"), logs), "bbLogReset");
  lay[opLogSettings]->addWidget(rgMode);
  lay[opLogSettings]->addWidget(gbLogOptions);
  lay[opLogSettings]->addWidget(bbLogReset, 0, Qt::AlignLeft);
}

// "Filename processing" and "Folder links": the names written and the links followed.
void TBackupEditor::BuildFileNamePages(QWidget* const pages[], QVBoxLayout* const lay[]) {
  QWidget* fn = pages[opFilenames];
  // Each set of radio buttons sits in a group box of its own, as buttons with the same parent
  // exclude each other. Without the boxes, choosing a case would clear the choice for illegal
  // characters.
  auto* caseBox = Named(new QGroupBox(N_("Change case of filenames"), fn), "gbCase");
  auto* cases = new QHBoxLayout(caseBox);
  rbChgNot = Named(new QRadioButton(N_("No"), caseBox), "rbChgNot");
  rbChgLower = Named(new QRadioButton(N_("To lower case"), caseBox), "rbChgLower");
  rbChgUpper = Named(new QRadioButton(N_("To UPPER CASE"), caseBox), "rbChgUpper");
  for (QRadioButton* b : {rbChgNot, rbChgLower, rbChgUpper}) cases->addWidget(b);
  auto* replBox = Named(new QGroupBox(N_("Illegal characters in filenames"), fn), "gbRepl");
  auto* repl = new QHBoxLayout(replBox);
  rbNoRepl = Named(new QRadioButton(N_("Do not replace"), replBox), "rbNoRepl");
  rbRepl = Named(new QRadioButton(N_("Replace with"), replBox), "rbRepl");
  edReplChar = Named(new QLineEdit(replBox), "edReplChar");
  edReplChar->setProperty("vkNoTranslate", true);
  // At most one character, but the field can still be empty; applying "Replace with" then ends in
  // NoReplChar.
  edReplChar->setMaxLength(1);
  edReplChar->setMaximumWidth(40);
  repl->addWidget(rbNoRepl);
  repl->addWidget(rbRepl);
  repl->addWidget(edReplChar);
  repl->addStretch(1);
  lay[opFilenames]->addWidget(caseBox);
  lay[opFilenames]->addWidget(replBox);

  QWidget* junc = pages[opJunctions];
  cbIgnoreJunctions = Named(new QCheckBox(N_("Ignore folder links"), junc), "cbIgnoreJunctions");
  cbJunctions = Named(new QCheckBox(N_("Include files from linked folders"), junc), "cbJunctions");
  cbFollowJunction = Named(new QCheckBox(N_("Use the paths of folder links"), junc), "cbFollowJunction");
  for (QCheckBox* b : {cbIgnoreJunctions, cbJunctions, cbFollowJunction}) lay[opJunctions]->addWidget(b);
}

// "Copy settings", "Copy time out", "Copy priority" and "Transfer speed": how files are copied.
void TBackupEditor::BuildCopyPages(QWidget* const pages[], QVBoxLayout* const lay[]) {
  QWidget* buf = pages[opBuffer];
  laBuffer = Named(new QLabel(N_("Size of the copy buffer:"), buf), "laBuffer");
  // The maximum is only a start value for local destinations. ShowOptionPage and the reset button
  // set the one that fits the destination before they set a value.
  reBuffer = Spin(buf, "reBuffer", kMinBufferKiB, kLocalMaxBufferKiB, 64);
  reBuffer->setSuffix(QStringLiteral(" KiB"));
  btnRestBuf = Named(new QPushButton(N_("Reset to default value"), buf), "btnRestBuf");
  cbUseCache = Named(new QCheckBox(N_("Use the system's write cache"), buf), "cbUseCache");
  cbNoAttributes = Named(new QCheckBox(N_("Do not copy file attributes"), buf), "cbNoAttributes");
  lay[opBuffer]->addLayout(Row(laBuffer, reBuffer));
  // Below the field: beside it the row was the widest of all pages in some languages.
  lay[opBuffer]->addWidget(btnRestBuf, 0, Qt::AlignLeft);
  lay[opBuffer]->addWidget(cbUseCache);
  lay[opBuffer]->addWidget(cbNoAttributes);

  QWidget* to = pages[opTimeout];
  // Zero is allowed here and switches the number of time outs below off; that number itself starts
  // at 1.
  reTimeout = Spin(to, "reTimeout", 0, 3600, 10);
  reTimeout->setSuffix(QStringLiteral(" s"));
  reTimeoutMax = Spin(to, "reTimeoutMax", 1, 1000, 1);
  lay[opTimeout]->addLayout(Row(new QLabel(N_("Time out for file copying:"), to), reTimeout));
  lay[opTimeout]->addLayout(Row(new QLabel(N_("Number of allowed time outs:"), to), reTimeoutMax));

  QWidget* pri = pages[opPriority];
  rgPriority = Named(new QGroupBox(N_("Process priority for file copying:"), pri), "rgPriority");
  auto* prios = new QVBoxLayout(rgPriority);
  // Found again through findChild, like the group in rgMode. The ids are positions in this list,
  // not a rising scale: 0 is Normal, 1 Very low, 4 Very high. PriorityItem holds this position.
  auto* prioGroup = new QButtonGroup(rgPriority);
  const char* prioTexts[] = {N_("Normal"), N_("Very low"), N_("Low"), N_("High"), N_("Very high")};
  for (int i = 0; i < 5; ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(prioTexts[i]), rgPriority);
    b->setObjectName(QStringLiteral("rbPriority%1").arg(i));
    prioGroup->addButton(b, i);
    prios->addWidget(b);
  }
  cbReduceLoad = Named(new QCheckBox(N_("Reduce CPU usage"), pri), "cbReduceLoad");
  lay[opPriority]->addWidget(rgPriority);
  lay[opPriority]->addWidget(cbReduceLoad);

  QWidget* sp = pages[opSpeed];
  reSpeed = Spin(sp, "reSpeed", 0, 500000, 100);
  reSpeed->setSuffix(QStringLiteral(" kByte/s"));
  // QSpinBox shows this text in place of its minimum, so a speed of 0 reads "unlimited".
  reSpeed->setSpecialValueText(N_("unlimited"));
  lay[opSpeed]->addLayout(Row(new QLabel(N_("Maximum transfer speed:"), sp), reSpeed));
}

// The pages of one or two switches: "Timestamp file" to "Removable media".
void TBackupEditor::BuildSwitchPages(QWidget* const pages[], QVBoxLayout* const lay[]) {
  // The switches on these pages neither enable nor clear another control, so they share the plain
  // change handler and are loaded and read one to one.
  cbTimestamp = Named(new QCheckBox(N_("Create timestamp file in destination directory at all backup modes"),
                                    pages[opTimestamp]),
                      "cbTimestamp");
  lay[opTimestamp]->addWidget(cbTimestamp);
  cbSkipDir = Named(new QCheckBox(N_("Skip directories on unavailable drives"), pages[opSkipDirs]), "cbSkipDir");
  lay[opSkipDirs]->addWidget(cbSkipDir);
  cbScanDirs = Named(new QCheckBox(N_("Scan directories before backup"), pages[opScanDirs]), "cbScanDirs");
  lay[opScanDirs]->addWidget(cbScanDirs);
  cbNoDisplay =
      Named(new QCheckBox(N_("Allow the display to be switched off during backup"), pages[opDisplay]), "cbNoDisplay");
  cbErrorList = Named(new QCheckBox(N_("Show list of errors during backup"), pages[opDisplay]), "cbErrorList");
  lay[opDisplay]->addWidget(cbNoDisplay);
  lay[opDisplay]->addWidget(cbErrorList);
  cbNoVolume =
      Named(new QCheckBox(N_("Do not use volume names for source directories"), pages[opMedia]), "cbNoVolume");
  lay[opMedia]->addWidget(cbNoVolume);
}

// Mostly uses signals that only the user sets off (clicked, idClicked, textEdited). The exceptions
// are textChanged of meDesc and valueChanged of the spin boxes, which also fire when a page is
// loaded; showingControls_ keeps those from enabling "Apply changes".
void TBackupEditor::ConnectOptionControls() {
  // A click on the page already shown loads it again from the task and so drops changes not yet
  // applied.
  connect(lbOptions, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    ShowOptionPage(lbOptions->row(item));
  });
  // Covers row changes without a click, such as those by keyboard. The comparison with the current
  // tab avoids a second load when the page is already shown.
  connect(lbOptions, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && row != pcOptions->currentIndex()) ShowOptionPage(row);
  });
  connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
  auto change = [this] { OptionsChange(); };
  connect(meDesc, &QPlainTextEdit::textChanged, this, change);
  // textEdited stays silent on setText, so code that fills one of these fields must see to
  // OptionsChange itself, as the handlers for the log name do.
  for (QLineEdit* e : {edTaskPwd, edConfPwd, edLogname, edReplChar}) connect(e, &QLineEdit::textEdited, this, change);
  // Controls that also enable, clear or fill others are left out here and get their own handlers
  // below, each of which ends in OptionsChange.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
           cbDelLog, cbWarning, cbPrint, cbErrSummary, rbChgNot, rbChgLower, rbChgUpper, cbFollowJunction, cbUseCache,
           cbNoAttributes, cbReduceLoad, cbTimestamp, cbSkipDir, cbScanDirs, cbNoDisplay, cbErrorList, cbNoVolume})
    connect(b, &QAbstractButton::clicked, this, change);
  for (QButtonGroup* g : {rgPriority->findChild<QButtonGroup*>()})
    connect(g, &QButtonGroup::idClicked, this, change);
  for (QSpinBox* s : {reBuffer, reTimeoutMax, reSpeed}) connect(s, &QSpinBox::valueChanged, this, change);
  connect(reTimeout, &QSpinBox::valueChanged, this, [this](int value) {
    reTimeoutMax->setEnabled(value != 0);
    OptionsChange();
  });
  // rgModeClick comes first, as it clears and relabels the boxes that belong to the mode.
  connect(rgMode->findChild<QButtonGroup*>(), &QButtonGroup::idClicked, this, [this](int mode) {
    rgModeClick(mode);
    OptionsChange();
  });
  // Puts the global log settings into the controls only; the task keeps its own until "Apply
  // changes". ShowLogOptions suppresses change messages while it works, so the change is reported
  // afterwards.
  connect(bbLogReset, &QPushButton::clicked, this, [this] {
    ShowLogOptions(task_.Prefs.LogSettings.LogMode);
    OptionsChange();
  });
  connect(rbNoRepl, &QRadioButton::clicked, this, [this] {
    edReplChar->setEnabled(false);
    OptionsChange();
  });
  connect(rbRepl, &QRadioButton::clicked, this, [this] {
    edReplChar->setEnabled(true);
    OptionsChange();
  });
  // Going back to the default log discards the name typed and the delete option, so that neither
  // is stored with a log they do not belong to. btLogReset stays enabled, since it switches to the
  // task's log by itself.
  connect(rbDefLog, &QRadioButton::clicked, this, [this] {
    edLogname->clear();
    edLogname->setEnabled(false);
    btLogPh->setEnabled(false);
    cbDelLog->setEnabled(false);
    Check(cbDelLog, false);
    OptionsChange();
  });
  connect(rbTaskLog, &QRadioButton::clicked, this, [this] {
    for (QWidget* w : {static_cast<QWidget*>(edLogname), static_cast<QWidget*>(btLogPh),
                       static_cast<QWidget*>(cbDelLog)})
      w->setEnabled(true);
    // Fills in a name only when there is none; one already typed or loaded is kept.
    if (edLogname->text().isEmpty()) edLogname->setText(kTaskLogName);
    OptionsChange();
  });
  connect(btLogPh, &QPushButton::clicked, this, [this] {
    const int caret = edLogname->cursorPosition();
    // The placeholders on offer depend on the destination: ptOtherLog for FTP, ptBuLog otherwise.
    // An empty result leaves the name and the Apply button as they were.
    const QString word = SelectPlaceholder(ScreenBottomRight(btLogPh), task_.Task.Dest.BuFtp ? ptOtherLog : ptBuLog,
                                           QString());
    if (word.isEmpty()) return;
    edLogname->setText(InsertAtCaret(edLogname->text(), word, caret));
    OptionsChange();
  });
  // The name is set first, so the handler of rbTaskLog finds a text and leaves it alone. click()
  // then runs that handler even if the button was checked before, which enables the fields and
  // reports the change.
  connect(btLogReset, &QPushButton::clicked, this, [this] {
    edLogname->setText(kTaskLogName);
    Check(rbTaskLog, true);
    rbTaskLog->click();
  });
  // Both dependent boxes are cleared whichever way this one is switched. After switching it off,
  // cbJunctions can be ticked again, while cbFollowJunction stays disabled until the handler of
  // cbJunctions allows it.
  connect(cbIgnoreJunctions, &QCheckBox::clicked, this, [this](bool on) {
    cbJunctions->setEnabled(!on);
    Check(cbJunctions, false);
    Check(cbFollowJunction, false);
    cbFollowJunction->setEnabled(false);
    OptionsChange();
  });
  connect(cbJunctions, &QCheckBox::clicked, this, [this](bool on) {
    // FollowJunctionOffered decides from the task and the new state of the box. When it refuses,
    // the tick is removed too, so that no disabled box stays checked.
    cbFollowJunction->setEnabled(FollowJunctionOffered(task_.Task, on));
    if (!cbFollowJunction->isEnabled()) Check(cbFollowJunction, false);
    OptionsChange();
  });
  connect(btnRestBuf, &QPushButton::clicked, this, [this] {
    const bool ftp = task_.Task.Dest.BuFtp;
    const TVkCopySettings& c = task_.Prefs.CopySettings;
    // The maximum goes first, because setValue would cut a larger value down to the old limit. The
    // default comes from the global preferences, separately for FTP, and is divided by 1024 for
    // the KiB field: 262144 gives 256.
    reBuffer->setMaximum(MaxBufferKiB(ftp));
    reBuffer->setValue((ftp ? c.FTPBufferSize : c.BufferSize) / 1024);
    OptionsChange();
  });
}

// Called by all change handlers. While showingControls_ is set the controls are being filled by
// code, which is no change by the user.
void TBackupEditor::OptionsChange() {
  if (!showingControls_) btnApply->setEnabled(true);
}

// Fits the log options to a mode: in mode 0 the whole group is hidden, in mode 3 the warning box.
// That box has two meanings, warnings in mode 1 and skipped files in mode 2, so its tick is
// cleared rather than carried over. cbPrint keeps its state. Callers that want stored ticks must
// set them after this call.
void TBackupEditor::rgModeClick(int mode) {
  const TLogBoxes boxes = LogBoxesOf(lkBackup, mode);
  gbLogOptions->setVisible(mode > 0);
  Check(cbWarning, false);
  cbWarning->setVisible(mode != 3);
  cbWarning->setText(mode == 1 ? Tr("Show warnings and detailed error messages") : Tr("Show skipped files in log"));
  Check(cbErrSummary, false);
  cbErrSummary->setVisible(boxes.Summary);
}

// Takes the combined mode value, from the task or from the global preferences, and lets
// ShowLogMode split it into the base mode and the switches.
void TBackupEditor::ShowLogOptions(int tpm) {
  TOptionValues v;
  ShowLogMode(v, tpm);
  // The old state is put back at the end instead of false, as ShowOptionPage calls this while it
  // is still loading.
  const bool busy = showingControls_;
  showingControls_ = true;
  rgModeClick(v.LogMode);
  // LogMode has to be 0 to 3 here; button() returns null for an id the group does not know.
  Check(rgMode->findChild<QButtonGroup*>()->button(v.LogMode), true);
  Check(cbPrint, v.Print);
  Check(cbWarning, v.Warnings);
  Check(cbErrSummary, v.ErrSummary);
  showingControls_ = busy;
}

// The :: reaches the free function of the same name; without it the lookup would stop at this
// member. Writes to the task at once, without passing through "Apply changes".
void TBackupEditor::SetCaseMode(int mode) { ::SetCaseMode(task_.Task, mode); }

// Selects a page and fills its controls from the task, replacing whatever was entered there. Only
// this page's controls are loaded; those of other pages keep old contents until they are shown. An
// index out of range does nothing.
void TBackupEditor::ShowOptionPage(int index) {
  if (index < 0 || index >= opPageCount) return;
  const TTaskSettings& t = task_.Task;
  const TOptionValues v = LoadOptionValues(t);
  // Saved because this method can enter itself: setCurrentRow emits currentRowChanged while the
  // tab widget still has the old page, and that handler calls ShowOptionPage again. The inner call
  // then restores true, not false, and the outer load stays covered. It goes no deeper, since the
  // row is already set by then.
  const bool busy = showingControls_;
  showingControls_ = true;
  lbOptions->setCurrentRow(index);
  pcOptions->setCurrentIndex(index);
  switch (index) {
    case opDescription:
      meDesc->setPlainText(v.Description.join(QLatin1Char('\n')));
      break;
    case opSecurity:
      edTaskPwd->setText(v.Password);
      edConfPwd->setText(v.Confirm);
      break;
    case opLogFile: {
      Check(v.TaskLog ? rbTaskLog : rbDefLog, true);
      edLogname->setText(v.LogName);
      edLogname->setEnabled(v.TaskLog);
      btLogPh->setEnabled(v.TaskLog);
      cbDelLog->setEnabled(v.TaskLog);
      Check(cbDelLog, v.DeleteLog);
      QString logDir, expanded;
      GetLogDir(task_.Prefs.Directories, logDir);
      ExpandLogNamePlaceholders(v.LogName, t.Dest.Destination, expanded);
      // An absolute log name does not depend on the log directory, so the directory is hidden. On
      // Linux "/var/log/a.log" hides it, "logs/a.log" or an empty name shows it.
      const bool absolute = !expanded.isEmpty() && QDir::isAbsolutePath(expanded);
      laLogDirCaption->setVisible(!absolute);
      laLogDir->setVisible(!absolute);
      // Long paths are shortened in the middle to the width of the pages less 20 pixels; the full
      // path then goes into the tooltip, which stays empty if nothing was cut.
      const QString shown = laLogDir->fontMetrics().elidedText(logDir, Qt::ElideMiddle, pcOptions->width() - 20);
      laLogDir->setText(shown);
      laLogDir->setToolTip(shown != logDir ? logDir : QString());
      break;
    }
    case opLogSettings:
      ShowLogOptions(t.Log.TaskProtMode);
      break;
    case opFilenames:
      // 1 is lower case, 2 upper case and anything else unchanged; OptionValues maps the buttons
      // back to the same numbers.
      Check(v.CaseMode == 1 ? rbChgLower : v.CaseMode == 2 ? rbChgUpper : rbChgNot, true);
      Check(v.Replace ? rbRepl : rbNoRepl, true);
      edReplChar->setText(v.ReplChar);
      edReplChar->setEnabled(v.Replace);
      break;
    case opJunctions:
      Check(cbIgnoreJunctions, v.IgnoreJunctions);
      Check(cbJunctions, v.Junctions);
      cbJunctions->setEnabled(v.JunctionsEnabled);
      Check(cbFollowJunction, v.FollowJunction);
      cbFollowJunction->setEnabled(v.FollowEnabled);
      break;
    case opBuffer:
      laBuffer->setText(t.Dest.BuFtp ? Tr("Size of FTP buffer:") : Tr("Size of the copy buffer:"));
      // Has to precede setValue, which would otherwise clamp to the limit of the task shown
      // before.
      reBuffer->setMaximum(v.BufferMaxKiB);
      reBuffer->setValue(v.BufferKiB);
      cbUseCache->setVisible(v.UseCacheVisible);
      Check(cbUseCache, v.UseCache);
      Check(cbNoAttributes, v.NoAttributes);
      break;
    case opTimeout:
      reTimeout->setValue(v.Timeout);
      reTimeoutMax->setValue(v.TimeoutMax);
      reTimeoutMax->setEnabled(v.Timeout != 0);
      break;
    case opPriority:
      Check(rgPriority->findChild<QButtonGroup*>()->button(v.PriorityItem), true);
      Check(cbReduceLoad, v.ReduceLoad);
      break;
    case opSpeed:
      reSpeed->setValue(v.Speed);
      break;
    case opTimestamp:
      Check(cbTimestamp, v.Timestamp);
      break;
    case opSkipDirs:
      Check(cbSkipDir, v.SkipDirs);
      break;
    case opScanDirs:
      Check(cbScanDirs, v.ScanDirs);
      break;
    case opDisplay:
      Check(cbNoDisplay, v.DisplayOff);
      Check(cbErrorList, v.ErrorList);
      break;
    case opMedia:
      Check(cbNoVolume, v.NoVolume);
      break;
    default:
      break;
  }
  // The controls now match the task, so there is nothing to apply. Stands after the loading, whose
  // own signals are still held back by showingControls_.
  btnApply->setEnabled(false);
  showingControls_ = busy;
}

// Starts from the task's values and overlays only the page shown. Controls of the other pages may
// be out of date or never filled, so reading them too could overwrite good settings.
TOptionValues TBackupEditor::OptionValues() const {
  TOptionValues v = LoadOptionValues(task_.Task);
  switch (pcOptions->currentIndex()) {
    case opDescription:
      v.Description = meDesc->toPlainText().split(QLatin1Char('\n'));
      // Splitting an empty text yields a list with one empty line; clearing it makes an empty
      // description an empty list. "a" and "b" on two lines give two entries.
      if (meDesc->toPlainText().isEmpty()) v.Description.clear();
      break;
    case opSecurity:
      v.Password = edTaskPwd->text();
      v.Confirm = edConfPwd->text();
      break;
    case opLogFile:
      v.TaskLog = rbTaskLog->isChecked();
      v.LogName = edLogname->text();
      v.DeleteLog = cbDelLog->isChecked();
      break;
    case opLogSettings:
      // checkedId() is -1 when no button is checked; that counts as 0, Off. The priority below is
      // treated likewise, with 0 for Normal.
      v.LogMode = std::max(0, rgMode->findChild<QButtonGroup*>()->checkedId());
      v.Warnings = cbWarning->isChecked();
      v.Print = cbPrint->isChecked();
      v.ErrSummary = cbErrSummary->isChecked();
      break;
    case opFilenames:
      v.CaseMode = rbChgLower->isChecked() ? 1 : rbChgUpper->isChecked() ? 2 : 0;
      v.Replace = rbRepl->isChecked();
      v.ReplChar = edReplChar->text();
      break;
    case opJunctions:
      v.IgnoreJunctions = cbIgnoreJunctions->isChecked();
      v.Junctions = cbJunctions->isChecked();
      // A disabled box counts as off, whatever its tick says.
      v.FollowJunction = cbFollowJunction->isEnabled() && cbFollowJunction->isChecked();
      break;
    case opBuffer:
      v.BufferKiB = reBuffer->value();
      v.UseCache = cbUseCache->isChecked();
      v.NoAttributes = cbNoAttributes->isChecked();
      break;
    case opTimeout:
      v.Timeout = reTimeout->value();
      v.TimeoutMax = reTimeoutMax->value();
      break;
    case opPriority:
      v.PriorityItem = std::max(0, rgPriority->findChild<QButtonGroup*>()->checkedId());
      v.ReduceLoad = cbReduceLoad->isChecked();
      break;
    case opSpeed: v.Speed = reSpeed->value(); break;
    case opTimestamp: v.Timestamp = cbTimestamp->isChecked(); break;
    case opSkipDirs: v.SkipDirs = cbSkipDir->isChecked(); break;
    case opScanDirs: v.ScanDirs = cbScanDirs->isChecked(); break;
    case opDisplay:
      v.DisplayOff = cbNoDisplay->isChecked();
      v.ErrorList = cbErrorList->isChecked();
      break;
    case opMedia: v.NoVolume = cbNoVolume->isChecked(); break;
    default: break;
  }
  return v;
}

// Reads the page, lets ApplyOptionPage check and store it, then updates the parts of the editor
// that depend on it. On a refusal it returns early: the input is not reloaded, the button stays
// enabled and the edit status is left alone, so the user can correct the entry.
void TBackupEditor::btnApplyClick() {
  const int page = pcOptions->currentIndex();
  QString logDir;
  GetLogDir(task_.Prefs.Directories, logDir);
  // Handed to ApplyOptionPage, which can call it to have the current password entered. Without a
  // prompter it returns false.
  auto askCurrent = [this](QString& pwd) {
    return task_.Prompts && task_.Prompts->InputPassword(Tr("Password protection of task file"),
                                                         Tr("Type the current password to confirm the change!"), pwd);
  };
  switch (ApplyOptionPage(task_.Task, page, OptionValues(), logDir, askCurrent)) {
    case TApplyResult::PwdMismatch:
      task_.ShowError(Tr("Passwords do not match!"));
      edTaskPwd->setFocus();
      return;
    case TApplyResult::PwdUnauthorized:
      task_.ShowError(Tr("Unauthorized attempt to change the password!"));
      return;
    case TApplyResult::NoReplChar:
      task_.ShowError(Tr("Enter the character that replaces illegal characters!"));
      edReplChar->setFocus();
      return;
    case TApplyResult::Applied:
      break;
  }
  // Only pages whose options show elsewhere in the editor need a refresh here. The page was noted
  // at the start and is the one that was stored.
  switch (page) {
    case opDescription: ShowTaskName(); break;
    case opLogFile:
    case opLogSettings:
    case opDisplay: UpdateTaskControls(); break;
    case opJunctions:
      // The folder tree and the source view are renewed only if an entry is selected; otherwise
      // there is nothing to redraw.
      if (TExtensionList* e = CurrentEntry()) {
        ShowSubDirTree(e, true);
        RefreshCurrentSource(false, false, true);
      }
      break;
    case opMedia: UpdateSourceAvailability(); break;
    default: break;
  }
  SetEditStatus(esChanged);
  // Loads the page from the task again, so that the controls show what was really stored, and
  // disables the button.
  ShowOptionPage(page);
}
