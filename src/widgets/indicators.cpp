#include "widgets/indicators.h"

#include <QEvent>
#include <QPainter>

TSpotIndicator::TSpotIndicator(QWidget* parent) : QWidget(parent) { resize(16, 16); }

void TSpotIndicator::SetColorOff(const QColor& color) {
  colorOff_ = color;
  update();
}

void TSpotIndicator::SetColorOn(const QColor& color) {
  colorOn_ = color;
  update();
}

void TSpotIndicator::SetIndicate(bool lit) {
  indicate_ = lit;
  update();
}

void TSpotIndicator::SetBorder(int border) {
  border_ = border;
  update();
}

QColor TSpotIndicator::SpotColor() const {
  if (!isEnabled()) return palette().color(QPalette::Button);
  return indicate_ ? colorOn_ : colorOff_;
}

QRect TSpotIndicator::SpotRect() const {
  const int h = height();
  return QRect(QPoint(border_ + 1, border_ + 1), QPoint(h - border_ - 1, h - border_ - 1));
}

void TSpotIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int h = height();
  painter.setPen(QPen(Qt::gray, 1));
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(0.5, 0.5, h - 1, h - 1));
  // The lower right half of the ring in silver gives it a sunken look.
  painter.setPen(QPen(QColor(192, 192, 192), 1));
  painter.drawArc(QRectF(0.5, 0.5, h - 1, h - 1), -135 * 16, 180 * 16);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(1.5, 1.5, h - 3, h - 3));
  painter.setPen(Qt::NoPen);
  painter.setBrush(SpotColor());
  const QRect spot = SpotRect();
  painter.drawEllipse(QRectF(spot.left(), spot.top(), spot.width() - 1, spot.height() - 1));
}

void TSpotIndicator::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) update();
  QWidget::changeEvent(event);
}

TLamp::TLamp(QWidget* parent) : QWidget(parent) { resize(16, 16); }

void TLamp::SetColorOff(const QColor& color) {
  colorOff_ = color;
  update();
}

void TLamp::SetColorOn(const QColor& color) {
  colorOn_ = color;
  update();
}

void TLamp::SetLightOn(bool lit) {
  lit_ = lit;
  update();
}

void TLamp::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int h = height();
  painter.setPen(QPen(Qt::gray, 0));
  painter.setBrush(lit_ ? colorOn_ : colorOff_);
  painter.drawEllipse(QRectF(0.5, 0.5, h - 2, h - 2));
}
