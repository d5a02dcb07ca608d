/*
 * Edits the pre-backup and post-backup program records in one modal window and keeps a history of
 * command lines for each. NewProgramGroup builds the same set of controls twice, into pre_ and
 * post_, and the other methods work on either set through a TProgControls reference. Init loads
 * the histories and remembers the INI name; Execute then turns the records into TProgFields, shows
 * them, and on OK reads the controls back into the records and adds the commands to the histories.
 * The destructor writes the histories, so they reach the INI file only when the dialog goes.
 * taskDir_, set by Execute, is the base for browsing and for the console check.
 */
#include "editor/ui/programs_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

#include "foundation/history_list.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/translation.h"
#include "platform/command_line.h"
#include "program/placeholder_choice.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "widgets/edit_hist_list_dialog.h"
#include "widgets/form_placement.h"
#include "widgets/history_combo.h"
#include "widgets/kt_buttons.h"
#include "widgets/msg_dialogs.h"
#include "widgets/placeholder_dialog.h"

namespace {

// Init reads and the destructor writes under these two section names; both places must use the
// same ones or the histories are lost between runs.
const QString kPreSection = QStringLiteral("PreCommands");
const QString kPostSection = QStringLiteral("PostCommands");
// Rows the open list shows before it scrolls. How many entries are loaded and saved is set
// separately by kDefaultHistoryCount.
constexpr int kHistoryShown = 20;

// Folders and, while "Programs" is the filter, only the files this user may run.
class TProgramFilter : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  // The rows already listed were judged under the old setting, so they must be filtered again
  // here; otherwise the open folder would keep showing the previous selection.
  void SetProgramsOnly(bool on) {
    programsOnly_ = on;
    invalidateRowsFilter();
  }

 protected:
  // The row and parent belong to the source model, not to this proxy, so they can be used on the
  // file system model directly. Folders pass whatever the setting, because the user could not
  // browse into them otherwise.
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    if (!programsOnly_) return true;
    auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
    // Without a file system model there is no file information to judge by, so the row is shown.
    if (!model) return true;
    const QFileInfo info = model->fileInfo(model->index(row, 0, parent));
    return info.isDir() || info.isExecutable();
  }

 private:
  bool programsOnly_ = true;
};

// The order is a contract with BrowseClick: it uses the number from ProgramFilterIndex as an index
// into this list and treats entry 0 as the programs filter. Entries 0 and 2 have the same pattern
// "(*)"; what sets them apart is TProgramFilter, which is switched on for entry 0 alone.
QStringList ProgramFilters() {
  return {Tr("Programs") + QStringLiteral(" (*)"), Tr("Shell scripts") + QStringLiteral(" (*.sh)"),
          Tr("all") + QStringLiteral(" (*)")};
}

QSpinBox* NewSpin(QWidget* parent, const char* name, int low, int high) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(QString::fromLatin1(name));
  spin->setRange(low, high);
  return spin;
}

QCheckBox* NewBox(QWidget* parent, const QString& name, const char* caption) {
  auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
  box->setObjectName(name);
  return box;
}

}  // namespace

// Builds both groups through NewProgramGroup and then appends what only one side has: the exit
// code limit for the program before the backup, the skip conditions and the ignore box for the one
// after it. These extra controls are therefore filled and read in Execute and not in ShowProgram
// and ProgramFields.
TAddProgramsDialog::TAddProgramsDialog(QWidget* parent)
    : TCommonDialog(parent, {"ok", "cancel", "doc-open", "edit"}) {
  setObjectName(QStringLiteral("AddProgramsDialog"));
  setWindowTitle(N_("External programs"));
  auto* layout = new QVBoxLayout(this);

  QGroupBox* gbPre = NewProgramGroup(false, pre_);
  auto* limitRow = new QHBoxLayout;
  auto* laLimit = new QLabel(N_("Cancel backup if returned errorcode is equal to or greater than"), gbPre);
  laLimit->setObjectName(QStringLiteral("laPreErrorLevel"));
  spPreErrorLevel = NewSpin(gbPre, "spPreErrorLevel", 1, kProgMaxExitCode);
  laLimit->setBuddy(spPreErrorLevel);
  limitRow->addWidget(laLimit);
  limitRow->addWidget(spPreErrorLevel);
  limitRow->addStretch(1);
  // The cast holds because NewProgramGroup gives each group a QVBoxLayout; a change of layout type
  // there must be followed here and at the post group below.
  static_cast<QVBoxLayout*>(gbPre->layout())->addLayout(limitRow);
  layout->addWidget(gbPre);

  QGroupBox* gbPost = NewProgramGroup(true, post_);
  auto* gbCond = new QGroupBox(N_("Do not run this program if "), gbPost);
  gbCond->setObjectName(QStringLiteral("gbPostConditions"));
  auto* condRows = new QVBoxLayout(gbCond);
  cbPostCancelled = NewBox(gbCond, QStringLiteral("cbPostCancelled"), N_("backup was canceled by user"));
  cbPostErrors = NewBox(gbCond, QStringLiteral("cbPostErrors"), N_("backup had errors"));
  cbPostNoFiles = NewBox(gbCond, QStringLiteral("cbPostNoFiles"), N_("no files had to be backed up"));
  condRows->addWidget(cbPostCancelled);
  condRows->addWidget(cbPostErrors);
  condRows->addWidget(cbPostNoFiles);
  cbPostIgnore = NewBox(gbPost, QStringLiteral("cbPostIgnore"), N_("Ignore returned errorcode"));
  auto* postRows = static_cast<QVBoxLayout*>(gbPost->layout());
  postRows->addWidget(gbCond);
  postRows->addWidget(cbPostIgnore);
  layout->addWidget(gbPost);

  auto* row = new QHBoxLayout;
  cbEncrypt = NewBox(this, QStringLiteral("cbEncrypt"), N_("Encrypt command lines in saved task"));
  row->addWidget(cbEncrypt);
  layout->addLayout(AddOkCancelRow(row));
  // Ties the window to its size hint, so it follows when Execute shows or hides the encryption
  // box.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  FinishCreate(QStringLiteral("dialogs"), QString::fromLatin1(kDefaultTextDomain));
}

// Saves the histories after Cancel as well as after OK, since EditHistory may have changed the
// lists without the dialog being accepted. With an empty INI name, as when Init was not called,
// nothing is written.
TAddProgramsDialog::~TAddProgramsDialog() {
  if (iniName_.isEmpty()) return;
  // An exception leaving a destructor would end the program, so a standard exception from saving
  // is reported in a message instead. If the first save throws, the second is skipped.
  try {
    SaveComboHistory(iniName_, kPreSection, true, pre_.Command, kDefaultHistoryCount, true);
    SaveComboHistory(iniName_, kPostSection, true, post_.Command, kDefaultHistoryCount, true);
  } catch (const std::exception& e) {
    ErrorDialog(QString::fromUtf8(e.what()));
  }
}

// Creates the controls of one program, stores them in c and connects them. The object names are
// put together from the prefix, for example "cb" + "Pre" + "Cmd" gives "cbPreCmd". c must be pre_
// or post_, because the connections keep its address for as long as the dialog lives.
QGroupBox* TAddProgramsDialog::NewProgramGroup(bool post, TProgControls& c) {
  const QString p = post ? QStringLiteral("Post") : QStringLiteral("Pre");
  c.Group = new QGroupBox(this);
  c.Group->setObjectName(QStringLiteral("gb") + p);
  auto* rows = new QVBoxLayout(c.Group);
  // Heads the group; the controls stay usable while it is unticked.
  c.Active = NewBox(c.Group, QStringLiteral("cb") + p + QStringLiteral("Active"),
                    post ? N_("Execute after backup:") : N_("Execute before backup:"));
  QFont bold = c.Active->font();
  bold.setBold(true);
  c.Active->setFont(bold);
  rows->addWidget(c.Active);

  auto* cmdRow = new QHBoxLayout;
  c.Command = new QComboBox(c.Group);
  c.Command->setObjectName(QStringLiteral("cb") + p + QStringLiteral("Cmd"));
  c.Command->setProperty("vkNoTranslate", true);
  c.Command->setEditable(true);
  // Pressing Enter in the edit line must not add its text to the list; entries are added by
  // Execute on OK, in the form HistoryEntryOf gives them.
  c.Command->setInsertPolicy(QComboBox::NoInsert);
  c.Command->setMaxVisibleItems(kHistoryShown);
  c.Command->setMinimumWidth(420);
  c.Command->setToolTip(N_("Command line"));
  // Makes the edit line send customContextMenuRequested, which is handled below to add the list
  // editor to the usual menu.
  c.Command->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
  TKtSpeedButton* browse = AddSpeedButton(QStringLiteral("sb") + p + QStringLiteral("Browse"),
                                          post ? N_("Select program to be executed after backup")
                                               : N_("Select program to be executed before backup"),
                                          QStringLiteral("doc-open"));
  browse->setParent(c.Group);
  TKtSpeedButton* placeholder =
      AddSpeedButton(QStringLiteral("sb") + p + QStringLiteral("Placeholder"), N_("Insert placeholder"),
                     QStringLiteral("edit"));
  placeholder->setParent(c.Group);
  cmdRow->addWidget(c.Command, 1);
  cmdRow->addWidget(browse);
  cmdRow->addWidget(placeholder);
  rows->addLayout(cmdRow);

  auto* waitGrid = new QGridLayout;
  // Both radio buttons have the group box as parent, which makes them exclude each other while
  // leaving the pair of the other program alone.
  c.WaitEnd = new QRadioButton(N_("Wait until program terminates"), c.Group);
  c.WaitEnd->setObjectName(QStringLiteral("rb") + p + QStringLiteral("WaitEnd"));
  c.WaitMax = new QRadioButton(N_("Do not wait more than"), c.Group);
  c.WaitMax->setObjectName(QStringLiteral("rb") + p + QStringLiteral("WaitMax"));
  c.Seconds = new QSpinBox(c.Group);
  c.Seconds->setObjectName(QStringLiteral("sp") + p + QStringLiteral("Seconds"));
  c.Seconds->setRange(1, kProgMaxSeconds);
  auto* unit = new QLabel(N_("seconds"), c.Group);
  unit->setObjectName(QStringLiteral("la") + p + QStringLiteral("Seconds"));
  c.IgnoreTimeout = NewBox(c.Group, QStringLiteral("cb") + p + QStringLiteral("IgnoreTimeout"), N_("Ignore timeout"));
  c.Admin = NewBox(c.Group, QStringLiteral("cb") + p + QStringLiteral("Admin"), N_("Prompt to run as administrator"));
  c.Console =
      NewBox(c.Group, QStringLiteral("cb") + p + QStringLiteral("Console"), N_("Show console output if available"));
  waitGrid->addWidget(c.WaitEnd, 0, 0, 1, 3);
  waitGrid->addWidget(c.WaitMax, 1, 0);
  waitGrid->addWidget(c.Seconds, 1, 1);
  waitGrid->addWidget(unit, 1, 2);
  waitGrid->addWidget(c.IgnoreTimeout, 0, 4);
  waitGrid->addWidget(c.Admin, 1, 4);
  waitGrid->addWidget(c.Console, 2, 4);
  waitGrid->setColumnStretch(3, 1);
  rows->addLayout(waitGrid);

  // The lambdas capture this pointer by value, so they reach the member struct itself after this
  // method has returned.
  TProgControls* controls = &c;
  // toggled also fires when the code changes the button, which keeps the seconds field in step
  // with it. The connections on clicked, textEdited and activated react to the user alone, so
  // ShowProgram can fill the controls without the stored console setting being replaced by
  // UpdateConsole.
  connect(c.WaitMax, &QRadioButton::toggled, c.Seconds, &QWidget::setEnabled);
  connect(c.Active, &QCheckBox::clicked, this, [this, controls] { UpdateConsole(*controls); });
  connect(c.Command->lineEdit(), &QLineEdit::textEdited, this, [this, controls] { UpdateConsole(*controls); });
  // A history entry is not necessarily the plain command line, so it is converted before it goes
  // into the edit line. setEditText does not raise textEdited, hence the direct call of
  // UpdateConsole.
  connect(c.Command, &QComboBox::activated, this, [this, controls](int index) {
    controls->Command->setEditText(CommandOfHistoryEntry(controls->Command->itemText(index)));
    UpdateConsole(*controls);
  });
  connect(c.Command->lineEdit(), &QWidget::customContextMenuRequested, this, [this, controls](QPoint pos) {
    // The caller owns the menu that createStandardContextMenu returns; the unique_ptr deletes it
    // when the handler ends.
    std::unique_ptr<QMenu> menu(controls->Command->lineEdit()->createStandardContextMenu());
    menu->addSeparator();
    QAction* edit = menu->addAction(Tr("Edit list ..."));
    // exec returns null when the menu is dismissed and another action when a standard entry is
    // picked; neither equals edit.
    if (menu->exec(controls->Command->lineEdit()->mapToGlobal(pos)) == edit) EditHistory(controls->Command);
  });
  connect(browse, &QToolButton::clicked, this, [this, post] { BrowseClick(post); });
  connect(placeholder, &QToolButton::clicked, this, [this, controls, placeholder, post] {
    const QString word = SelectPlaceholder(ScreenBottomLeft(placeholder), post ? ptPostEx : ptPreEx, QString());
    // insert puts the word at the cursor and replaces selected text, leaving the rest of the
    // command as it is.
    if (!word.isEmpty()) controls->Command->lineEdit()->insert(word);
  });
  return c.Group;
}

// Call this before Execute, so that the lists are in place when the commands are shown. Storing
// the name is also what allows the destructor to save.
void TAddProgramsDialog::Init(const QString& iniName) {
  iniName_ = iniName;
  LoadComboHistory(iniName_, kPreSection, pre_.Command, kDefaultHistoryCount, true);
  LoadComboHistory(iniName_, kPostSection, post_.Command, kDefaultHistoryCount, true);
}

// Works on TProgFields copies and writes to the caller's records only after OK, so Cancel needs
// nothing undone.
bool TAddProgramsDialog::Execute(const QString& aPath, TExternalProg& preCmd, TExternalProg& postCmd, int& encrypt) {
  // Must be set before the window runs, because UpdateConsole and BrowseClick resolve commands
  // against it.
  taskDir_ = aPath;
  const TProgFields pre = ProgFieldsOf(preCmd, false);
  const TProgFields post = ProgFieldsOf(postCmd, true);
  ShowProgram(pre_, pre);
  ShowProgram(post_, post);
  spPreErrorLevel->setValue(pre.ExitCodeLimit);
  // Conditions is a set of bits, one for each of the four boxes. If just "backup had errors" and
  // "Ignore returned errorcode" are ticked, it reads back below as kPostSkipErrors |
  // kPostIgnoreExitCode.
  cbPostCancelled->setChecked(post.Conditions & kPostSkipCancelled);
  cbPostErrors->setChecked(post.Conditions & kPostSkipErrors);
  cbPostNoFiles->setChecked(post.Conditions & kPostSkipNoFiles);
  cbPostIgnore->setChecked(post.Conditions & kPostIgnoreExitCode);
  // A negative value hides the box, and the same test after OK keeps the caller's value from being
  // overwritten.
  cbEncrypt->setVisible(encrypt >= 0);
  cbEncrypt->setChecked(encrypt > 0);
  // The size depends on whether the encryption box is visible, so it is settled before the window
  // is placed.
  adjustSize();
  PlaceAt(MainFormCenterPos);
  if (RunModal() != mrOk) return false;

  // ProgramFields covers the controls both programs share; the exit code limit and the conditions
  // are added here before StoreProg builds the records.
  TProgFields preOut = ProgramFields(pre_);
  preOut.ExitCodeLimit = spPreErrorLevel->value();
  TProgFields postOut = ProgramFields(post_);
  postOut.Conditions = (cbPostCancelled->isChecked() ? kPostSkipCancelled : 0) |
                       (cbPostErrors->isChecked() ? kPostSkipErrors : 0) |
                       (cbPostNoFiles->isChecked() ? kPostSkipNoFiles : 0) |
                       (cbPostIgnore->isChecked() ? kPostIgnoreExitCode : 0);
  preCmd = StoreProg(preOut, false);
  postCmd = StoreProg(postOut, true);
  AddToComboHistory(pre_.Command, HistoryEntryOf(preOut.Command));
  AddToComboHistory(post_.Command, HistoryEntryOf(postOut.Command));
  if (encrypt >= 0) encrypt = cbEncrypt->isChecked() ? 1 : 0;
  return true;
}

// The local -1 hides the encryption box and is dropped afterwards.
bool TAddProgramsDialog::Execute(const QString& aPath, TExternalProg& preCmd, TExternalProg& postCmd) {
  int encrypt = -1;
  return Execute(aPath, preCmd, postCmd, encrypt);
}

void TAddProgramsDialog::ShowProgram(const TProgControls& c, const TProgFields& f) {
  c.Active->setChecked(f.Active);
  c.Command->setEditText(f.Command);
  // Both calls are needed. A checked radio button in an exclusive group cannot be unchecked
  // directly, so with WaitToEnd false it is the second call, checking WaitMax, that releases
  // WaitEnd.
  c.WaitEnd->setChecked(f.WaitToEnd);
  c.WaitMax->setChecked(!f.WaitToEnd);
  c.Seconds->setValue(f.Seconds);
  // toggled fires only on a change. If WaitMax was unchecked and stays so, the connection does
  // nothing, and the seconds field has to be disabled here.
  c.Seconds->setEnabled(!f.WaitToEnd);
  c.IgnoreTimeout->setChecked(f.IgnoreTimeout);
  c.Admin->setChecked(f.AsAdmin);
  c.Console->setChecked(f.ShowOutput);
}

TProgFields TAddProgramsDialog::ProgramFields(const TProgControls& c) const {
  TProgFields f;
  f.Active = c.Active->isChecked();
  // Outer blanks are dropped, so a line of blanks counts as an empty command.
  f.Command = c.Command->currentText().trimmed();
  f.WaitToEnd = c.WaitEnd->isChecked();
  f.Seconds = c.Seconds->value();
  f.IgnoreTimeout = c.IgnoreTimeout->isChecked();
  f.AsAdmin = c.Admin->isChecked();
  f.ShowOutput = c.Console->isChecked();
  return f;
}

// Replaces the current state of the box, including one the user set by hand, each time the command
// is edited, picked or browsed for, or the active box is clicked.
void TAddProgramsDialog::UpdateConsole(const TProgControls& c) {
  c.Console->setChecked(IsConsoleCommand(c.Command->currentText(), taskDir_));
}

// Picks the starting folder, file and filter from what is already entered, runs the chooser and
// puts the chosen path into the command line. Any arguments that stood there are replaced along
// with the program.
void TAddProgramsDialog::BrowseClick(bool post) {
  const TProgControls& c = post ? post_ : pre_;
  const QStringList filters = ProgramFilters();
  QString folder = taskDir_;
  QString file;
  int filter = 0;
  const QString command = c.Command->currentText().trimmed();
  const QString preCommand = pre_.Command->currentText().trimmed();
  if (!command.isEmpty()) {
    // The group's own command comes first. If the post command is empty, the pre command supplies
    // folder and filter but no file, so nothing is preselected. With neither, the chooser starts
    // in the task folder with filter 0.
    file = ProgramFileOf(command, taskDir_);
  } else if (post && !preCommand.isEmpty()) {
    folder = ExtractFileDir(ProgramFileOf(preCommand, taskDir_));
    filter = ProgramFilterIndex(ProgramFileOf(preCommand, taskDir_));
  }
  if (!file.isEmpty()) {
    folder = ExtractFileDir(file);
    filter = ProgramFilterIndex(file);
  }

  QFileDialog chooser(this, post ? Tr("Select program to be executed after backup")
                                 : Tr("Select program to be executed before backup"));
  chooser.setObjectName(QStringLiteral("ProgramFileDialog"));
  // The proxy model works only in Qt's own file dialog; a native one would ignore it and the
  // programs filter would have no effect.
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setFileMode(QFileDialog::ExistingFile);
  // The chooser is the parent and deletes the proxy when it goes out of scope.
  auto* only = new TProgramFilter(&chooser);
  chooser.setProxyModel(only);
  chooser.setNameFilters(filters);
  connect(&chooser, &QFileDialog::filterSelected, &chooser,
          [only, filters](const QString& f) { only->SetProgramsOnly(f == filters.at(0)); });
  chooser.selectNameFilter(filters.at(filter));
  // filterSelected reports the user's choice and not the selectNameFilter call above, so the proxy
  // is given its starting state here.
  only->SetProgramsOnly(filter == 0);
  // The folder comes first because selectFile is given a bare file name, which is looked up in the
  // current folder.
  if (!folder.isEmpty()) chooser.setDirectory(folder);
  if (!file.isEmpty()) chooser.selectFile(ExtractFileName(file));
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
  const QString chosen = chooser.selectedFiles().constFirst();
  // A path with a blank, such as "/opt/my tool/run", would fall apart into two words as a command
  // line, so JoinCommandLine writes it as one argument.
  c.Command->setEditText(chosen.contains(u' ') ? JoinCommandLine({chosen}) : chosen);
  UpdateConsole(c);
}

// Edits a copy of the entries; if the list editor returns false the combo is left untouched. The
// changed list is saved by the destructor.
void TAddProgramsDialog::EditHistory(QComboBox* combo) {
  QStringList list;
  for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
  if (!EditHistoryList(ScreenBottomLeft(combo), windowTitle(), Tr("Edit list ..."), list)) return;
  // clear also empties the edit line, and filling an empty combo selects its first entry, so the
  // typed command is kept aside and put back last.
  const QString text = combo->currentText();
  combo->clear();
  combo->addItems(list);
  combo->setEditText(text);
}

void TAddProgramsDialog::keyPressEvent(QKeyEvent* event) {
  // Only F1 without modifiers opens the help; other keys go to the base class, or its key handling
  // would be lost.
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowHelp(QStringLiteral("vk-options.html#ext"), [](const QString& text) { ErrorDialog(text); });
    return;
  }
  TCommonDialog::keyPressEvent(event);
}

// The dialog lives on the stack, so its destructor saves the histories before the caller gets the
// result.
bool EditExternalPrograms(const QString& aPath, TExternalProg& preCmd, TExternalProg& postCmd, int& encrypt) {
  TAddProgramsDialog dialog(QApplication::activeWindow());
  dialog.Init(IniDir + ProgramName + QStringLiteral(".ini"));
  return dialog.Execute(aPath, preCmd, postCmd, encrypt);
}

bool EditExternalPrograms(const QString& aPath, TExternalProg& preCmd, TExternalProg& postCmd) {
  int encrypt = -1;
  return EditExternalPrograms(aPath, preCmd, postCmd, encrypt);
}
