/*
 * Builds the clean-up window and keeps its controls and the task ct_ in step. A user action writes
 * a field of ct_ and calls Changed; the Show methods go the other way, from ct_ to the controls,
 * with updating_ raised so that the signals they cause are not taken for user input. Loading a
 * task or putting back the window's settings refreshes everything through ShowOwnControls. Methods
 * that open a new task preset ct_ first and then run the window modally. The cleaning itself is
 * handed to StartClean or, from the start button, to StartCleanupFromWindow.
 */
#include "tools/ui/cleanup_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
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
#include "foundation/comma_text.h"
#include "foundation/date_time.h"
#include "foundation/format.h"
#include "foundation/history_list.h"
#include "foundation/number_format.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/known_folders.h"
#include "program/vk_settings.h"
#include "run/run_texts.h"
#include "run/volume_paths.h"
#include "tools/cleanup_scan.h"
#include "tools/cleanup_start.h"
#include "widgets/combo_edit_menu.h"
#include "widgets/form_placement.h"
#include "widgets/history_combo.h"
#include "widgets/kt_buttons.h"
#include "widgets/select_from_list_dialog.h"
#include "widgets/shell_dir_dialog.h"
#include "widgets/show_message_dlg.h"
#include "widgets/window_prompter.h"

namespace {

// A null name leaves the page without an object name. The parent owns the page, as usual in Qt.
QWidget* Page(QWidget* parent, const char* name) {
  auto* page = new QWidget(parent);
  if (name) page->setObjectName(QString::fromLatin1(name));
  return page;
}

// The age modes 1 to 4 count units; 5 and 6 take a date.
bool HasCount(int mode) { return mode >= 1 && mode <= 4; }
// This numbering is the clean-up's own. AgeModeHasCount and AgeModeHasDate of the tool task go by
// another one, where 3 to 10 count and 1, 2 and 11 take a date, so they must not be used on this
// window's AgeMode.
bool HasDate(int mode) { return mode == 5 || mode == 6; }

}  // namespace

TCleanUpDialog::TCleanUpDialog(TCleanupTask& task, QWidget* parent)
    : TToolWindow(parent, task, tkCleanup), ct_(task) {
  setObjectName(QStringLiteral("CleanUpDialog"));
  auto* layout = new QVBoxLayout(this);
  BuildLocationGroup(layout);

  auto* columns = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(BuildSubjectGroup());
  left->addWidget(BuildAgeGroup());
  gbFilter = BuildFilterGroup("gbFilter", N_("Filter for filenames"), N_("Edit filename filter"));
  left->addWidget(gbFilter);
  left->addWidget(BuildTypesGroup());
  left->addStretch(1);
  columns->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  right->addWidget(BuildOptionPages());
  right->addWidget(BuildSecCopyGroup());
  auto* boxes = new QGridLayout;
  cbEmptyDirs = AddOption(this, "cbEmptyDirs", N_("Retain empty directories"), &ct_.RetainEmptyDirs);
  cbEmptyRoot = AddOption(this, "cbEmptyRoot", N_("Retain empty root directories"), &ct_.RetainEmptyRoot);
  RecycleCB = AddOption(this, "RecycleCB", N_("Use the trash"), &ct_.Recycle);
  // An extra step beside what AddOption does with the field. Ticking the box also sets
  // RetainEmptyRoot, and that field stays true when the box is cleared again; ShowEmptyDirs then
  // unlocks the root box so that the user can change it.
  connect(cbEmptyDirs, &QCheckBox::toggled, this, [this](bool on) {
    if (updating_) return;
    // Retaining every empty folder retains the cleaned folder too.
    if (on) ct_.RetainEmptyRoot = true;
    ShowEmptyDirs();
  });
  boxes->addWidget(cbEmptyDirs, 0, 0);
  boxes->addWidget(cbEmptyRoot, 1, 0);
  boxes->addWidget(RecycleCB, 0, 1);
  right->addLayout(boxes);
  auto* mailLog = new QHBoxLayout;
  mailLog->addWidget(BuildMailGroup(this));
  mailLog->addWidget(BuildLogGroup(this));
  right->addLayout(mailLog);
  right->addStretch(1);
  columns->addLayout(right, 1);
  layout->addLayout(columns, 1);
  layout->addLayout(BuildCommandRow(N_("Show and delete\nselected files")));
  bbtStart->SetWordWrap(true);
  bbtStart->setToolTip(N_("Show all selected files or directories to confirm deleting"));

  FinishCreate(QStringLiteral("dialogs"), QString::fromLatin1(kDefaultTextDomain));
  OnStart = [this] { StartBtnClick(); };
  // Comes last, when the Build methods have made the controls and OnStart is in place.
  ShowTask();
}

void TCleanUpDialog::BuildLocationGroup(QLayout* into) {
  auto* gbDir = new QGroupBox(N_("Directory to be cleaned up"), this);
  gbDir->setObjectName(QStringLiteral("gbDir"));
  auto* rows = new QGridLayout(gbDir);
  rbDir = Radio(gbDir, "rbDir", N_("Local or network directory"));
  rbFtp = Radio(gbDir, "rbFtp", N_("FTP remote directory"));
  auto* kinds = new QButtonGroup(this);
  kinds->addButton(rbDir);
  kinds->addButton(rbFtp);
  auto* kindRow = new QHBoxLayout;
  kindRow->addWidget(rbDir);
  kindRow->addWidget(rbFtp);
  kindRow->addStretch(1);
  rows->addLayout(kindRow, 0, 0, 1, 2);
  pcDir = BuildLocationPages(gbDir, "pcDir");
  rows->addWidget(pcDir, 1, 0);
  rows->addWidget(BuildSourceButton(gbDir), 1, 1);
  rows->setColumnStretch(0, 1);
  into->addWidget(gbDir);

  // A click on the kind already chosen ends here, so it does not mark the task changed.
  connect(rbDir, &QRadioButton::clicked, this, [this] {
    if (updating_ || !ct_.UseFtp) return;
    SetFtpMode(false);
    Changed();
  });
  connect(rbFtp, &QRadioButton::clicked, this, [this] {
    if (updating_ || ct_.UseFtp) return;
    // The switch to FTP can be refused in the settings dialog. SetFtpMode has then put the buttons
    // back to the folder, and the task does not count as changed.
    if (SetFtpMode(true)) Changed();
  });
  AttachComboEditMenu(cbSource, [this] { Changed(); });
  // With origin synchronisation the source shown follows the folder.
  connect(cbSource, &QComboBox::editTextChanged, this, [this] {
    if (!updating_ && ct_.SyncMode == syOrigin) ShowSyncPage();
  });
}

QWidget* TCleanUpDialog::BuildSubjectGroup() {
  auto* gbSubject = new QGroupBox(N_("Delete"), this);
  gbSubject->setObjectName(QStringLiteral("gbSubject"));
  auto* row = new QHBoxLayout(gbSubject);
  subjects_ = new QButtonGroup(this);
  // The button ids are the subject constants themselves. The click handler can store the id as
  // ct_.Subject, and UpdateSubjectControls finds the button to check by the same number.
  subjects_->addButton(Radio(gbSubject, "rbFiles", N_("Files")), csFiles);
  subjects_->addButton(Radio(gbSubject, "rbDirs", N_("Root directories")), csRootDirs);
  rbBakFiles = Radio(gbSubject, "rbBakFiles", N_("Only security backups"));
  subjects_->addButton(rbBakFiles, csSecCopies);
  for (QAbstractButton* b : subjects_->buttons()) row->addWidget(b);
  row->addStretch(1);
  connect(subjects_, &QButtonGroup::idClicked, this, [this](int subject) {
    if (updating_) return;
    ct_.Subject = subject;
    UpdateSubjectControls();
    Changed();
  });
  return gbSubject;
}

QWidget* TCleanUpDialog::BuildAgeGroup() {
  gbTimeSlot = new QGroupBox(N_("Age of files"), this);
  gbTimeSlot->setObjectName(QStringLiteral("gbTimeSlot"));
  auto* rows = new QGridLayout(gbTimeSlot);
  ages_ = new QButtonGroup(this);
  // The ids are age modes, but id 1 stands for the whole range 1 to 4. The unit combo tells these
  // apart, which is why 2 to 4 have no button of their own.
  ages_->addButton(Radio(gbTimeSlot, "rbAll", N_("All")), 0);
  ages_->addButton(Radio(gbTimeSlot, "rbOlder", N_("All older than")), 1);
  ages_->addButton(Radio(gbTimeSlot, "rbBefore", N_("All before")), 5);
  ages_->addButton(Radio(gbTimeSlot, "rbSince", N_("All since")), 6);
  rows->addWidget(ages_->button(0), 0, 0);
  rows->addWidget(ages_->button(1), 1, 0);
  rows->addWidget(ages_->button(5), 0, 1);
  rows->addWidget(ages_->button(6), 1, 1);
  BuildAgePages(gbTimeSlot);
  rows->addWidget(pcDate, 2, 0, 1, 2);
  connect(ages_, &QButtonGroup::idClicked, this, [this](int mode) {
    if (updating_) return;
    // "All older than" keeps the unit the window shows.
    SetAgeMode(mode == 1 ? cbTimeUnits->currentIndex() + 1 : mode, false);
  });
  // The combo's index plus one is the age mode, so the third unit, index 2, gives mode 3. The
  // order of the units in the combo must therefore follow the modes.
  connect(cbTimeUnits, &QComboBox::activated, this, [this](int unit) {
    if (!updating_) SetAgeMode(unit + 1, false);
  });
  // The spin box sends valueChanged for setValue too. Without the check, ShowAgeControls would
  // write its bounded count into the task and mark it changed.
  connect(reCount, &QSpinBox::valueChanged, this, [this](int count) {
    if (updating_) return;
    ct_.TimeCount = count;
    Changed();
  });
  // Also sent when ShowAgeControls sets the date. A date the user picks replaces the task's date
  // and clears its InvalidAge mark.
  connect(dpDate, &QDateEdit::dateChanged, this, [this](QDate date) {
    if (updating_) return;
    ct_.Date = EncodeDate(date.year(), date.month(), date.day());
    ct_.InvalidAge = false;
    Changed();
  });
  return gbTimeSlot;
}

QWidget* TCleanUpDialog::BuildTypesGroup() {
  gbTypes = new QGroupBox(N_("File types"), this);
  gbTypes->setObjectName(QStringLiteral("gbTypes"));
  auto* rows = new QGridLayout(gbTypes);
  types_ = new QButtonGroup(this);
  types_->addButton(Radio(gbTypes, "rbAllTypes", N_("All")), ctAllTypes);
  types_->addButton(Radio(gbTypes, "cbIncludeTypes", N_("Only these")), ctOnlyTypes);
  types_->addButton(Radio(gbTypes, "cbExcludeTypes", N_("All except")), ctExceptTypes);
  auto* modeRow = new QHBoxLayout;
  for (QAbstractButton* b : types_->buttons()) modeRow->addWidget(b);
  modeRow->addStretch(1);
  rows->addLayout(modeRow, 0, 0, 1, 2);
  TypenEdit = new QLineEdit(gbTypes);
  TypenEdit->setObjectName(QStringLiteral("TypenEdit"));
  TypenBtn = AddButton(QStringLiteral("TypenBtn"), QString(), QStringLiteral("edit"), mrNone);
  // The button moves into the group, so it is hidden along with gbTypes when root directories are
  // the subject.
  TypenBtn->setParent(gbTypes);
  TypenBtn->setToolTip(N_("Edit types selection"));
  rows->addWidget(TypenEdit, 1, 0);
  rows->addWidget(TypenBtn, 1, 1);
  UnPackCB = AddOption(gbTypes, "UnPackCB", N_("Examine compressed single files"), &ct_.UnPack);
  cbHasCrypt = AddOption(gbTypes, "cbHasCrypt", N_("Consider enc files"), &ct_.HasCrypt);
  rows->addWidget(UnPackCB, 2, 0, 1, 2);
  rows->addWidget(cbHasCrypt, 3, 0, 1, 2);
  rows->setColumnStretch(0, 1);
  connect(types_, &QButtonGroup::idClicked, this, [this](int mode) {
    if (!updating_) TypesModeClick(mode);
  });
  // Qt sends textEdited for the user's typing but not for setText, so this handler needs no check
  // of updating_.
  connect(TypenEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    ct_.Types = text;
    Changed();
  });
  connect(TypenBtn, &QPushButton::clicked, this, [this] { EditTypes(); });
  return gbTypes;
}

QWidget* TCleanUpDialog::BuildOptionPages() {
  pcOptions = new QStackedWidget(this);
  pcOptions->setObjectName(QStringLiteral("pcOptions"));

  QWidget* tsSync = Page(pcOptions, "tsSync");
  auto* syncRows = new QVBoxLayout(tsSync);
  auto* gbSync = new QGroupBox(N_("Synchronization"), tsSync);
  gbSync->setObjectName(QStringLiteral("gbSync"));
  auto* syncBox = new QVBoxLayout(gbSync);
  syncs_ = new QButtonGroup(this);
  syncs_->addButton(Radio(gbSync, "rbSyncOrigin", N_("With source directory")), syOrigin);
  syncs_->addButton(Radio(gbSync, "rbSyncSelect", N_("With following directory:")), sySelect);
  syncs_->addButton(Radio(gbSync, "rbNoSync", N_("Off")), syNone);
  auto* choice = new QHBoxLayout;
  for (QAbstractButton* b : syncs_->buttons()) choice->addWidget(b);
  choice->addStretch(1);
  syncBox->addLayout(choice);
  pcDest = new QStackedWidget(gbSync);
  pcDest->setObjectName(QStringLiteral("pcDest"));
  QWidget* tsOrigin = BuildOriginPage(pcDest);
  QWidget* tsSelection = BuildDestRow(pcDest);
  tsSelection->setObjectName(QStringLiteral("tsSelection"));
  // BuildDestRow supplies the row and its button; here the button gets the name and hint that suit
  // this window.
  btDest->setObjectName(QStringLiteral("btSyncDir"));
  btDest->setToolTip(N_("Select directory for synchronization"));
  QWidget* tsNoSync = Page(pcDest, "tsNoSync");
  auto* volRows = new QVBoxLayout(tsNoSync);
  volRows->setContentsMargins(0, 0, 0, 0);
  cbDelVol = AddOption(tsNoSync, "cbDelVol", N_("Delete only the oldest files to free at least this disk space:"),
                       &ct_.DelVol);
  edVolSize = new QLineEdit(tsNoSync);
  edVolSize->setObjectName(QStringLiteral("edVolSize"));
  edVolSize->setProperty("vkNoTranslate", true);
  volRows->addWidget(cbDelVol);
  volRows->addWidget(edVolSize);
  // The order of the pages is relied on by ShowSyncPage: index 0 is the origin, 1 the selected
  // folder, 2 no synchronisation with the disk-space option.
  pcDest->addWidget(tsOrigin);
  pcDest->addWidget(tsSelection);
  pcDest->addWidget(tsNoSync);
  syncBox->addWidget(pcDest);
  syncRows->addWidget(gbSync);
  syncRows->setContentsMargins(0, 0, 0, 0);
  connect(syncs_, &QButtonGroup::idClicked, this, [this](int mode) {
    if (updating_) return;
    ct_.SyncMode = mode;
    ShowSyncPage();
    Changed();
  });
  // The text is kept exactly as typed, while the number changes only when the text can be read as
  // a size. During typing, ct_.VolSize therefore holds the last readable size.
  connect(edVolSize, &QLineEdit::textEdited, this, [this](const QString& text) {
    ct_.VolSizeText = text;
    int64_t bytes = 0;
    if (TCleanupTask::VolSizeFromText(text, bytes)) ct_.VolSize = bytes;
    Changed();
  });

  QWidget* tsSecCopies = Page(pcOptions, "tsSecCopies");
  auto* secRows = new QGridLayout(tsSecCopies);
  secRows->setContentsMargins(0, 0, 0, 0);
  auto* label3 =
      new QLabel(N_("Only applicable on backups with security copies using the placeholder for the backup date"),
                 tsSecCopies);
  label3->setObjectName(QStringLiteral("Label3"));
  label3->setWordWrap(true);
  cxSecOptions = new QCheckBox(N_("Delete security copies older than"), tsSecCopies);
  cxSecOptions->setObjectName(QStringLiteral("cxSecOptions"));
  reSecCount = new QSpinBox(tsSecCopies);
  reSecCount->setObjectName(QStringLiteral("reSecCount"));
  reSecCount->setRange(kMinAgeCount, kMaxAgeCount);
  secUnits_ = new QButtonGroup(this);
  secUnits_->addButton(Radio(tsSecCopies, "rbSecWeeks", N_("weeks")), suWeeks);
  secUnits_->addButton(Radio(tsSecCopies, "rbSecMonths", N_("months")), suMonths);
  secUnits_->addButton(Radio(tsSecCopies, "rbSecYears", N_("years")), suYears);
  auto* unitRow = new QHBoxLayout;
  unitRow->addWidget(reSecCount);
  for (QAbstractButton* b : secUnits_->buttons()) unitRow->addWidget(b);
  unitRow->addStretch(1);
  secRows->addWidget(label3, 0, 0);
  secRows->addWidget(cxSecOptions, 1, 0);
  secRows->addLayout(unitRow, 2, 0);
  secRows->setRowStretch(3, 1);
  // The subject controls are refreshed as well, because this box decides whether the age group is
  // shown for security copies.
  connect(cxSecOptions, &QCheckBox::clicked, this, [this] {
    SecOptionsChanged();
    UpdateSubjectControls();
  });
  connect(secUnits_, &QButtonGroup::idClicked, this, [this] { SecOptionsChanged(); });
  // Fires for setValue too; SecOptionsChanged checks updating_ itself.
  connect(reSecCount, &QSpinBox::valueChanged, this, [this] { SecOptionsChanged(); });

  // UpdateSubjectControls picks these pages by number: 0 for synchronisation, 1 for security
  // copies.
  pcOptions->addWidget(tsSync);
  pcOptions->addWidget(tsSecCopies);
  return pcOptions;
}

QWidget* TCleanUpDialog::BuildSecCopyGroup() {
  gbBakFiles = new QGroupBox(N_("Preserve security copies"), this);
  gbBakFiles->setObjectName(QStringLiteral("gbBakFiles"));
  btnBakCopies = BuildSecCopyRows(gbBakFiles);
  connect(btnBakCopies, &QPushButton::clicked, this, [this] { BakCopiesClick(); });
  return gbBakFiles;
}

QWidget* TCleanUpDialog::QuestionAnchor() const { return gbTimeSlot; }

// The reset follows the base class's part, so a change mark set while the window was being
// prepared is dropped. SaveBtn may be null.
void TCleanUpDialog::showEvent(QShowEvent* event) {
  TToolWindow::showEvent(event);
  if (SaveBtn) SaveBtn->setEnabled(false);
  // A new task stays new, so that closing offers to save it.
  if (ct_.EditStatus() != esNew) ct_.SetEditStatus(esSaved);
}

void TCleanUpDialog::reject() {
  TToolWindow::reject();
  // A window that is still visible was not closed, so its folders are not added to the histories
  // yet.
  if (isVisible()) return;
  // The folders of the window go to their histories.
  AddToHistory(ct_.SourceHistory, ct_.Source);
  AddToHistory(ct_.DestHistory, ct_.Dest);
}

void TCleanUpDialog::ShowAgeControls() {
  // The former value is kept and put back, because the Show methods call one another. Setting
  // updating_ to false at the end would let the handlers react in the middle of an outer refresh
  // such as ShowOwnControls.
  const bool was = updating_;
  updating_ = true;
  const int mode = ct_.AgeMode;
  // Mode 3 checks button 1, opens page 1 and selects unit index 2; mode 6 checks button 6 and
  // opens page 2; mode 0 checks button 0 and opens page 0.
  const int button = HasCount(mode) ? 1 : HasDate(mode) ? mode : 0;
  if (QAbstractButton* b = ages_->button(button)) b->setChecked(true);
  pcDate->setCurrentIndex(HasCount(mode) ? 1 : HasDate(mode) ? 2 : 0);
  // For modes without a count the combo keeps its unit, which is the one "All older than" takes up
  // when it is clicked later.
  if (HasCount(mode)) cbTimeUnits->setCurrentIndex(mode - 1);
  // Reads the unit's name from the combo, so it must follow the change of index above.
  reCount->setToolTip(Tr("Enter number of ") + cbTimeUnits->currentText());
  // The bounds apply to the box alone. The task keeps its own TimeCount until the user changes the
  // number, because updating_ stops the handler.
  reCount->setValue(qBound(kMinAgeCount, ct_.TimeCount, kMaxAgeCount));
  dpDate->setDate(ToQDate(ct_.Date));
  updating_ = was;
}

// A mode outside 0 to 6 becomes 0, so 9 turns into "All". Quiet is for loaded and preset tasks,
// which must not count as changed merely because they are shown.
void TCleanUpDialog::SetAgeMode(int ageMode, bool quiet) {
  ct_.AgeMode = ageMode >= 0 && ageMode <= 6 ? ageMode : 0;
  ShowAgeControls();
  if (!quiet) Changed();
}

void TCleanUpDialog::ShowSyncPage() {
  const bool was = updating_;
  updating_ = true;
  if (QAbstractButton* b = syncs_->button(ct_.SyncMode)) b->setChecked(true);
  // Any mode besides syOrigin and sySelect opens the last page, the one for no synchronisation.
  pcDest->setCurrentIndex(ct_.SyncMode == syOrigin ? 0 : ct_.SyncMode == sySelect ? 1 : 2);
  updating_ = was;
}

// With all types chosen, the list is disabled but keeps its text, so it is there again when the
// user returns to one of the other two modes.
void TCleanUpDialog::ShowTypes() {
  const bool was = updating_;
  updating_ = true;
  if (QAbstractButton* b = types_->button(ct_.TypesMode)) b->setChecked(true);
  TypenEdit->setText(ct_.Types);
  TypenEdit->setEnabled(ct_.TypesMode != ctAllTypes);
  TypenBtn->setEnabled(ct_.TypesMode != ctAllTypes);
  UnPackCB->setChecked(ct_.UnPack);
  cbHasCrypt->setChecked(ct_.HasCrypt);
  updating_ = was;
}

// The list is requested only for a visible window that is not loading a task and has no types yet;
// otherwise the new mode is simply taken. ShowTypes runs first, so the window already shows the
// new mode while the list is open.
void TCleanUpDialog::TypesModeClick(int mode) {
  ct_.TypesMode = mode;
  ShowTypes();
  if (mode != ctAllTypes && isVisible() && !ct_.LoadingTask && ct_.Types.trimmed().isEmpty()) {
    // Only these or all except nothing: the list is asked for at once.
    if (!EditTypes()) {
      // Without a list the mode would have nothing to work on, so a cancelled dialog leads back to
      // all types, whatever mode was set before.
      ct_.TypesMode = ctAllTypes;
      ShowTypes();
    }
    // No call of Changed here: EditTypes has made it when the list was accepted, and a cancelled
    // list does not mark the task.
    return;
  }
  Changed();
}

// Edits a local copy of the list, so a cancelled dialog leaves ct_.Types as it was. The result is
// taken from the edited list; the entry returned in chosen is not used.
bool TCleanUpDialog::EditTypes() {
  QStringList list = CommaTextToList(ct_.Types);
  // Drops empty entries, so that a blank types field opens an empty list and not one with a blank
  // line.
  list.removeAll(QString());
  QString chosen;
  const QPoint at = ScreenTopRight(TypenBtn, QPoint(100, -100));
  if (!SelectFromList(at, Tr("Types to be deleted"), Tr("Type"), QString(),
                      SelectOptions({soEdit, soOrder, soDelAll, soNoConfirm}), 2, tcLower,
                      ct_.Prefs.CopySettings.NoCompress, list, chosen))
    return false;
  ct_.Types = ListToCommaText(list);
  ShowTypes();
  Changed();
  return true;
}

// updating_ matters here: setting the count sends valueChanged, and SecOptionsChanged would then
// build ct_.SecOptions from the new count and the unit button still checked from before. The line
// after it would read back that wrong unit.
void TCleanUpDialog::ShowSecOptions() {
  const bool was = updating_;
  updating_ = true;
  cxSecOptions->setChecked(SecOptionsSet(ct_.SecOptions));
  reSecCount->setValue(SecOptionsCount(ct_.SecOptions));
  if (QAbstractButton* b = secUnits_->button(SecOptionsUnit(ct_.SecOptions))) b->setChecked(true);
  updating_ = was;
}

// Count, unit and switch live in the one value SecOptions, so a change of any of the three
// controls builds it anew from all of them.
void TCleanUpDialog::SecOptionsChanged() {
  if (updating_) return;
  ct_.SecOptions = MakeSecOptions(reSecCount->value(), secUnits_->checkedId(), cxSecOptions->isChecked());
  Changed();
}

void TCleanUpDialog::ShowVolSize() {
  const bool was = updating_;
  updating_ = true;
  cbDelVol->setChecked(ct_.DelVol);
  // Text the user typed wins over the formatted number, so a refresh does not reword the input.
  // Without such text the size in ct_.VolSize is formatted.
  edVolSize->setText(ct_.VolSizeText.isEmpty() ? FormatByteSize(false, true, QChar(), ct_.VolSize) : ct_.VolSizeText);
  updating_ = was;
}

void TCleanUpDialog::ShowEmptyDirs() {
  const bool was = updating_;
  updating_ = true;
  cbEmptyDirs->setChecked(ct_.RetainEmptyDirs);
  // While empty directories are retained, the root box is shown ticked and locked. This is display
  // only; the RetainEmptyRoot field is not written here.
  cbEmptyRoot->setChecked(ct_.RetainEmptyRoot || ct_.RetainEmptyDirs);
  cbEmptyRoot->setEnabled(!ct_.RetainEmptyDirs);
  RecycleCB->setChecked(ct_.Recycle);
  updating_ = was;
}

// Hiding the trash and disk-space controls for FTP leaves their settings in ct_, so they reappear
// unchanged when the user goes back to a folder.
void TCleanUpDialog::ShowLocation() {
  const bool was = updating_;
  updating_ = true;
  const bool ftp = ct_.UseFtp;
  rbFtp->setChecked(ftp);
  rbDir->setChecked(!ftp);
  pcDir->setCurrentIndex(ftp ? 1 : 0);
  edtFtp->setText(ftp ? FtpLocationText(ct_.FtpPar) : QString());
  btSource->setToolTip(ftp ? Tr("Select FTP server directory to be cleaned up")
                           : Tr("Select directory to be cleaned up"));
  btSource->SetGlyph(imlGlyphs, QString::fromLatin1(ftp ? "network" : "documents"));
  // Trash and free space need a local folder.
  RecycleCB->setVisible(!ftp);
  cbDelVol->setVisible(!ftp);
  edVolSize->setVisible(!ftp);
  updating_ = was;
}

// Switching to FTP opens the settings dialog only in a visible window that is not loading a task;
// a loaded or preset task is taken without a question. If the dialog is refused, UseFtp becomes
// false. Both outcomes refresh the controls, which also corrects the radio button the click has
// already moved. Switching to a folder is accepted without asking.
bool TCleanUpDialog::SetFtpMode(bool ftp) {
  bool accepted = true;
  if (ftp && isVisible() && !ct_.LoadingTask) accepted = EditFtpSettings(ct_.FtpPar, false, 0, ct_.IniName());
  ct_.UseFtp = ftp && accepted;
  ShowLocation();
  UpdateSubjectControls();
  return accepted;
}

// Fits titles, hints and visible groups to the subject. Root directories hide the file types, the
// option pages, the empty-directory boxes and the security-copy group. The two other subjects
// share the security-copy group, which selects what to delete for one and what to preserve for the
// other.
void TCleanUpDialog::UpdateSubjectControls() {
  const bool was = updating_;
  updating_ = true;
  const int subject = ct_.Subject;
  if (QAbstractButton* b = subjects_->button(subject)) b->setChecked(true);
  const bool dirs = subject == csRootDirs;
  gbTimeSlot->setTitle(dirs ? Tr("Age of root directories") : Tr("Age of files"));
  gbFilter->setTitle(dirs ? Tr("Filter for directories") : Tr("Filter for filenames"));
  bbtStart->setText(dirs ? Tr("Show and delete\nselected directories") : Tr("Show and delete\nselected files"));
  gbTypes->setVisible(!dirs);
  pcOptions->setVisible(!dirs);
  cbEmptyDirs->setVisible(!dirs);
  cbEmptyRoot->setVisible(!dirs);
  // With FTP the group stays for the security-copy subject but goes for plain files.
  gbBakFiles->setVisible(!dirs && !(ct_.UseFtp && subject == csFiles));
  bool ageShown = true;
  if (subject == csSecCopies) {
    pcOptions->setCurrentIndex(1);
    gbBakFiles->setTitle(Tr("Delete security copies"));
    btnBakCopies->setToolTip(Tr("Settings to select security copies created at backup and/or synchronization"));
    if (SecOptionsSet(ct_.SecOptions)) {
      // The copies are judged by the dates in their names alone.
      ageShown = false;
      // This changes the task and not just the display. With mode 3 set, ticking the security-copy
      // option leaves mode 0, and clearing it shows the age group again with "All" checked.
      ct_.AgeMode = 0;
      ShowAgeControls();
    }
  } else {
    pcOptions->setCurrentIndex(0);
    gbBakFiles->setTitle(Tr("Preserve security copies"));
    btnBakCopies->setToolTip(Tr("Settings to exclude security copies created at backup and/or synchronization"));
  }
  gbTimeSlot->setVisible(ageShown);
  updating_ = was;
}

// Refreshes the window from ct_ under one raised updating_, which the nested Show methods leave
// raised when they return. Without it, setting the source text would already start the handler
// that reacts to edits.
void TCleanUpDialog::ShowOwnControls() {
  const bool was = updating_;
  updating_ = true;
  cbSource->setEditText(ct_.Source);
  cbDest->setEditText(ct_.Dest);
  ShowLocation();
  ShowAgeControls();
  ShowSyncPage();
  ShowTypes();
  ShowFilterText();
  ShowSecOptions();
  ShowSecCopySelection();
  ShowVolSize();
  ShowEmptyDirs();
  // Comes last, because it decides on the visibility of groups filled above and may reset the age
  // mode that ShowAgeControls has just shown.
  UpdateSubjectControls();
  updating_ = was;
}

void TCleanUpDialog::TaskLoaded() {
  ShowOwnControls();
  // ShowOwnControls shows an unknown age mode as "All" but leaves the number in the task; this
  // call sets the field itself to 0, without marking the loaded task changed.
  SetAgeMode(ct_.AgeMode, true);
}

void TCleanUpDialog::PutBackOwnSettings() { ShowOwnControls(); }

void TCleanUpDialog::FilterClick() {
  const bool dirs = ct_.Subject == csRootDirs;
  EditFilter(dirs ? Tr("Filter for directories") : Tr("Filter for filenames"),
             dirs ? Tr("Delete root directories") : Tr("Delete files"));
}

void TCleanUpDialog::BakCopiesClick() {
  if (!ShowRestBakDialog(tkCleanup, gbBakFiles->title(), ct_.Bak, ct_.SyncSec, ct_.BuJobName)) return;
  // The dialog may have changed prefixes and suffixes, so the date separators are worked out
  // again, as ReadSecKeys does after reading them.
  ct_.Bak.GetBDateSeparator();
  ct_.SyncSec.GetBDateSeparator();
  ShowSecCopySelection();
  Changed();
}

QString TCleanUpDialog::NewTask(const QString& buTask) { return CleanUpNew(buTask); }

QString TCleanUpDialog::EditTask(const QString& taskFile) { return CleanupTask(taskFile); }

// The Confirm callback is passed on only for iaPrompt. For other kinds of interaction StartClean
// gets a null one, so no question can come from this window's callback.
TBuResult TCleanUpDialog::StartTask(const QString& taskFile, int wtDel, int selAction, TInteraction ia) {
  const TBuResult result =
      StartClean(ct_, *Context, taskFile, wtDel, selAction, ia, ia == iaPrompt ? Confirm : nullptr);
  // A task file run unattended must not become the window's settings.
  if (!isVisible()) ct_.RestoreOptions();
  return result;
}

// The common end of the three ways to a new task: the preset is already in ct_, its age mode is
// brought into range quietly, and the window opens.
QString TCleanUpDialog::ShowNewTask() {
  SetAgeMode(ct_.AgeMode, true);
  return RunModalTask();
}

QString TCleanUpDialog::CleanUpNew(const QString& buTask) {
  PresetCleanupTask(ct_, buTask);
  return ShowNewTask();
}

QString TCleanUpDialog::CleanupDir(const QString& dir, const QString& driveId) {
  PresetCleanupDir(ct_, dir, driveId);
  return ShowNewTask();
}

QString TCleanUpDialog::CleanupFtp(const TFtpParams& ftpPar, const QString& driveId) {
  PresetCleanupFtp(ct_, ftpPar, driveId);
  return ShowNewTask();
}

QString TCleanUpDialog::CleanupTask(const QString& cleanFile) { return ShowTaskFile(cleanFile, 32); }

// Without a Context there is nothing to run in, and the answer is brError with no message.
// Otherwise the run gets a callback with which it can disable and enable the window while it
// works.
TBuResult TCleanUpDialog::StartBtnClick() {
  if (!Context) return brError;
  QString message;
  const TBuResult result =
      StartCleanupFromWindow(ct_, *Context, Confirm,
                             [this](bool enabled) { EnableWhileRunning(enabled); }, message);
  // The window is enabled again after the run returns, whatever its result, and refreshed from the
  // task before an error is shown. An empty message means there is nothing to report here.
  setEnabled(true);
  ShowTask();
  if (!message.isEmpty()) ErrorDialog(message);
  return result;
}
