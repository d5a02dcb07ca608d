#pragma once
// The question for a new password: optionally typed twice, with a button that
// shows the characters, a minimum length and a bar rating its strength.
// Controls: "lblPrompt", "edtPwd", "btnShow", "edtRepPwd", "imgBar", "CancelBtn",
// "OKBtn".
// Interface thread only.
#include <QByteArray>
#include <QColor>
#include <QDialog>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "foundation/window_placement.h"
#include "widgets/svg_icons.h"

class QLabel;
class QLineEdit;
class TKtButton;
class TKtSpeedButton;

// Column X of the strength gradient over Width pixels: red to yellow over the
// first half, yellow to green over the second.
QColor StrengthBarColor(int x, int width);

// The strength bar: the gradient up to Percent of the width, the background
// behind it, a black frame and the percentage in the middle.
class TStrengthBar : public QWidget {
 public:
  explicit TStrengthBar(QWidget* parent = nullptr);
  int Percent() const { return percent_; }
  void SetPercent(int percent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int percent_ = 0;
};

class TNewPwdDialog : public QDialog {
 public:
  explicit TNewPwdDialog(QWidget* parent = nullptr);
  // True when closed with OK; Pwd then holds the password. Prompt: lines
  // above the fields; none when empty.
  bool Execute(QPoint aPos, const QString& title, QString& pwd, bool confirm, bool show, int minLen,
               const QString& prompt = QString());
  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  void DrawStrength(const QString& text);

  QLabel* lblPrompt;
  QLineEdit* edtPwd;
  TKtSpeedButton* btnShow;
  QLineEdit* edtRepPwd;
  QWidget* paConfirm;
  TStrengthBar* imgBar;
  TKtButton* CancelBtn;
  TKtButton* OKBtn;
  TSVGIconItems imlGlyphs;
  bool FConf = false;
  int FMinLen = 0;
};

bool NewPasswordAt(QPoint aPos, const QString& title, QString& pwd, bool confirm, bool show, int minLen,
                   const QString& prompt = QString());
bool NewPassword(const QString& title, QString& pwd, bool confirm, bool show, int minLen);
bool NewAnsiPasswordAt(QPoint aPos, const QString& title, QByteArray& pwd, bool confirm, bool show, int minLen);
bool NewAnsiPassword(const QString& title, QByteArray& pwd, bool confirm, bool show, int minLen);
// No confirmation, hidden characters, 8 characters for a full bar.
bool AskPasswordAt(QPoint aPos, const QString& title, QString& pwd);
bool AskAnsiPasswordAt(QPoint aPos, const QString& title, QByteArray& pwd);
