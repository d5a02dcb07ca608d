#pragma once
// A prompter for tests that answers every confirmation with `answer`, every
// Yes/No/Cancel question with `yesNoCancel`, and keeps the texts it was asked
// and the errors it was shown.
#include <QString>
#include <QStringList>

#include "engine/core/prompter.h"

class TAnsweringPrompter : public THeadlessPrompter {
 public:
  TAnsweringPrompter() : THeadlessPrompter({}, nullptr) {}
  bool Confirm(const QString&, const QString& text, bool) override {
    asked << text;
    return answer;
  }
  TModalResult YesNoCancel(const QString& text, TModalResult) override {
    asked << text;
    return yesNoCancel;
  }
  void ShowError(const QString& text, int) override { errors << text; }
  QStringList asked, errors;
  bool answer = true;
  TModalResult yesNoCancel = mrCancel;
};
