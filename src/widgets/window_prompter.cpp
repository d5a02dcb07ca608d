#include "widgets/window_prompter.h"

#include "widgets/confirm_cert_dialog.h"
#include "widgets/input_text_dialog.h"
#include "widgets/new_password_dialog.h"
#include "widgets/password_dialog.h"
#include "widgets/select_dlg.h"
#include "widgets/show_message_dlg.h"
#include "widgets/show_text_form.h"

namespace {
TWindowPrompter::TNewPasswordWindow& NewPasswordWindow() {
  static TWindowPrompter::TNewPasswordWindow window;
  return window;
}
}  // namespace

void TWindowPrompter::SetNewPasswordWindow(TNewPasswordWindow window) { NewPasswordWindow() = std::move(window); }

void TWindowPrompter::ShowError(const QString& text, int autoCloseSeconds) {
  ErrorDialog(text, autoCloseSeconds > 0 ? autoCloseSeconds : 0);
}

void TWindowPrompter::ShowText(const QString& title, const QString& text, int delaySeconds) {
  ::ShowText(title, text, delaySeconds);
}

bool TWindowPrompter::Confirm(const QString& title, const QString& text, bool def) {
  return ShowMessageDialog(MainFormCenterPos, text, 0, mdtConfirm, def ? mbYes : mbNo, dmActiveForm, title) == mrYes;
}

TModalResult TWindowPrompter::YesNoCancel(const QString& text, TModalResult def) {
  const TMsgDlgBtn button = def == mrYes ? mbYes : def == mrNo ? mbNo : mbCancel;
  return ConfirmYesNoDialogAt(MainFormCenterPos, text, button);
}

bool TWindowPrompter::ConfirmRetry(const QString& text) { return ConfirmRetryDialog(text); }

int TWindowPrompter::Choose(const QString& title, const QString& text, const QStringList& buttons, int /*def*/) {
  return ShowSelectDialog(title, text, mtConfirmation, false, buttons);
}

bool TWindowPrompter::InputText(const QString& title, const QString& label, QString& value) {
  return ::InputText(MainFormCenterPos, title, label, false, value);
}

bool TWindowPrompter::InputPassword(const QString& title, const QString& prompt, QString& password) {
  return PasswordEnteredAt(MainFormCenterPos, title, prompt, password);
}

TModalResult TWindowPrompter::InputPasswordOrSkip(const QString& title, const QString& prompt, QString& password) {
  int encMode = 0;
  return InputPasswordExAt(MainFormCenterPos, title, prompt, true, false, password, encMode);
}

bool TWindowPrompter::InputNewPassword(const QString& title, const QString& prompt, int minLen, QString& password) {
  if (NewPasswordWindow()) return NewPasswordWindow()(title, prompt, minLen, password);
  return NewPasswordAt(MainFormCenterPos, title, password, true, false, minLen, prompt);
}

bool TWindowPrompter::ConfirmCertificate(const TCerticateInfo& certInfo) { return ::ConfirmCertificate(certInfo); }
