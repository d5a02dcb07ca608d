/*
 * Builds three small modal dialogs and the start's splash window. A free function makes its dialog
 * as a local object; the dialog is filled, sized and placed from the caller's values, and then
 * RunModal shows it and gives the result. Constructors create controls with fixed captions and end
 * with FinishCreate; texts that depend on the call are set afterwards. The info and update dialogs
 * are also noted in file-level pointers while they run, so other code can reach the open window.
 * The update and date dialogs take their settings by reference and write them back when the user
 * accepts. The splash window has no modal loop and has to paint itself.
 */
#include "desktop/ui/small_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

#include "desktop/dialog_rules.h"
#include "foundation/date_time.h"
#include "foundation/translation.h"
#include "foundation/window_placement.h"
#include "program/program_values.h"
#include "widgets/date_picker.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/svg_icons.h"

namespace {
constexpr int kAutoCloseMs = 10000;
constexpr int kInfoMinWidth = 300;
// Upper limit of the count box, also used to clamp a stored count before it is shown, so the two
// agree.
constexpr int kMaxCount = 999;

// Non-owning: the dialogs live on the stack of the functions that run them. Those functions reset
// the pointer after RunModal, and QPointer also turns null if the widget is destroyed first.
QPointer<QWidget> g_infoDialog;
QPointer<TUpdateDialog> g_updateDialog;
}  // namespace

// Creates the controls with an empty label and an extra button without caption; Show supplies
// both. Close is the default button, so Enter dismisses the dialog instead of choosing the extra
// action.
TShowInfoDialog::TShowInfoDialog(QWidget* parent) : TCommonDialog(parent, {"info-blue", "home", "close"}) {
  setObjectName(QStringLiteral("ShowInfoDialog"));
  auto* layout = new QVBoxLayout(this);
  lbInfo = new QLabel(this);
  lbInfo->setObjectName(QStringLiteral("lbInfo"));
  lbInfo->setProperty("vkNoTranslate", true);
  // Plain text keeps a message containing "<" or "&" as written; QLabel would otherwise guess the
  // format and could take it for markup.
  lbInfo->setTextFormat(Qt::PlainText);
  layout->addWidget(lbInfo, 1);
  auto* row = new QHBoxLayout;
  TKtButton* extra = AddButton(QStringLiteral("btnExtra"), QString(), QStringLiteral("home"), mrYes);
  extra->setProperty("vkNoTranslate", true);
  btnExtra = extra;
  row->addWidget(extra);
  row->addStretch(1);
  TKtButton* close = AddButton(QStringLiteral("btnClose"), N_("Close"), QStringLiteral("close"), mrCancel);
  close->setDefault(true);
  row->addWidget(close);
  layout->addLayout(row);
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

// Turns a point into a placing function and hands over to the other overload. Both coordinates
// must be negative to ask for centring: (-1, -1) centres, while (-1200, 300) is a real position,
// as on a screen left of the primary one.
void TShowInfoDialog::Show(const QString& title, const QString& infoText, const QString& buttonText, QPoint pos,
                           bool bottomRight, bool showButton) {
  if (pos.x() < 0 && pos.y() < 0) {
    Show(title, infoText, buttonText, {}, showButton);
    return;
  }
  Show(
      title, infoText, buttonText,
      [pos, bottomRight](QSize size) {
        // With pos (1900, 1040), a 400 x 200 window and bottomRight, the corner starts at (1500,
        // 840); FitIntoWorkArea may then shift it.
        int x = bottomRight ? pos.x() - size.width() : pos.x();
        int y = bottomRight ? pos.y() - size.height() : pos.y();
        FitIntoWorkArea(CurrentScreenInfo(), x, y, size.width(), size.height());
        return QPoint(x, y);
      },
      showButton);
}

// Fills, sizes and places the window but does not open it, despite the name; RunModal has to
// follow. The texts come first because the size depends on them, and the size comes before the
// position because the position depends on it.
void TShowInfoDialog::Show(const QString& title, const QString& infoText, const QString& buttonText,
                           const std::function<QPoint(QSize)>& place, bool showButton) {
  setWindowTitle(title);
  // QString::replace works in place, so the line ends are changed in a copy and the caller's text
  // stays as it was.
  QString text = infoText;
  lbInfo->setText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // The field is declared as a plain QWidget; the cast holds because the constructor stores the
  // TKtButton from AddButton there.
  static_cast<TKtButton*>(btnExtra)->setText(buttonText);
  btnExtra->setVisible(showButton);
  // The widest line plus 40 pixels sets the width, but at least 300: a widest line of 200 gives
  // 240 and so 300, one of 500 gives 540.
  const int widest = MaxLineWidthOf(infoText, lbInfo->font());
  setMinimumWidth(std::max(kInfoMinWidth, widest + 40));
  // Makes the layout take in the new text and the shown or hidden extra button before adjustSize
  // asks it for a size.
  layout()->activate();
  adjustSize();
  if (!place) {
    PlaceForm(this, MainFormCenterPos);
    return;
  }
  // The frame's size is known once the window exists.
  create();
  // move() positions the outer frame of a window, so the placing function gets the size with title
  // bar and borders. With the client size, a window aligned by its bottom-right corner would stick
  // out by the frame.
  move(place(frameGeometry().size()));
}

// The pointer is set before the modal loop and reset after it, so CurrentInfoDialog finds the
// window from code that runs inside that loop.
TModalResult ShowInfoDialog(const QString& title, const QString& infoText, const QString& buttonText, QPoint pos,
                            bool bottomRight, bool showButton) {
  TShowInfoDialog dialog;
  g_infoDialog = &dialog;
  dialog.Show(title, infoText, buttonText, pos, bottomRight, showButton);
  const TModalResult result = dialog.RunModal();
  g_infoDialog = nullptr;
  return result;
}

TModalResult ShowInfoDialog(const QString& title, const QString& infoText, const QString& buttonText,
                            const std::function<QPoint(QSize)>& place, bool showButton) {
  TShowInfoDialog dialog;
  g_infoDialog = &dialog;
  dialog.Show(title, infoText, buttonText, place, showButton);
  const TModalResult result = dialog.RunModal();
  g_infoDialog = nullptr;
  return result;
}

QWidget* CurrentInfoDialog() { return g_infoDialog.data(); }

// Sets up the controls and the timer; Execute decides per call which of them take effect. The
// timer is configured here but not started.
TUpdateDialog::TUpdateDialog(QWidget* parent) : TCommonDialog(parent, {"yes", "no", "cancel"}) {
  setObjectName(QStringLiteral("UpdateDialog"));
  setWindowTitle(N_("Vaultkeep update"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  lbVersion = new QLabel(this);
  lbVersion->setObjectName(QStringLiteral("lbVersion"));
  lbVersion->setProperty("vkNoTranslate", true);
  layout->addWidget(lbVersion);
  auto* question = new QLabel(N_("Download update from Internet?"), this);
  question->setObjectName(QStringLiteral("lbQuestion"));
  QFont bold = question->font();
  bold.setBold(true);
  question->setFont(bold);
  layout->addWidget(question);
  cbClean = new QCheckBox(N_("Delete previous downloads"), this);
  cbClean->setObjectName(QStringLiteral("cbClean"));
  layout->addWidget(cbClean);
  auto* hashBox = new QGroupBox(N_("Verify download"), this);
  hashBox->setObjectName(QStringLiteral("gbHash"));
  auto* hashRow = new QHBoxLayout(hashBox);
  rgHash = new QButtonGroup(this);
  const char* const hashes[] = {N_("No"), N_("Using MD5"), N_("Using SHA256")};
  // The button ids are the values of checkHash: 0 no check, 1 MD5, 2 SHA256. Execute selects and
  // reads the choice by these ids, so reordering the captions would change the meaning of the
  // caller's value.
  for (int i = 0; i < 3; ++i) {
    auto* rb = new QRadioButton(hashes[i], hashBox);
    rb->setObjectName(QStringLiteral("rbHash") + QString::number(i));
    rgHash->addButton(rb, i);
    hashRow->addWidget(rb);
  }
  layout->addWidget(hashBox);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  TKtButton* yes = AddButton(QStringLiteral("btnYes"), N_("Yes"), QStringLiteral("yes"), mrYes);
  yes->setDefault(true);
  row->addWidget(yes);
  btnNo = AddButton(QStringLiteral("btnNo"), N_("No"), QStringLiteral("no"), mrNo);
  row->addWidget(btnNo);
  row->addWidget(AddButton(QStringLiteral("btnLater"), N_("Later"), QStringLiteral("cancel"), mrCancel));
  layout->addLayout(row);
  // Ties the window to the layout's size hint: the user can't resize it, and it shrinks when
  // Execute hides the "No" button.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  autoClose_.setObjectName(QStringLiteral("tmAutoClose"));
  // A member that also has a parent is no double deletion: members are destroyed before the
  // QObject base deletes its children, and the timer leaves the parent's list then. Being a child
  // lets it be found by its object name.
  autoClose_.setParent(this);
  autoClose_.setSingleShot(true);
  autoClose_.setInterval(kAutoCloseMs);
  // Timing out gives the same result as "Later", so the caller can't tell the two apart.
  connect(&autoClose_, &QTimer::timeout, this, [this] { done(mrCancel); });
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

// The two references are input and output: they preset the check box and the radio buttons and are
// written back on "Yes" alone.
TModalResult TUpdateDialog::Execute(const QString& version, bool showNeg, bool autoClose, bool& cleanDownload,
                                    int& checkHash) {
  lbVersion->setText(Tr("There is an update available to\nVaultkeep Version %1").arg(version));
  btnNo->setVisible(showNeg);
  cbClean->setChecked(cleanDownload);
  // button() gives null for an unknown id, for example 7. Then no radio button is checked,
  // checkedId() is -1, and checkHash keeps its value unless the user picks one.
  if (QAbstractButton* hash = rgHash->button(checkHash)) hash->setChecked(true);
  adjustSize();
  PlaceForm(this, MainFormCenterPos);
  // The ten seconds count from here; the timeout is delivered by the event loop inside RunModal.
  // The stop afterwards keeps a pending timeout from calling done() on a dialog that has already
  // ended.
  if (autoClose) autoClose_.start();
  const TModalResult result = RunModal();
  autoClose_.stop();
  if (result == mrYes) {
    cleanDownload = cbClean->isChecked();
    if (rgHash->checkedId() >= 0) checkHash = rgHash->checkedId();
  }
  return result;
}

TModalResult ShowUpdateDialog(const QString& version, bool showNeg, bool autoClose, bool& cleanDownload,
                              int& checkHash) {
  TUpdateDialog dialog;
  g_updateDialog = &dialog;
  const TModalResult result = dialog.Execute(version, showNeg, autoClose, cleanDownload, checkHash);
  g_updateDialog = nullptr;
  return result;
}

void BringUpdateDialogToFront() {
  if (g_updateDialog && g_updateDialog->isActiveWindow()) {
    g_updateDialog->raise();
    g_updateDialog->activateWindow();
  }
}

// Two pages hold the two ways to give a date, and the radio buttons switch between them. The page
// order (0 fixed, 1 relative) and the unit order (day, week, month, year) are read back as numbers
// by Execute, so they must stay as they are.
TSelectDateDialog::TSelectDateDialog(QWidget* parent) : TCommonDialog(parent, {"ok", "cancel"}) {
  setObjectName(QStringLiteral("SelectDateDialog"));
  auto* layout = new QVBoxLayout(this);
  auto* radios = new QHBoxLayout;
  rbFixed = new QRadioButton(N_("Fixed date"), this);
  rbFixed->setObjectName(QStringLiteral("rbFixed"));
  rbRelative = new QRadioButton(N_("Relative date"), this);
  rbRelative->setObjectName(QStringLiteral("rbRelative"));
  radios->addWidget(rbFixed);
  radios->addWidget(rbRelative);
  layout->addLayout(radios);
  pcDate = new QStackedWidget(this);
  pcDate->setObjectName(QStringLiteral("pcDate"));
  auto* fixedPage = new QWidget(pcDate);
  fixedPage->setObjectName(QStringLiteral("tsFixed"));
  auto* fixedRow = new QHBoxLayout(fixedPage);
  dtpDate = new QDateEdit(fixedPage);
  dtpDate->setObjectName(QStringLiteral("dtpDate"));
  dtpDate->setCalendarPopup(true);
  ShowDatesInWindowLanguage(dtpDate);
  fixedRow->addWidget(dtpDate);
  fixedRow->addStretch(1);
  pcDate->addWidget(fixedPage);
  auto* relPage = new QWidget(pcDate);
  relPage->setObjectName(QStringLiteral("tsRelative"));
  auto* relRow = new QHBoxLayout(relPage);
  edCount = new QSpinBox(relPage);
  edCount->setObjectName(QStringLiteral("edCount"));
  edCount->setRange(1, kMaxCount);
  relRow->addWidget(edCount);
  cbUnit = new QComboBox(relPage);
  cbUnit->setObjectName(QStringLiteral("cbUnit"));
  for (const char* unit : {N_("day(s)"), N_("week(s)"), N_("month(s)"), N_("year(s)")}) cbUnit->addItem(unit);
  relRow->addWidget(cbUnit);
  lbRelDate = new QLabel(relPage);
  lbRelDate->setObjectName(QStringLiteral("lbRelDate"));
  lbRelDate->setProperty("vkNoTranslate", true);
  relRow->addWidget(lbRelDate, 1);
  pcDate->addWidget(relPage);
  layout->addWidget(pcDate);
  layout->addLayout(AddOkCancelRow());
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(edCount, &QSpinBox::valueChanged, this, [this] { ShowRelativeDate(); });
  // The unit affects both the computed date and the wording of the count's hint; the count affects
  // the date alone.
  connect(cbUnit, &QComboBox::currentIndexChanged, this, [this] {
    ShowRelativeDate();
    UpdateCountHint();
  });
  // toggled is sent by the button going off as well as by the one going on; testing for on lets
  // just the newly checked one choose the page.
  connect(rbFixed, &QRadioButton::toggled, this, [this](bool on) {
    if (on) pcDate->setCurrentIndex(0);
  });
  connect(rbRelative, &QRadioButton::toggled, this, [this](bool on) {
    if (on) pcDate->setCurrentIndex(1);
  });
  FinishCreate(QString(), QString::fromLatin1(kDefaultTextDomain));
}

// Shows the date that the current count and unit amount to, counted from the present moment on
// each call. The combo box index is one below the unit number: "week(s)" has index 1 and is passed
// as 2.
void TSelectDateDialog::ShowRelativeDate() {
  lbRelDate->setText(QStringLiteral("< ") +
                     FormatDateTime(DateFmtShort, RelativeDate(cbUnit->currentIndex() + 1, edCount->value(), Now())));
}

void TSelectDateDialog::UpdateCountHint() { edCount->setToolTip(Tr("Number of ") + cbUnit->currentText()); }

// Mode 1 to 4 means a relative date in days, weeks, months or years; 0 and values outside that
// range open the fixed page. On Cancel it returns before writing to dateSel.
bool TSelectDateDialog::Execute(QPoint pos, const QString& title, TDateSelection& dateSel) {
  setWindowTitle(title);
  const bool fixed = dateSel.Mode < 1 || dateSel.Mode > 4;
  cbUnit->setCurrentIndex(fixed ? 0 : dateSel.Mode - 1);
  // A stored count of 0 is shown as 1 and one of 1500 as 999.
  edCount->setValue(std::clamp(dateSel.Count, 1, kMaxCount));
  dtpDate->setDate(ToQDate(dateSel.Date));
  (fixed ? rbFixed : rbRelative)->setChecked(true);
  // Set directly too, so the page fits the mode without relying on a toggled signal, which a
  // button that is already checked does not send.
  pcDate->setCurrentIndex(fixed ? 0 : 1);
  // Called by hand because the controls signal changes alone: a new dialog opened with one day
  // already has these values, and its label and hint would stay empty.
  ShowRelativeDate();
  UpdateCountHint();
  adjustSize();
  PlaceAt(pos);
  if (RunModal() != mrOk) return false;
  // The visible page decides the mode: the fixed page gives 0, the relative one with "month(s)"
  // (index 2) gives 3. Count and date are stored in either mode, so the values of the hidden page
  // are kept as well.
  dateSel.Mode = pcDate->currentIndex() == 0 ? 0 : cbUnit->currentIndex() + 1;
  dateSel.Count = edCount->value();
  dateSel.Date = FromQDate(dtpDate->date());
  return true;
}

bool SelectDate(QPoint pos, const QString& title, TDateSelection& dateSel) {
  TSelectDateDialog dialog;
  return dialog.Execute(pos, title, dateSel);
}

TStartScreen::TStartScreen() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("StartScreen"));
  setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = new QVBoxLayout(this);
  auto* logo = new QLabel(this);
  logo->setObjectName(QStringLiteral("imgLogo"));
  logo->setPixmap(TSVGIconItems({QStringLiteral("BIC")}).Icon(QStringLiteral("BIC")).pixmap(128, 128));
  logo->setAlignment(Qt::AlignCenter);
  layout->addWidget(logo);
  // Pairs the address of each label field with its object name, so the loop can create the labels
  // and assign the fields. They must be assigned before the fonts are set below.
  const struct {
    QLabel** label;
    const char* name;
  } labels[] = {{&lbVersion, "lbVersion"}, {&lbCopyright, "lbCopyright"}, {&lbHint, "lbHint"}};
  for (const auto& l : labels) {
    *l.label = new QLabel(this);
    (*l.label)->setObjectName(QString::fromLatin1(l.name));
    (*l.label)->setAlignment(Qt::AlignCenter);
    layout->addWidget(*l.label);
  }
  QFont version = lbVersion->font();
  version.setBold(true);
  version.setItalic(true);
  lbVersion->setFont(version);
  QFont rights = lbCopyright->font();
  rights.setBold(true);
  lbCopyright->setFont(rights);
  lbCopyright->setStyleSheet(QStringLiteral("color: #c00000"));
}

// Fills, sizes, centres and paints the window in one call. It can be called again with other
// texts, as each call sets all three labels and repeats the placing.
void TStartScreen::ShowMsg(const QString& version, const QString& copyright, const QString& hint) {
  lbVersion->setText(version);
  lbCopyright->setText(copyright);
  lbHint->setText(hint);
  setMinimumWidth(std::max(360, MaxLineWidthOf(copyright, lbCopyright->font()) + 40));
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect r = screen->geometry();
    // On a 1920 x 1080 screen at the origin the centre is (959, 539), so a 400 x 300 window goes
    // to (759, 389).
    move(r.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  // The start goes on without an event loop until its dispatch: paint now.
  repaint();
  // Lets the window system's events through so the splash appears, but holds back clicks and keys,
  // which would otherwise reach a program that is still starting.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
