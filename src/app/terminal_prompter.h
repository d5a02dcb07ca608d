#pragma once
// A start without windows that has a terminal asks it for the passwords of
// the encrypted backups its restores and verifies read, as a headless
// start answers everything else: the question on the terminal's output, the
// answer typed without echo. Main thread.
#include "engine/core/prompter.h"

class TTerminalPrompter : public THeadlessPrompter {
 public:
  // In and Out: the terminal's file descriptors (standard input and error).
  explicit TTerminalPrompter(int in = 0, int out = 2);

  // True when both In and Out are terminals.
  static bool Usable(int in = 0, int out = 2);

  // Asks on the terminal: OK with the line typed (the password may be
  // empty), Cancel at the end of input or on a signal. Skip is not offered.
  TModalResult InputBackupPassword(const QString& title, const QString& prompt, bool skip,
                                   QString& password) override;
  // Three answers in all: a password that does not fit is asked again at
  // most twice.
  bool CanAskBackupPassword() const override { return answers_ < kMaxAnswers; }
  bool AsksBackupPasswordsWhenQuiet() const override { return true; }

  static constexpr int kMaxAnswers = 3;

 private:
  int in_, out_;
  int answers_ = 0;
};
