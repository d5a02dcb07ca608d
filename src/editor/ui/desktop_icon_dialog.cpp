/*
 * Edits the settings of a desktop shortcut in a modal window and turns them back into an option
 * text. Execute fills the controls from the caller's values, runs the window and writes the
 * outputs only after OK. Meanwhile the click handlers keep AutoTaskNr, FAct and ActErr up to date,
 * while FTask and FDesc hold the original texts for when an automatic backup is deselected. The
 * radio buttons carry their table positions as group ids, and these ids are exchanged directly
 * with the status and action values of TShortcutOptions. EditShortcut and EditShortcutOptions each
 * wrap one run of a temporary dialog.
 */
#include "editor/ui/desktop_icon_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/comma_text.h"
#include "foundation/format.h"
#include "foundation/translation.h"
#include "foundation/window_placement.h"
#include "platform/command_line.h"
#include "program/program_texts.h"
#include "scheduler/ui/error_action_dialog.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/show_message_dlg.h"

namespace {

// The position in this table is the button id in statusGroup_ and the Status value of the options,
// so reordering the texts would change what a stored option means.
const char* const kStatus[] = {N_("Not visible"), N_("Close automatically"), N_("Always wait for prompt"),
                               N_("Wait for prompt only on errors"), N_("Show only on errors")};

// The position is the button id in actionGroup_ and is cast to TShortcutAction in Execute, so the
// order must match that enumeration.
const struct {
  const char* Name;
  const char* Caption;
} kActionButtons[] = {{"rbNone", N_("None")},           {"rbStandby", N_("Standby")},
                      {"rbHibernate", N_("Hibernate")}, {"rbLogoff", N_("Logoff")},
                      {"rbRestart", N_("Restart")},     {"rbShutdown", N_("Shutdown")},
                      {"rbLockDown", N_("Lock and shutdown")}, {"rbHybridDown", N_("Hybrid shutdown")}};

constexpr int kMaxListWidth = 201;

// The list of automatic backups: it shows itself only while it is dropped down.
class TDropDownList : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // Closing the popup also hides the combo box itself, which otherwise would stay on top of
  // edTasks. This covers both a choice and a dismissal without one.
  void hidePopup() override {
    QComboBox::hidePopup();
    hide();
  }
};

// The buddy link does more than serve the keyboard mnemonic: keyPressEvent searches the labels by
// buddy to find the text to show for F11.
QLabel* Caption(const char* text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

TDesktopIconDialog::TDesktopIconDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel", "b-down", "error"}) {
  setObjectName(QStringLiteral("DesktopIconDialog"));
  // A default that can be replaced before the window runs; bbErrorActionClick does nothing if it
  // is left empty.
  EditErrorActions = SelectErrorActions;
  auto* layout = new QVBoxLayout(this);
  auto* names = new QGridLayout;
  edShortcut = new QLineEdit(this);
  edShortcut->setObjectName(QStringLiteral("edShortcut"));
  edShortcut->setMinimumWidth(360);
  edDescription = new QLineEdit(this);
  edDescription->setObjectName(QStringLiteral("edDescription"));
  edTasks = new QLineEdit(this);
  edTasks->setObjectName(QStringLiteral("edTasks"));
  edTasks->setReadOnly(true);
  edTasks->setProperty("vkNoTranslate", true);
  btAutoTask = AddSpeedButton(QStringLiteral("btAutoTask"), N_("Select automatic task"), QStringLiteral("b-down"));
  QSizePolicy keep = btAutoTask->sizePolicy();
  keep.setRetainSizeWhenHidden(true);  // edTasks ends where the button would stand
  btAutoTask->setSizePolicy(keep);
  names->addWidget(Caption(N_("Name of desktop shortcut:"), edShortcut, this), 0, 0, 1, 2);
  names->addWidget(edShortcut, 1, 0, 1, 2);
  names->addWidget(Caption(N_("Description:"), edDescription, this), 2, 0, 1, 2);
  names->addWidget(edDescription, 3, 0, 1, 2);
  names->addWidget(Caption(N_("Tasks to be executed:"), edTasks, this), 4, 0, 1, 2);
  names->addWidget(edTasks, 5, 0);
  names->addWidget(btAutoTask, 5, 1);
  names->setColumnStretch(0, 1);
  layout->addLayout(names);
  cbAutoTask = new TDropDownList(this);
  cbAutoTask->setObjectName(QStringLiteral("cbAutoTask"));
  cbAutoTask->setProperty("vkNoTranslate", true);
  cbAutoTask->hide();

  auto* groups = new QHBoxLayout;
  rgStatus = new QGroupBox(N_("Status window"), this);
  rgStatus->setObjectName(QStringLiteral("rgStatus"));
  auto* statusRows = new QVBoxLayout(rgStatus);
  statusGroup_ = new QButtonGroup(this);
  for (int i = 0; i < 5; ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(kStatus[i]), rgStatus);
    b->setObjectName(QStringLiteral("rbStatus%1").arg(i));
    statusGroup_->addButton(b, i);
    statusRows->addWidget(b);
  }
  statusRows->addStretch(1);
  cbSplash = new QCheckBox(N_("No splash screen"), this);
  cbSplash->setObjectName(QStringLiteral("cbSplash"));
  cbParallel = new QCheckBox(N_("Parallel processing of tasks"), this);
  cbParallel->setObjectName(QStringLiteral("cbParallel"));
  cbRunAs = new QCheckBox(N_("Run as administrator"), this);
  cbRunAs->setObjectName(QStringLiteral("cbRunAs"));
  auto* left = new QVBoxLayout;
  left->addWidget(rgStatus);
  left->addWidget(cbSplash);
  left->addWidget(cbParallel);
  left->addWidget(cbRunAs);
  left->addStretch(1);
  groups->addLayout(left);

  gbAction = new QGroupBox(N_("Action after backup"), this);
  gbAction->setObjectName(QStringLiteral("gbAction"));
  auto* actionRows = new QGridLayout(gbAction);
  actionGroup_ = new QButtonGroup(this);
  for (int i = 0; i < int(std::size(kActionButtons)); ++i) {
    auto* b = new QRadioButton(QString::fromUtf8(kActionButtons[i].Caption), gbAction);
    b->setObjectName(QString::fromLatin1(kActionButtons[i].Name));
    actionGroup_->addButton(b, i);
    // Fills columns of four from top to bottom: index 5 lands in row 1, column 1. The two widgets
    // below the buttons therefore start at row 4.
    actionRows->addWidget(b, i % 4, i / 4);
  }
  cbAction = new QCheckBox(N_("Action changeable by user"), gbAction);
  cbAction->setObjectName(QStringLiteral("cbAction"));
  bbErrorAction = AddButton(QStringLiteral("bbErrorAction"), N_("Action handling on errors"), QStringLiteral("error"),
                            mrNone);
  bbErrorAction->setParent(gbAction);
  actionRows->addWidget(cbAction, 4, 0, 1, 2);
  actionRows->addWidget(bbErrorAction, 5, 0, 1, 2);
  groups->addWidget(gbAction, 1, Qt::AlignTop);
  layout->addLayout(groups);
  layout->addLayout(AddOkCancelRow());
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The signals clicked, idClicked and activated come from user actions only. Values set by
  // Execute do not run these handlers, so it has to bring about their effects itself.
  connect(btAutoTask, &QToolButton::clicked, this, [this] { btAutoTaskClick(); });
  connect(cbAutoTask, &QComboBox::activated, this, [this](int index) { cbAutoTaskCloseUp(index); });
  connect(cbParallel, &QCheckBox::clicked, this, [this] { cbParallelClick(); });
  connect(actionGroup_, &QButtonGroup::idClicked, this, [this](int id) { rbActionClick(id); });
  connect(bbErrorAction, &QPushButton::clicked, this, [this] { bbErrorActionClick(); });
  FinishCreate(QStringLiteral("dialogs"), QString::fromLatin1(kDefaultTextDomain));
}

bool TDesktopIconDialog::Execute(const QString& aCaption, const QString& aTasks, const QString& aAutoTasks,
                                 QString& shortcut, QString& description, QString& options, int& runAsStat,
                                 int& autoTask) {
  setWindowTitle(aCaption);
  edShortcut->setText(shortcut);
  edDescription->setText(description);
  FDesc = description;
  FTask = aTasks;
  // The split serves only to count and list the tasks; FTask keeps the unsplit text, which
  // cbAutoTaskCloseUp puts back when no automatic backup is chosen.
  const QStringList tasks = SplitCommandLine(aTasks);
  if (tasks.size() > 1) {
    edTasks->setText(Format(Tr("%u selected tasks"), {int(tasks.size())}));
    edTasks->setToolTip(tasks.join(u'\n'));
  } else {
    edTasks->setText(aTasks);
    edTasks->setToolTip(QString());
  }
  // An automatic backup can be picked only in place of a single task or none, while parallel
  // processing makes sense only from two tasks on. The two controls are thus never offered
  // together.
  btAutoTask->setVisible(tasks.size() <= 1 && !aAutoTasks.isEmpty());
  cbParallel->setVisible(tasks.size() > 1);

  // cbAutoTaskCloseUp relies on this order: a heading at index 0, the "0: " entry for all at index
  // 1, then the given backups, and "None" last.
  cbAutoTask->clear();
  cbAutoTask->addItem(Tr("Automatic backups") + u':');
  cbAutoTask->addItem(QStringLiteral("0: ") + Tr("All \"By request\""));
  cbAutoTask->addItems(CommaTextToList(aAutoTasks));
  cbAutoTask->addItem(Tr("None"));
  cbAutoTask->setMaxVisibleItems(cbAutoTask->count());

  // Clears what an earlier run of the same dialog object may have left before the given options
  // are applied.
  AutoTaskNr = -1;
  ActErr = 0;
  FAct.clear();
  FOpt.clear();
  statusGroup_->button(1)->setChecked(true);
  cbSplash->setChecked(true);
  cbParallel->setChecked(false);
  actionGroup_->button(saNone)->setChecked(true);
  cbAction->setChecked(true);
  cbAction->setVisible(true);
  bbErrorAction->setEnabled(false);
  bbErrorAction->setToolTip(QString());
  cbRunAs->setVisible(runAsStat >= 0);
  cbRunAs->setChecked(false);

  TShortcutOptions given;
  ReadShortcutOptions(options, given);
  // The status serves as a button id, so it must lie between 0 and 4; button() returns null for an
  // id that the group does not hold.
  statusGroup_->button(given.Status)->setChecked(true);
  cbSplash->setChecked(given.NoSplash);
  if (given.Action != saNone) {
    actionGroup_->button(given.Action)->setChecked(true);
    // Checking the button from code emits no idClicked, so the handler is called directly to
    // enable bbErrorAction and to fill FAct and the tooltip.
    rbActionClick(given.Action);
  }
  // Unrecognised words are kept aside and put back into chosen.Other on OK, so editing a shortcut
  // does not drop them.
  FOpt = given.Other;

  adjustSize();
  PlaceAt(MainFormCenterPos);
  if (RunModal() != mrOk) return false;
  shortcut = edShortcut->text();
  description = edDescription->text();
  TShortcutOptions chosen;
  chosen.Status = statusGroup_->checkedId();
  chosen.Parallel = cbParallel->isChecked();
  chosen.NoSplash = cbSplash->isChecked();
  chosen.ActionChangeable = cbAction->isChecked();
  // checkedId() gives -1 when no button is checked; max turns that into 0, the id of the "rbNone"
  // button.
  chosen.Action = TShortcutAction(std::max(0, actionGroup_->checkedId()));
  chosen.ErrActions = ActErr;
  chosen.Other = FOpt;
  options = ShortcutOptionText(chosen);
  autoTask = AutoTaskNr;
  if (runAsStat >= 0) runAsStat = cbRunAs->isChecked() ? 1 : 0;  // the box was shown
  return true;
}

void TDesktopIconDialog::btAutoTaskClick() {
  // Starts without a current entry, so the list does not open on the previous choice.
  cbAutoTask->setCurrentIndex(-1);
  PlaceAutoTaskList();
  cbAutoTask->show();
  cbAutoTask->raise();
  cbAutoTask->showPopup();
}

// Makes the list as wide as its longest entry plus 10 pixels, up to kMaxListWidth: a text of 150
// pixels gives 160, one of 300 gives 201. The entries must already be in the combo box.
void TDesktopIconDialog::PlaceAutoTaskList() {
  const QFontMetrics metrics(cbAutoTask->font());
  int width = 0;
  for (int i = 0; i < cbAutoTask->count(); ++i) width = std::max(width, metrics.horizontalAdvance(cbAutoTask->itemText(i)));
  width = std::min(width + 10, kMaxListWidth);
  cbAutoTask->view()->setMinimumWidth(width);
  const QRect field = edTasks->geometry();
  // QRect::right() is left + width - 1, hence the + 1 to align the right edges. With a field at x
  // 10, 360 wide, and a list of 160, the list starts at 369 + 1 - 160 = 210 and both end at 369.
  cbAutoTask->setGeometry(field.right() + 1 - width, field.top(), width, field.height());
}

void TDesktopIconDialog::cbAutoTaskCloseUp(int index) {
  // Index 0 is the heading and the last index is "None"; both fall through to the branch that
  // restores the original task and description.
  if (index > 0 && index < cbAutoTask->count() - 1) {
    const QString item = cbAutoTask->itemText(index);
    const qsizetype colon = item.indexOf(u':');
    bool ok = false;
    const int number = colon < 0 ? 0 : item.left(colon).trimmed().toInt(&ok);
    // "3: Daily" gives 3. An entry without a colon, or with no number before it, counts as backup
    // 1.
    AutoTaskNr = ok ? number : 1;
    const QString text =
        AutoTaskNr > 0
            ? Format(Tr("Automatic backup %u: "), {AutoTaskNr}) + (colon < 0 ? item : item.mid(colon + 1).trimmed())
            : Tr("Automatic backups") + u':' + item.mid(colon + 1);
    // Backup 3 named Daily reads "Automatic backup 3: Daily". For number 0 the blank after the
    // colon is left in place, as the prefix there ends with the bare colon.
    edTasks->setText(text);
    edDescription->setText(text);
    cbAction->hide();
  } else {
    AutoTaskNr = -1;
    edTasks->setText(FTask);
    edDescription->setText(FDesc);
    cbAction->setVisible(!cbParallel->isChecked());
  }
}

// The box is shown only if neither parallel processing nor an automatic backup is chosen. The
// second test matters because an automatic backup has already hidden it.
void TDesktopIconDialog::cbParallelClick() { cbAction->setVisible(!cbParallel->isChecked() && AutoTaskNr < 0); }

void TDesktopIconDialog::rbActionClick(int action) {
  const bool on = action != saNone;
  bbErrorAction->setEnabled(on);
  // The caption without its mnemonic mark is what the tooltip and the error-action dialog display.
  FAct = actionGroup_->button(action)->text().remove(u'&');
  bbErrorAction->setToolTip(on ? Format(Tr("Disable %s on errors"), {FAct}) : QString());
}

void TDesktopIconDialog::bbErrorActionClick() {
  // The comparison covers both the "None" button and the -1 that checkedId() returns when nothing
  // is checked.
  if (actionGroup_->checkedId() <= saNone || !EditErrorActions) return;
  // ActErr is passed by reference and keeps the edited mask until Execute copies it into the
  // options.
  EditErrorActions(ScreenBottomRight(bbErrorAction), FAct, ActErr);
}

void TDesktopIconDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    ShowHelp(QStringLiteral("vk-dlink.html"), [](const QString& text) { ErrorDialog(text); });
    return;
  }
  // A labelled field without a hint of its own shows its label.
  QWidget* control = focusWidget();
  if (event->key() == Qt::Key_F11 && event->modifiers() == Qt::NoModifier && control && control->toolTip().isEmpty()) {
    // Only the first label whose buddy is the focused control is shown; if there is none, the key
    // goes on to the base class.
    for (QLabel* label : findChildren<QLabel*>())
      if (label->buddy() == control) {
        MessageDialog(label->text().remove(u'&'), mdtCustom);
        return;
      }
  }
  TCommonDialog::keyPressEvent(event);
}

bool EditShortcutOptions(const QString& aCaption, const QString& aTasks, const QString& aAutoTasks, QString& shortcut,
                         QString& description, QString& options, int& runAsStat, int& autoTask) {
  TDesktopIconDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aCaption, aTasks, aAutoTasks, shortcut, description, options, runAsStat, autoTask);
}

bool EditShortcut(const QString& aCaption, const QString& aTasks, const QString& aAutoTasks, QString& shortcut,
                  QString& description, QString& options, int8_t& runAsStat, int& autoTask) {
  // Execute needs an int reference, so the byte is widened here and narrowed again after OK. A
  // value of -1 stays -1, since Execute writes only 0 or 1 and only when the box was shown.
  int state = runAsStat;
  if (!EditShortcutOptions(aCaption, aTasks, aAutoTasks, shortcut, description, options, state, autoTask)) return false;
  runAsStat = int8_t(state);
  return true;
}
