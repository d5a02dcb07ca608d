#pragma once
// The "Show text" window: a program's captured output, read-only, in a
// fixed-pitch font. Controls carry these object names: "memShow", "panButtons",
// "btnOK". Interface thread only.
#include <QDialog>
#include <QString>

#include "widgets/svg_icons.h"

class QPlainTextEdit;
class QTimer;
class QWidget;
class TKtButton;

class TfrmShow : public QDialog {
 public:
  explicit TfrmShow(QWidget* parent = nullptr);
  // Shows Text under Title modally: until OK when DelaySeconds is 0, else
  // without buttons until DelaySeconds have passed.
  void Execute(const QString& title, const QString& text, int delaySeconds);

 private:
  QPlainTextEdit* memShow;
  QWidget* panButtons;
  TKtButton* btnOK;
  QTimer* closeTimer;
  TSVGIconItems imlGlyphs;
};

// One window for the call, centred on the active window; freed afterwards.
void ShowText(const QString& title, const QString& text, int delaySeconds);
