#pragma once
// The question for an existing password (a server's, a share's, an encrypted
// backup's), optionally with a Skip button and a choice of the AES key
// length. Controls: "lblPrompt", "edtPwd", "bbPaste", "gbEncrypt" with
// "rbEnc128", "rbEnc256", "rbEncAuto", "btnSkip", "CancelBtn", "OKBtn".
// Interface thread only.
#include <QByteArray>
#include <QDialog>
#include <QPoint>
#include <QString>

#include "engine/core/modal_result.h"
#include "foundation/window_placement.h"
#include "widgets/svg_icons.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TKtButton;

class TPasswordDialog : public QDialog {
 public:
  explicit TPasswordDialog(QWidget* parent = nullptr);
  // mrOk (Pwd and, with Enc, EncMode set: 0 automatic, 1 128 bit, 3 256 bit),
  // mrCancel, or mrYes for Skip; Pwd and EncMode change only on mrOk.
  TModalResult Execute(QPoint aPos, const QString& title, const QString& prompt, bool skip, bool enc, QString& pwd,
                       int& encMode);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  QLabel* lblPrompt;
  QLineEdit* edtPwd;
  TKtButton* bbPaste;
  QGroupBox* gbEncrypt;
  QRadioButton* rbEnc128;
  QRadioButton* rbEnc256;
  QRadioButton* rbEncAuto;
  TKtButton* btnSkip;
  TKtButton* CancelBtn;
  TKtButton* OKBtn;
  TSVGIconItems imlGlyphs;
};

TModalResult InputPasswordExAt(QPoint aPos, const QString& title, const QString& prompt, bool skip, bool enc,
                               QString& pwd, int& encMode);
// An 8-bit password in the locale's encoding; never with the key-length choice.
TModalResult InputAnsiPasswordExAt(QPoint aPos, const QString& title, const QString& prompt, bool skip, bool enc,
                                   QByteArray& pwd, int& encMode);
TModalResult InputAnsiPasswordAt(QPoint aPos, const QString& title, const QString& prompt, bool skip, QByteArray& pwd);
TModalResult InputAnsiPassword(const QString& title, const QString& prompt, bool skip, QByteArray& pwd);
bool PasswordEnteredAt(QPoint aPos, const QString& title, const QString& prompt, QString& pwd);
bool AnsiPasswordEnteredAt(QPoint aPos, const QString& title, const QString& prompt, QByteArray& pwd);
