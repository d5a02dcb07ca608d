#include "widgets/number_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <stdexcept>

#include "foundation/string_utils.h"
#include "widgets/show_message_dlg.h"

void TCustomNumEdit::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  if (typed.size() == 1 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !CharAllowed(typed[0])) {
    QApplication::beep();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

TNumberEdit::TNumberEdit(QWidget* parent) : TCustomNumEdit(parent) { setText(FormatNumberText(0, format_)); }

int64_t TNumberEdit::Value() { return ParseNumberText(text(), format_.Prefix, FInpNumMd, FConvertError); }

void TNumberEdit::SetValue(int64_t value) {
  const bool changed = value != FValue;
  FValue = value;
  setText(FormatNumberText(value, format_));
  deselect();
  setCursorPosition(int(text().size()));
  if (changed) setModified(true);
}

void TNumberEdit::IncrementValue(int delta) { SetValue(FValue + delta); }

void TNumberEdit::SetFormat(const TNumberTextFormat& format) {
  format_ = format;
  FInpNumMd = format.NumMode;
  SetValue(FValue);
}

bool TNumberEdit::CharAllowed(QChar c) const {
  if (c.unicode() <= 32) return true;
  if (c.unicode() > 255) return false;
  // The mode comes from the text's first character unless the typed one replaces it all.
  const QString trimmed = text().trimmed();
  const QChar first = !trimmed.isEmpty() && selectedText() != text() ? trimmed[0] : c;
  const TNumMode mode = format_.Prefix ? InputModeOf(QString(first), true, format_.NumMode) : FInpNumMd;
  const char ch = char(c.unicode());
  switch (mode) {
    case nmHex:
      return ch == '$' || std::isxdigit(uchar(ch));
    case nmOctal:
      return ch == '%' || (ch >= '0' && ch <= '7');
    case nmBin:
      return ch == '!' || ch == '0' || ch == '1';
    case nmDecimal:
    case nmZeroDec:
      break;
  }
  return ch == ' ' || ch == '+' || ch == '-' || (ch >= '0' && ch <= '9');
}

void TNumberEdit::keyReleaseEvent(QKeyEvent* event) {
  FValue = Value();
  QLineEdit::keyReleaseEvent(event);
}

void TNumberEdit::focusOutEvent(QFocusEvent* event) {
  SetValue(Value());
  QLineEdit::focusOutEvent(event);
}

TRangeEdit::TRangeEdit(QWidget* parent) : TNumberEdit(parent) {}

bool TRangeEdit::InRange(int64_t value) const {
  return FMinValue == FMaxValue || (value >= FMinValue && value <= FMaxValue);
}

void TRangeEdit::SetValue(int64_t value) {
  if (FMinValue != FMaxValue) value = std::clamp(value, std::min(FMinValue, FMaxValue), std::max(FMinValue, FMaxValue));
  TNumberEdit::SetValue(value);
}

void TRangeEdit::SetMinValue(int64_t value) {
  FMinValue = value;
  SetValue(FValue);
}

void TRangeEdit::SetMaxValue(int64_t value) {
  FMaxValue = value;
  SetValue(FValue);
}

void TRangeEdit::focusOutEvent(QFocusEvent* event) {
  // Another window taking over (the range error among them) is no leaving.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason || reporting_) {
    QLineEdit::focusOutEvent(event);
    return;
  }
  const int64_t value = Value();
  FRangeError = !InRange(value);
  if (FRangeCheck && FRangeError) {
    FValue = value;
    QLineEdit::focusOutEvent(event);
    QApplication::beep();
    setFocus();
    reporting_ = true;
    ErrorDialog(RangeErrorText(FMinValue, FMaxValue, Format().NumMode));
    reporting_ = false;
    return;
  }
  TNumberEdit::focusOutEvent(event);
}

TFloatEdit::TFloatEdit(QWidget* parent) : TCustomNumEdit(parent) { SetText(0); }

double TFloatEdit::Value() const { return ParseFloatEditText(text(), FFloatFormat, FValue); }

void TFloatEdit::SetText(double value) {
  setText(InsertDigitSeparators(FormatFloatValue(FFloatFormat, FDigits, FDecimal, value), FThSep, false));
}

void TFloatEdit::SetValue(double value) {
  const bool changed = value != FValue;
  FValue = value;
  SetText(value);
  if (changed) setModified(true);
}

void TFloatEdit::IncrementValue(int delta) { SetValue(FValue + delta * FMult); }

void TFloatEdit::SetDigits(int digits) {
  FDigits = digits;
  Reformat();
}

void TFloatEdit::SetDecimal(int decimal) {
  FDecimal = decimal;
  Reformat();
}

void TFloatEdit::SetFloatFormat(TNumFloatFormat format) {
  FFloatFormat = format;
  Reformat();
}

void TFloatEdit::SetThSeparator(QChar separator) {
  FThSep = separator;
  Reformat();
}

bool TFloatEdit::CharAllowed(QChar c) const {
  const QString decimal = QLocale().decimalPoint();
  return c.unicode() <= 32 || c == u'+' || c == u'-' || (c >= u'0' && c <= u'9') || c == u'E' || c == u'e' ||
         (!decimal.isEmpty() && c == decimal[0]);
}

bool TFloatEdit::StoreText() {
  try {
    FValue = Value();
    return true;
  } catch (const EConvertError& e) {
    reporting_ = true;
    ErrorDialog(e.Message());
    reporting_ = false;
    return false;
  }
}

void TFloatEdit::keyReleaseEvent(QKeyEvent* event) {
  QLineEdit::keyReleaseEvent(event);
  if (!reporting_ && !event->text().isEmpty()) StoreText();
}

void TFloatEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Another window taking over (the conversion error among them) is no leaving.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason || reporting_)
    return;
  if (StoreText()) {
    SetValue(FValue);
  } else {
    setFocus();
  }
}

TNumUpDown::TNumUpDown(QWidget* parent) : QWidget(parent) {
  resize(16, 21);
  setFocusPolicy(Qt::StrongFocus);
}

void TNumUpDown::SetAssociate(TCustomNumEdit* edit) {
  if (edit && parentWidget()) {
    // Our controls carry no meta-object of their own: qobject_cast cannot tell them apart.
    for (QWidget* child : parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (auto* other = dynamic_cast<TNumUpDown*>(child); other && other != this && other->FAssociate == edit)
        throw std::logic_error(QStringLiteral("%1 is already associated with %2")
                                   .arg(edit->objectName(), other->objectName())
                                   .toStdString());
  }
  FAssociate = edit && edit->parentWidget() == parentWidget() ? edit : nullptr;
  Place();
}

void TNumUpDown::SetAlignButton(TUDAlignButton align) {
  FAlignButton = align;
  Place();
}

void TNumUpDown::Place() {
  if (!FAssociate) return;
  const QRect e = FAssociate->geometry();
  setGeometry(FAlignButton == udRight ? e.right() + 1 : e.left() - 16, e.top(), 16, e.height());
  update();
}

QRect TNumUpDown::UpRect() const { return QRect(0, 0, width(), height() / 2 + 1); }

QRect TNumUpDown::DownRect() const { return QRect(0, height() / 2, width(), height() - height() / 2); }

void TNumUpDown::StepUp() {
  if (FAssociate) FAssociate->IncrementValue(FIncrement);
  if (OnUpClick) OnUpClick();
}

void TNumUpDown::StepDown() {
  if (FAssociate) FAssociate->IncrementValue(-FIncrement);
  if (OnDownClick) OnDownClick();
}

void TNumUpDown::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (const bool up : {true, false}) {
    const QRect r = up ? UpRect() : DownRect();
    const bool pressed = up ? upDown_ : downDown_;
    painter.fillRect(r, palette().color(pressed ? QPalette::Mid : QPalette::Button));
    painter.setPen(palette().color(isEnabled() ? QPalette::Dark : QPalette::Mid));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    QStyleOption option;
    option.initFrom(this);
    option.rect = r.adjusted(3, 2, -3, -2);
    style()->drawPrimitive(up ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &option, &painter, this);
  }
  // Qt repaints a widget that takes the focus on entering and leaving.
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.state |= QStyle::State_KeyboardFocusChange;  // also when focused by a click
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

void TNumUpDown::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled()) return;
  const QPoint p = event->position().toPoint();
  upDown_ = UpRect().contains(p) && p.y() < height() / 2;
  downDown_ = !upDown_ && DownRect().contains(p);
  update();
}

void TNumUpDown::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (upDown_ && UpRect().contains(p)) StepUp();
  if (downDown_ && DownRect().contains(p)) StepDown();
  upDown_ = downDown_ = false;
  update();
}

void TNumUpDown::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Plus) StepUp();
  if (event->key() == Qt::Key_Minus) StepDown();
  QWidget::keyPressEvent(event);
}
