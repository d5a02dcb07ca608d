#pragma once
// The user-account dialog: a user name and a password, the password typed
// twice when asked to confirm, with an optional button that shows it.
// Controls: "laHint", "edUsername", "edPassword", "paRepeat" with
// "edRepPassword", "sbShowPwd", "OKBtn", "CancelBtn". Its rules are in
// editor/password_rules.h. Interface thread only.
#include <QString>

#include "widgets/common_dialog.h"

class QLabel;
class QLineEdit;
class QWidget;

class TAccountDialog : public TCommonDialog {
 public:
  explicit TAccountDialog(QWidget* parent = nullptr);

  // True on OK; only then are Username and Pwd changed.
  bool Execute(const QString& title, const QString& hint, QString& username, QString& pwd, bool confirm, bool show,
               int minLen);
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* laHint;
  QLineEdit* edUsername;
  QLineEdit* edPassword;
  QWidget* paRepeat;
  QLineEdit* edRepPassword;
  TKtSpeedButton* sbShowPwd;
  bool FConf = false;
  int FMinLen = 0;
};

// The task's network account: the editor and the tool windows call it without
// confirmation, show button or minimum length.
bool EditUserAccount(const QString& title, const QString& hint, QString& username, QString& pwd, bool confirm,
                     bool show, int minLen);
