#include "widgets/style_utils.h"
#include "widgets/progress_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/core/run_control.h"
#include "foundation/unicode_ini_file.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "foundation/window_placement.h"
#include "program/program_texts.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/msg_dialogs.h"
#include "widgets/password_dialog.h"
#include "widgets/select_dlg.h"
#include "widgets/show_message_dlg.h"
#include "widgets/translate_component.h"

namespace {

// Design of the window, in logical pixels.
constexpr int kDesignWidth = 571;
constexpr int kTopPanelHeight = 136;
constexpr int kActionHeight = 46;
constexpr int kButtonWidth = 126;
constexpr int kButtonHeight = 41;
constexpr int kLogWidth = 91;
constexpr int kSmallButton = 31;
constexpr int kMargin = 10;
constexpr int kBarHeight = 14;
// Rows of the top panel.
constexpr int kDescRow = 8;
constexpr int kFileRow = 28;
constexpr int kItemRow = 46;
constexpr int kStepBarRow = 64;
constexpr int kStatusRow1 = 84;
constexpr int kStatusRow2 = 100;
constexpr int kTotalBarRow = 118;

const QString kIniSection = QStringLiteral("StatusWindow");

QString ActionText(TFileAction action) {
  switch (action) {
    case acCopy: return Tr("is being copied");
    case acCompress: return Tr("is being compressed");
    case acUnCompress: return Tr("is being decompressed");
    case acEncrypt: return Tr("is being encrypted");
    case acDecrypt: return Tr("is being decrypted");
    case acVerify:
    case acZipVerify: return Tr("is being verified");
    case acFtpWrite: return Tr("is being written via FTP");
    case acFtpRead: return Tr("is being read via FTP");
    case acScan: return Tr("is being scanned");
    case acZipCopy:
    case acSegmentCopy: return Tr("is being added to zip archive");
    case acPrepare: return Tr("is being prepared");
    case acAddVerify:
    case acNone: break;
  }
  return QString();
}

QString SubjectText(TSourceSelection source) {
  switch (source) {
    case ssFile: return Tr("File") + u' ';
    case ssDir: return Tr("Directory") + u' ';
    case ssZip: return Tr("Zip archive") + u' ';
    case ssTempZip: return Tr("Temporary zip archive") + u' ';
    case ssNoSrc: break;
  }
  return QString();
}

// A status colour (0x00BBGGRR) readable on the window's background: a dark
// colour on a dark background is turned light with the same hue.
QColor StatusColor(uint32_t bgr, const QPalette& palette) {
  return ReadableOn(QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)), palette);
}

QLabel* MakeLabel(QWidget* parent, const char* name, bool bold, bool userText) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  if (bold) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
  }
  if (userText) label->setProperty("vkNoTranslate", true);
  return label;
}

}  // namespace

QString ElapsedTimeText(int64_t ms) {
  const int64_t secs = std::max<int64_t>(ms, 0) / 1000;
  return QStringLiteral("%1:%2:%3")
      .arg(secs / 3600, 2, 10, QLatin1Char('0'))
      .arg((secs / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

int ActionToStatusResult(int itemIndex) {
  switch (itemIndex) {
    case 1: return srShutdown;
    case 2: return srLogOff;
    case 3: return srStandby;
    case 4: return srHibernate;
    default: return srActionNone;
  }
}

TZeigFortschritt::TZeigFortschritt(const TVkSettings& prefs, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      imlGlyphs({"cancel", "warning", "ok", "b-right", "b-pause", "doc-view", "b-down"}),
      prefs_(prefs) {
  setObjectName(QStringLiteral("ZeigFortschritt"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  laDesc = MakeLabel(this, "laDesc", true, true);
  ZielLabel = MakeLabel(this, "ZielLabel", false, true);
  FileLabel = MakeLabel(this, "FileLabel", true, true);
  ActionLabel = MakeLabel(this, "ActionLabel", true, true);
  SpeedLabel = MakeLabel(this, "SpeedLabel", false, true);
  SpeedLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  HinweisLabel = MakeLabel(this, "HinweisLabel", false, true);
  FilePercentLabel = MakeLabel(this, "FilePercentLabel", false, true);
  FilePercentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  EinzelBalken = new TNewProgressBar(this);
  EinzelBalken->setObjectName(QStringLiteral("EinzelBalken"));
  TotalLabel = MakeLabel(this, "TotalLabel", false, true);
  StatusLabel1 = MakeLabel(this, "StatusLabel1", false, true);
  StatusLabel2 = MakeLabel(this, "StatusLabel2", false, true);
  cbRepeat = new QCheckBox(N_("Repeat"), this);
  cbRepeat->setObjectName(QStringLiteral("cbRepeat"));
  TotalPercentLabel = MakeLabel(this, "TotalPercentLabel", false, true);
  TotalPercentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  GesamtBalken = new TNewProgressBar(this);
  GesamtBalken->setObjectName(QStringLiteral("GesamtBalken"));
  for (TNewProgressBar* bar : {EinzelBalken, GesamtBalken}) {
    bar->SetMin(0);
    bar->SetMax(100);
  }

  rgAction = new QGroupBox(N_("Subsequent action"), this);
  rgAction->setObjectName(QStringLiteral("rgAction"));
  actionGroup = new QButtonGroup(this);
  int id = 0;
  for (const char* item : {N_("None"), N_("Shutdown"), N_("Logoff"), N_("Standby"), N_("Hibernate")}) {
    auto* b = new QRadioButton(QString::fromLatin1(item), rgAction);
    b->setObjectName(QStringLiteral("rgAction%1").arg(id));
    actionGroup->addButton(b, id++);
  }

  VersionLabel = MakeLabel(this, "VersionLabel", false, true);
  UserLabel = MakeLabel(this, "UserLabel", false, true);
  Button = new TKtButton(this);
  Button->setObjectName(QStringLiteral("Button"));
  Button->resize(kButtonWidth, kButtonHeight);
  ViewLog = new TKtButton(this);
  ViewLog->setObjectName(QStringLiteral("ViewLog"));
  ViewLog->setText(N_("Log"));
  ViewLog->resize(kLogWidth, kButtonHeight);
  MinimizeBtn = new TKtButton(this);
  MinimizeBtn->setObjectName(QStringLiteral("MinimizeBtn"));
  MinimizeBtn->setToolTip(N_("Minimize"));
  PauseBtn = new TKtButton(this);
  PauseBtn->setObjectName(QStringLiteral("PauseBtn"));
  PauseBtn->setToolTip(N_("Pause"));
  for (TKtButton* b : {MinimizeBtn, PauseBtn}) {
    b->resize(kSmallButton, kSmallButton);
    b->setIconSize(QSize(kSmallButton - 9, kSmallButton - 9));
  }
  connect(Button, &QPushButton::clicked, this, [this] { ButtonClick(); });
  connect(PauseBtn, &QPushButton::clicked, this, [this] { PauseBtnClick(); });
  connect(MinimizeBtn, &QPushButton::clicked, this, [this] { MinimizeBtnClick(); });
  connect(ViewLog, &QPushButton::clicked, this, [this] { ViewLogClick(); });

  tmWait = new QTimer(this);
  tmWait->setObjectName(QStringLiteral("tmWait"));
  connect(tmWait, &QTimer::timeout, this, [this] { WaitTimer(); });
  tmUpdate = new QTimer(this);
  tmUpdate->setObjectName(QStringLiteral("tmUpdate"));
  tmUpdate->setInterval(100);
  connect(tmUpdate, &QTimer::timeout, this, [this] { UpdateTimer(); });

  TranslateComponent(this, QString::fromLatin1(kDefaultTextDomain));
  LoadSvgIcons({&imlGlyphs});
  MinimizeBtn->SetGlyph(imlGlyphs, QStringLiteral("b-down"));
  PauseBtn->SetGlyph(imlGlyphs, QStringLiteral("b-pause"));
  ViewLog->SetGlyph(imlGlyphs, QStringLiteral("doc-view"));
  DefWidth = kDesignWidth;
  cbRepeat->hide();
  ViewLog->hide();
  resize(DefWidth, ClientHeight());
  setMinimumWidth(DefWidth / 2);
  ResetPage();
}

TZeigFortschritt::~TZeigFortschritt() = default;

template <typename Call>
void TZeigFortschritt::Post(Call call) {
  if (!FHandle) return;
  const unsigned run = RunId;
  QMetaObject::invokeMethod(
      this,
      [this, run, call] {
        if (FHandle && run == RunId) call(*FHandle);
      },
      Qt::QueuedConnection);
}

int TZeigFortschritt::ClientHeight() const {
  return kButtonHeight * 3 / 2 + kTopPanelHeight + (rgAction->isVisibleTo(this) ? rgAction->height() : 0);
}

bool TZeigFortschritt::IsCancelButton() const { return !Button->isDefault() && Button->property("vkCancel").toBool(); }

void TZeigFortschritt::ShowProgress(RunControl* control, const QString& task, const QString& desc, const QString& dest,
                                    TProgressOptions options, int selectedAction, int wait, bool swapped) {
  FHandle = control;
  ++RunId;
  CloseWin = false;
  SetTitel(ProgramNameVersion(0) + QStringLiteral(" => ") + task);
  TaskDesc = task;
  SetDescription(desc + u':');
  SetDestination(dest);
  SwappedStatus = swapped;
  FilePercentLabel->clear();
  TotalPercentLabel->clear();
  FilePercentLabel->show();
  TotalPercentLabel->show();
  FStopped = false;
  FPaused = false;
  IsBackup = options & ProgressOption(poBackup);
  IsAutoTask = options & ProgressOption(poAutoTask);
  SelAction = selectedAction;
  rgAction->setVisible(options & ProgressOption(poAction));
  QAbstractButton* item = actionGroup->button(rgAction->isVisibleTo(this) ? std::clamp(SelAction, 0, 4) : 0);
  item->setChecked(true);
  ViewLog->hide();
  cbRepeat->hide();
  PauseBtn->SetGlyph(imlGlyphs, QStringLiteral("b-pause"));
  PauseBtn->setToolTip(Tr("Pause"));
  PauseBtn->setVisible(options & ProgressOption(poPause));
  MinimizeBtn->setVisible(options & ProgressOption(poMinimize));
  ResetPage();
  Button->setEnabled(true);
  LayoutPage();
  tmUpdate->start();
  if (wait >= 0) {
    UpdateView();
    AutoUpdate = true;
    IsActive = true;
    ShowAboveModal(this);
  }
}

void TZeigFortschritt::ResetPage() {
  for (TNewProgressBar* bar : {EinzelBalken, GesamtBalken}) bar->SetPosition(0);
  LastTotal = 0;
  TotalLabel->setText(Tr("Total:"));
  TotalLabel->adjustSize();
  for (QLabel* label : {StatusLabel1, StatusLabel2}) {
    label->setPalette(QPalette());
    label->clear();
  }
  StatusLabel2->show();
  tmWait->stop();
  CloseCount = 0;
  FSource = ssNoSrc;
  FAction = acNone;
  FileLabel->clear();
  ActionLabel->clear();
  SpeedLabel->clear();
  HinweisLabel->show();
  HinweisLabel->clear();
  HinweisLabel->setToolTip(QString());
  Button->setText(Tr("Cancel"));
  Button->setProperty("vkCancel", true);
  Button->setDefault(false);
  Button->SetGlyph(imlGlyphs, QStringLiteral("cancel"));
  UpdateStatus = TUpdateStatus();
  LayoutPage();
}

int TZeigFortschritt::FitStatusLines() {
  const int own = width();
  const QFontMetrics metrics(StatusLabel1->font());
  TotalLabel->adjustSize();
  TotalPercentLabel->adjustSize();
  // As LayoutPage places them, with a few pixels for the labels' own edges.
  const int statusLeft = kMargin + TotalLabel->width() + kMargin;
  const int percent = TotalPercentLabel->text().isEmpty() ? 0 : TotalPercentLabel->width() + 5 + kMargin;
  const int repeat = cbRepeat->isVisibleTo(this) ? cbRepeat->sizeHint().width() + kMargin : 0;
  const int need = statusLeft + kMargin + 4 +
                   std::max(metrics.horizontalAdvance(StatusLabel1->text()) + kMargin + percent,
                            metrics.horizontalAdvance(StatusLabel2->text()) + repeat);
  const QRect room = screen() ? screen()->availableGeometry() : QRect();
  const int most = room.isValid() ? room.width() : need;
  if (need > own) resize(std::min(need, most), height());
  return own;
}

void TZeigFortschritt::LayoutPage() {
  const int w = width();
  const int barWidth = w - 2 * kMargin;
  laDesc->adjustSize();
  laDesc->move(kMargin, kDescRow);
  ZielLabel->move(laDesc->x() + laDesc->width() + kMargin, kDescRow);
  ZielLabel->resize(std::max(0, w - kMargin - ZielLabel->x()), laDesc->height());
  FileLabel->adjustSize();
  FileLabel->move(kMargin, kFileRow);
  ActionLabel->adjustSize();
  // The subject ends in a blank, which a label's size leaves out.
  const int subjectWidth = QFontMetrics(FileLabel->font()).horizontalAdvance(FileLabel->text());
  ActionLabel->move(FileLabel->text().isEmpty() ? kMargin : FileLabel->x() + subjectWidth, kFileRow);
  SpeedLabel->setGeometry(w / 2, kFileRow, w / 2 - kMargin, FileLabel->height());
  EinzelBalken->setGeometry(kMargin, kStepBarRow, barWidth, kBarHeight);
  GesamtBalken->setGeometry(kMargin, kTotalBarRow, barWidth, kBarHeight);
  for (auto [label, row] : {std::pair{FilePercentLabel, kItemRow}, std::pair{TotalPercentLabel, kStatusRow1}}) {
    label->adjustSize();
    label->move(kMargin + barWidth - 5 - label->width(), row);
  }
  HinweisLabel->move(kMargin, kItemRow);
  HinweisLabel->resize(std::max(0, FilePercentLabel->x() - kMargin - kMargin), FilePercentLabel->height());
  TotalLabel->move(kMargin, kStatusRow1);
  const int statusLeft = TotalLabel->x() + TotalLabel->width() + kMargin;
  cbRepeat->adjustSize();
  cbRepeat->move(w - cbRepeat->width() - kMargin, kStatusRow2 - 2);
  const int status1Right = TotalPercentLabel->text().isEmpty() ? w - kMargin : TotalPercentLabel->x() - kMargin;
  const int status2Right = cbRepeat->isVisibleTo(this) ? cbRepeat->x() - kMargin : w - kMargin;
  StatusLabel1->setGeometry(statusLeft, kStatusRow1, std::max(0, status1Right - statusLeft), TotalLabel->height());
  StatusLabel2->setGeometry(statusLeft, kStatusRow2, std::max(0, status2Right - statusLeft), TotalLabel->height());

  // The after-action choice: 5 columns in its designed width, else 3 in two rows.
  const bool narrow = w < DefWidth;
  const int columns = narrow ? 3 : 5;
  const int groupHeight = narrow ? kActionHeight * 3 / 2 : kActionHeight;
  rgAction->setGeometry(kMargin, kTopPanelHeight, barWidth, groupHeight - 4);
  const QList<QAbstractButton*> items = actionGroup->buttons();
  const int columnWidth = (barWidth - 2 * kMargin) / columns;
  // Items stand in columns; when a caption (a translation) is wider than its
  // column, the row shares out the room that is left between the items.
  int rowWidth = 0;
  bool fits = true;
  for (int i = 0; i < items.size(); ++i) {
    items[i]->adjustSize();
    if (i < columns) rowWidth += items[i]->width();
    fits = fits && items[i]->width() <= columnWidth;
  }
  const int inRow = std::min<int>(columns, int(items.size()));
  const int gap = inRow > 1 ? std::max(0, (barWidth - 2 * kMargin - rowWidth) / (inRow - 1)) : 0;
  int x = kMargin;
  for (int i = 0; i < items.size(); ++i) {
    if (i % columns == 0) x = kMargin;
    items[i]->move(fits ? kMargin + (i % columns) * columnWidth : x, 18 + (i / columns) * 20);
    x += items[i]->width() + gap;
  }
  rgAction->resize(barWidth, groupHeight);

  const int panel = kTopPanelHeight + (rgAction->isVisibleTo(this) ? groupHeight : 0);
  const int panelHeight = kButtonHeight * 3 / 2;
  Button->move((w - Button->width()) / 2, panel + (panelHeight - kButtonHeight) / 2);
  ViewLog->move(w - kMargin - ViewLog->width(), panel + (panelHeight - kButtonHeight) / 2);
  PauseBtn->move(w - kMargin - PauseBtn->width(), panel + (panelHeight - kSmallButton) / 2);
  MinimizeBtn->move(PauseBtn->x() - 5 - MinimizeBtn->width(), PauseBtn->y());
  VersionLabel->adjustSize();
  UserLabel->adjustSize();
  VersionLabel->move(kMargin, panel + panelHeight / 2 - VersionLabel->height());
  UserLabel->move(kMargin, panel + panelHeight / 2);
  setFixedHeight(panel + panelHeight);
}

void TZeigFortschritt::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayoutPage();
}

void TZeigFortschritt::SetDescription(const QString& text) {
  laDesc->setText(text);
  LayoutPage();
}

void TZeigFortschritt::SetDestination(const QString& text) {
  DestText = text;
  const int room = EinzelBalken->x() + EinzelBalken->width() - ZielLabel->x();
  ZielLabel->setText(MinimizeNameOf(text, ZielLabel->font(), room));
  ZielLabel->setToolTip(ZielLabel->text() == text ? QString() : text);
}

void TZeigFortschritt::SetPrompt(const QString& text) { UpdateStatus.Hinweis = text; }

void TZeigFortschritt::SetActionHint(const QString& text) {
  if (text.isEmpty()) return;
  UpdateStatus.Action = text;
  FAction = acNone;
}

void TZeigFortschritt::SetAction(TFileAction action) {
  if (action == FAction) return;
  if (action == acAddVerify)
    UpdateStatus.Action += Tr(" and verified");
  else
    UpdateStatus.Action = ActionText(action);
  FAction = action;
  if (action == acScan) FilePercentLabel->clear();
}

void TZeigFortschritt::SetSourceType(TSourceSelection source) {
  if (source == FSource) return;
  FSource = source;
  UpdateStatus.Subject = SubjectText(source);
}

void TZeigFortschritt::SetSpeedText(const QString& text) { UpdateStatus.Speed = text; }

void TZeigFortschritt::SetSpeed(int64_t bytesPerSecond) {
  SetSpeedText(bytesPerSecond > 0 ? SizeToText(false, bytesPerSecond, prefs_.LogSettings) + QStringLiteral("/s") : QString());
}

void TZeigFortschritt::SetElapsedMs(int64_t ms) { UpdateStatus.ElapsedTime = ElapsedTimeText(ms); }

TNewProgressBarStyle TZeigFortschritt::StepStyle() const { return EinzelBalken->Style(); }

void TZeigFortschritt::SetStepStyle(TNewProgressBarStyle style) {
  if (style != EinzelBalken->Style()) EinzelBalken->SetStyle(style);
}

void TZeigFortschritt::SetStepSize(int64_t bytes) { UpdateStatus.FSize = bytes; }

void TZeigFortschritt::SetStepProgress(int percent) { UpdateStatus.Single = std::clamp(percent, 0, 100); }

void TZeigFortschritt::SetTotalProgress(int percent) {
  LastTotal = std::min(percent, 99);
  UpdateStatus.Total = std::clamp(LastTotal, 0, 100);
}

void TZeigFortschritt::SetTempTotalProgress(int percent) {
  UpdateStatus.Total = std::clamp(std::min(LastTotal + percent, 99), 0, 100);
}

void TZeigFortschritt::AddTotalProgress(int percent) {
  LastTotal += percent;
  UpdateStatus.Total = LastTotal;
}

void TZeigFortschritt::SetTotalText(const QString& text) { UpdateStatus.TotAmount = text; }

void TZeigFortschritt::SetPauseEnabled(bool enabled) { PauseBtn->setEnabled(enabled); }

void TZeigFortschritt::WriteVersion(const QString& version, const QString& user) {
  VersionLabel->setText(version);
  UserLabel->setText(user);
  LayoutPage();
}

void TZeigFortschritt::WriteStatus(int index, const QString& text) {
  const int first = SwappedStatus ? 2 : 1;
  if (index == first) {
    UpdateStatus.Status1 = text;
    UseFirstStatus = false;
  } else if (UseFirstStatus) {
    UpdateStatus.Status1 = text;
  } else {
    UpdateStatus.Status2 = text;
  }
}

void TZeigFortschritt::UpdatePrompt(TSourceSelection source, const QString& hint, const QString& prompt,
                                    int64_t fileSize) {
  SetSourceType(source);
  SetActionHint(hint);
  UpdateStatus.FSize = fileSize;
  UpdateStatus.Hinweis = prompt;
  if (isVisible()) UpdateView();
}

void TZeigFortschritt::UpdateView() {
  const TUpdateStatus& u = UpdateStatus;
  FileLabel->setText(u.Subject);
  ActionLabel->setText(u.Action);
  StatusLabel1->setText(u.Status1);
  StatusLabel2->setText(u.Status2);
  if (!u.Speed.isEmpty() && !u.ElapsedTime.isEmpty())
    SpeedLabel->setText(u.Speed + QStringLiteral(" - ") + u.ElapsedTime);
  else
    SpeedLabel->setText(u.Speed.isEmpty() ? u.ElapsedTime : u.Speed);

  EinzelBalken->SetPosition(u.Single);
  QString percent;
  if (u.FSize > 0 && FAction == acZipVerify)
    percent = QStringLiteral("%1% ").arg(u.Single) + Tr("of") + u' ' +
              CountText(Tr("No files"), Tr("1 file"),
                        Tr("%u files"), int(std::min<int64_t>(u.FSize, INT32_MAX)), u.FSize >= 10000);
  else if (u.FSize > 0 && FAction != acNone)
    percent = QStringLiteral("%1% ").arg(u.Single) + Tr("of") + u' ' + SizeToText(false, u.FSize, prefs_.LogSettings);
  FilePercentLabel->setText(percent);
  GesamtBalken->SetPosition(u.Total);
  TotalPercentLabel->setText(u.TotAmount.isEmpty() ? QString()
                                                   : QStringLiteral("%1% ").arg(u.Total) + Tr("of") +
                                                         u' ' + u.TotAmount);
  LayoutPage();

  // The item: the middle of its folders gives way first, its name last.
  const QFontMetrics metrics(HinweisLabel->font());
  const QString shown = ElideFolderMiddle(
      u.Hinweis, [&](const QString& s) { return metrics.horizontalAdvance(s); }, HinweisLabel->contentsRect().width());
  HinweisLabel->setText(shown);
  HinweisLabel->setToolTip(shown != u.Hinweis ? u.Hinweis : QString());

  if (isVisible() && FLockStatus == 0 && !Minimized && ShowOnTop) raise();
}

void TZeigFortschritt::UpdateTimer() {
  if (isVisible() && AutoUpdate) UpdateView();
  // Outside the window the title carries the progress, so the task bar shows it.
  if (QGuiApplication::applicationState() == Qt::ApplicationActive || !isVisible())
    setWindowTitle(CaptionText());
  else
    setWindowTitle(QStringLiteral("%1% => ").arg(UpdateStatus.Total) + (DestText.isEmpty() ? TaskDesc : DestText));
}

void TZeigFortschritt::ButtonClick() {
  if (FLockStatus == 1) return;
  if (!IsCancelButton()) {
    SetCloseWin();
    return;
  }
  if (FLockStatus == 2) {
    Post([](RunControl& c) { c.CancelExternalProgram(); });
    return;
  }
  if (IsBackup && IdleBackup) return;
  Post([](RunControl& c) { c.PauseCopy(true); });
  tmUpdate->stop();
  int answer = -1;
  if (IsAutoTask) {
    answer = ShowSelectDialogAt(ScreenBottomRight(Button, QPoint(10, 50)), windowTitle(),
                                Tr("An automatic backup is running!") + u'\n' + Tr("Do you really want to cancel?"),
                                mtConfirmation, true,
                                {Tr("Only current"), Tr("Cancel all")}, QString(),
                                0, -1, Tr("Continue"));
  } else if (ConfirmDialogAt(ScreenTopRight(Button, QPoint(10, -100)),
                             Tr("Do you really want to cancel the action?"), mbNo)) {
    answer = 0;
  }
  if (answer >= 0) {
    FStopped = true;
    const bool all = answer != 0;
    Post([all](RunControl& c) { c.CancelCopy(all); });
  } else {
    Post([](RunControl& c) { c.PauseCopy(false); });
  }
  tmUpdate->start();
}

void TZeigFortschritt::PauseBtnClick() {
  if (FLockStatus != 0) return;
  FPaused = !FPaused;
  const bool paused = FPaused;
  Post([paused](RunControl& c) { c.PauseCopy(paused); });
  PauseBtn->setToolTip(paused ? Tr("Continue") : Tr("Pause"));
  PauseBtn->SetGlyph(imlGlyphs, paused ? QStringLiteral("b-right") : QStringLiteral("b-pause"));
  Button->setEnabled(!paused);
  if (Button->isEnabled())
    tmUpdate->start();
  else
    tmUpdate->stop();
}

void TZeigFortschritt::MinimizeBtnClick() {
  if (FLockStatus != 0 || !FHandle) return;
  Minimized = true;
  QMetaObject::invokeMethod(this, [this] { showMinimized(); }, Qt::QueuedConnection);
}

void TZeigFortschritt::ViewLogClick() {
  ShowLog = true;
  SetCloseWin();
}

void TZeigFortschritt::SetCloseWin() {
  CloseWin = true;
  if (statusLoop) statusLoop->quit();
}

void TZeigFortschritt::CloseStatus() {
  if (!AutoUpdate) SetCloseWin();
}

void TZeigFortschritt::EndWaits() {
  FNoWaits = true;
  SetCloseWin();
}

void TZeigFortschritt::SetCountDownText() {
  Button->setText(Tr("Done") + QStringLiteral(" (%1 s)").arg(CloseCount));
}

void TZeigFortschritt::WaitTimer() {
  --CloseCount;
  SetCountDownText();
  if (CloseCount <= 0) {
    tmWait->stop();
    SetCloseWin();
  }
}

int TZeigFortschritt::ShowStatus(TResultStatus mode, const QString& hint, const QString& status1,
                                 const QString& status2, uint32_t color, int wait) {
  tmUpdate->stop();
  IsActive = true;
  AutoUpdate = false;
  FLockStatus = 0;
  if (mode != psCancel) UpdateStatus.Total = 100;
  setWindowTitle(CaptionText());
  SetSourceType(ssNoSrc);
  SetAction(acNone);
  if (!hint.isEmpty()) UpdateStatus.Action = hint;
  HinweisLabel->hide();
  TotalLabel->setText(Tr("Status:"));
  TotalLabel->adjustSize();
  UpdateStatus.Status1 = status1;
  if (!status2.isEmpty()) UpdateStatus.Status2 = status2;
  QPalette palette;
  palette.setColor(QPalette::WindowText, StatusColor(color, QApplication::palette(this)));
  for (QLabel* label : {StatusLabel1, StatusLabel2}) label->setPalette(palette);
  UpdateView();
  UseFirstStatus = true;
  UpdateStatus.Single = 0;
  EinzelBalken->SetPosition(0);
  FilePercentLabel->clear();

  Button->SetGlyph(imlGlyphs, mode == psCancel ? QStringLiteral("cancel")
                              : mode == psOK   ? QStringLiteral("ok")
                                               : QStringLiteral("warning"));
  PauseBtn->hide();
  MinimizeBtn->hide();
  Button->setText(Tr("Done"));
  Button->setProperty("vkCancel", false);
  Button->setEnabled(true);
  Button->setDefault(true);
  const int item = actionGroup->checkedId();
  if (mode != psCancel && wait >= 0 && rgAction->isVisibleTo(this) && item > 0 && SelAction == 0)
    wait = prefs_.ViewSettings.AutoWaitTime;
  if (prefs_.ViewSettings.PlaySound && SoundOn) QApplication::beep();

  const bool failed = mode == psCancel || mode == psError;
  bool shown = true;
  bool countDown = false;
  if (wait < 0) {
    shown = failed && wait != -1;
  } else if (wait > 0 && !(failed && (wait & 0x1000))) {
    countDown = true;
    CloseCount = wait & 0xFFF;
    SetCountDownText();
    tmWait->start(CountDownIntervalMs);
  }
  ShowLog = false;
  cbRepeat->setChecked(false);
  if (FNoWaits) shown = false;
  int ownWidth = width();
  if (shown) {
    ViewLog->setVisible(!countDown);
    cbRepeat->setVisible(!countDown && mode != psOK);
    ownWidth = FitStatusLines();
    LayoutPage();
    ShowAboveModal(this);
    if (!countDown) {
      raise();
      activateWindow();
    }
    Minimized = false;
    CloseWin = false;
    QEventLoop loop;
    statusLoop = &loop;
    if (!CloseWin) loop.exec();
    statusLoop = nullptr;
  }
  IsActive = false;
  tmWait->stop();
  int result = cbRepeat->isChecked() ? srRepeat : mode == psCancel ? srCancelled : ActionToStatusResult(actionGroup->checkedId());
  if (ShowLog) result += srShowLog;
  // The width the user gave the window is the one it keeps.
  if (width() != ownWidth) resize(ownWidth, height());
  FormClose();
  ViewLog->hide();
  cbRepeat->hide();
  ResetPage();
  return result;
}

int TZeigFortschritt::Terminate() {
  const int result = ActionToStatusResult(rgAction->isVisibleTo(this) ? actionGroup->checkedId() : 0);
  tmUpdate->stop();
  AutoUpdate = false;
  IsActive = false;
  FormClose();
  ResetPage();
  return result;
}

void TZeigFortschritt::FormClose() {
  FHandle = nullptr;
  if (!isVisible()) return;
  setWindowTitle(CaptionText());
  // The client area's place: the frame is not known before a window manager
  // has framed the window, so it is stored as it is restored.
  if (QGuiApplication::screens().size() < 2)
    Pos1 = geometry().topLeft();
  else
    Pos2 = geometry().topLeft();
  PosKnown = true;
  if (VkInstance == 0) {
    try {
      SaveToIni();
    } catch (const std::exception&) {
      // A position that cannot be stored is not worth a message.
    }
  }
  CloseWin = true;
  hide();
}

void TZeigFortschritt::showEvent(QShowEvent* event) {
  LayoutPage();
  const QList<QScreen*> screens = QGuiApplication::screens();
  QPoint p = screens.size() < 2 ? Pos1 : Pos2;
  QScreen* screen = screens.size() < 2 ? QGuiApplication::primaryScreen() : QGuiApplication::screenAt(p);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen && !Minimized) {
    const QRect area = screen->availableGeometry();
    // Client coordinates throughout; the frame as far as it is known, else
    // room for a title bar, so that the title bar stays on the screen.
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull()) frame.setTop(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    const QSize outer = size().grownBy(frame);
    if (!PosKnown) p = area.topLeft() + QPoint(50 + frame.left(), 50 + frame.top());
    if (VkInstance > 0) {
      // Parallel runs tile their windows.
      const int rows = std::max(1, area.height() / (outer.height() + 10));
      p = area.topLeft() + QPoint(((VkInstance - 1) / rows) * (outer.width() + 10) + 10 + frame.left(),
                                  ((VkInstance - 1) % rows) * (outer.height() + 10) + 10 + frame.top());
    }
    // On the screen, the top-left corner first when the window is larger.
    p.setX(std::max(std::min(p.x(), area.right() + 1 - width() - frame.right()), area.left() + frame.left()));
    p.setY(std::max(std::min(p.y(), area.bottom() + 1 - height() - frame.bottom()), area.top() + frame.top()));
    setGeometry(QRect(p, size()));
  }
  Minimized = false;
  UpdateView();
  QDialog::showEvent(event);
}

void TZeigFortschritt::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F11) {
    if (IsCancelButton())
      InfoDialog(Tr("Total progress") + QStringLiteral(": ") + TotalPercentLabel->text());
    else
      InfoDialog((UpdateStatus.Action.isEmpty() ? Tr("Status") : UpdateStatus.Action) +
                 QStringLiteral(": ") + StatusLabel1->text() +
                 (StatusLabel2->text().isEmpty() ? QString() : QStringLiteral("\r\n") + StatusLabel2->text()));
    return;
  }
  QDialog::keyPressEvent(event);
}

void TZeigFortschritt::reject() {
  if (IsCancelButton())
    ButtonClick();
  else
    SetCloseWin();
}

bool TZeigFortschritt::Confirm(const QString& msg) {
  FLockStatus = 1;
  const bool yes = ConfirmDialog(msg);
  FLockStatus = 0;
  return yes;
}

void TZeigFortschritt::ShowError(const QString& msg) {
  FLockStatus = 1;
  ErrorDialog(msg);
  FLockStatus = 0;
}

TModalResult TZeigFortschritt::GetPassword(const QString& title, const QString& prompt, bool skip, QString& pwd) {
  FLockStatus = 1;
  int encMode = 0;
  const TModalResult result = InputPasswordExAt(MainFormCenterPos, title, prompt, skip, false, pwd, encMode);
  FLockStatus = 0;
  return result;
}

void TZeigFortschritt::LoadFromIni(const QString& iniName) {
  FIniName = iniName;
  if (iniName.isEmpty()) return;
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniName);
  Pos1 = QPoint(ini.ReadInteger(kIniSection, QStringLiteral("Left"), pos().x()),
                ini.ReadInteger(kIniSection, QStringLiteral("Top"), pos().y()));
  Pos2 = QPoint(ini.ReadInteger(kIniSection, QStringLiteral("Left2"), pos().x()),
                ini.ReadInteger(kIniSection, QStringLiteral("Top2"), pos().y()));
  PosKnown = ini.ValueExists(kIniSection, QStringLiteral("Left"));
  const int w = ini.ReadInteger(kIniSection, QStringLiteral("Width"), DefWidth);
  if (w >= width() / 2) resize(w, height());
}

void TZeigFortschritt::SaveToIni() {
  if (FIniName.isEmpty()) return;
  // Written as every program INI is, also when it is new.
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FIniName, false);
  ini.WriteInteger(kIniSection, QStringLiteral("Top"), Pos1.y());
  ini.WriteInteger(kIniSection, QStringLiteral("Left"), Pos1.x());
  ini.WriteInteger(kIniSection, QStringLiteral("Top2"), Pos2.y());
  ini.WriteInteger(kIniSection, QStringLiteral("Left2"), Pos2.x());
  ini.WriteInteger(kIniSection, QStringLiteral("Width"), width());
  ini.Save();
}

void TZeigFortschritt::ResetPosition() {
  Pos1 = Pos2 = QPoint(50, 50);
  PosKnown = true;
  setGeometry(QRect(Pos1, size()));
}

void TZeigFortschritt::ResetSize() { resize(DefWidth, ClientHeight()); }
