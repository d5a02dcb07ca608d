/*
 * Lets the user choose which security copies count, for those made on backup and those made on
 * synchronization, with a prefix for directories and a suffix for files. The constructor builds
 * both sides from one table, and SetFields and Fields move values between the controls and a
 * TRestBakFields. Execute fills the controls from the two TSecSettings records and stores them
 * back only after OK. ImportClick changes just the controls, so imported values too take effect
 * only with OK.
 */
#include "editor/ui/rest_bak_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editor/ui/sec_copy_controls.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "widgets/kt_buttons.h"
#include "task/task_kinds.h"

namespace {

// An "Ignore"/"Include" group named Name; button 1 is "Include".
QGroupBox* AddChoice(QWidget* parent, const char* name, const char* caption, QButtonGroup*& choice) {
  auto* group = new QGroupBox(QString::fromUtf8(caption), parent);
  group->setObjectName(QString::fromLatin1(name));
  auto* rows = new QVBoxLayout(group);
  // The button group is handed back through the reference and belongs to the box. Its ids are the
  // positions in items, which SetInclude and IsInclude rely on: 0 for Ignore, 1 for Include.
  choice = new QButtonGroup(group);
  const char* items[] = {N_("Ignore"), N_("Include")};
  const char* names[] = {"rbIgnore", "rbInclude"};
  for (int i = 0; i < 2; ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(items[i]), group);
    b->setObjectName(QString::fromLatin1(names[i]));
    choice->addButton(b, i);
    rows->addWidget(b);
  }
  return group;
}

// Puts a label and its edit field into columns 0 and 1 of the given row; column 2 stays free,
// which the suffix row uses for its placeholder buttons.
QLineEdit* AddNameRow(QWidget* parent, QGridLayout* grid, int row, const char* name, const char* caption) {
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  label->setBuddy(edit);
  grid->addWidget(label, row, 0);
  grid->addWidget(edit, row, 1);
  return edit;
}

void SetInclude(QButtonGroup* choice, bool include) { choice->button(include ? 1 : 0)->setChecked(true); }
// checkedId is -1 while no button is checked, so an unset choice reads as Ignore.
bool IsInclude(const QButtonGroup* choice) { return choice->checkedId() == 1; }

}  // namespace

TRestBakDialog::TRestBakDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel", "doc-open"}) {
  setObjectName(QStringLiteral("RestBakDialog"));
  setWindowTitle(N_("Take security copies into account on restore"));
  auto* layout = new QVBoxLayout(this);

  // The widget entries are references to the dialog's members, so assigning to s.group or s.suffix
  // in the loop sets gbBak, edtBakSuffix and so on. This also works through a const TSide, since
  // only the references are fixed and not what they refer to.
  struct TSide {
    QGroupBox*& group;
    const char* name;
    const char* caption;
    QGroupBox*& dirs;
    QButtonGroup*& dirChoice;
    const char* dirName;
    QGroupBox*& files;
    QButtonGroup*& fileChoice;
    const char* fileName;
    QLineEdit*& prefix;
    const char* prefixName;
    QLineEdit*& suffix;
    const char* suffixName;
  };
  const TSide sides[] = {
      {gbBak, "gbBak", N_("Security copies created on backup"), rgBakDir, bakDir_, "rgBakDir", rgBakFile, bakFile_,
       "rgBakFile", edtBakPrefix, "edtBakPrefix", edtBakSuffix, "edtBakSuffix"},
      {gbSync, "gbSync", N_("Security copies created on synchronization"), rgSyncDir, syncDir_, "rgSyncDir",
       rgSyncFile, syncFile_, "rgSyncFile", edtSyncPrefix, "edtSyncPrefix", edtSyncSuffix, "edtSyncSuffix"}};
  for (const TSide& s : sides) {
    s.group = new QGroupBox(QString::fromUtf8(s.caption), this);
    s.group->setObjectName(QString::fromLatin1(s.name));
    auto* grid = new QGridLayout(s.group);
    auto* choices = new QHBoxLayout;
    s.dirs = AddChoice(s.group, s.dirName, N_("Directories with matching prefix"), s.dirChoice);
    s.files = AddChoice(s.group, s.fileName, N_("Files with matching suffix"), s.fileChoice);
    choices->addWidget(s.dirs);
    choices->addWidget(s.files);
    grid->addLayout(choices, 0, 0, 1, 3);
    s.prefix = AddNameRow(s.group, grid, 1, s.prefixName, N_("Directory prefix"));
    // The suffix field has to exist before the placeholder buttons, which are given its pointer.
    s.suffix = AddNameRow(s.group, grid, 2, s.suffixName, N_("Filename suffix"));
    grid->setColumnStretch(1, 1);
    auto* codes = new QHBoxLayout;
    codes->setSpacing(2);
    grid->addLayout(codes, 2, 2);
    // s.group is a reference, so its address is that of the member itself and equals &gbBak for
    // the first table row alone. Comparing the names' text is not needed.
    const bool bak = &s.group == &gbBak;
    AddPlaceholderButton(s.group, codes, bak ? "btnFileDate" : "btnSyncFileDate", QStringLiteral("%fdate%"),
                         N_("Insert placeholder for file timestamp"), s.suffix);
    AddPlaceholderButton(s.group, codes, bak ? "btnBuDate" : "btnSyncBuDate", QStringLiteral("%bdate%"),
                         N_("Insert placeholder for backup date"), s.suffix);
    AddPlaceholderButton(s.group, codes, bak ? "btnBuTime" : "btnSyncBuTime", QStringLiteral("%btime%"),
                         N_("Insert placeholder for backup time"), s.suffix);
    // The history placeholder is offered for copies made on backup and not for those made on
    // synchronization.
    if (bak)
      AddPlaceholderButton(s.group, codes, "btnBuHist", QStringLiteral("-#"), N_("Insert placeholder for history"),
                           s.suffix);
    layout->addWidget(s.group);
  }

  laHint = new QLabel(this);
  laHint->setObjectName(QStringLiteral("laHint"));
  laHint->setWordWrap(true);
  layout->addWidget(laHint);

  auto* buttonRow = new QHBoxLayout;
  // With mrNone the button has no dialog result of its own; the click is handled by ImportClick
  // while the dialog stays open.
  TKtButton* import = AddButton(QStringLiteral("btnImport"), N_("Import settings from backup task"),
                                QStringLiteral("doc-open"), mrNone);
  connect(import, &QPushButton::clicked, this, [this] { ImportClick(); });
  buttonRow->addWidget(import);
  layout->addLayout(AddOkCancelRow(buttonRow));
  // Lets the window shrink when Execute hides the choice groups.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

// Reads the texts as typed, without trimming, so blanks in a prefix or suffix are kept.
TRestBakFields TRestBakDialog::Fields() const {
  TRestBakFields f;
  f.BakDirs = IsInclude(bakDir_);
  f.BakFiles = IsInclude(bakFile_);
  f.SyncDirs = IsInclude(syncDir_);
  f.SyncFiles = IsInclude(syncFile_);
  f.BakPrefix = edtBakPrefix->text();
  f.BakSuffix = edtBakSuffix->text();
  f.SyncPrefix = edtSyncPrefix->text();
  f.SyncSuffix = edtSyncSuffix->text();
  return f;
}

void TRestBakDialog::SetFields(const TRestBakFields& f) {
  SetInclude(bakDir_, f.BakDirs);
  SetInclude(bakFile_, f.BakFiles);
  SetInclude(syncDir_, f.SyncDirs);
  SetInclude(syncFile_, f.SyncFiles);
  edtBakPrefix->setText(f.BakPrefix);
  edtBakSuffix->setText(f.BakSuffix);
  edtSyncPrefix->setText(f.SyncPrefix);
  edtSyncSuffix->setText(f.SyncSuffix);
}

// Both records stay unchanged on Cancel. buTask is kept in BuJobName, where ImportClick finds the
// file to propose.
bool TRestBakDialog::Execute(TTaskKind action, const QString& title, TSecSettings& bakSec, TSecSettings& syncSec,
                             const QString& buTask) {
  setWindowTitle(title);
  BuJobName = buTask;
  laHint->setText(Tr(RestBakHint(action)));
  // For tkVerify the Ignore/Include groups are hidden but still filled, so their values go through
  // Fields and back into the records along with the visible ones.
  for (QGroupBox* g : {rgBakDir, rgBakFile, rgSyncDir, rgSyncFile}) g->setVisible(action != tkVerify);
  SetFields(RestBakFields(bakSec, syncSec));
  if (RunModal() != mrOk) return false;
  StoreRestBak(Fields(), bakSec, syncSec);
  return true;
}

// Asks for a task file and takes its settings over into the controls. Cancelling the chooser
// changes nothing.
void TRestBakDialog::ImportClick() {
  QFileDialog chooser(this, Tr("Import settings from backup task"));
  chooser.setObjectName(QStringLiteral("ImportTaskDialog"));
  chooser.setOption(QFileDialog::DontUseNativeDialog);
  chooser.setFileMode(QFileDialog::ExistingFile);
  chooser.setAcceptMode(QFileDialog::AcceptOpen);
  chooser.setDefaultSuffix(QLatin1String(TaskKindInfo(tkBackup).Extension));
  chooser.setNameFilters({Tr("Backup tasks") + QStringLiteral(" (*.buj)"), Tr("all") + QStringLiteral(" (*)")});
  // Without a known backup task the chooser opens in the general task folder; otherwise it opens
  // where that task lies, with the file preselected.
  if (BuJobName.isEmpty()) {
    chooser.setDirectory(TaskFolder);
  } else {
    chooser.setDirectory(ExtractFilePath(BuJobName));
    chooser.selectFile(ExtractFileName(BuJobName));
  }
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
  // The import starts from the current entries and works on a copy. The copy is shown only if
  // ImportRestBakFields returns true, so a failed import leaves the user's entries as they were.
  TRestBakFields f = Fields();
  if (ImportRestBakFields(chooser.selectedFiles().constFirst(), VkSettings, f)) SetFields(f);
}

// Runs a dialog made for this one call, owned by the window active at the time.
bool ShowRestBakDialog(TTaskKind action, const QString& title, TSecSettings& bakSec, TSecSettings& syncSec,
                       const QString& buTask) {
  TRestBakDialog dialog(QApplication::activeWindow());
  return dialog.Execute(action, title, bakSec, syncSec, buTask);
}
