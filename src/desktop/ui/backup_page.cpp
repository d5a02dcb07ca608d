/*
 * Shows a list of backup tasks beside a pane that describes the current one, and lets the user
 * start, edit, sort and remove tasks and open their logs. list_ is the model behind the list
 * widget: handlers copy the widget's selection into it with TakeSelection, change it, and then
 * ShowList refills the widget and stores the entries in the program INI. ShowTaskInfo reads a task
 * file into info_, sets state_.CurrentTask and derives the pane's texts and button states from
 * both; SelectCurrentTask leads there after the list has changed. A single task starts directly
 * through the main form, while several run either in a parallel runner polled by runWatch_ or in
 * one child process that gets all their files.
 */
#include "desktop/ui/backup_page.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "desktop/main_state.h"
#include "app/run_tasks.h"
#include "sched_tasks/sched_task_kinds.h"
#include "desktop/ui/list_drawing.h"
#include "program/program_requests.h"
#include "editor/ui/log_dialog.h"
#include "backup/backup_form.h"
#include "engine/core/prompter.h"
#include "engine/net/ftp_params.h"
#include "foundation/comma_text.h"
#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "platform/child_process.h"
#include "platform/mount_watch.h"
#include "platform/posix_file.h"
#include "program/auto_task.h"
#include "program/program_folders.h"
#include "program/program_ini.h"
#include "program/program_texts.h"
#include "program/program_values.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "run/destination_info.h"
#include "run/log_names.h"
#include "run/run_log.h"
#include "run/run_texts.h"
#include "widgets/style_utils.h"
#include "task/task_kinds.h"

namespace {

// Takes red from the lowest byte and blue from the third, the reverse of Qt's own packed colours:
// 0x0000FF gives pure red and 0xFF0000 pure blue. Bits above the low 24 are masked away.
QColor BgrColor(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// The list "My backup tasks": texts 5 pixels from the left; comment lines bold
// in the preference's colours, swapped when selected; task entries in the
// window's colours or the lists' selection colours.
class TBackupListDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Paints the row completely without calling the base class, so a new item property such as an
  // icon or a check mark would not appear until it is drawn here.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    QColor bg = selected ? ListSelectionColor() : option.palette.color(QPalette::Base);
    QColor fg = selected ? ListSelectionTextColor() : option.palette.color(QPalette::Text);
    QFont font = option.font;
    if (index.data(kCommentRole).toBool()) {
      bg = BgrColor(VkSettings.ViewSettings.ComBgCol);
      fg = BgrColor(VkSettings.ViewSettings.ComFgCol);
      if (selected) std::swap(bg, fg);
      font.setBold(true);
    }
    // The view uses one painter for its rows, so the pen and the bold font set below have to be
    // undone by restore, or they would carry over into the next row.
    painter->save();
    painter->fillRect(option.rect, bg);
    painter->setPen(fg);
    painter->setFont(font);
    painter->drawText(option.rect.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    if (option.state & QStyle::State_HasFocus) {
      QStyleOptionFocusRect focus;
      // Only the common QStyleOption part (rectangle, state, palette) is copied. The view item
      // option and the focus option are sibling types with no assignment between them, hence the
      // qualified call.
      focus.QStyleOption::operator=(option);
      focus.backgroundColor = bg;
      QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter);
    }
    painter->restore();
  }
  // Measures every row in bold, because comment rows are painted bold and bold text is wider. The
  // added 5 pixels match the left offset used in paint; change both together.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem bold(option);
    bold.font.setBold(true);
    return QStyledItemDelegate::sizeHint(bold, index) + QSize(5, 0);
  }
  static constexpr int kCommentRole = Qt::UserRole + 1;
};

}  // namespace

// The destination line: the button face, and the text at 1, 1 in the colour
// of the destination's state (green local, blue server or FTP, red not
// available; lighter shades in a styled look, read when it paints).
class TDestinationLine : public QLabel {
 public:
  using QLabel::QLabel;
  // The state indexes the three-colour tables in TextColor, so it has to lie between 0 and 2.
  // Those tables rely on the constants running in the order local, server, not available.
  void SetState(int destState) {
    state_ = destState;
    update();
  }
  QColor TextColor() const {
    static const QColor plain[] = {QColor(0, 128, 0), QColor(0, 0, 255), QColor(255, 0, 0)};
    static const QColor styled[] = {QColor(144, 238, 144), QColor(173, 216, 230), QColor(255, 160, 122)};
    return (IsStyled() ? styled : plain)[state_];
  }

 protected:
  // Draws the text itself instead of calling QLabel, so the label's own alignment has no effect on
  // the picture. The word wrap set in BuildTaskPane still matters for the height the layout gives
  // the line, and the wrap flag here has to agree with it.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setPen(TextColor());
    painter.drawText(rect().adjusted(1, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
  }

 private:
  int state_ = dsLocal;
};

namespace {
// The images of imgMode by TTaskPaneInfo::ModeImage, then those of the options.
const QStringList kImageNames = {QStringLiteral("task-encrypt"), QStringLiteral("task-compress"),
                                 QStringLiteral("task-encrypt-compress"), QStringLiteral("task-user"),
                                 QStringLiteral("task-exec"), QStringLiteral("task-mail"),
                                 QStringLiteral("task-security"), QStringLiteral("task-scheduled")};
// Indexed by ModeImage just like the first three image names, so both lists must keep the same
// order. The texts stay untranslated here and go through Tr when ShowTaskInfo sets the tooltip.
const char* const kModeHints[] = {N_("Encrypt files"), N_("Compress files"), N_("Encrypt and compress files")};
}  // namespace

TBackupPage::TBackupPage(TMainState& state, TLogRequests* program, QWidget* parent)
    : QWidget(parent), state_(state), program_(program), images_(kImageNames) {
  // The icons are loaded before Build, since BuildImageRow already takes its pictures from
  // images_.
  LoadSvgIcons({&images_});
  Build();
  // The timer is only configured here. It starts when a parallel run begins and is stopped by
  // WatchRunTasks once the runner has ended, so an idle page does no polling.
  runWatch_.setInterval(100);
  connect(&runWatch_, &QTimer::timeout, this, [this] { WatchRunTasks(); });
  // When the watch reports a change, the current task is read again, so its destination line can
  // turn from available to not available or back. Nothing happens while the window is hidden or
  // the current row is a comment.
  mounts_ = std::make_unique<TMountWatch>([this] {
    const int current = list_.Current();
    if (window()->isVisible() && current >= 0 && !list_.IsComment(current)) ShowTaskInfo(list_.Text(current));
  });
}

// A busy parallel runner waits here for its children.
TBackupPage::~TBackupPage() = default;

void TBackupPage::Build() {
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(BuildTaskList(), 2);
  layout->addLayout(BuildTaskPane(), 3);
  BuildMenuActions();
}

// "My backup tasks:" with its buttons.
QVBoxLayout* TBackupPage::BuildTaskList() {
  auto* left = new QVBoxLayout;
  auto* laMyBackups = new QLabel(Tr("My backup tasks:"), this);
  laMyBackups->setObjectName(QStringLiteral("laMyBackups"));
  left->addWidget(laMyBackups);
  lbMyBackups = new QListWidget(this);
  lbMyBackups->setObjectName(QStringLiteral("lbMyBackups"));
  lbMyBackups->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lbMyBackups->setItemDelegate(new TBackupListDelegate(lbMyBackups));
  left->addWidget(lbMyBackups, 1);
  setFocusProxy(lbMyBackups);  // the page's focus is the list's
  connect(lbMyBackups, &QListWidget::itemSelectionChanged, this, [this] {
    // ShowList clears and refills the widget, and that fires this signal while the widget holds
    // fewer rows than list_. TakeSelection would then ask for rows that do not exist yet and
    // dereference null items, so the signal is ignored during a fill.
    if (filling_) return;
    TakeSelection();
    const int row = lbMyBackups->currentRow();
    // The pane follows the current row only when that row is a selected task, and it is emptied
    // only when nothing is selected. Selecting just a comment therefore leaves the previous task
    // in the pane and in state_.CurrentTask.
    if (row >= 0 && !list_.IsComment(row) && list_.IsSelected(row))
      ShowTaskInfo(list_.Text(row));
    else if (list_.Selected().isEmpty())
      ShowTaskInfo(QString());
  });
  connect(lbMyBackups, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { EditEntry(lbMyBackups->row(item)); });
  left->addLayout(BuildListButtons());
  return left;
}

// The list's buttons, three to a row.
QGridLayout* TBackupPage::BuildListButtons() {
  auto* buttons = new QGridLayout;
  int n = 0;
  // Places the buttons in call order: the fifth call has n = 4 and lands in row 1, column 1. The
  // click argument may be a member function or a lambda taking the page, as std::invoke accepts
  // both; the button is returned for callers that must enable or disable it later.
  auto button = [&](const char* name, const QString& caption, auto click) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    connect(b, &QPushButton::clicked, this, [this, click] { std::invoke(click, *this); });
    buttons->addWidget(b, n / 3, n % 3);
    ++n;
    return b;
  };
  button("bbBuOpen", Tr("Open"), &TBackupPage::bbBuOpenClick);
  button("bbBuNew", Tr("New"), &TBackupPage::bbBuNewClick);
  bbBuEdit = button("bbBuEdit", Tr("Edit"), [](TBackupPage& p) { p.EditCurrentTask(0); });
  button("bbBuRemove", Tr("Remove"), &TBackupPage::bbBuRemoveClick);
  button("bbBuRemAll", Tr("Remove all"), &TBackupPage::bbBuRemAllClick);
  button("bbBuSort", Tr("Sort"), &TBackupPage::bbBuSortClick);
  button("bbBuUp", Tr("Up"), &TBackupPage::bbBuUpClick);
  button("bbBuDown", Tr("Down"), &TBackupPage::bbBuDownClick);
  button("bbComment", Tr("Comment"), &TBackupPage::bbCommentClick);
  bbBuShortcut = button("bbBuShortcut", Tr("Shortcut"), &TBackupPage::bbBuShortcutClick);
  bbBuViewLog = button("bbBuViewLog", Tr("Show log"), &TBackupPage::bbBuViewLogClick);
  // Enabled once the schedule page binds them; the scheduler button with the scheduler page.
  bbBuAddSched = button("bbBuAddSched", Tr("Add time schedule"), [](TBackupPage& p) {
    if (p.AddTimeSchedule && !p.state_.CurrentTask.isEmpty())
      p.AddTimeSchedule(p.bbBuAddSched->mapToGlobal(QPoint(0, p.bbBuAddSched->height())), p.state_.CurrentTask);
  });
  bbBuEditSched = button("bbBuEditSched", Tr("Edit time schedule"), &TBackupPage::bbBuEditScheduleClick);
  bbBuScheduler = button("bbBuScheduler", Tr("Task Scheduler"), &TBackupPage::bbBuSchedulerClick);
  for (QPushButton* b : {bbBuAddSched, bbBuEditSched, bbBuScheduler}) b->setEnabled(false);
  return buttons;
}

// What the pane shows of the current task, and "Start backup".
QVBoxLayout* TBackupPage::BuildTaskPane() {
  auto* pane = new QVBoxLayout;
  pane->addLayout(BuildNameRow());
  meBackupDesc = new QPlainTextEdit(this);
  meBackupDesc->setObjectName(QStringLiteral("meBackupDesc"));
  meBackupDesc->setReadOnly(true);
  // Three whole lines whatever else the pane holds (longer texts wrap in
  // other languages); a fourth brings the scroll bar.
  meBackupDesc->setFixedHeight(std::max(70, meBackupDesc->fontMetrics().lineSpacing() * 3 +
                                                2 * int(meBackupDesc->document()->documentMargin()) +
                                                2 * meBackupDesc->frameWidth()));
  pane->addWidget(meBackupDesc);
  auto label = [&](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    pane->addWidget(l);
    return l;
  };
  pane->addLayout(BuildImageRow());
  pane->addWidget(new QLabel(Tr("Destination:"), this));
  edBuDest = new QLineEdit(this);
  edBuDest->setObjectName(QStringLiteral("edBuDest"));
  edBuDest->setReadOnly(true);
  pane->addWidget(edBuDest);
  pbInfo = new TDestinationLine(this);
  pbInfo->setObjectName(QStringLiteral("pbInfo"));
  pbInfo->setWordWrap(true);
  pane->addWidget(pbInfo);
  laBuMethod = label("laBuMethod");
  laBuSync = label("laBuSync");
  paTaskLog = label("paTaskLog");
  laLastBuTime = label("laLastBuTime");
  lbTimeSched = new QListWidget(this);
  lbTimeSched->setObjectName(QStringLiteral("lbTimeSched"));
  lbTimeSched->setItemDelegate(new TListDrawDelegate(lbTimeSched));
  lbTimeSched->setResizeMode(QListView::Adjust);
  lbTimeSched->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lbTimeSched->setMaximumHeight(lbTimeSched->fontMetrics().height() * 3 + 8);
  lbTimeSched->setEnabled(false);
  connect(lbTimeSched, &QListWidget::itemDoubleClicked, this, [this] { bbBuEditScheduleClick(); });
  pane->addWidget(lbTimeSched);
  // A scroll area receives its mouse events on the viewport, not on the widget itself, so the
  // filter has to sit there for eventFilter to see the double-click.
  meBackupDesc->viewport()->installEventFilter(this);
  // A plain label has no click signal. The filter turns mouse and key events into one, and the Tab
  // focus policy set below is what lets the keyboard reach the label at all.
  paTaskLog->installEventFilter(this);
  paTaskLog->setFocusPolicy(Qt::TabFocus);
  paTaskLog->setCursor(Qt::PointingHandCursor);
  pane->addStretch(1);
  bbBuStart = new QPushButton(Tr("Start backup "), this);
  bbBuStart->setObjectName(QStringLiteral("bbBuStart"));
  connect(bbBuStart, &QPushButton::clicked, this, [this] { bbBuStartClick(); });
  pane->addWidget(bbBuStart);
  return pane;
}

// The task's name in bold, and the button to its errors.
QHBoxLayout* TBackupPage::BuildNameRow() {
  auto* nameRow = new QHBoxLayout;
  laBackupName = new QLabel(this);
  sbErrorStatus = new QToolButton(this);
  sbErrorStatus->setObjectName(QStringLiteral("sbErrorStatus"));
  sbErrorStatus->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
  sbErrorStatus->setToolTip(Tr("Errors have occurred"));
  sbErrorStatus->setAutoRaise(true);
  sbErrorStatus->setVisible(false);
  connect(sbErrorStatus, &QToolButton::clicked, this, [this] { sbErrorStatusClick(); });
  laBackupName->setObjectName(QStringLiteral("laBackupName"));
  QFont bold = laBackupName->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  laBackupName->setFont(bold);
  nameRow->addWidget(laBackupName, 1);
  nameRow->addWidget(sbErrorStatus);
  return nameRow;
}

// The images of the task's mode and options.
QHBoxLayout* TBackupPage::BuildImageRow() {
  // The mode image edits the mode settings, the option images the options.
  auto* imageRow = new QHBoxLayout;
  // Builds a hidden tool button. An index of -1 leaves it without a picture, which suits imgMode:
  // its icon and hint depend on the task and are set by ShowTaskInfo before it becomes visible.
  // The accessible name repeats the hint because the button has no text.
  auto image = [&](const char* name, int index, const QString& hint, auto click) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setIconSize(QSize(24, 24));
    b->setCursor(Qt::PointingHandCursor);
    if (index >= 0) b->setIcon(images_.Icon(kImageNames[index]));
    b->setToolTip(hint);
    b->setAccessibleName(hint);
    b->setVisible(false);
    connect(b, &QToolButton::clicked, this, click);
    imageRow->addWidget(b);
    return b;
  };
  imgMode = image("imgMode", -1, QString(), [this] { EditTaskSettings(); });
  imgUser = image("imgUser", 3, Tr("Other user"), [this] { EditTaskOptions(); });
  imgExec = image("imgExec", 4, Tr("Programs"), [this] { EditTaskOptions(); });
  imgMail = image("imgMail", 5, Tr("Mail"), [this] { EditTaskOptions(); });
  imgSec = image("imgSec", 6, Tr("Security copies"), [this] { EditTaskOptions(); });
  // schedTag_ is read at the moment of the click, so the button opens the scheduled task found by
  // the latest ShowTaskInfo, not the one known when the page was built.
  imgSched = image("imgSched", 7, Tr("Scheduled task"), [this] {
    if (ShowScheduledTask) ShowScheduledTask(schedTag_);
  });
  imageRow->addStretch(1);
  return imageRow;
}

// The page's items of the main window's menu.
void TBackupPage::BuildMenuActions() {
  auto action = [this](const char* name, const QString& caption, auto click) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, click);
    return a;
  };
  pmiStartTasks = action("pmiStartTasks", Tr("Start selected backup tasks"), [this] { bbBuStartClick(); });
  pmiEditTask = action("pmiEditTask", Tr("Edit selected backup task"), [this] { EditCurrentTask(0); });
  pmiEditLogSettings = action("pmiEditLogSettings", Tr("Edit log settings ..."), [this] { EditLogSettings(); });
  pmiPostwardenNewTask = action("pmiPostwardenNewTask", Tr("New backup of the Postwarden profile ..."),
                                [this] { pmiPostwardenNewTaskClick(); });
  // These three act on the current task and stay disabled until ShowTaskInfo has read one. The
  // new-profile action needs no current task, so it is left enabled.
  for (QAction* a : {pmiStartTasks, pmiEditTask, pmiEditLogSettings}) a->setEnabled(false);
}

QList<QAction*> TBackupPage::MenuActions() const {
  return {pmiStartTasks, pmiEditTask, pmiEditLogSettings, pmiPostwardenNewTask};
}

// Without a program INI the list keeps its present entries. With one, ShowList also stores the
// entries straight back after the load.
void TBackupPage::LoadList() {
  if (state_.Ini()) list_.Load(state_.Ini()->BackupList);
  ShowList();
}

void TBackupPage::StoreList() {
  if (state_.Ini()) list_.Store(state_.Ini()->BackupList);
}

// Rebuilds the widget from list_, so a change to list_ that is not followed by this call is
// neither visible nor saved. Any selection made in the widget since the last TakeSelection is lost
// here, which is why handlers take it over first.
void TBackupPage::ShowList() {
  filling_ = true;
  lbMyBackups->clear();
  for (int i = 0; i < list_.Count(); ++i) {
    auto* item = new QListWidgetItem(list_.Text(i), lbMyBackups);
    item->setData(TBackupListDelegate::kCommentRole, list_.IsComment(i));
    item->setSelected(list_.IsSelected(i));
  }
  // NoUpdate moves only the current row. Without it, an extended-selection list would select that
  // row alone and discard the selection restored in the loop.
  if (list_.Current() >= 0) lbMyBackups->setCurrentRow(list_.Current(), QItemSelectionModel::NoUpdate);
  filling_ = false;
  StoreList();
}

// Matches widget rows to list_ entries purely by position, so both must have the same length and
// order. Call it before changing list_; after a change it is valid again only once ShowList has
// run.
void TBackupPage::TakeSelection() {
  for (int i = 0; i < list_.Count(); ++i) list_.Select(i, lbMyBackups->item(i)->isSelected());
  list_.SetCurrent(lbMyBackups->currentRow());
}

// Tells three cases apart: no task (Found is false), a file that is there but cannot be read
// (Found without Read), and a task that was read. CurrentTask keeps its path in the second case
// too, while the name line shows an error. Returns true only for the third case.
bool TBackupPage::ShowTaskInfo(const QString& entry) {
  // The query belongs to the previous task's destination, so it is cancelled before anything about
  // the new task is filled in.
  netVolume_.Cancel();
  info_ = {};
  QString path;
  if (!entry.isEmpty()) {
    ExpandTaskPath(entry, QLatin1String(TaskKindInfo(tkBackup).Extension), path);
    info_ = ReadTaskPaneInfo(path, VkSettings.LogSettings);
  }
  state_.CurrentTask = info_.Found ? path : QString();
  laBackupName->setText(info_.Found && !info_.Read ? Tr("Error reading backup task!") : info_.Name);
  laBackupName->setToolTip(info_.Read ? state_.CurrentTask : QString());
  meBackupDesc->setPlainText(info_.Description.join(u'\n'));
  meBackupDesc->setVerticalScrollBarPolicy(info_.Description.size() < 4 ? Qt::ScrollBarAlwaysOff
                                                                        : Qt::ScrollBarAlwaysOn);
  meBackupDesc->moveCursor(QTextCursor::Start);
  // A negative ModeImage means there is no mode picture, and it must not be used as an index. A
  // value of 1, for example, picks "task-compress" and the hint "Compress files".
  if (info_.ModeImage >= 0) {
    imgMode->setIcon(images_.Icon(kImageNames[info_.ModeImage]));
    imgMode->setToolTip(Tr(kModeHints[info_.ModeImage]));
    imgMode->setAccessibleName(imgMode->toolTip());
  }
  imgMode->setVisible(info_.ModeImage >= 0);
  imgUser->setVisible(info_.UserImage);
  imgExec->setVisible(info_.ExecImage);
  imgMail->setVisible(info_.MailImage);
  imgSec->setVisible(info_.SecImage);
  // No scheduled task names the file while the Task Scheduler cannot be asked.
  schedTag_ = info_.Read && SchedIndexOf ? SchedIndexOf(state_.CurrentTask) : -1;
  imgSched->setVisible(schedTag_ >= 0);
  edBuDest->setText(info_.Destination);
  edBuDest->setToolTip(info_.DirSummary);
  edBuDest->setPlaceholderText(info_.Read ? Tr("Destination") + QStringLiteral(": ") + info_.Destination : QString());
  laBuMethod->setText(info_.Method);
  laBuMethod->setToolTip(info_.DirSummary);
  laBuSync->setText(info_.Sync);
  paTaskLog->setText(info_.LogText);
  laLastBuTime->setText(info_.LastBackup);
  QString line;
  int destState = dsLocal;
  if (info_.Read) {
    if (info_.FtpBackup) {
      // An FTP destination borrows the server colour, but its text is fixed and netVolume_ is not
      // started for it.
      line = Tr("Backup destination on FTP server");
      destState = dsServer;
    } else {
      line = GetDestinationInfo(info_.DestPath, VkSettings.LogSettings, destState);
      // Only a destination that GetDestinationInfo reports as a server gets a volume query. Until
      // an answer arrives, the line keeps the text returned by that call.
      if (destState == dsServer) netVolume_.Start(info_.DestPath);
    }
  }
  pbInfo->setText(line);
  pbInfo->SetState(destState);
  // Editing is blocked only for a file that was found but could not be read. With no task at all
  // the button stays enabled, because EditCurrentTask then creates a new one.
  bbBuEdit->setEnabled(!(info_.Found && !info_.Read));
  bbBuStart->setEnabled(info_.Read);
  bbBuShortcut->setEnabled(info_.Read);
  bbBuViewLog->setEnabled(info_.Read);
  pmiStartTasks->setEnabled(info_.Read);
  pmiEditTask->setEnabled(info_.Read);
  pmiEditLogSettings->setEnabled(info_.Read);
  // Besides a task that was read, these two buttons need their callback. A callback bound after
  // this point takes effect on the button at the next ShowTaskInfo.
  bbBuAddSched->setEnabled(info_.Read && AddTimeSchedule);
  bbBuScheduler->setEnabled(info_.Read && NewScheduledTask);
  // Has to come after info_ and state_.CurrentTask are set, since it takes both from the members
  // rather than as arguments.
  ShowSchedules();
  QString logHint = Tr("Show log file") + QStringLiteral(":\r\n") + TaskLogFile();
  // A log name beginning with %dest% lies under the backup destination. If that destination is not
  // available, the hint shows the configured name with the placeholder still in it instead of a
  // resolved path.
  if (info_.Read && destState == dsNotAvailable &&
      info_.LogName.startsWith(QStringLiteral("%dest%"), Qt::CaseInsensitive))
    logHint = Tr("Log not available") + QStringLiteral(":\r\n") + info_.LogName;
  bbBuViewLog->setToolTip(info_.Read ? logHint : QString());
  UpdateErrorStatus();
  return info_.Read;
}

void TBackupPage::ShowSchedules() {
  lbTimeSched->clear();
  if (info_.Read) {
    static const std::vector<TAutoTask> none;
    const std::vector<TSlotLine> lines =
        TaskScheduleLines(state_.Ini() ? state_.Ini()->AutoTasks : none, state_.CurrentTask);
    for (const TSlotLine& line : lines) {
      auto* item = new QListWidgetItem(line.Text, lbTimeSched);
      item->setData(Qt::UserRole, line.Slot);
    }
    // The row for "no schedule" carries no slot number, so its data reads as 0. ScheduleSlots and
    // bbBuEditScheduleClick accept only numbers above 0 and therefore skip it.
    if (lines.empty()) lbTimeSched->addItem(Tr("No schedule configured for this task"));
    else lbTimeSched->setCurrentRow(0);
    // The enabled state also serves as the sign that real schedule rows are present: the edit
    // button below and bbBuEditScheduleClick both test it.
    lbTimeSched->setEnabled(!lines.empty());
  } else {
    lbTimeSched->setEnabled(false);
  }
  bbBuEditSched->setEnabled(lbTimeSched->isEnabled() && EditTimeSchedule);
}

QList<int> TBackupPage::ScheduleSlots() const {
  QList<int> numbers;
  for (int i = 0; i < lbTimeSched->count(); ++i)
    if (const int slot = lbTimeSched->item(i)->data(Qt::UserRole).toInt(); slot > 0) numbers << slot;
  return numbers;
}

void TBackupPage::bbBuEditScheduleClick() {
  const QListWidgetItem* item = lbTimeSched->currentItem();
  if (!EditTimeSchedule || !lbTimeSched->isEnabled() || !item) return;
  if (const int slot = item->data(Qt::UserRole).toInt(); slot > 0) EditTimeSchedule(slot);
}

void TBackupPage::bbBuSchedulerClick() {
  if (!NewScheduledTask || !info_.Read) return;
  TakeSelection();
  QStringList files;
  for (const int i : list_.Selected())
    if (!list_.IsComment(i)) files << list_.Expand(i);
  // The selection counts only when it holds at least two tasks. With one task, or with nothing but
  // comments selected, the current task is used instead, so the scheduler gets the task the pane
  // shows.
  if (files.size() <= 1) files = QStringList{state_.CurrentTask};
  QStringList items;
  for (const QString& file : files)
    if (!file.isEmpty()) items << QuoteTaskItem(file);
  if (!items.isEmpty()) NewScheduledTask(items.join(u','));
}

void TBackupPage::AddRecentTasks(const QStringList& files) {
  if (!state_.Form()) return;
  for (const QString& file : files) AddRecentTask(state_.Form()->TaskList, file);
}

// Looks for the current task's entry and otherwise takes the first entry that is not a comment:
// for a comment, A and B with an unknown current task, index 1 (A) is chosen. ShowTaskInfo then
// makes that entry the current task. False means that the list holds no task, only comments or
// nothing.
bool TBackupPage::SelectCurrentTask() {
  int index = state_.CurrentTask.isEmpty() ? -1 : list_.IndexOfTask(TBackupTaskList::TaskEntryName(state_.CurrentTask));
  if (index < 0)
    for (int i = 0; i < list_.Count() && index < 0; ++i)
      if (!list_.IsComment(i)) index = i;
  list_.SelectOnly(index);
  ShowList();
  if (index < 0) {
    ShowTaskInfo(QString());
    return false;
  }
  ShowTaskInfo(list_.Text(index));
  return true;
}

// Lists the task without making it current, so the pane goes on showing the former task.
void TBackupPage::AddBackupTask(const QString& fileName) {
  list_.AddTask(fileName, -1);
  ShowList();
}

// A missing file changes neither the list nor the current task. On success only the list and
// CurrentTask change; info_ and the pane follow when ShowTaskInfo or SelectCurrentTask is called
// next.
void TBackupPage::MakeCurrentTask(const QString& fileName) {
  if (!FileExists(fileName)) return;
  list_.AddTask(fileName, 0);
  state_.CurrentTask = fileName;
  ShowList();
}

// When the list holds no task, the task folder decides what is offered: the file dialog if it
// contains at least one *.buj file, otherwise the creation of a new task.
void TBackupPage::OpenOrCreateWhenEmpty() {
  if (SelectCurrentTask()) return;
  const QStringList tasks = QDir(TaskFolder).entryList({QStringLiteral("*.buj")}, QDir::Files);
  if (tasks.isEmpty())
    bbBuNewClick();
  else
    bbBuOpenClick();
}

// Gives callers an editor object in either case, so they need no null test. EditLogSettings asks
// state_.Editor() directly instead, because it has a dialog of its own to fall back on.
TaskEditor& TBackupPage::Editor() { return state_.Editor() ? *state_.Editor() : unavailable_; }

// Uses the task in the pane as a pattern: an FTP task passes on its connection parameters, any
// other task its destination folder. If no task was read, both start out blank. An empty file name
// from the editor leaves the list and the current task as they were.
void TBackupPage::bbBuNewClick() {
  TFtpParams ftpPar;
  InitFtpParams(ftpPar);
  const bool ftp = info_.Read && info_.DestTag == dtFtp;
  QString dir;
  if (ftp) {
    try {
      LoadFtpParams(state_.CurrentTask, ftpPar);
    } catch (const std::exception&) {
      // The load may have filled some fields before it threw, so the parameters are reset in order
      // not to hand the editor a mixture.
      InitFtpParams(ftpPar);
    }
  } else if (info_.Read) {
    dir = info_.DestPath;
  }
  const QString file = Editor().NewBackupTask(dir, ftp, ftpPar);
  if (file.isEmpty()) return;
  state_.CurrentTask = file;
  list_.AddTask(file, -1);
  SelectCurrentTask();
}

// name goes in as a suggestion and comes back as the file of the new task, which is then listed,
// selected and opened in the editor at once.
void TBackupPage::pmiPostwardenNewTaskClick() {
  QString name = QStringLiteral("Postwarden");
  if (!Editor().NewTbTask(name)) return;
  state_.CurrentTask = name;
  list_.AddTask(name, -1);
  SelectCurrentTask();
  EditCurrentTask(0);
}

void TBackupPage::EditCurrentTask(int pageIndex) {
  if (state_.CurrentTask.isEmpty()) {
    bbBuNewClick();
    return;
  }
  CloseLogView();
  const QString file = Editor().EditBackupTask(state_.CurrentTask, pageIndex);
  // The editor can return a different file from the one it was given, so the result becomes the
  // current task and gets a list entry. An empty result keeps the old task. The selection and pane
  // are refreshed either way.
  if (!file.isEmpty()) {
    state_.CurrentTask = file;
    list_.AddTask(file, -1);
  }
  SelectCurrentTask();
}

// For a task row this edits state_.CurrentTask and not the entry at index. That fits a
// double-click, whose first click has already selected the row and made its task current.
void TBackupPage::EditEntry(int index) {
  if (index < 0 || index >= list_.Count()) return;
  if (!list_.IsComment(index)) {
    EditCurrentTask(0);
    return;
  }
  QString text = list_.Text(index);
  if (!state_.Prompts() || !state_.Prompts()->InputText(Tr("Edit comment"), Tr("Description:"), text)) return;
  list_.SetComment(index, text);
  ShowList();
}

void TBackupPage::bbBuShortcutClick() {
  TakeSelection();
  QStringList names, paths;
  for (const int i : list_.Selected()) {
    if (list_.IsComment(i)) continue;
    paths << list_.Expand(i);
    names << RemoveFileExt(ExtractFileName(paths.last()));
  }
  // Comments are not counted. With fewer than two selected tasks the shortcut is made for the
  // current task; with more, one shortcut covers them all and takes its name from the current
  // task, so photos.buj gives "Vk-Bu-photos".
  if (paths.size() <= 1) {
    if (!state_.CurrentTask.isEmpty()) Editor().CreateShortcut(state_.CurrentTask);
    return;
  }
  Editor().CreateMultiShortcut(QStringLiteral("Vk-Bu-") + RemoveFileExt(ExtractFileName(state_.CurrentTask)),
                               Tr("Backup: ") + names.join(QStringLiteral(", ")), paths);
}

// Starts in the current task's folder, or in the task folder when there is no current task or its
// folder no longer exists. The result is empty after a cancel. The reversal at the end also
// applies to files from ChooseFiles, so a replacement has to deliver them in the dialog's order.
QStringList TBackupPage::SelectBackupTasks(bool presetName) {
  QString dir = ExtractFilePath(state_.CurrentTask);
  if (dir.isEmpty() || !DirectoryExists(dir)) dir = TaskFolder;
  const QString preset = presetName ? ExtractFileName(state_.CurrentTask) : QString();
  QStringList files;
  if (ChooseFiles) {
    files = ChooseFiles(dir, preset);
  } else {
    QFileDialog dialog(this, Tr("Select backup task"), dir,
                       Tr("Backup tasks") + QStringLiteral(" (*.buj);;") + Tr("all") + QStringLiteral(" (*)"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDefaultSuffix(QLatin1String(TaskKindInfo(tkBackup).Extension));
    if (!preset.isEmpty()) dialog.selectFile(preset);
    if (dialog.exec() == QDialog::Accepted) files = dialog.selectedFiles();
  }
  std::reverse(files.begin(), files.end());  // the dialog's last file first
  return files;
}

void TBackupPage::bbBuOpenClick() {
  const QStringList files = SelectBackupTasks(false);
  if (files.isEmpty()) return;
  state_.CurrentTask = list_.OpenFiles(files);
  // Choosing A, B and C yields the files as C, B, A, so B and A go to the recent tasks here and
  // the first one, C, is left out.
  if (files.size() > 1) AddRecentTasks(files.mid(1));
  SelectCurrentTask();
}

void TBackupPage::bbBuRemoveClick() {
  TakeSelection();
  if (list_.Selected().isEmpty()) return;
  if (state_.Prompts() && !state_.Prompts()->Confirm(QString(), Tr("Remove selected items from list?"), true)) return;
  const int at = list_.RemoveSelected();
  // The row returned by RemoveSelected proposes the next current task. If its path matches no
  // entry, SelectCurrentTask moves on to the first task left, or empties the pane when there is
  // none.
  state_.CurrentTask = list_.Expand(at);
  SelectCurrentTask();
}

void TBackupPage::bbBuRemAllClick() {
  QMessageBox box(QMessageBox::Question, Tr("My backup tasks:"),
                  Tr("Remove all items from list?") + u'\n' + Tr("Are you sure you wish to do this?"), QMessageBox::Yes,
                  this);
  box.setObjectName(QStringLiteral("RemoveAllBox"));
  auto* check = new QCheckBox(Tr("Check to confirm this action"), &box);
  check->setObjectName(QStringLiteral("cbConfirm"));
  box.setCheckBox(check);
  // Only "Yes" with the box checked empties the list.
  if (box.exec() != QMessageBox::Yes || !check->isChecked()) return;
  list_.Clear();
  // Cleared before SelectCurrentTask, so that no task is looked up in the empty list; that call
  // then empties the pane and stores the empty list.
  state_.CurrentTask.clear();
  SelectCurrentTask();
}

void TBackupPage::bbBuSortClick() {
  if (state_.Prompts() && !state_.Prompts()->Confirm(QString(), Tr("Sort tasks alphabetically?"), true)) return;
  // The selection is matched by row number, so it must be taken while the widget and list_ still
  // have the same order. After the sort the same rows would mean other entries. The move handlers
  // below follow the same sequence.
  TakeSelection();
  list_.Sort();
  ShowList();
}

void TBackupPage::bbBuUpClick() {
  TakeSelection();
  list_.MoveUp();
  ShowList();
}

void TBackupPage::bbBuDownClick() {
  TakeSelection();
  list_.MoveDown();
  ShowList();
}

void TBackupPage::bbCommentClick() {
  if (!state_.Prompts()) return;
  QString text = QStringLiteral("==> ");
  if (!state_.Prompts()->InputText(Tr("Insert comment line"), Tr("Description:"), text)) return;
  TakeSelection();
  list_.InsertComment(text);
  ShowList();
}

// Leaves out entries whose file does not exist, so fewer tasks may run than the start dialog
// counted: with three selected and one file gone, two are returned.
QStringList TBackupPage::SelectedTaskFiles() const {
  QStringList files;
  for (const int i : list_.Selected()) {
    const QString path = list_.Expand(i);
    if (!path.isEmpty() && FileExists(path)) files << path;
  }
  return files;
}

// Forms the start of the argument list shared by the parallel runner and the sequential child
// process: the program first, then its switches, with task files appended by the user of the list.
// The arguments stay separate strings, so paths containing spaces need no quotes here. An empty
// ProgramFile means the running executable.
QStringList TBackupPage::BaseCommandLine(bool closeAutomatically) const {
  return {ProgramFile.isEmpty() ? QCoreApplication::applicationFilePath() : ProgramFile,
          QStringLiteral("/force"),
          QStringLiteral("/noaction"),
          closeAutomatically ? QStringLiteral("/prompt:delay") : QStringLiteral("/prompt:wait"),
          QStringLiteral("/ini:") + (state_.Ini() ? state_.Ini()->IniName() : QString()),
          QStringLiteral("/hide")};
}

void TBackupPage::bbBuStartClick() {
  if (state_.CurrentTask.isEmpty()) {
    bbBuNewClick();
    return;
  }
  TakeSelection();
  int selected = 0;
  QStringList recent;
  for (const int i : list_.Selected())
    if (!list_.IsComment(i)) {
      ++selected;
      recent << list_.Expand(i);
    }
  AddRecentTasks(recent);
  // A runner may have ended since the last timer tick. Collecting it now reports its errors and
  // clears runTasks_, so a finished run does not push a single task into the choice dialog below.
  if (runTasks_ && runTasks_->Terminated()) WatchRunTasks();
  // The row to show afterwards is fixed before anything starts: the current row if it is selected,
  // else the first selected row, else -1, which makes refresh do nothing.
  const int current = list_.Current() >= 0 && list_.IsSelected(list_.Current()) ? list_.Current()
                      : list_.Selected().isEmpty()                               ? -1
                                                                                 : list_.Selected().first();
  auto refresh = [this, current] {
    if (current >= 0 && !list_.IsComment(current)) ShowTaskInfo(list_.Text(current));
  };
  // The direct start is only for at most one selected task with no parallel run going on. While a
  // runner is active, even one task gets the dialog, where "In parallel" adds it to that run.
  if (!runTasks_ && selected <= 1) {
    const QString task = state_.CurrentTask;
    if (!FileExists(task)) {
      if (state_.Prompts())
        state_.Prompts()->ShowError(
            Tr("File") + QStringLiteral("\r\n\"") + task + QStringLiteral("\"\r\n") + Tr("not found!"), 0);
    } else if (state_.Form()) {
      state_.Form()->StartDirectBackup(task);
    }
    refresh();
    return;
  }

  QMessageBox box(QMessageBox::Question, bbBuStart->text().trimmed(),
                  Format(Tr("%u backup tasks selected"), {selected}) + QStringLiteral("\r\n") +
                      Tr("Choose how to run the backups:"),
                  QMessageBox::Cancel, this);
  box.setObjectName(QStringLiteral("StartChoiceBox"));
  QAbstractButton* sequence = box.addButton(Tr("In &sequence"), QMessageBox::AcceptRole);
  sequence->setObjectName(QStringLiteral("btSequence"));
  QAbstractButton* parallel = box.addButton(Tr("In &parallel"), QMessageBox::AcceptRole);
  parallel->setObjectName(QStringLiteral("btParallel"));
  auto* close = new QCheckBox(Tr("Status window") + QStringLiteral(": ") + Tr("Close automatically"), &box);
  close->setObjectName(QStringLiteral("cbCloseAuto"));
  box.setCheckBox(close);
  box.exec();
  const QAbstractButton* chosen = box.clickedButton();
  // Cancelling or closing the dialog matches neither button, so nothing starts and only the pane
  // is refreshed.
  if (chosen == parallel) {
    // A runner still at work is kept and simply gets more tasks. Its command line was fixed when
    // it was created, so the "Close automatically" box counts only for a new runner.
    if (!runTasks_) runTasks_ = std::make_unique<TRunTasks>(BaseCommandLine(close->isChecked()));
    // Starts are held back while the files are added and released afterwards, so the whole batch
    // is queued before any of it is let go.
    runTasks_->HoldStarts(true);
    for (const QString& file : SelectedTaskFiles()) runTasks_->AddTask(file);
    runTasks_->HoldStarts(false);
    runWatch_.start();
    QCoreApplication::processEvents();
  } else if (chosen == sequence) {
    const QStringList files = SelectedTaskFiles();
    if (!files.isEmpty()) {
      TSpawnSpec spec;
      // One child process receives all the files behind the shared switches, unlike the parallel
      // branch, which hands them to the runner one at a time.
      spec.argv = BaseCommandLine(close->isChecked()) + files;
      spec.stdinFd = kStdNull;
      TChildProcess child;  // not waited for: closing hands it to the reaper
      const int code = SpawnChild(spec, child);
      if (code != 0 && state_.Prompts())
        state_.Prompts()->ShowError(Format(Tr("Error on starting Vaultkeep: %s"), {SystemErrorMessage(code)}), 0);
    }
  }
  refresh();
}

// Asks the running tasks to cancel, and kills them if they have not ended within the deadline. The
// deadline is applied to each wait, so 5000 ms can take up to 10 seconds. Returns false when there
// was nothing running to end, and true otherwise, even if the second wait runs out.
bool TBackupPage::EndParallelRuns(int deadlineMs) {
  if (!runTasks_ || runTasks_->Terminated()) return false;
  // Polling stops here, but runTasks_ itself is kept. A later start finds it terminated and lets
  // WatchRunTasks collect its errors and release it.
  runWatch_.stop();
  runTasks_->HoldStarts(false);
  runTasks_->CancelAll();
  if (!runTasks_->WaitTerminated(deadlineMs)) {
    runTasks_->KillAll();
    runTasks_->WaitTerminated(deadlineMs);
  }
  return true;
}

void TBackupPage::WatchRunTasks() {
  if (!runTasks_) {
    runWatch_.stop();
    return;
  }
  // Ended first: a runner that has ended has reported every error.
  const bool ended = runTasks_->Terminated();
  const QStringList errors = runTasks_->TakeErrors();
  // The runner is released before the messages are shown. A message box can process timer events
  // while it is open, and a tick arriving then finds neither the same errors nor an ended runner
  // to handle twice.
  if (ended) {
    runTasks_.reset();
    runWatch_.stop();
  }
  for (const QString& error : errors)
    if (state_.Prompts()) state_.Prompts()->ShowError(error, 0);
}

// Returning true consumes the event, so the description box and the log label do not process it as
// well. Everything else goes on to the base class.
bool TBackupPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == meBackupDesc->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    EditDescription();
    return true;
  }
  // The label reacts to the release of a mouse button and to both Enter keys, Key_Enter being the
  // one on the keypad, so it works like a button with the mouse and the keyboard.
  if (watched == paTaskLog &&
      (event->type() == QEvent::MouseButtonRelease ||
       (event->type() == QEvent::KeyPress &&
        (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return || static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter)))) {
    EditLogSettings();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TBackupPage::EditDescription() {
  // Needs a task that was read, because the dialog starts from info_.Description and the result is
  // written into that task's file.
  if (list_.Count() == 0 || !info_.Read) return;
  const QString title = Tr("Backup task") + QStringLiteral(": ") + info_.Name;
  QStringList lines = info_.Description;
  bool ok = false;
  if (EditLines) {
    ok = EditLines(title, lines);
  } else {
    const QString text = QInputDialog::getMultiLineText(this, title, Tr("Description for backup task:"),
                                                        lines.join(u'\n'), &ok);
    lines = text.split(u'\n');
  }
  if (!ok) return;
  // The lines are folded into a single comma text, since an INI value takes up one line.
  const QString note = ListToCommaText(lines);
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(state_.CurrentTask, false);
    ini.WriteString(QStringLiteral("Global"), QStringLiteral("Note"), StoredTaskNote(note));
    ini.Save();
  } catch (const std::exception& e) {
    if (state_.Prompts()) state_.Prompts()->ShowError(QString::fromUtf8(e.what()), 0);
  }
  // Runs after a failed write too, so the pane shows what the file really contains and not the
  // text just typed. If the current row is a comment or missing, the entry name is derived from
  // the current task's path instead.
  ShowTaskInfo(list_.Current() >= 0 && !list_.IsComment(list_.Current()) ? list_.Text(list_.Current())
                                                                          : TBackupTaskList::TaskEntryName(state_.CurrentTask));
  bbBuEdit->setFocus();
}

// Works on copies of the log mode and name. The dialog changes the copies, the task file is
// written next, and info_ with the label follows only after a successful save, so a cancel or an
// error leaves the pane in step with the file.
void TBackupPage::EditLogSettings() {
  if (!info_.Read) return;
  int mode = info_.LogMode;
  QString name = info_.LogName;
  // The lower left corner of the label in screen coordinates, handed to the dialog as its
  // position.
  const QPoint pos = paTaskLog->mapToGlobal(QPoint(0, paTaskLog->height()));
  // The log settings dialog does not need the task editor.
  const bool ok = state_.Editor() ? state_.Editor()->EditLogSettings(pos, info_.FtpBackup ? 1 : 0, mode, name)
                                  : ::EditLogSettings(pos, info_.FtpBackup ? lkFtpBackup : lkBackup, mode, name);
  if (!ok) return;
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(state_.CurrentTask, false);
    ini.WriteInteger(QStringLiteral("Global"), QStringLiteral("LogFile"), mode);
    ini.WriteString(QStringLiteral("Global"), QStringLiteral("LogName"), name);
    ini.Save();
  } catch (const std::exception& e) {
    if (state_.Prompts()) state_.Prompts()->ShowError(QString::fromUtf8(e.what()), 0);
    return;
  }
  info_.LogMode = mode;
  info_.LogName = name;
  info_.LogText = Tr("Log: ") + ProtModeText(mode);
  paTaskLog->setText(info_.LogText);
}

// Returns the log resolved for the task that was read, or the program's default log when no task
// was read, so the result can be used for a hint as well as for opening the viewer.
QString TBackupPage::TaskLogFile() const {
  QString file;
  if (info_.Read)
    GetTaskLogName(state_.CurrentTask, VkSettings.Directories, file);
  else
    file = DefaultLogFile;
  return file;
}

void TBackupPage::bbBuViewLogClick() { ShowLog(TaskLogFile()); }

// An empty name stands for the default log. If the file is missing, the user may pick another one
// or take the default; any other answer ends the call, and so does a missing prompter.
void TBackupPage::ShowLog(const QString& logName) {
  QString file = logName.isEmpty() ? DefaultLogFile : logName;
  if (!FileExists(file)) {
    if (!state_.Prompts()) return;
    const int choice = state_.Prompts()->Choose(Tr("View log"),
                                                Tr("Log file not found: ") + QStringLiteral("\r\n") + file +
                                                    QStringLiteral("\r\n") + Tr("Show other log file?"),
                                                {Tr("Select"), Tr("Default")}, -1);
    if (choice == 0)
      file = ChooseLogFile ? ChooseLogFile()
                           : QFileDialog::getOpenFileName(this, Tr("View log"), ExtractFilePath(file),
                                                          Tr("Log files") + QStringLiteral(" (*.log);;") + Tr("all") +
                                                              QStringLiteral(" (*)"));
    else if (choice == 1)
      file = DefaultLogFile;
    else
      return;
    // A file dialog that was cancelled returns an empty name, which must not be passed on to the
    // viewer.
    if (file.isEmpty()) return;
  }
  // Beside a shown window the viewer stays open; else it waits to be closed.
  if (program_) program_->ShowLog(file, !window()->isVisible(), true);
}

void TBackupPage::CloseLogView() {
  if (program_) program_->CloseLogView();
}

// Replaces only the text, giving "(X free of Y)" or "(not connected)"; the colour remains the one
// ShowTaskInfo chose. The two sizes are used only when ok is true.
void TBackupPage::ShowNetVolume(bool ok, int64_t free, int64_t total) {
  pbInfo->setText(Tr("Backup destination on server") + QStringLiteral(" (") +
                  (ok ? SizeToText(false, free, VkSettings.LogSettings) + Tr(" free of ") +
                            SizeToText(false, total, VkSettings.LogSettings)
                      : Tr("not connected")) +
                  u')');
}

void TBackupPage::UpdateErrorStatus() { sbErrorStatus->setVisible(ErrorCount > 0); }

void TBackupPage::sbErrorStatusClick() {
  if (!state_.Prompts()) return;
  const int choice = state_.Prompts()->Choose(
      QString(),
      Tr("Errors have occurred during backups!") + QStringLiteral("\r\n") + Tr("Do you want to display the error log?"),
      {Tr("Yes"), Tr("Ignore")}, -1);
  // Dismissing the question without an answer keeps the count, so the warning button stays
  // visible. Either answer resets the count and thereby hides the button, and "Yes" also opens the
  // error log.
  if (choice < 0) return;
  ErrorCount = 0;
  if (choice == 0) {
    QString dir;
    GetLogDir(VkSettings.Directories, dir);
    ShowLog(dir + QString::fromUtf16(kErrorLogName));
  }
  UpdateErrorStatus();
  state_.ShowNotifyBalloon(QString(), QString());
}
