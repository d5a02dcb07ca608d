#pragma once
// The prompter of the window program: every question of a run is asked in
// one of the common windows, modally, on the interface thread.
#include <functional>

#include "engine/core/prompter.h"

class TWindowPrompter : public Prompter {
 public:
  void ShowError(const QString& text, int autoCloseSeconds) override;
  void ShowText(const QString& title, const QString& text, int delaySeconds) override;
  bool Confirm(const QString& title, const QString& text, bool def) override;
  TModalResult YesNoCancel(const QString& text, TModalResult def) override;
  bool ConfirmRetry(const QString& text) override;
  int Choose(const QString& title, const QString& text, const QStringList& buttons, int def) override;
  bool InputText(const QString& title, const QString& label, QString& value) override;
  bool InputPassword(const QString& title, const QString& prompt, QString& password) override;
  TModalResult InputPasswordOrSkip(const QString& title, const QString& prompt, QString& password) override;
  // The window of SetNewPasswordWindow, else the new-password window:
  // entered and repeated, hidden, MinLen.
  bool InputNewPassword(const QString& title, const QString& prompt, int minLen, QString& password) override;
  bool ConfirmCertificate(const TCerticateInfo& certInfo) override;

  // The window every window prompter asks a new password with; set once by
  // the window program, which knows the windows above this layer. Empty: the
  // new-password window.
  using TNewPasswordWindow =
      std::function<bool(const QString& title, const QString& prompt, int minLen, QString& password)>;
  static void SetNewPasswordWindow(TNewPasswordWindow window);
};
