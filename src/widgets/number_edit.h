#pragma once
// Numeric edits: TNumberEdit (a 64-bit integer in decimal, hexadecimal,
// octal or binary), TRangeEdit (the same within a minimum and a maximum) and
// TNumUpDown, the up/down pair beside such an edit. Interface thread only.
#include <QLineEdit>
#include <QWidget>
#include <functional>

#include "foundation/number_edit_text.h"

class TNumberEdit : public QLineEdit {
 public:
  explicit TNumberEdit(QWidget* parent = nullptr);

  // Parses the current text (the text itself does not change).
  int64_t Value();
  virtual void SetValue(int64_t value);
  // Value + Delta through the value setter.
  void IncrementValue(int delta);
  // True when the last parse met a part that was no number.
  bool CheckError() const { return FConvertError; }

  const TNumberTextFormat& Format() const { return format_; }
  // Re-formats the stored value; the mode also becomes the input mode.
  void SetFormat(const TNumberTextFormat& format);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Whether a typed character fits the input mode.
  bool CharAllowed(QChar c) const;

  int64_t FValue = 0;
  bool FConvertError = false;
  TNumMode FInpNumMd = nmDecimal;
  TNumberTextFormat format_;
};

class TRangeEdit : public TNumberEdit {
 public:
  explicit TRangeEdit(QWidget* parent = nullptr);
  // Clamps to MinValue..MaxValue unless the two are equal.
  void SetValue(int64_t value) override;
  void SetMinValue(int64_t value);
  void SetMaxValue(int64_t value);
  // On: leaving with a value out of range shows the range error and keeps the
  // focus; off: the value is clamped silently.
  void SetRangeCheck(bool on) { FRangeCheck = on; }
  bool RangeError() const { return FRangeError; }

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool InRange(int64_t value) const;
  int64_t FMinValue = 0;
  int64_t FMaxValue = 100;
  bool FRangeError = false;
  bool FRangeCheck = true;
  bool reporting_ = false;  // the range error is showing
};

enum TUDAlignButton { udLeft, udRight };

// Two halves that step the bound edit by Increment; "+" and "-" step too.
class TNumUpDown : public QWidget {
 public:
  explicit TNumUpDown(QWidget* parent = nullptr);
  // Binds an edit of the same parent and moves beside it. Raises
  // std::logic_error "<edit> is already associated with <other>" when another
  // up/down of the parent is bound to it.
  void SetAssociate(TNumberEdit* edit);
  void SetAlignButton(TUDAlignButton align);
  void SetIncrement(int increment) { FIncrement = increment; }
  void StepUp();
  void StepDown();
  std::function<void()> OnUpClick;
  std::function<void()> OnDownClick;
  TNumberEdit* Associate() const { return FAssociate; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Place();
  QRect UpRect() const;
  QRect DownRect() const;

  TNumberEdit* FAssociate = nullptr;
  int FIncrement = 1;
  bool upDown_ = false;
  bool downDown_ = false;
  TUDAlignButton FAlignButton = udRight;
};
