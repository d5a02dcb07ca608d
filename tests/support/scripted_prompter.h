/*
 * Stands in for a person at the prompts: each override appends one line to said, and those that
 * ask something answer at once from the public fields a test has set. Left alone, the fields agree
 * to questions and choose 0.
 */
#pragma once
// A prompter for tests that answers as scripted and keeps every message and
// question, in order, each prefixed with its kind ("error: ", "ask: " ...).
#include <QString>
#include <QStringList>

#include "engine/core/prompter.h"

class TScriptedPrompter : public THeadlessPrompter {
 public:
  TScriptedPrompter() : THeadlessPrompter({}, nullptr) {}
  void ShowError(const QString& text, int) override { said << "error: " + text; }
  void ShowText(const QString&, const QString& text, int) override { said << "info: " + text; }
  bool Confirm(const QString&, const QString& text, bool) override {
    said << "ask: " + text;
    return confirm;
  }
  TModalResult YesNoCancel(const QString& text, TModalResult) override {
    said << "ask: " + text;
    return answer;
  }
  // Reports success even with an empty password.
  bool InputPassword(const QString& title, const QString&, QString& pwd) override {
    said << "password: " + title;
    pwd = password;
    return true;
  }
  // An empty newPassword plays a user who cancels: the result is false, though pwd has been
  // overwritten.
  bool InputNewPassword(const QString& title, const QString&, int, QString& pwd) override {
    said << "new password: " + title;
    pwd = newPassword;
    return !newPassword.isEmpty();
  }
  int Choose(const QString&, const QString& text, const QStringList&, int) override {
    said << "choose: " + text;
    return choice;
  }
  QStringList said;
  bool confirm = true;
  TModalResult answer = mrYes;
  QString password, newPassword;
  int choice = 0;
};
