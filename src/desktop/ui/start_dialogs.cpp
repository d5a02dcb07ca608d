/*
 * Asks the user how to go on with a backup task: one dialog shows a summary of the task file, the
 * other offers an immediate start with an optional standby or hibernation. Both are run by a free
 * function that creates the dialog, fills and places it, and returns the result of RunModal;
 * acting on that result is left to the caller. The start dialog does not read the task itself:
 * ReadStartSummary gathers the data first, and the dialog is built only if the task was found. The
 * choices are carried by the general modal results, so mrYes and mrNo mean different things in the
 * two dialogs.
 */
#include "desktop/ui/start_dialogs.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

#include "desktop/dialog_rules.h"
#include "foundation/format.h"
#include "foundation/translation.h"
#include "program/vk_settings.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/show_message_dlg.h"

namespace {
constexpr int kIconSize = 24;
// Fixed so that a long task name can't widen the dialog; Show shortens the name to this width.
constexpr int kTaskLabelWidth = 420;

// The image set of the dialog is built from these names. An icon that Show requests, either by a
// literal name or through the summary's ModeIcon and AutoImage, has to be listed here.
const QStringList kStatusImages = {QStringLiteral("task-encrypt"),     QStringLiteral("task-compress"),
                                   QStringLiteral("task-encrypt-compress"), QStringLiteral("task-scheduled"),
                                   QStringLiteral("task-unscheduled"), QStringLiteral("task-exec"),
                                   QStringLiteral("task-mail"),        QStringLiteral("task-security")};

// The label starts hidden and without an image; ShowIcon makes it visible. The fixed size matches
// the pixmap, so icons line up whatever their drawing.
QLabel* StatusIcon(QWidget* parent, const char* name, QHBoxLayout* row) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFixedSize(kIconSize, kIconSize);
  label->hide();
  row->addWidget(label);
  return label;
}

// Besides the picture, the image name is kept as a property, since a pixmap can't tell which image
// it came from.
void ShowIcon(QLabel* label, const TSVGIconItems& images, const QString& image, const QString& hint) {
  label->setPixmap(images.Icon(image).pixmap(kIconSize, kIconSize));
  label->setToolTip(hint);
  label->setProperty("vkImage", image);
  label->show();
}
}  // namespace

// Creates all controls, including the six status icons, which stay hidden until Show finds a
// reason for them. "Start backup" is the default button, so Enter starts the task.
TStartDialog::TStartDialog(QWidget* parent)
    : TCommonDialog(parent, {"ok", "edit", "home", "cancel"}), images_(kStatusImages) {
  setObjectName(QStringLiteral("StartDialog"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  LoadSvgIcons({&images_});
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  lbTask = new QLabel(this);
  lbTask->setObjectName(QStringLiteral("lbTask"));
  lbTask->setProperty("vkNoTranslate", true);
  QFont bold = lbTask->font();
  bold.setBold(true);
  lbTask->setFont(bold);
  lbTask->setFixedWidth(kTaskLabelWidth);
  top->addWidget(lbTask, 1);
  imgMode = StatusIcon(this, "imgMode", top);
  imgSched = StatusIcon(this, "imgSched", top);
  imgAuto = StatusIcon(this, "imgAuto", top);
  imgExt = StatusIcon(this, "imgExt", top);
  imgMail = StatusIcon(this, "imgMail", top);
  imgSec = StatusIcon(this, "imgSec", top);
  layout->addLayout(top);
  mmComment = new QPlainTextEdit(this);
  mmComment->setObjectName(QStringLiteral("mmComment"));
  mmComment->setReadOnly(true);
  mmComment->setProperty("vkNoTranslate", true);
  mmComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(mmComment);
  auto* destRow = new QHBoxLayout;
  auto* destLabel = new QLabel(N_("Destination:"), this);
  destLabel->setObjectName(QStringLiteral("lbDest"));
  destRow->addWidget(destLabel);
  edDest = new QLineEdit(this);
  edDest->setObjectName(QStringLiteral("edDest"));
  edDest->setReadOnly(true);
  edDest->setProperty("vkNoTranslate", true);
  destRow->addWidget(edDest, 1);
  layout->addLayout(destRow);
  // The loop assigns the three fields through their addresses; the object names follow after it,
  // when the pointers are valid.
  for (QLabel** label : {&lbMethod, &lbMode, &lbLast}) {
    *label = new QLabel(this);
    (*label)->setProperty("vkNoTranslate", true);
    layout->addWidget(*label);
  }
  lbMethod->setObjectName(QStringLiteral("lbMethod"));
  lbMode->setObjectName(QStringLiteral("lbMode"));
  lbLast->setObjectName(QStringLiteral("lbLast"));
  auto* row = new QHBoxLayout;
  TKtButton* start = AddButton(QStringLiteral("btnStart"), N_("Start backup"), QStringLiteral("ok"), mrOk);
  start->setDefault(true);
  row->addWidget(start);
  row->addWidget(AddButton(QStringLiteral("btnEdit"), N_("Edit"), QStringLiteral("edit"), mrYes));
  row->addWidget(AddButton(QStringLiteral("btnMain"), N_("Control Panel"), QStringLiteral("home"), mrNo));
  row->addStretch(1);
  row->addWidget(AddButton(QStringLiteral("btnCancel"), N_("Cancel"), QStringLiteral("cancel"), mrCancel));
  layout->addLayout(row);
  // The window follows the layout's size, so it closes up when Show hides the comment or the
  // last-backup line.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

// Meant for one filling per dialog: icons are switched on here but not off again, so a second call
// would keep those of the first.
void TStartDialog::Show(const QString& title, const QString& taskName, const TStartSummary& s, int schedIndex) {
  setWindowTitle(title);
  const TTaskPaneInfo& pane = s.Pane;
  if (!s.ModeIcon.isEmpty()) ShowIcon(imgMode, images_, s.ModeIcon, s.ModeHint);
  if (schedIndex >= 0) ShowIcon(imgSched, images_, QStringLiteral("task-scheduled"), Tr("Started by a scheduled task"));
  // Set even for -1, so the property tells "no scheduled task" apart from folder position 0.
  imgSched->setProperty("vkSchedIndex", schedIndex);
  if (s.AutoIcon) ShowIcon(imgAuto, images_, s.AutoImage, s.AutoHint);
  if (s.ExtIcon) ShowIcon(imgExt, images_, QStringLiteral("task-exec"), Tr("External programs"));
  if (s.MailIcon) ShowIcon(imgMail, images_, QStringLiteral("task-mail"), Tr("Send mail after backup"));
  if (s.SecIcon) ShowIcon(imgSec, images_, QStringLiteral("task-security"), Tr("Security copies"));
  // The note decides whether the memo appears, while its text comes from the lines of Description.
  const bool comment = !pane.TaskNote.isEmpty();
  mmComment->setVisible(comment);
  if (comment) {
    mmComment->setPlainText(pane.Description.join(u'\n'));
    // One row per line and a small margin, without a scroll bar.
    const int lines = int(pane.Description.size());
    // Frame and document margin count twice, for top and bottom. Three lines with a spacing of 16,
    // a frame of 1 and a margin of 4 give 3 * 16 + 10 + 4 = 62 pixels.
    const int frame = 2 * mmComment->frameWidth() + 2 * int(mmComment->document()->documentMargin());
    mmComment->setFixedHeight(lines * QFontMetrics(mmComment->font()).lineSpacing() + frame + 4);
  }
  edDest->setText(pane.Destination);
  // Qt shows a placeholder while the field is empty, so the hint is seen when the task has no
  // destination text.
  edDest->setPlaceholderText(s.DestHint);
  edDest->setToolTip(pane.DirSummary);
  lbMethod->setText(pane.Method);
  lbMode->setText(pane.Sync);
  lbLast->setText(pane.LastBackup);
  lbLast->setVisible(!pane.LastBackup.isEmpty());
  // width() can be used before the dialog is laid out because the constructor fixed it. The tool
  // tip keeps the full name when the label shows a shortened one.
  lbTask->setText(MinimizeNameOf(taskName, lbTask->font(), lbTask->width()));
  lbTask->setToolTip(taskName);
  adjustSize();
  PlaceForm(this, ScreenCenterPos);
}

TModalResult ShowStartDialog(const QString& title, const QString& taskName, const TFindSchedule& findSchedule,
                             const std::function<int(const QString& taskName)>& schedIndex) {
  // Read before the dialog exists, so a missing file leads to the error message alone and the
  // caller gets the same result as for Cancel.
  const TStartSummary summary = ReadStartSummary(taskName, VkSettings.LogSettings, findSchedule);
  if (!summary.Pane.Found) {
    ErrorDialog(QStringLiteral("Vaultkeep\n") + Format(Tr("File\n\"%s\"\nnot found!"), {taskName}));
    return mrCancel;
  }
  TStartDialog dialog;
  // schedIndex is optional, and calling an empty std::function would throw; without it, -1 leaves
  // the scheduler icon hidden.
  dialog.Show(title, taskName, summary, schedIndex ? schedIndex(taskName) : -1);
  return dialog.RunModal();
}

// A row of buttons without any text of its own; the task is named in the caption, which Place
// sets. Plain backup is the default, so Enter does not send the computer to sleep.
TStartImmDialog::TStartImmDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "standby", "cancel"}) {
  setObjectName(QStringLiteral("StartImmDialog"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QHBoxLayout(this);
  TKtButton* ok = AddButton(QStringLiteral("btnOk"), N_("Perform backup"), QStringLiteral("ok"), mrOk);
  ok->setDefault(true);
  layout->addWidget(ok);
  layout->addWidget(AddButton(QStringLiteral("btnStandby"), N_("Perform backup,\nthen standby"),
                              QStringLiteral("standby"), mrYes));
  layout->addWidget(AddButton(QStringLiteral("btnHibernate"), N_("Perform backup,\nthen hibernate"),
                              QStringLiteral("standby"), mrNo));
  layout->addWidget(AddButton(QStringLiteral("btnCancel"), N_("Cancel"), QStringLiteral("cancel"), mrCancel));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

// Must run before RunModal. The caption and size are settled first, as the position is worked out
// from the final frame size.
void TStartImmDialog::Place(QPoint pos, const QString& taskName) {
  setWindowTitle(Tr("Backup task: ") + taskName);
  adjustSize();
  create();  // the frame's size is known once the window exists
  // screenAt gives null for a point outside all screens; the primary screen then stands in. Should
  // there be none either, an empty rectangle is passed on as the work area.
  const QScreen* screen = QGuiApplication::screenAt(pos);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect work = screen ? screen->availableGeometry() : QRect();
  move(ImmediateStartPos(pos, frameGeometry().size(), work));
}

TModalResult ShowStartImmDialog(QPoint pos, const QString& taskName) {
  TStartImmDialog dialog;
  dialog.Place(pos, taskName);
  return dialog.RunModal();
}
