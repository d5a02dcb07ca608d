/*
 * Runs a modal message window per call and turns the message kind into buttons, icon, caption and
 * modal result. The convenience functions near the end pass fixed settings to ShowMessageDialog,
 * and either hand back its result or compare it with one value. Execute must store the text and
 * kind before FitToMessage, which reads them, and the window gets its size before it is placed.
 * Buttons, keys, timer and close box all end in done(), whose code exec() returns to Execute.
 */
#include "widgets/show_message_dlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>

#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/translate_component.h"

namespace {

// Design of the window, in logical pixels.
constexpr int kInfoLeft = 50;
// Also the right margin of the text and part of the window height in FitToMessage, so a change
// here moves more than the top edge.
constexpr int kInfoTop = 15;
constexpr int kIconSize = 36;
constexpr int kButtonHeight = 36;
constexpr int kButtonGap = 3;
// The widest a message line is shown; a longer one is broken.
constexpr int kMaxTextWidth = 560;

// Text with each line wider than Width broken, at a blank where it can, else
// anywhere (a long path); only the blanks it breaks at go.
QString WrapLines(const QString& text, const QFont& font, int width) {
  QStringList lines;
  for (const QString& line : text.split(u'\n')) {
    // A line that fits is kept as it is, trailing blanks included. An empty line has width 0 and
    // passes here too, so blank lines in the message survive.
    if (QFontMetrics(font).horizontalAdvance(line) <= width) {
      lines << line;
      continue;
    }
    QTextLayout layout(line, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine part = layout.createLine(); part.isValid(); part = layout.createLine()) {
      // The width must be set before textStart and textLength are read: setting it lays the line
      // out and decides how many characters it takes.
      part.setLineWidth(width);
      QString piece = line.mid(part.textStart(), part.textLength());
      // The blank a line breaks at stays at its end, where it shows nothing.
      while (piece.endsWith(u' ')) piece.chop(1);
      lines << piece;
    }
    layout.endLayout();
  }
  return lines.join(u'\n');
}

// The icon of a kind: index into the icon list, or 4 for none (custom).
int IconIndex(TMsgDialogType type) {
  switch (type) {
    case mdtWarning:
      return 0;
    case mdtError:
    case mdtConfirmError:
    case mdtConfirmRetry:
      return 1;
    case mdtInformation:
      return 2;
    case mdtConfirm:
    case mdtConfirmCancel:
    case mdtConfirmYesNo:
      return 3;
    case mdtCustom:
      break;
  }
  // One past the last entry of kIconNames, so Execute has to test icon < 4 before it indexes that
  // array.
  return 4;
}

// Indexed by IconIndex, as is kKindTitles: a new icon needs its entry at the same place in both
// arrays and its name in the list given to imlIcons in the constructor.
const char* const kIconNames[] = {"warning", "error", "info-blue", "query-green"};
const char* const kKindTitles[] = {DN_("Warning"), DN_("Error"), DN_("Information"), DN_("Confirm"), ""};

}  // namespace

int MessageTimerInterval(int delay, const QString& message) {
  // With delay 0 a message of 50 units stays 2000 + 120 * 50 = 8000 ms; with delay 3 it stays 3000
  // ms whatever its length.
  return delay > 0 ? delay * 1000 : 2000 + 120 * int(message.size());
}

TShowMsgDialog::TShowMsgDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      imlGlyphs({"close", "cancel", "ok", "error", "arrow-rev-green"}),
      imlIcons({"warning", "error", "info-blue", "query-green"}) {
  setObjectName(QStringLiteral("ShowMsgDialog"));
  imgIcon = new QLabel(this);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  imgIcon->setGeometry(5, 10, kIconSize, kIconSize);
  stInfo = new QLabel(this);
  stInfo->setObjectName(QStringLiteral("stInfo"));
  stInfo->setProperty("vkNoTranslate", true);  // the caller's message
  // Selectable with the mouse for copying, but no tab stop: a focused text
  // shows a text cursor in a message that is only read.
  stInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Has to follow setTextInteractionFlags, because QLabel sets a click focus policy itself when
  // its text becomes selectable by mouse.
  stInfo->setFocusPolicy(Qt::NoFocus);
  // The window itself takes the focus, so that no button has it: Enter
  // presses the default button, Escape the cancel button.
  setFocusPolicy(Qt::ClickFocus);
  stInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  stInfo->move(kInfoLeft, kInfoTop);
  btLeft = new TKtButton(this);
  btLeft->setObjectName(QStringLiteral("btLeft"));
  btCenter = new TKtButton(this);
  btCenter->setObjectName(QStringLiteral("btCenter"));
  btClose = new TKtButton(this);
  btClose->setObjectName(QStringLiteral("btClose"));
  for (TKtButton* b : {btLeft, btCenter, btClose}) {
    b->resize(b == btClose ? 112 : 87, kButtonHeight);
    b->SetWordWrap(true);
    // The result is read at the click, not now, so the value that Execute gives the button later
    // is the one returned.
    connect(b, &QPushButton::clicked, this, [this, b] { done(b->ModalResult()); });
    // A button reached with Tab gets the keys before the window does. The filter lets HandleKey
    // see them first, so F11 works there too.
    b->installEventFilter(this);
  }
  stInfo->installEventFilter(this);
  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setSingleShot(true);
  connect(Timer, &QTimer::timeout, this, [this] { done(mrCancel); });
  TranslateComponent(this, QString::fromLatin1(kDialogsTextDomain));
  LoadSvgIconsFromGroup(QStringLiteral("dialogs"), {&imlGlyphs, &imlIcons});
}

// Fills in one button for the current kind and shows it. Execute hides btLeft and btCenter
// beforehand, so a button that is not passed here stays out of sight.
void TShowMsgDialog::SetButton(TKtButton* button, const QString& caption, const QString& glyph, TModalResult result,
                               bool isDefault) {
  button->setText(caption);
  button->SetGlyph(imlGlyphs, glyph);
  button->SetModalResult(result);
  button->setDefault(isDefault);
  button->setVisible(true);
}

TModalResult TShowMsgDialog::Execute(QPoint aPos, const QString& aText, int delay, TMsgDialogType dlgType,
                                     TMsgDlgBtn defaultButton, TDefaultMonitor aMonitor, const QString& aTitle) {
  if (aText.isEmpty()) return mrNone;
  (void)aMonitor;
  btLeft->setVisible(false);
  btCenter->setVisible(false);
  btClose->setVisible(true);
  btClose->setDefault(false);
  btClose->SetModalResult(mrCancel);
  setFocus();

  const QString close = DialogsText("&Close"), yes = DialogsText("&Yes"), no = DialogsText("&No"), cancel = DialogsText("Cancel");
  switch (dlgType) {
    case mdtInformation:
    case mdtWarning:
    case mdtError:
      // The only button returns mrCancel, so for these kinds a caller can't tell a click on Close
      // from Escape or the close box.
      SetButton(btClose, close, "close", mrCancel, true);
      break;
    case mdtConfirm:
      SetButton(btCenter, yes, "ok", mrYes, defaultButton == mbYes);
      // No sits on btClose, so Escape answers mrNo here, while the close box gives mrCancel
      // through reject(). Code that tests for mrNo alone would miss the latter.
      SetButton(btClose, no, "error", mrNo, defaultButton == mbNo);
      break;
    case mdtConfirmError:
      // Yes returns mrOk for this kind, not mrYes; ConfirmErrorDialogAt compares with mrOk and
      // must change together with this line.
      SetButton(btCenter, yes, "ok", mrOk, defaultButton == mbYes);
      SetButton(btClose, cancel, "cancel", mrCancel, false);
      break;
    case mdtConfirmRetry:
      SetButton(btCenter, DialogsText("&Retry"), "arrow-rev-green", mrRetry, defaultButton == mbRetry);
      SetButton(btClose, cancel, "cancel", mrCancel, false);
      break;
    case mdtConfirmCancel:
      SetButton(btCenter, yes, "ok", mrYes, defaultButton == mbYes);
      SetButton(btClose, cancel, "cancel", mrCancel, false);
      break;
    case mdtConfirmYesNo:
      // The one kind that uses btLeft. FitToMessage adds the width of that button for this kind
      // only, so another kind with three buttons needs a change there as well.
      SetButton(btLeft, yes, "ok", mrYes, defaultButton == mbYes);
      SetButton(btCenter, no, "error", mrNo, defaultButton == mbNo);
      SetButton(btClose, cancel, "cancel", mrCancel, false);
      break;
    case mdtCustom:
      // With no button to click, the window ends by the timer, a key or the close box; RunTimer
      // below is therefore set for this kind even when delay is 0.
      btClose->setVisible(false);
      break;
  }
  const int icon = IconIndex(dlgType);
  if (icon < 4) {
    imgIcon->setPixmap(imlIcons.Icon(QString::fromLatin1(kIconNames[icon])).pixmap(32, 32));
    imgIcon->setVisible(true);
  } else {
    imgIcon->setVisible(false);
  }

  // A title from the caller wins, then the translated title of the kind; a custom message without
  // a title gets an empty caption.
  setWindowTitle(!aTitle.isEmpty() ? aTitle : icon < 4 ? DialogsText(kKindTitles[icon]) : QString());
  RunTimer = dlgType == mdtCustom || delay > 0;
  // Only the interval is set here. The timer starts in showEvent, so the time counts from when the
  // window appears.
  if (RunTimer) Timer->setInterval(MessageTimerInterval(delay, aText));
  FCaption = aText;
  FDlgType = dlgType;
  FitToMessage();
  PlaceForm(this, aPos, false);
  KeepFormOnScreen(this);
  const int result = exec();
  // A key or the close box may end the window early; a timer left running could call done() again
  // afterwards.
  Timer->stop();
  return TModalResult(result);
}

void TShowMsgDialog::FitToMessage() {
  // btCenter counts even when it is hidden, which gives the kinds without btLeft the same least
  // width: 87 + 112 = 199 for the buttons, and 199 + 30 + 50 = 279 for the window.
  int buttonWidth = btCenter->width() + btClose->width();
  if (FDlgType == mdtConfirmYesNo) buttonWidth += btLeft->width();
  // The text area is at least as high as the icon (36). A custom message has no icon and may
  // shrink to 15.
  const int minHeight = FDlgType == mdtCustom ? kInfoTop : imgIcon->height();
  const QFontMetrics metrics(stInfo->font());
  // Lines may end in CR LF or LF alone.
  const QString text =
      WrapLines(QString(FCaption).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), stInfo->font(), kMaxTextWidth);
  int textWidth = 0;
  for (const QString& line : text.split(u'\n')) textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
  // The number of lines is the number of breaks plus one, counted after wrapping. Three lines of
  // height 16 give 48, while a single one is raised to the minimum of 36.
  const int textHeight = std::max(metrics.height() * int(text.count(u'\n') + 1), minHeight);
  const int clientWidth = std::max(textWidth, buttonWidth) + 2 * kInfoTop + kInfoLeft;
  stInfo->setText(text);
  stInfo->resize(clientWidth - kInfoLeft - kInfoTop, textHeight);
  const int clientHeight = textHeight + 2 * kInfoTop + kButtonHeight;
  setFixedSize(clientWidth, clientHeight);
  // Buttons stand at the bottom right, 3 pixels apart.
  int x = clientWidth - kButtonGap;
  // Goes from right to left. For Yes, No and Cancel the client width is at least 286 + 80 = 366,
  // which puts btClose at 251, btCenter at 161 and btLeft at 71.
  for (TKtButton* b : {btClose, btCenter, btLeft}) {
    x -= b->width();
    b->move(x, clientHeight - kButtonHeight - kButtonGap);
    x -= kButtonGap;
  }
}

void TShowMsgDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (RunTimer) Timer->start();
}

bool TShowMsgDialog::HandleKey(const QKeyEvent* key) {
  // Every key closes a self-closing window; F11 closes any.
  if (RunTimer || key->key() == Qt::Key_F11) {
    // Runs before Enter can reach the default button, so in a timed window even Enter, or Shift
    // alone, gives mrCancel.
    done(mrCancel);
    return true;
  }
  // Handled here because QDialog would call reject() and return mrCancel, whereas btClose may
  // stand for No.
  if (key->key() == Qt::Key_Escape && btClose->isVisible()) {
    done(btClose->ModalResult());  // the cancel button
    return true;
  }
  return false;
}

bool TShowMsgDialog::eventFilter(QObject* watched, QEvent* event) {
  // Returning true keeps the key from the watched control, which must not act on it once the
  // window is closing.
  if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event))) return true;
  return QDialog::eventFilter(watched, event);
}

void TShowMsgDialog::keyPressEvent(QKeyEvent* event) {
  // Keys left over go to QDialog, which clicks the default button on Enter.
  if (!HandleKey(event)) QDialog::keyPressEvent(event);
}

// Replaces the Rejected code of QDialog with mrCancel, so that callers get a value they can
// compare.
void TShowMsgDialog::reject() { done(mrCancel); }

TModalResult ShowMessageDialog(QPoint aPos, const QString& aText, int delay, TMsgDialogType dlgType,
                               TMsgDlgBtn defaultButton, TDefaultMonitor aMonitor, const QString& aTitle) {
  TShowMsgDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aPos, aText, delay, dlgType, defaultButton, aMonitor, aTitle);
}

TModalResult MessageDialog(const QString& aText, TMsgDialogType dlgType) {
  return ShowMessageDialog(MainFormCenterPos, aText, 0, dlgType, mbYes, dmActiveForm);
}

TModalResult ErrorDialog(const QString& aText, int delay) {
  return ShowMessageDialog(MainFormCenterPos, aText, delay, mdtError, mbYes, dmActiveForm);
}

// The default button passed here has no effect: for an error Execute makes Close the default in
// any case.
TModalResult ErrorDialogAt(QPoint aPos, const QString& aText, TDefaultMonitor aMonitor) {
  return ShowMessageDialog(aPos, aText, 0, mdtError, mbCancel, aMonitor);
}

TModalResult InfoDialog(const QString& aText, int delay) {
  return ShowMessageDialog(MainFormCenterPos, aText, delay, mdtInformation, mbYes, dmActiveForm);
}

TModalResult InfoDialogAt(QPoint aPos, const QString& aText, TDefaultMonitor aMonitor) {
  return ShowMessageDialog(aPos, aText, 0, mdtInformation, mbCancel, aMonitor);
}

bool ConfirmDialog(const QString& aText) {
  return ShowMessageDialog(MainFormCenterPos, aText, 0, mdtConfirm, mbYes, dmActiveForm) == mrYes;
}

bool ConfirmDialogAt(QPoint aPos, const QString& aText, TMsgDlgBtn defaultButton, TDefaultMonitor aMonitor) {
  return ShowMessageDialog(aPos, aText, 0, mdtConfirm, defaultButton, aMonitor) == mrYes;
}

// The sense is the reverse of the other confirm functions: true means do not go on. An empty text
// shows no window and returns false, the same as Yes.
bool ConfirmCancelDialog(const QString& aText) {
  return ShowMessageDialog(MainFormCenterPos, aText, 0, mdtConfirmCancel, mbYes, dmActiveForm) == mrCancel;
}

bool ConfirmErrorDialogAt(QPoint aPos, const QString& aText, TMsgDlgBtn defaultButton, TDefaultMonitor aMonitor) {
  return ShowMessageDialog(aPos, aText, 0, mdtConfirmError, defaultButton, aMonitor) == mrOk;
}

bool ConfirmRetryDialog(const QString& aText) {
  return ShowMessageDialog(MainFormCenterPos, aText, 0, mdtConfirmRetry, mbYes, dmActiveForm) == mrRetry;
}

bool ConfirmRetryDialogAt(QPoint aPos, const QString& aText, TMsgDlgBtn defaultButton, TDefaultMonitor aMonitor) {
  return ShowMessageDialog(aPos, aText, 0, mdtConfirmRetry, defaultButton, aMonitor) == mrRetry;
}

// Returns the result itself, since a bool could not keep No (mrNo) apart from Cancel (mrCancel).
TModalResult ConfirmYesNoDialogAt(QPoint aPos, const QString& aText, TMsgDlgBtn defaultButton,
                                  TDefaultMonitor aMonitor) {
  return ShowMessageDialog(aPos, aText, 0, mdtConfirmYesNo, defaultButton, aMonitor);
}

bool ShowFocusedControlHint(QWidget* form) {
  QWidget* control = form->focusWidget();
  if (!control) return false;
  QString hint;
  if (auto* edit = qobject_cast<QLineEdit*>(control)) hint = edit->placeholderText();
  // The tool tip serves controls that are not line edits, and line edits without a placeholder.
  if (hint.isEmpty()) hint = control->toolTip();
  if (hint.isEmpty()) return false;
  // Modal, so the function returns only after the hint has closed. The delay is 0, hence the time
  // depends on the length of the hint.
  MessageDialog(hint, mdtCustom);
  return true;
}
