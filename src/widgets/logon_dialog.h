#pragma once
// The question for a user name and a password under a line of explanation,
// with an optional Skip button that Escape presses, and a history of user
// names kept in an INI section when one is attached. Controls: "laHinweis",
// "cbName", "PwdEdit", "OKBtn" ("Logon"), "CancelBtn", "SkipBtn".
// Interface thread only.
#include <QString>

#include "widgets/common_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;

class TLogonDialog : public TCommonDialog {
 public:
  explicit TLogonDialog(QWidget* parent = nullptr);
  // Writes the user-name history back when LoadFromIni attached one.
  ~TLogonDialog() override;

  // mrOk (User and Pwd set, the name put in front of the history), mrCancel,
  // or mrIgnore for Skip and Escape; User and Pwd change only on mrOk.
  TModalResult Execute(const QString& titel, const QString& hinweis, bool showSkip, QString& user, QString& pwd);
  void LoadFromIni(const QString& iniName, const QString& iniSection);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* laHinweis;
  QComboBox* cbName;
  QLineEdit* PwdEdit;
  TKtButton* SkipBtn;
  QString FIniName;
  QString FSection;
};

TModalResult InputLogon(const QString& titel, const QString& hinweis, bool showSkip, QString& user, QString& pwd);
