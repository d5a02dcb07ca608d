#pragma once
// The questions and messages of a run. The window program asks in windows;
// the headless prompter never waits and answers as an unattended run must
// (the default answer, or cancel). Main thread only.
#include <QString>

#include "backup/modal_result.h"

class Prompter {
 public:
  virtual ~Prompter() = default;

  // An error message. AutoCloseSeconds > 0: the window closes by itself after
  // that time; 0: it waits for the user.
  virtual void ShowError(const QString& text, int autoCloseSeconds) = 0;
  // A yes/no question; Default is the answer when nobody can be asked.
  virtual bool Confirm(const QString& title, const QString& text, bool def) = 0;
  // A question with the answers Yes, No and Cancel (mrYes, mrNo, mrCancel);
  // Default is the answer when nobody can be asked.
  virtual TModalResult YesNoCancel(const QString& text, TModalResult def) = 0;
  // A one-line input (Value holds the default); false when cancelled.
  virtual bool InputText(const QString& title, const QString& label, QString& value) = 0;
};
