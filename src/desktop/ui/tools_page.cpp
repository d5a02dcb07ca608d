/*
 * Shows the lists of restore, verify and cleanup tasks and lets the user edit, order, run and
 * schedule them. One page class serves the three kinds; tables indexed by the kind supply names,
 * captions and operations. A page's data lives in three places: the list in the INI, the working
 * copy list_, and the list widget. ShowPage loads the INI list into list_, while ShowList stores
 * list_ to the INI and refills the widget, so a change to list_ needs ShowList before ShowPage or
 * it is lost. Current() holds the path that the buttons act on, and ShowInfo sets it from the
 * chosen entry.
 */
#include "desktop/ui/tools_page.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "desktop/main_state.h"
#include "app/tool_tasks.h"
#include "program/program_requests.h"
#include "desktop/ui/backup_page.h"
#include "desktop/ui/list_drawing.h"
#include "engine/core/prompter.h"
#include "foundation/long_path.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "foundation/system_errors.h"
#include "program/program_folders.h"
#include "program/program_ini.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "task/task_kinds.h"
#include "widgets/kt_buttons.h"

namespace {

// The object names of a kind's controls.
struct TKindNames {
  // Joined with "bb" and a button's own name to form its object name.
  const char* Prefix;  // "Rest": "bbRestNew" ...
  const char* List;
  const char* Task;
  const char* Mode;  // null: none
  const char* From;
  const char* To;  // null: none
  const char* Info;
  const char* Button;
  const char* ButtonCaption;
};
// Indexed by the TTaskKind value, so the rows must keep the order of that enumeration. Cleanup
// works on a single directory and therefore has null for the mode label and the second path.
const TKindNames kNames[] = {
    {"Rest", "lbMyRestores", "edRestTask", "laRestore", "edRestFrom", "edRestTo", "laRestInfo", "sbRestore",
     N_("Restore")},
    {"Verify", "lbMyVerify", "edVerifyTask", "laVerify", "edVerifyFrom", "edVerifyTo", "laVerifyInfo", "sbVerify",
     N_("Verify")},
    {"Clean", "lbMyCleanup", "edCleanTask", nullptr, "edCleanDir", nullptr, "laCleanInfo", "sbCleanup",
     N_("Cleanup")},
};

QLineEdit* ReadOnlyEdit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  // The main window decides whether it takes the tab key.
  edit->setReadOnly(true);
  return edit;
}

}  // namespace

TToolSubPage::TToolSubPage(TTaskKind kind, TMainState& state, QWidget* parent)
    : QWidget(parent), kind_(kind), state_(state) {
  Build();
}

// Builds the list and its buttons on the left and the details pane on the right. Controls without
// a name in the table are not created, and ShowInfo tests those pointers before using them.
void TToolSubPage::Build() {
  const TKindNames& n = kNames[kind_];
  const QString prefix = QString::fromLatin1(n.Prefix);
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(Tr(ToolPageInfo(kind_).ListCaption), this));
  lbList = new QListWidget(this);
  lbList->setObjectName(QString::fromLatin1(n.List));
  lbList->setItemDelegate(new TListDrawDelegate(lbList));
  lbList->setResizeMode(QListView::Adjust);
  left->addWidget(lbList, 1);
  // Focus given to the page goes to its list, so the arrow keys work at once.
  setFocusProxy(lbList);
  // Needed beside currentRowChanged, which stays silent when the row that is already current is
  // clicked again.
  connect(lbList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { EntryClick(lbList->row(item)); });
  // Covers selection by keyboard. filling_ shuts out the signals that ShowList causes while it
  // clears and refills the widget; without it, refilling would act like a click on an entry. Row
  // -1 means that nothing is current.
  connect(lbList, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!filling_ && row >= 0) EntryClick(row);
  });
  // ShowInfo makes the entry current first, because EditClick works on Current(). The item must
  // not be used after EditClick, which may refill the list and so delete it.
  connect(lbList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    ShowInfo(item->text());
    EditClick();
  });
  auto* buttons = new QGridLayout;
  int count = 0;
  // Adds a button to a grid of three columns in the order of the calls: "Up" is the fifth, so
  // count is 4 and it goes to row 1, column 1. For the prefix "Rest" its object name is
  // "bbRestUp".
  auto button = [&](const char* name, const QString& caption, void (TToolSubPage::*click)()) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QStringLiteral("bb") + prefix + QLatin1String(name));
    connect(b, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
    buttons->addWidget(b, count / 3, count % 3);
    ++count;
    return b;
  };
  button("New", Tr("New"), &TToolSubPage::NewClick);
  button("Open", Tr("Open"), &TToolSubPage::OpenClick);
  button("Edit", Tr("Edit"), &TToolSubPage::EditClick);
  button("Sort", Tr("Sort"), &TToolSubPage::SortClick);
  button("Up", Tr("Up"), &TToolSubPage::UpClick);
  button("Down", Tr("Down"), &TToolSubPage::DownClick);
  button("Remove", Tr("Remove"), &TToolSubPage::RemoveClick);
  button("RemAll", Tr("Remove all"), &TToolSubPage::RemAllClick);
  // These three are kept in fields because ShowInfo enables them according to the entry shown.
  bbShortcut = button("Shortcut", Tr("Shortcut"), &TToolSubPage::ShortcutClick);
  bbStart = button("Start", Tr("Start"), &TToolSubPage::StartClick);
  bbSchedule = button("Schedule", Tr("Task Scheduler"), &TToolSubPage::ScheduleClick);
  left->addLayout(buttons);
  layout->addLayout(left, 1);

  auto* pane = new QVBoxLayout;
  edTask = ReadOnlyEdit(n.Task, this);
  edTask->setToolTip(Tr(TaskKindInfo(kind_).Caption));
  pane->addWidget(edTask);
  if (n.Mode) {
    laMode = new QLabel(this);
    laMode->setObjectName(QString::fromLatin1(n.Mode));
    pane->addWidget(laMode);
  } else {
    pane->addWidget(new QLabel(Tr("Directory:"), this));
  }
  edFrom = ReadOnlyEdit(n.From, this);
  pane->addWidget(edFrom);
  if (n.To) {
    pane->addWidget(new QLabel(kind_ == tkRestore ? Tr("Restore to:") : Tr("Compare with:"), this));
    edTo = ReadOnlyEdit(n.To, this);
    pane->addWidget(edTo);
  }
  laInfo = new QLabel(this);
  laInfo->setObjectName(QString::fromLatin1(n.Info));
  laInfo->setWordWrap(true);
  laInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  pane->addWidget(laInfo, 1);
  layout->addLayout(pane, 1);
}

// Gives a reference to the real list, so changes through it reach the INI directly. Without an
// INI, a static list per kind takes its place; it lasts as long as the program and is shared by
// all pages of that kind.
TTaskList& TToolSubPage::IniList() {
  if (state_.Ini()) return ToolList(*state_.Ini(), kind_);
  static TTaskList none[3];
  return none[kind_];
}

// Returned by reference, as callers also assign through it. With Tools the path is shared through
// the main state, otherwise it belongs to this page.
QString& TToolSubPage::Current() { return state_.Tools() ? state_.Tools()->Current[kind_] : ownCurrent_; }

// Writes list_ back and rebuilds the widget from it. The details pane is left alone, which is
// enough after sorting or moving; callers that change the current task go on to ShowPage.
void TToolSubPage::ShowList() {
  list_.Store(IniList());
  CutToolList(IniList());
  // Clearing the widget and setting its row both send currentRowChanged; the flag has to cover the
  // two steps.
  filling_ = true;
  lbList->clear();
  for (int i = 0; i < list_.Count(); ++i) lbList->addItem(list_.Text(i));
  if (list_.Current() >= 0) lbList->setCurrentRow(list_.Current());
  filling_ = false;
}

int TToolSubPage::SelectedRow() const { return list_.Current(); }

// Reloads the page from the INI and returns whether it has entries. An empty list also refreshes
// the pane, with an empty entry.
bool TToolSubPage::ShowPage() {
  CutToolList(IniList());
  list_.Load(IniList());
  if (list_.Count() == 0) {
    ShowList();
    ShowInfo(QString());
    return false;
  }
  // Looks for the current task among the entries; if it is not listed, for instance after its
  // removal, the first entry is taken.
  int row = list_.IndexOfTask(TaskNameInFolder(Current()));
  if (row < 0) row = 0;
  // Selected in list_ before ShowList, which takes the widget's row from there.
  list_.SelectOnly(row);
  ShowList();
  ShowInfo(list_.Text(row));
  return true;
}

// Reads the task file of the entry into pane_ and shows it. It also sets Current(), so showing an
// entry is what directs Edit, Start and the other buttons to it.
bool TToolSubPage::ShowInfo(const QString& entry) {
  pane_ = ReadToolPane(kind_, entry, VkSettings);
  Current() = pane_.Path;
  edTask->setText(pane_.Name);
  edTask->setToolTip(pane_.Exists ? pane_.Path : Tr(TaskKindInfo(kind_).Caption));
  if (laMode) laMode->setText(pane_.ModeLabel);
  edFrom->setText(pane_.From);
  if (edTo) edTo->setText(pane_.To);
  laInfo->setText(pane_.Info);
  bbStart->setEnabled(pane_.Exists);
  bbShortcut->setEnabled(pane_.Exists);
  // The ScheduleTask handler is tested at this moment; if it is set later, the button stays
  // disabled until an entry is shown again.
  bbSchedule->setEnabled(pane_.Exists && ScheduleTask);
  return pane_.Exists;
}

// Handles a chosen row. A restore task whose file is gone is reported and dropped from the list;
// for the other kinds the entry stays, and ShowInfo disables the buttons that need the file.
void TToolSubPage::EntryClick(int row) {
  if (row < 0 || row >= list_.Count()) return;
  list_.SelectOnly(row);
  const QString entry = list_.Text(row);
  QString path;
  ExpandTaskPath(entry, TaskFileExt(kind_), path);
  if (kind_ == tkRestore && !FileExistsXL(path)) {
    if (state_.Prompts()) state_.Prompts()->ShowError(FileNotFoundText(path), 0);
    // Removed from the INI list itself, then reloaded by ShowPage. Calling ShowList first would
    // store the old list_ and bring the entry back.
    RemoveToolTask(IniList(), entry);
    ShowPage();
    return;
  }
  ShowInfo(entry);
}

// Takes over the file returned by the New or Edit operation; an empty name leaves the page
// unchanged. Current() is set before ShowPage, which selects the entry by it.
void TToolSubPage::TakeSaved(const QString& file) {
  if (file.isEmpty()) return;
  Current() = file;
  AddToolTask(IniList(), file, 0);
  ShowPage();
}

void TToolSubPage::NewClick() {
  // The operations are optional, so both the Tools object and the single function are tested
  // before the call.
  if (!state_.Tools() || !state_.Tools()->Ops(kind_).New) return;
  TakeSaved(state_.Tools()->Ops(kind_).New(state_.CurrentTask));
}

void TToolSubPage::EditClick() {
  if (!state_.Tools() || !state_.Tools()->Ops(kind_).Edit || Current().isEmpty()) return;
  TakeSaved(state_.Tools()->Ops(kind_).Edit(Current()));
}

void TToolSubPage::OpenClick() {
  // Starts in the folder of the current task, or in the general task folder when there is none or
  // it no longer exists.
  QString dir = ExtractFilePath(Current());
  if (dir.isEmpty() || !DirectoryExistsXL(dir)) dir = TaskFolder;
  QStringList files;
  const QString ext = QString::fromLatin1(TaskKindInfo(kind_).Extension);
  // A handler set from outside replaces the file dialog; either way an empty list means nothing
  // was chosen.
  if (ChooseFiles) {
    files = ChooseFiles(dir);
  } else {
    // Qt wants the pattern in brackets, so the bar in the filter text is replaced: "Tasks|*.abc"
    // becomes "Tasks (*.abc);;all (*)".
    QFileDialog dialog(this, Tr(ToolKindInfo(kind_).LoadTitle), dir,
                       Format(Tr(ToolKindInfo(kind_).TaskFilter), {ext}).replace(u'|', QStringLiteral(" (")) +
                           QStringLiteral(");;") + Tr("all") + QStringLiteral(" (*)"));
    dialog.setObjectName(QStringLiteral("OpenToolTasksDialog"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDefaultSuffix(ext);
    if (dialog.exec() == QDialog::Accepted) files = dialog.selectedFiles();
  }
  if (files.isEmpty()) return;
  std::reverse(files.begin(), files.end());  // the dialog's last file first
  Current() = list_.OpenFiles(files);
  // Stores the opened files first; ShowPage alone would reload the INI list and lose them.
  ShowList();
  ShowPage();
}

// Without a prompter the question is skipped and the sort goes ahead; the same holds for the two
// remove commands.
void TToolSubPage::SortClick() {
  if (state_.Prompts() && !state_.Prompts()->Confirm(QString(), Tr("Sort tasks alphabetically?"), true)) return;
  if (list_.Current() < 0 && list_.Count() > 0) list_.SelectOnly(0);
  list_.Sort();
  ShowList();
}

void TToolSubPage::UpClick() {
  if (list_.Current() <= 0) return;
  // Reduces the selection to the current row, so that row alone moves. The first row, at 0, and no
  // row, at -1, have been turned away above.
  list_.SelectOnly(list_.Current());
  list_.MoveUp();
  ShowList();
}

void TToolSubPage::DownClick() {
  // In a list of five the last row is 4, which equals Count() - 1 and can't move further down.
  if (list_.Current() < 0 || list_.Current() >= list_.Count() - 1) return;
  list_.SelectOnly(list_.Current());
  list_.MoveDown();
  ShowList();
}

void TToolSubPage::RemoveClick() {
  if (list_.Current() < 0) return;
  if (state_.Prompts() && !state_.Prompts()->Confirm(QString(), Tr("Remove selected items from list?"), true)) return;
  list_.SelectOnly(list_.Current());
  // Gives the position of the entry to show next, or a negative value when there is none; then
  // next stays empty and so does Current(). ShowPage selects by that path.
  const int at = list_.RemoveSelected();
  QString next;
  if (at >= 0)
    ExpandTaskPath(list_.Text(at), TaskFileExt(kind_), next);
  Current() = next;
  ShowList();
  ShowPage();
}

void TToolSubPage::RemAllClick() {
  if (state_.Prompts() && !state_.Prompts()->Confirm(QString(), Tr("Remove all items from list?"), false)) return;
  list_.Clear();
  ShowList();
  ShowPage();
}

void TToolSubPage::StartClick() {
  if (!state_.Tools() || !state_.Tools()->Ops(kind_).Start || Current().isEmpty()) return;
  const TToolPageInfo& info = ToolPageInfo(kind_);
  // The question is asked when the kind has one and a prompter exists; otherwise the task starts
  // at once.
  if (info.StartQuestion && state_.Prompts() &&
      !state_.Prompts()->Confirm(QString(), Format(Tr(info.StartQuestion), {ExtractFileName(Current())}), true))
    return;
  const TBuResult result =
      state_.Tools()->Ops(kind_).Start(Current(), VkSettings.ViewSettings.AutoWaitTime, 0, iaPrompt);
  // Success and error end here; any other result is passed to the main state, which carries it
  // out.
  if (result != brOK && result != brError) state_.PerformAction(result);
}

void TToolSubPage::ScheduleClick() {
  if (ScheduleTask && !Current().isEmpty()) ScheduleTask(kind_, Current());
}

void TToolSubPage::ShortcutClick() {
  if (Current().isEmpty()) return;
  const TToolPageInfo& info = ToolPageInfo(kind_);
  const QString name = RemoveFileExt(ExtractFileName(Current()));
  const QString link = ToolShortcutFile(kind_, Current());
  // An existing link file changes the question from creating to replacing, so the user knows that
  // a shortcut will be overwritten.
  const QString question =
      FileExistsXL(link) ? Format(Tr("Replace existing desktop shortcut \"%s\"?"), {QLatin1String(info.ShortcutPrefix) + name})
                       : Format(Tr("Create desktop shortcut for \"%s\"?"), {name});
  if (state_.Prompts() && !state_.Prompts()->Confirm(Tr(TaskKindInfo(kind_).Caption), question, true)) return;
  // The link needs the program's path; when ProgramFile is empty, Qt's path of the running program
  // is used. A result other than 0 is a system error code, which is turned into text for the
  // message.
  const int code = CreateToolShortcut(kind_, Current(),
                                      ProgramFile.isEmpty() ? QCoreApplication::applicationFilePath() : ProgramFile);
  if (code != 0 && state_.Prompts())
    state_.Prompts()->ShowError(Tr("Error creating desktop shortcut!") + u'\n' + SystemErrorMessage(code), 0);
}

// Creates a button and a page for each tool kind. The pages go into the stack in the order of
// kToolKinds, which must match the enumeration values, because ShowSubPage and Shown convert
// between index and kind by a cast.
TToolPages::TToolPages(TMainState& state, TLogRequests* program, QWidget* parent)
    : QWidget(parent), state_(state), program_(program) {
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  pcTools = new QStackedWidget(this);
  pcTools->setObjectName(QStringLiteral("pcTools"));
  for (TTaskKind kind : kToolKinds) {
    auto* button = new TKtSpeedButton(this);
    button->setObjectName(QString::fromLatin1(kNames[kind].Button));
    button->setText(Tr(kNames[kind].ButtonCaption));
    button->SetGroupIndex(2);
    // The kind is captured by value, as the loop variable is gone when the button is clicked.
    connect(button, &QToolButton::clicked, this, [this, kind] { ShowSubPage(kind); });
    row->addWidget(button);
    sbKind[kind] = button;
    sub_[kind] = new TToolSubPage(kind, state, pcTools);
    pcTools->addWidget(sub_[kind]);
  }
  row->addStretch(1);
  sbViewLog = new QPushButton(Tr("Show log"), this);
  sbViewLog->setObjectName(QStringLiteral("sbViewLog"));
  connect(sbViewLog, &QPushButton::clicked, this, [this] { ViewLogClick(); });
  row->addWidget(sbViewLog);
  layout->addLayout(row);
  layout->addWidget(pcTools, 1);
}

TToolPages::~TToolPages() = default;

TTaskKind TToolPages::Shown() const { return TTaskKind(pcTools->currentIndex()); }

// Presses the kind's button, brings its page forward and reloads it; returns false when that list
// is empty. The pane is read after ShowPage, which is what fills it.
bool TToolPages::ShowSubPage(TTaskKind kind) {
  sbKind[kind]->SetDown(true);
  pcTools->setCurrentIndex(int(kind));
  const bool any = sub_[kind]->ShowPage();
  if (sub_[kind]->Pane().Exists)
    sbViewLog->setToolTip(Tr("Show log file") + QStringLiteral(":\n") + sub_[kind]->Pane().LogFile);
  return any;
}

// Works on the pane of the visible page and does nothing when its task file does not exist or no
// program object was given.
void TToolPages::ViewLogClick() {
  const TToolPane& pane = sub_[Shown()]->Pane();
  // Beside a shown window the viewer stays open; else it waits to be closed.
  if (pane.Exists && program_) program_->ShowLog(pane.LogFile, !window()->isVisible(), true);
}
