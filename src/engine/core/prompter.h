#pragma once
// The questions and messages of a run: errors, confirmations, text input,
// passwords and untrusted server certificates. A window implementation asks
// and waits for the answer; THeadlessPrompter answers at once. Called on the
// main thread; a worker reaches it through a synchronised call.
#include <QString>
#include <QStringList>
#include <cstdio>

#include "engine/core/certificate_info.h"
#include "engine/core/modal_result.h"

class Prompter {
 public:
  virtual ~Prompter() = default;

  // An error message. AutoCloseSeconds > 0: the window closes by itself after
  // that time; 0: it waits for the user.
  virtual void ShowError(const QString& text, int autoCloseSeconds) = 0;
  // A longer text for reading (a program's output) under Title: with an OK
  // button when DelaySeconds is 0, else without buttons, closing by itself
  // after DelaySeconds.
  virtual void ShowText(const QString& title, const QString& text, int delaySeconds) = 0;
  // A yes/no question; Default is the answer when nobody can be asked.
  virtual bool Confirm(const QString& title, const QString& text, bool def) = 0;
  // A question with the answers Yes, No and Cancel (mrYes, mrNo, mrCancel);
  // Default is the answer when nobody can be asked.
  virtual TModalResult YesNoCancel(const QString& text, TModalResult def) = 0;
  // A window with Retry and Cancel; true for Retry. Nobody to ask: Cancel.
  virtual bool ConfirmRetry(const QString& text) = 0;
  // A choice among the captions of Buttons under Title: the index of the one
  // pressed, -1 when the window was closed. Default is the answer when nobody
  // can be asked; it may lie outside the buttons to mean "not asked".
  virtual int Choose(const QString& title, const QString& text, const QStringList& buttons, int def) = 0;
  // A one-line input (Value holds the default); false when cancelled.
  virtual bool InputText(const QString& title, const QString& label, QString& value) = 0;
  // Asks for a password with Title and Prompt (lines separated by "\n");
  // Password holds the one known so far. True when the user confirmed with OK.
  virtual bool InputPassword(const QString& title, const QString& prompt, QString& password) = 0;
  // As InputPassword, with a Skip button besides OK and Cancel: mrOk, mrYes
  // for Skip (only the item asked for is passed over) or mrCancel. Without a
  // window of its own it asks as InputPassword does and never skips.
  virtual TModalResult InputPasswordOrSkip(const QString& title, const QString& prompt, QString& password) {
    return InputPassword(title, prompt, password) ? mrOk : mrCancel;
  }
  // Asks for a new password, typed twice, with at least MinLen characters or
  // none; true when the user confirmed with OK. Without a window of its own
  // it asks as InputPassword does.
  virtual bool InputNewPassword(const QString& title, const QString& prompt, int minLen, QString& password) {
    return InputPassword(title, prompt, password);
  }
  // The password of an encrypted backup that a restore or verify reads:
  // asked as InputPasswordOrSkip does when Skip, else as InputPassword.
  virtual TModalResult InputBackupPassword(const QString& title, const QString& prompt, bool skip,
                                           QString& password) {
    if (skip) return InputPasswordOrSkip(title, prompt, password);
    return InputPassword(title, prompt, password) ? mrOk : mrCancel;
  }
  // False when nobody can answer (a run without a user): questions then get
  // their defaults at once.
  virtual bool CanAsk() const { return true; }
  // False when nobody can give a backup's password now.
  virtual bool CanAskBackupPassword() const { return CanAsk(); }
  // True for the terminal of a start without windows: its runs are quiet,
  // yet it asks them for the passwords of encrypted backups.
  virtual bool AsksBackupPasswordsWhenQuiet() const { return false; }
  // True when the user accepts a server certificate that is not yet trusted.
  virtual bool ConfirmCertificate(const TCerticateInfo& certInfo) = 0;
};

// Who asks a run for the password of an encrypted backup: Prompts when the
// run may ask (Asks), else only a terminal that asks quiet runs; null: nobody.
inline Prompter* BackupPasswordPrompter(Prompter* prompts, bool asks) {
  return prompts && (asks || prompts->AsksBackupPasswordsWhenQuiet()) ? prompts : nullptr;
}

// Text for a terminal: CR LF as a blank, other control characters (CR, LF,
// escapes) as "?", so that names never steer the terminal.
QString TerminalText(QString text);

// How a run without a user answers.
struct THeadlessPromptSettings {
  bool AcceptUntrustedCertificates = false;
};

// Never waits: questions get their default answer (a retry is cancelled), input and password
// questions are cancelled (nobody can type), a certificate is accepted only
// when the settings say so, and error messages and shown texts go to Err
// (standard error by default; nullptr: nowhere). Every question and message is
// kept in Asked, "title | prompt", "certificate | server", "error | text" or
// "text | title", for the log.
class THeadlessPrompter : public Prompter {
 public:
  explicit THeadlessPrompter(const THeadlessPromptSettings& settings = {}, std::FILE* err = stderr)
      : settings_(settings), err_(err) {}
  void ShowError(const QString& text, int autoCloseSeconds) override;
  void ShowText(const QString& title, const QString& text, int delaySeconds) override;
  bool Confirm(const QString& title, const QString& text, bool def) override;
  TModalResult YesNoCancel(const QString& text, TModalResult def) override;
  bool ConfirmRetry(const QString& text) override;
  int Choose(const QString& title, const QString& text, const QStringList& buttons, int def) override;
  bool InputText(const QString& title, const QString& label, QString& value) override;
  bool InputPassword(const QString& title, const QString& prompt, QString& password) override;
  bool ConfirmCertificate(const TCerticateInfo& certInfo) override;
  bool CanAsk() const override { return false; }
  const QStringList& Asked() const { return asked_; }

 private:
  THeadlessPromptSettings settings_;
  std::FILE* err_;
  QStringList asked_;
};
