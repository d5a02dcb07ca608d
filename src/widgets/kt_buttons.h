#pragma once
// The program's buttons: a push button and a tool button whose glyph is an
// image of an SVG image list, shown left of the caption (24 logical pixels
// unless set). Interface thread only.
#include <QPushButton>
#include <QToolButton>

#include "engine/core/modal_result.h"

class TSVGIconItems;

class TKtButton : public QPushButton {
 public:
  explicit TKtButton(QWidget* parent = nullptr);
  // Shows the image IconName of Images (nothing when empty or unknown).
  void SetGlyph(const TSVGIconItems& images, const QString& iconName);
  // The result a dialog closes with when the button is pressed (mrNone: none).
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult result) { modalResult_ = result; }

 private:
  TModalResult modalResult_ = mrNone;
};

// A flat tool button; with GroupIndex other than 0 it latches, and pressing
// one button of a group releases the others of its parent.
class TKtSpeedButton : public QToolButton {
 public:
  explicit TKtSpeedButton(QWidget* parent = nullptr);
  void SetGlyph(const TSVGIconItems& images, const QString& iconName);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int index);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool allow);
  bool Down() const { return isChecked(); }
  // A button of group 0 is always up; a latched group button without
  // AllowAllUp cannot be set up.
  void SetDown(bool down);

 protected:
  void nextCheckState() override;

 private:
  void TellGroup();
  int groupIndex_ = 0;
  bool allowAllUp_ = false;
};
