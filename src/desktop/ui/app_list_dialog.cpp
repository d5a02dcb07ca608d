/*
 * Edits the user's list of programs in a modal dialog and adds such programs to a menu as actions.
 * Execute copies the caller's list into list_, the button handlers change that copy, and OK copies
 * it back. The handlers share one pattern: take the row from Selected, ask the user, change list_,
 * then call ShowList to rebuild the widget and select a row. Row numbers in lbApps and indexes in
 * list_ must therefore stay equal.
 */
#include "desktop/ui/app_list_dialog.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "platform/posix_file.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/show_message_dlg.h"
#include "widgets/text_dialogs.h"
#include "widgets/translate_component.h"

int TQMenuAppMenu::ItemCount() const { return int(menu_->actions().size()); }

// The action leaves the menu first and is deleted only when the menu is its parent; an action
// owned elsewhere stays with its owner. An empty menu is left as it is.
void TQMenuAppMenu::RemoveLast() {
  const QList<QAction*> actions = menu_->actions();
  if (actions.isEmpty()) return;
  QAction* last = actions.last();
  menu_->removeAction(last);
  // Other menus that show the same action drop it with it.
  if (last->parent() == menu_) delete last;
}

void TQMenuAppMenu::AddSeparator() { menu_->addSeparator(); }

// The name does double duty: it is the action's object name and the key given to ItemClick when
// the action is triggered.
void TQMenuAppMenu::AddItem(const QString& name, const QString& caption) {
  auto* action = new QAction(caption, menu_);
  action->setObjectName(name);
  // Names hold "&" as text, not as a shortcut mark.
  action->setText(QString(caption).replace(u'&', QStringLiteral("&&")));
  // The handler captures the list's address and a copy of the name, not this object. The list must
  // therefore live as long as the action can be triggered.
  const TAppList* list = &list_;
  QObject::connect(action, &QAction::triggered, action, [list, name] { list->ItemClick(name); });
  menu_->addAction(action);
}

TAppListDialog::TAppListDialog(QWidget* parent)
    : TCommonDialog(parent, {"add", "delete", "edit", "doc-open", "arrow-up", "arrow-down", "ok", "cancel"}) {
  setObjectName(QStringLiteral("AppListDialog"));
  auto* layout = new QVBoxLayout(this);
  auto* middle = new QHBoxLayout;
  lbApps = new QListWidget(this);
  lbApps->setObjectName(QStringLiteral("lbApps"));
  middle->addWidget(lbApps, 1);
  auto* side = new QVBoxLayout;
  btnAdd = AddButton(QStringLiteral("btnAdd"), DN_("Add"), QStringLiteral("add"), mrNone);
  btnAdd->setToolTip(DN_("Add application"));
  btnRemove = AddButton(QStringLiteral("btnRemove"), DN_("Remove"), QStringLiteral("delete"), mrNone);
  btnRemove->setToolTip(DN_("Remove application"));
  btnRename = AddButton(QStringLiteral("btnRename"), DN_("Rename"), QStringLiteral("edit"), mrNone);
  btnRename->setToolTip(DN_("Change description"));
  btnChange = AddButton(QStringLiteral("btnChange"), DN_("Change"), QStringLiteral("doc-open"), mrNone);
  btnChange->setToolTip(DN_("Choose another program"));
  for (QWidget* b : {btnAdd, btnRemove, btnRename, btnChange}) side->addWidget(b);
  side->addWidget(AddMoveGroup(DN_("Move entry"), false, UpBtn, DownBtn));
  side->addStretch(1);
  middle->addLayout(side);
  layout->addLayout(middle, 1);
  auto* pathLabel = new QLabel(DN_("Path:"), this);
  layout->addWidget(pathLabel);
  edPath = new QLineEdit(this);
  edPath->setObjectName(QStringLiteral("edPath"));
  // The path is for display; a different program is chosen through btnChange.
  edPath->setReadOnly(true);
  pathLabel->setBuddy(edPath);
  layout->addWidget(edPath);
  layout->addLayout(AddOkCancelRow());
  // The row is -1 when the list is cleared, and the path field is then emptied.
  connect(lbApps, &QListWidget::currentRowChanged, this, [this](int row) {
    edPath->setText(row >= 0 && row < list_.Count() ? list_.GetApp(row) : QString());
  });
  connect(btnAdd, &QPushButton::clicked, this, &TAppListDialog::AddClick);
  connect(btnRemove, &QPushButton::clicked, this, &TAppListDialog::RemoveClick);
  connect(btnRename, &QPushButton::clicked, this, &TAppListDialog::RenameClick);
  connect(btnChange, &QPushButton::clicked, this, &TAppListDialog::ChangeClick);
  connect(UpBtn, &QPushButton::clicked, this, [this] { Move(-1); });
  connect(DownBtn, &QPushButton::clicked, this, [this] { Move(1); });
  resize(460, 320);
  FinishCreate();
}

// The list is copied before ShowList, which fills the widget from list_. Any result other than
// mrOk returns false and leaves the caller's list as it was.
bool TAppListDialog::Execute(QPoint aPos, const QString& aTitle, const QString& appPath, TAppList& list) {
  setWindowTitle(aTitle);
  appPath_ = appPath;
  list_.Assign(list);
  ShowList(0);
  PlaceAt(aPos);
  if (RunModal() != mrOk) return false;
  list.Assign(list_);
  return true;
}

// The widget is rebuilt from list_ after each change. An index outside the list, such as -1 for an
// empty one, leaves no row chosen and clears the path.
void TAppListDialog::ShowList(int index) {
  lbApps->clear();
  for (const TAppDesc& app : list_.Items) lbApps->addItem(app.Caption);
  if (index >= 0 && index < list_.Count()) {
    lbApps->setCurrentRow(index);
    edPath->setText(list_.GetApp(index));
  } else {
    edPath->clear();
  }
}

// Qt can keep a current row that is not selected, so both are asked for. The handlers take -1 as
// "nothing to work on".
int TAppListDialog::Selected() const {
  const int row = lbApps->currentRow();
  return row >= 0 && row < list_.Count() && lbApps->currentItem() && lbApps->currentItem()->isSelected() ? row : -1;
}

QPoint TAppListDialog::InputPos(QWidget* button) const { return ScreenBottomLeft(button, QPoint(-100, 10)); }

QString TAppListDialog::SelectProgram(const QString& dir, const QString& file) {
  if (ChooseProgram) return ChooseProgram(dir, file);
  QFileDialog dialog(this, DialogsText("Select application"), dir);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // A chosen symbolic link keeps its own path instead of becoming the path of its target.
  dialog.setOption(QFileDialog::DontResolveSymlinks);
  dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
  if (!file.isEmpty()) dialog.selectFile(file);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

// The description goes both ways: the caller's text is the proposal, and the entered text replaces
// it. False means the user cancelled.
bool TAppListDialog::AskDescription(QWidget* button, const QString& program, QString& desc) {
  const QString title = Format(DialogsText("Application (%s)"), {ExtractFileName(program)});
  if (EnterDescription) return EnterDescription(InputPos(button), title, desc);
  return EditString(InputPos(button), title, DialogsText("Description:"), desc);
}

void TAppListDialog::AddClick() {
  const int sel = Selected();
  // The dialog opens beside the selected program, or in the folder given to Execute when no row is
  // selected.
  const QString dir = sel >= 0 ? ExtractFilePath(list_.GetApp(sel)) : appPath_;
  const QString program = SelectProgram(dir, QString());
  if (program.isEmpty()) return;
  QString desc = RemoveFileExt(ExtractFileName(program));
  if (!AskDescription(btnAdd, program, desc)) return;
  // AddApp's result is used as the row to select.
  ShowList(list_.AddApp(desc, program));
}

void TAppListDialog::RemoveClick() {
  const int sel = Selected();
  if (sel < 0) return;
  if (!ConfirmDialogAt(InputPos(btnRemove), Format(DialogsText("Remove application: \"%s\"?"), {list_.GetCaption(sel)})))
    return;
  list_.Items.erase(list_.Items.begin() + sel);
  // The count is already one lower here. Of three entries, removing index 0 selects 0 again and
  // removing index 2 selects 1; removing the sole entry gives -1, which clears the path.
  ShowList(sel < list_.Count() ? sel : list_.Count() - 1);
}

void TAppListDialog::RenameClick() {
  const int sel = Selected();
  if (sel < 0) return;
  QString desc = list_.GetCaption(sel);
  if (!AskDescription(btnRename, list_.GetApp(sel), desc)) return;
  list_.PutCaption(sel, desc);
  ShowList(sel);
}

// Both questions come before the first change, so cancelling either one leaves caption and program
// as they were. The proposed description is the new file's name, not the old caption.
void TAppListDialog::ChangeClick() {
  const int sel = Selected();
  if (sel < 0) return;
  const QString old = list_.GetApp(sel);
  const QString program = SelectProgram(ExtractFilePath(old), ExtractFileName(old));
  if (program.isEmpty()) return;
  QString desc = RemoveFileExt(ExtractFileName(program));
  if (!AskDescription(btnChange, program, desc)) return;
  list_.PutCaption(sel, desc);
  list_.PutApp(sel, program);
  ShowList(sel);
}

void TAppListDialog::Move(int delta) {
  const int sel = Selected();
  const int other = sel + delta;
  // The selection needs its own test: with no row, -1 + 1 gives 0, which would pass as a target.
  if (sel < 0 || other < 0 || other >= list_.Count()) return;
  std::swap(list_.Items[size_t(sel)], list_.Items[size_t(other)]);
  ShowList(other);
}

bool EditAppList(QPoint aPos, const QString& aTitle, const QString& appPath, TAppList& list) {
  TAppListDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aPos, aTitle, appPath, list);
}
