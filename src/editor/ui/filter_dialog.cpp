/*
 * Edits a text filter in a modal dialog and keeps a history of filter texts. The control handlers
 * pass the user's input to rules_ and then redraw from it, so rules_ rather than the widgets holds
 * the current state. Execute loads the caller's filter into rules_, and OkClick stores it back
 * once the rules accept it. LoadFromIni has to run before Execute, which fills the combo from the
 * history, and the destructor saves that history.
 */
#include "editor/ui/filter_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "foundation/comma_text.h"
#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/select_from_list_dialog.h"
#include "widgets/show_message_dlg.h"
#include "widgets/translate_component.h"

namespace {

// The list editor: edit, order, delete all, no confirmations.
constexpr TSelectOptions kListOptions = SelectOptions({soEdit, soOrder, soDelAll, soNoConfirm});

}  // namespace

TFilterDialog::TFilterDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel", "edit"}) {
  setObjectName(QStringLiteral("FilterDialog"));
  setWindowTitle(DN_("Text filter dialog"));
  auto* layout = new QVBoxLayout(this);
  gbFilter = new QGroupBox(this);
  gbFilter->setObjectName(QStringLiteral("gbFilter"));
  auto* rows = new QVBoxLayout(gbFilter);
  auto* modeRow = new QHBoxLayout;
  modes_ = new QButtonGroup(this);
  // The loop below uses the mode's number as the index, so these entries must stand in the order
  // of the mode values, which must lie in 0 to 2. The order on screen comes from the loop's own
  // list.
  const std::pair<const char*, const char*> modeButtons[] = {
      {"NoMaskBtn", DN_("All")}, {"IncMaskBtn", DN_("All matching")}, {"ExcMaskBtn", DN_("All not matching")}};
  // The ids are the filter modes.
  for (int i : {int(fmInclude), int(fmExclude), int(fmOff)}) {
    auto* b = new QRadioButton(QString::fromUtf8(modeButtons[i].second), gbFilter);
    b->setObjectName(QString::fromLatin1(modeButtons[i].first));
    modes_->addButton(b, i);
    modeRow->addWidget(b);
  }
  modeRow->addStretch(1);
  rows->addLayout(modeRow);
  lbMask = new QLabel(DN_("Filter expressions:"), gbFilter);
  lbMask->setObjectName(QStringLiteral("lbMask"));
  rows->addWidget(lbMask);
  cbFilter = new QComboBox(gbFilter);
  cbFilter->setObjectName(QStringLiteral("cbFilter"));
  cbFilter->setEditable(true);
  // Enter must not add items by itself, because the list mirrors the history in rules_.
  cbFilter->setInsertPolicy(QComboBox::NoInsert);
  cbFilter->setMaxCount(kFilterHistoryCount);
  cbFilter->setMinimumWidth(360);
  cbFilter->setToolTip(DN_("Filter expressions:"));
  lbMask->setBuddy(cbFilter);
  rows->addWidget(cbFilter);
  auto* evalRow = new QHBoxLayout;
  rgEval = new QGroupBox(DN_("Evaluate multiple expressions by"), gbFilter);
  rgEval->setObjectName(QStringLiteral("rgEval"));
  auto* evalButtons = new QHBoxLayout(rgEval);
  rbEvalOr = new QRadioButton(DN_("OR operation"), rgEval);
  rbEvalOr->setObjectName(QStringLiteral("rbEvalOr"));
  rbEvalAnd = new QRadioButton(DN_("AND operation"), rgEval);
  rbEvalAnd->setObjectName(QStringLiteral("rbEvalAnd"));
  evalButtons->addWidget(rbEvalOr);
  evalButtons->addWidget(rbEvalAnd);
  evalRow->addWidget(rgEval, 1);
  btnEditMask = AddButton(QStringLiteral("btnEditMask"), DN_("Edit expressions"), QStringLiteral("edit"), mrNone);
  evalRow->addWidget(btnEditMask, 0, Qt::AlignBottom);
  rows->addLayout(evalRow);
  RegExpCB = new QCheckBox(DN_("Use regular expressions"), gbFilter);
  RegExpCB->setObjectName(QStringLiteral("RegExpCB"));
  rows->addWidget(RegExpCB);
  layout->addWidget(gbFilter);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // With mrNone the closing is left to OkClick, so a filter that the rules reject keeps the dialog
  // open.
  TKtButton* ok = AddButton(QStringLiteral("OKBtn"), DN_("OK"), QStringLiteral("ok"), mrNone);
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(AddButton(QStringLiteral("CancelBtn"), DN_("Cancel"), QStringLiteral("cancel"), mrCancel));
  layout->addLayout(buttons);
  // The window follows its size hint, so it grows or shrinks when rgEval is shown or hidden.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The clicked signals are not sent by setChecked, so UpdateControls can set the buttons without
  // calling these handlers again.
  connect(modes_, &QButtonGroup::idClicked, this, [this](int id) { ModeClick(id); });
  connect(RegExpCB, &QCheckBox::clicked, this, [this] { RegExpClick(); });
  connect(rbEvalOr, &QRadioButton::clicked, this, [this] { EvalClick(); });
  connect(rbEvalAnd, &QRadioButton::clicked, this, [this] { EvalClick(); });
  connect(btnEditMask, &QPushButton::clicked, this, [this] { EditMaskClick(); });
  connect(cbFilter, &QComboBox::activated, this, [this](int index) { HistoryChosen(index); });
  // This signal also follows changes made by the program, hence the test of updating_. The
  // evaluation is read again because rules_ may report another one for the new text.
  connect(cbFilter, &QComboBox::editTextChanged, this, [this](const QString& text) {
    if (updating_) return;
    rules_.SetText(text);
    const QSignalBlocker blocker(rgEval);
    (rules_.AndEval() ? rbEvalAnd : rbEvalOr)->setChecked(true);
  });
  connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
  FinishCreate();
}

// Runs after Cancel as well as after OK.
TFilterDialog::~TFilterDialog() { rules_.SaveHistory(); }

void TFilterDialog::LoadFromIni(const QString& iniName, const QString& iniSection) {
  rules_.LoadHistory(iniName, iniSection);
}

bool TFilterDialog::Execute(QPoint aPos, const QString& titel, const QString& desc, bool showRegular,
                            bool showListBtn, TTextFilter& aFilter) {
  // Borrowed for the modal run only: OkClick writes through it and does nothing while it is null.
  FFilter = &aFilter;
  setWindowTitle(titel);
  gbFilter->setTitle(desc);
  RegExpCB->setVisible(showRegular);
  btnEditMask->setVisible(showListBtn);
  rules_.Load(aFilter);
  // Clearing and refilling the combo changes its edit text, and without the flag that would
  // overwrite the text just loaded into rules_. UpdateControls then puts the filter's own text in
  // place of the first history entry.
  updating_ = true;
  cbFilter->clear();
  cbFilter->addItems(rules_.HistoryEntries());
  cbFilter->setCurrentIndex(0);
  updating_ = false;
  UpdateControls();
  // The size must be settled before the dialog is placed, since the optional controls change it.
  adjustSize();
  PlaceAt(aPos);
  const bool ok = RunModal() == mrOk;
  FFilter = nullptr;
  return ok;
}

void TFilterDialog::showEvent(QShowEvent* event) {
  TCommonDialog::showEvent(event);
  UpdateControls();
  if (rules_.TextEnabled()) cbFilter->setFocus();
}

void TFilterDialog::ShowText() {
  // Setting an equal text would still move the cursor to the end and disturb typing.
  if (cbFilter->currentText() == rules_.Text()) return;
  updating_ = true;
  cbFilter->setEditText(rules_.Text());
  updating_ = false;
}

void TFilterDialog::UpdateControls() {
  const QSignalBlocker blockModes(modes_);
  // button() gives null for an unknown id, so Mode() must be one of the three ids added in the
  // constructor.
  modes_->button(int(rules_.Mode()))->setChecked(true);
  RegExpCB->setEnabled(rules_.RegularEnabled());
  RegExpCB->setChecked(rules_.Regular());
  btnEditMask->setEnabled(rules_.EditListEnabled());
  rgEval->setVisible(rules_.EvalVisible());
  (rules_.AndEval() ? rbEvalAnd : rbEvalOr)->setChecked(true);
  cbFilter->setEnabled(rules_.TextEnabled());
  lbMask->setEnabled(rules_.RegularEnabled());
  ShowText();
}

void TFilterDialog::ModeClick(int id) {
  rules_.SetMode(TFilterMode(id));
  // Comes before the focus change, as a combo that is still disabled cannot take the focus.
  UpdateControls();
  if (isVisible() && rules_.TextEnabled()) cbFilter->setFocus();
}

void TFilterDialog::RegExpClick() {
  rules_.SetRegular(RegExpCB->isChecked());
  UpdateControls();
}

void TFilterDialog::EvalClick() {
  // The two buttons exclude each other, so reading one of them is enough.
  rules_.SetAndEval(rbEvalAnd->isChecked());
  ShowText();
}

void TFilterDialog::HistoryChosen(int index) {
  if (index < 0) return;
  rules_.SetText(cbFilter->itemText(index));
  UpdateControls();
}

void TFilterDialog::EditMaskClick() {
  // A working copy: leaving the list dialog without a result keeps the expressions in rules_.
  QStringList list = rules_.Expressions();
  QString chosen;
  if (!SelectFromList(ScreenTopRight(this), DialogsText("Filter expressions:"), windowTitle() + u':', QString(),
                      kListOptions, 0, tcNone, ListToCommaText(list), list, chosen))
    return;
  rules_.SetExpressions(list);
  ShowText();
}

void TFilterDialog::OkClick() {
  if (!FFilter) return;
  rules_.SetText(cbFilter->currentText());
  QString error;
  // The check box is visible only if the caller offered regular expressions, and Store is told so.
  // When it fails, its error text is shown at the combo and the dialog stays open for a
  // correction.
  if (!rules_.Store(*FFilter, RegExpCB->isVisible(), error)) {
    ErrorDialogAt(ScreenBottomLeft(cbFilter), error);
    cbFilter->setFocus();
    return;
  }
  ShowText();
  done(mrOk);
}

bool EditTextFilterAt(QPoint aPos, const QString& titel, const QString& desc, bool showRegular, bool showListBtn,
                      TTextFilter& aFilter, const QString& iniName) {
  TFilterDialog dialog(QApplication::activeWindow());
  // The history must be there before Execute fills the combo. As the dialog is local, its
  // destructor saves the history before the caller goes on.
  dialog.LoadFromIni(iniName, QStringLiteral("FileFilter"));
  return dialog.Execute(aPos, titel, desc, showRegular, showListBtn, aFilter);
}

bool EditTextFilter(const QString& titel, const QString& desc, bool showRegular, bool showListBtn,
                    TTextFilter& aFilter, const QString& iniName) {
  return EditTextFilterAt(MainFormCenterPos, titel, desc, showRegular, showListBtn, aFilter, iniName);
}
