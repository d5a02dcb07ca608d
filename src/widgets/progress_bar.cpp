#include "widgets/progress_bar.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "foundation/window_placement.h"
#include "widgets/style_utils.h"

TNewProgressBar::TNewProgressBar(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("NewProgressBar"));
  resize(151, 11);
  backColor_ = palette().color(QPalette::Button);
  timer_->setInterval(interval_);
  connect(timer_, &QTimer::timeout, this, &TNewProgressBar::Step);
  Reset();
}

bool TNewProgressBar::Running() const { return timer_->isActive(); }

void TNewProgressBar::SetStatus(TProgressStatus status) {
  if (status == status_) return;
  status_ = status;
  if (status == psOn)
    timer_->start();
  else
    timer_->stop();
  if (status == psNudge) nudgeCounter_ = 0;
  update();
}

void TNewProgressBar::Pause(bool paused) {
  if (paused)
    timer_->stop();
  else
    timer_->start();
}

void TNewProgressBar::Nudge() {
  if (status_ != psNudge) return;
  if (++nudgeCounter_ > interval_) {
    Step();
    nudgeCounter_ = 0;
  }
}

void TNewProgressBar::Step() {
  current_ += incr_;
  if (OnIncrement) OnIncrement(this);
  update();
}

void TNewProgressBar::Reset() {
  if (style_ == npsNormal) {
    pos_ = 0;
    SetStatus(psOff);
  } else {
    SetStatus(psOn);
    barFwd_ = true;
    current_ = style_ == npsReverse ? 0 : barWidth_ / 10;
  }
  update();
}

void TNewProgressBar::SetStyle(TNewProgressBarStyle style) {
  if (style == style_) return;
  style_ = style;
  Reset();
}

void TNewProgressBar::SetPosition(int value) {
  if (value == pos_) return;
  pos_ = value;
  update();
}

void TNewProgressBar::SetMin(int value) {
  if (value == min_) return;
  min_ = value;
  update();
}

void TNewProgressBar::SetMax(int value) {
  if (value == max_) return;
  max_ = value;
  update();
}

void TNewProgressBar::SetBarWidth(int value) {
  if (value == barWidth_) return;
  barWidth_ = value;
  update();
}

void TNewProgressBar::SetBorder(int value) {
  if (value == border_) return;
  border_ = value;
  update();
}

void TNewProgressBar::SetFlat(bool value) {
  if (value == flat_) return;
  flat_ = value;
  update();
}

void TNewProgressBar::SetInterval(int ms) {
  if (ms == interval_) return;
  interval_ = ms;
  timer_->setInterval(ms);
}

void TNewProgressBar::SetBarColor(const QColor& color) {
  barColor_ = color;
  update();
}

void TNewProgressBar::SetBackColor(const QColor& color) {
  backColor_ = color;
  update();
}

void TNewProgressBar::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  update();
}

QRect TNewProgressBar::BarRect() {
  const int w = width(), h = height();
  int d = 1 + border_;
  if (d > h / 2) d = h / 2 - 1;
  int left = d, right = d;
  switch (style_) {
    case npsNormal:
      right = d + MulDiv(pos_ - min_, w - 2 * d, max_ - min_);
      break;
    case npsReverse:
      if (current_ >= w - barWidth_ - 2) {
        current_ = 0;
        barFwd_ = !barFwd_;
      }
      left = barFwd_ ? d + current_ : w - barWidth_ - d - current_;
      right = left + barWidth_;
      break;
    case npsContinuous:
      if (current_ >= w + barWidth_ - barWidth_ / 10) current_ = barWidth_ / 10;
      left = current_ - barWidth_ >= 2 ? current_ - barWidth_ : d;
      right = std::min(current_, w - d);
      break;
  }
  // Exclusive right and bottom edges, as the painter's rectangles below use.
  return QRect(QPoint(left, d), QPoint(right - 1, h - d - 1));
}

void TNewProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QColor back = backColor_, bar = barColor_;
  if (IsStyled()) {
    // The look's panel and field colours; the bar's own colour where they are alike.
    back = StyleSystemColor(QPalette::Window);
    bar = StyleSystemColor(QPalette::Base);
    if (ColorDistance(back, bar) < 50) bar = barColor_;
  }
  if (transparent_) back = palette().color(backgroundRole());
  const int w = width(), h = height();
  painter.fillRect(rect(), back);
  painter.setPen(StyleSystemColor(QPalette::Dark));
  painter.drawRect(0, 0, w - 1, h - 1);
  if (!flat_) {
    painter.setPen(StyleSystemColor(QPalette::Light));
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.drawLine(w - 1, h - 1, 0, h - 1);
  }
  const QRect barRect = BarRect();
  if (barRect.width() > 0 && barRect.height() > 0) painter.fillRect(barRect, bar);
}
