#include "widgets/kt_buttons.h"

#include "widgets/svg_icons.h"

namespace {

constexpr int kGlyphSize = 24;

}  // namespace

TKtButton::TKtButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setIconSize(QSize(kGlyphSize, kGlyphSize));
}

void TKtButton::SetGlyph(const TSVGIconItems& images, const QString& iconName) { setIcon(images.Icon(iconName)); }

TKtSpeedButton::TKtSpeedButton(QWidget* parent) : QToolButton(parent) {
  setAutoRaise(true);
  setIconSize(QSize(16, 16));
}

void TKtSpeedButton::SetGlyph(const TSVGIconItems& images, const QString& iconName) { setIcon(images.Icon(iconName)); }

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

void TKtSpeedButton::nextCheckState() { SetDown(!isChecked()); }

void TKtSpeedButton::TellGroup() {
  if (groupIndex_ == 0 || !parentWidget()) return;
  // Our controls carry no meta-object of their own: qobject_cast cannot tell them apart.
  for (QWidget* child : parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    auto* other = dynamic_cast<TKtSpeedButton*>(child);
    if (!other || other == this || other->groupIndex_ != groupIndex_) continue;
    if (isChecked() && other->isChecked()) other->setChecked(false);
    other->allowAllUp_ = allowAllUp_;
  }
}
