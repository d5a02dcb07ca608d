#pragma once
// The question for the password of an encrypted backup when a run has no
// window of its own to ask from: the password typed twice, empty or at least
// the minimum length. Controls: "laPrompt", "edPwd", "edRepPwd", "OKBtn",
// "CancelBtn". Its rules are in editor/password_rules.h. Interface thread only.
#include <QByteArray>
#include <QString>

#include "widgets/common_dialog.h"

class QLabel;
class QLineEdit;

class TCryptPwdDialog : public TCommonDialog {
 public:
  explicit TCryptPwdDialog(QWidget* parent = nullptr);

  // True on OK with Pwd set; an empty password is accepted.
  bool Execute(const QString& title, const QString& prompt, QString& pwd, int minLen);
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* laPrompt;
  QLineEdit* edPwd;
  QLineEdit* edRepPwd;
  int FMinLen = 0;
};

// Pwd receives the password as UTF-8 bytes; true on OK.
bool InputCryptPassword(const QString& title, const QString& prompt, QByteArray& pwd, int minLen);
// The same with the password as text: the window prompters' new-password window.
bool InputNewCryptPassword(const QString& title, const QString& prompt, int minLen, QString& pwd);
