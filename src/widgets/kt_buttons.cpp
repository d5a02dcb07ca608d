#include "widgets/kt_buttons.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <algorithm>

#include "widgets/svg_icons.h"

namespace {

constexpr int kGlyphSize = 24;

int TextFlags(bool wordWrap) {
  return Qt::AlignCenter | Qt::TextShowMnemonic | (wordWrap ? Qt::TextWordWrap : 0);
}

}  // namespace

void TButtonDraw::SetImages(bool assigned, const QIcon& glyph) {
  imagesAssigned_ = assigned;
  glyph_ = glyph;
}

QSize TButtonDraw::TextSize(const QFontMetrics& metrics, const QString& caption, int width, bool wordWrap) {
  if (caption.isEmpty()) return {};
  return metrics.boundingRect(QRect(0, 0, width, 0), TextFlags(wordWrap), caption).size();
}

QRect TButtonDraw::Draw(QPainter& painter, const QPalette& palette, const QRect& client, QPoint offset, QSize listSize,
                        const QString& caption, TButtonLayout layout, int margin, int spacing, TButtonState state,
                        bool rightToLeft, bool wordWrap) const {
  const QSize textSize = TextSize(painter.fontMetrics(), caption, client.width(), wordWrap);
  const TButtonPlacement place =
      LayoutButton(client, offset, ImageSize(listSize), textSize, layout, margin, spacing, rightToLeft);
  const bool disabled = state == bsDisabled;
  if (imagesAssigned_ && !glyph_.isNull())
    painter.drawPixmap(place.Glyph, glyph_.pixmap(listSize, painter.device()->devicePixelRatioF(),
                                                  disabled ? QIcon::Disabled : QIcon::Normal));
  if (!caption.isEmpty()) {
    painter.setPen(palette.color(disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText));
    painter.drawText(place.Text, TextFlags(wordWrap) | Qt::TextDontClip, caption);
  }
  return place.Text;
}

template <class Base>
void TGlyphButton<Base>::SetGlyph(const TSVGIconItems& images, const QString& iconName) {
  draw_.SetImages(true, images.Icon(iconName));
  this->updateGeometry();
  this->update();
}

template <class Base>
void TGlyphButton<Base>::ClearGlyph() {
  draw_.SetImages(false, QIcon());
  this->updateGeometry();
  this->update();
}

template <class Base>
void TGlyphButton<Base>::SetLayout(TButtonLayout layout) {
  layout_ = layout;
  this->updateGeometry();
  this->update();
}

template <class Base>
void TGlyphButton<Base>::SetMargin(int margin) {
  if (margin < -1) return;
  margin_ = margin;
  this->update();
}

template <class Base>
void TGlyphButton<Base>::SetSpacing(int spacing) {
  spacing_ = spacing;
  this->updateGeometry();
  this->update();
}

template <class Base>
QSize TGlyphButton<Base>::ContentSize() const {
  const QSize glyph = draw_.ImageSize(this->iconSize());
  const QSize text = TButtonDraw::TextSize(this->fontMetrics(), this->text(), 1000, false);
  const int gap = glyph.isEmpty() || text.isEmpty() ? 0 : std::max(spacing_, 0);
  if (layout_ == blGlyphLeft || layout_ == blGlyphRight)
    return {glyph.width() + gap + text.width(), std::max(glyph.height(), text.height())};
  return {std::max(glyph.width(), text.width()), glyph.height() + gap + text.height()};
}

template class TGlyphButton<QPushButton>;
template class TGlyphButton<QToolButton>;

TKtButton::TKtButton(QWidget* parent) : TGlyphButton(parent, blGlyphLeft) {
  setAutoDefault(false);
  setIconSize(QSize(kGlyphSize, kGlyphSize));
}

void TKtButton::SetWordWrap(bool wrap) {
  wordWrap_ = wrap;
  update();
}

void TKtButton::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
    if (isEnabled()) click();
    return;
  }
  TGlyphButton::keyPressEvent(event);
}

QSize TKtButton::sizeHint() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  const QSize content = ContentSize();
  return style()->sizeFromContents(QStyle::CT_PushButton, &option, content, this);
}

void TKtButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text.clear();
  option.icon = QIcon();
  painter.drawControl(QStyle::CE_PushButtonBevel, option);
  const QRect client = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  const bool pressed = isDown() || isChecked();
  const QPoint offset = pressed ? QPoint(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                                         style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this))
                                : QPoint();
  const TButtonState state = !isEnabled() ? bsDisabled : pressed ? bsDown : bsUp;
  draw_.Draw(painter, palette(), client, offset, iconSize(), text(), layout_, margin_, spacing_, state,
             layoutDirection() == Qt::RightToLeft, wordWrap_);
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

void TKtButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) updateGeometry();
  QPushButton::changeEvent(event);
}

TKtSpeedButton::TKtSpeedButton(QWidget* parent) : TGlyphButton(parent, blGlyphTop) {
  setIconSize(QSize(16, 16));
  resize(22, 23);
}

void TKtSpeedButton::SetGroupIndex(int index) {
  groupIndex_ = index;
  setCheckable(index != 0);
  if (index == 0) setChecked(false);
  TellGroup();
}

void TKtSpeedButton::SetAllowAllUp(bool allow) {
  allowAllUp_ = allow;
  TellGroup();
}

void TKtSpeedButton::SetDown(bool down) {
  if (groupIndex_ == 0) down = false;
  if (down == isChecked() || (isChecked() && !allowAllUp_)) return;
  setChecked(down);
  if (down) TellGroup();
}

void TKtSpeedButton::SetFlat(bool flat) { setAutoRaise(flat); }

void TKtSpeedButton::SetTransparent(bool transparent) {
  transparent_ = transparent;
  update();
}

TButtonState TKtSpeedButton::State() const {
  if (!isEnabled()) return bsDisabled;
  if (isChecked()) return bsExclusive;
  return isDown() ? bsDown : bsUp;
}

void TKtSpeedButton::nextCheckState() { SetDown(!isChecked()); }

void TKtSpeedButton::TellGroup() {
  if (groupIndex_ == 0 || !parentWidget()) return;
  // Our controls carry no meta-object of their own: qobject_cast cannot tell them apart.
  for (QWidget* child : parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    auto* other = dynamic_cast<TKtSpeedButton*>(child);
    if (!other || other == this || other->groupIndex_ != groupIndex_) continue;
    if (isChecked() && other->isChecked()) {
      other->setChecked(false);
      other->Released();
    }
    other->allowAllUp_ = allowAllUp_;
  }
}

void TKtSpeedButton::Released() {
  if (action_ && action_->isCheckable()) action_->setChecked(false);
}

void TKtSpeedButton::SetAction(QAction* action) {
  if (action_) action_->disconnect(this);
  disconnect(actionClick_);
  action_ = action;
  if (!action) return;
  connect(action, &QAction::changed, this, [this] { ActionChanged(); });
  actionClick_ = connect(this, &QToolButton::clicked, action, [this] {
    if (!action_) return;
    if (action_->isCheckable() && groupIndex_ != 0)
      action_->setChecked(isChecked());
    else
      action_->trigger();
  });
  ActionChanged();
}

void TKtSpeedButton::ActionChanged() {
  if (!action_) return;
  setText(action_->text());
  setToolTip(action_->toolTip());
  setEnabled(action_->isEnabled());
  setVisible(action_->isVisible());
  if (draw_.Glyph().isNull() && !action_->icon().isNull()) {
    draw_.SetImages(true, action_->icon());
    update();
  }
  // Checked is linked only where the button can follow it.
  if (action_->isCheckable() && groupIndex_ != 0 && (allowAllUp_ || action_->isChecked()))
    SetDown(action_->isChecked());
}

QSize TKtSpeedButton::sizeHint() const {
  QStyleOptionToolButton option;
  initStyleOption(&option);
  const QSize content = ContentSize();
  return style()->sizeFromContents(QStyle::CT_ToolButton, &option, content, this).expandedTo(QSize(22, 23));
}

void TKtSpeedButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  option.text.clear();
  option.icon = QIcon();
  option.toolButtonStyle = Qt::ToolButtonIconOnly;
  if (!transparent_) painter.fillRect(rect(), palette().color(QPalette::Button));
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
  const TButtonState state = State();
  const bool pressed = state == bsDown || state == bsExclusive;
  // A flat button shows its press by a shift to the right.
  const QPoint offset = pressed && autoRaise() ? QPoint(1, 0) : QPoint();
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
  draw_.Draw(painter, palette(), rect().adjusted(frame, frame, -frame, -frame), offset, iconSize(), text(), layout_,
             margin_, spacing_, state, layoutDirection() == Qt::RightToLeft, false);
}
