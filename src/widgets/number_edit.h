#pragma once
// Numeric edits: TNumberEdit (a 64-bit integer in decimal, hexadecimal,
// octal or binary), TRangeEdit (the same within a minimum and a maximum),
// TFloatEdit (a floating-point value) and TNumUpDown, the up/down pair beside
// such an edit. Interface thread only.
#include <QLineEdit>
#include <QWidget>
#include <functional>

#include "foundation/number_edit_text.h"
#include "foundation/number_format.h"

// What every numeric edit shares: typed characters pass a filter (a refused
// one is dropped with the error sound), and an up/down pair steps the value.
class TCustomNumEdit : public QLineEdit {
 public:
  explicit TCustomNumEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
  // Steps the value by Delta (in the edit's own step unit).
  virtual void IncrementValue(int delta) = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Whether a typed character is taken.
  virtual bool CharAllowed(QChar c) const = 0;
};

class TNumberEdit : public TCustomNumEdit {
 public:
  explicit TNumberEdit(QWidget* parent = nullptr);

  // Parses the current text (the text itself does not change).
  int64_t Value();
  virtual void SetValue(int64_t value);
  // Value + Delta through the value setter.
  void IncrementValue(int delta) override;
  // True when the last parse met a part that was no number.
  bool CheckError() const { return FConvertError; }

  const TNumberTextFormat& Format() const { return format_; }
  // Re-formats the stored value; the mode also becomes the input mode.
  void SetFormat(const TNumberTextFormat& format);

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // Whether a typed character fits the input mode.
  bool CharAllowed(QChar c) const override;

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

// A floating-point value shown in FloatFormat with Digits (precision) and
// Decimal (digits after the separator), ThSeparator between groups of three
// digits (QChar() = none). An unreadable text is reported with the conversion
// error while typing and on leaving; the stored value then stays.
class TFloatEdit : public TCustomNumEdit {
 public:
  explicit TFloatEdit(QWidget* parent = nullptr);

  // Parses the current text; raises EConvertError for an unreadable one.
  double Value() const;
  void SetValue(double value);
  // Value + Delta x StepMultiplier through the value setter.
  void IncrementValue(int delta) override;

  void SetDigits(int digits);
  void SetDecimal(int decimal);
  void SetFloatFormat(TNumFloatFormat format);
  void SetThSeparator(QChar separator);
  void SetStepMultiplier(double multiplier) { FMult = multiplier; }
  int Digits() const { return FDigits; }
  int Decimal() const { return FDecimal; }
  TNumFloatFormat FloatFormat() const { return FFloatFormat; }

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool CharAllowed(QChar c) const override;

 private:
  // Stores the parsed text; shows the conversion error and returns false when
  // it cannot be read.
  bool StoreText();
  void Reformat() { SetText(FValue); }
  void SetText(double value);

  int FDigits = 10;
  int FDecimal = 2;
  double FMult = 1.0;
  double FValue = 0;
  TNumFloatFormat FFloatFormat = ffFixed;
  QChar FThSep;
  bool reporting_ = false;  // the conversion error is showing
};

enum TUDAlignButton { udLeft, udRight };

// Two halves that step the bound edit by Increment; "+" and "-" step too.
class TNumUpDown : public QWidget {
 public:
  explicit TNumUpDown(QWidget* parent = nullptr);
  // Binds an edit of the same parent and moves beside it. Raises
  // std::logic_error "<edit> is already associated with <other>" when another
  // up/down of the parent is bound to it.
  void SetAssociate(TCustomNumEdit* edit);
  void SetAlignButton(TUDAlignButton align);
  void SetIncrement(int increment) { FIncrement = increment; }
  void StepUp();
  void StepDown();
  std::function<void()> OnUpClick;
  std::function<void()> OnDownClick;
  TCustomNumEdit* Associate() const { return FAssociate; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Place();
  QRect UpRect() const;
  QRect DownRect() const;

  TCustomNumEdit* FAssociate = nullptr;
  int FIncrement = 1;
  bool upDown_ = false;
  bool downDown_ = false;
  TUDAlignButton FAlignButton = udRight;
};
