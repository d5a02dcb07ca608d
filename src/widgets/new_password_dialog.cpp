#include "widgets/new_password_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/format.h"
#include "foundation/password_strength.h"
#include "foundation/translation.h"
#include "widgets/form_placement.h"
#include "widgets/kt_buttons.h"
#include "widgets/show_message_dlg.h"
#include "widgets/translate_component.h"

namespace {

int Blend(int from, int to, int x, int half) { return int(std::nearbyint(from + double(x) * (to - from) / half)); }

}  // namespace

QColor StrengthBarColor(int x, int width) {
  const int half = std::max(1, width / 2);
  const QColor red(255, 0, 0), yellow(255, 255, 0), green(0, 128, 0);
  const QColor& a = x <= half ? red : yellow;
  const QColor& b = x <= half ? yellow : green;
  const int step = x <= half ? x : x - half;
  return QColor(Blend(a.red(), b.red(), step, half), Blend(a.green(), b.green(), step, half),
                Blend(a.blue(), b.blue(), step, half));
}

TStrengthBar::TStrengthBar(QWidget* parent) : QWidget(parent) { setMinimumSize(120, 18); }

void TStrengthBar::SetPercent(int percent) {
  percent_ = percent;
  update();
}

void TStrengthBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width(), h = height();
  for (int x = 0; x < w; ++x) painter.fillRect(x, 0, 1, h, StrengthBarColor(x, w));
  const int reached = w * percent_ / 100;
  painter.fillRect(QRect(reached, 0, w - reached, h), palette().color(QPalette::Window));
  painter.setPen(Qt::black);
  painter.drawRect(0, 0, w - 1, h - 1);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignCenter, QString::number(percent_) + u'%');
}

TNewPwdDialog::TNewPwdDialog(QWidget* parent) : QDialog(parent), imlGlyphs({"showpassword", "cancel", "ok"}) {
  setObjectName(QStringLiteral("NewPwdDialog"));
  auto* layout = new QVBoxLayout(this);
  lblPrompt = new QLabel(this);
  lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
  lblPrompt->setTextFormat(Qt::PlainText);
  lblPrompt->hide();
  layout->addWidget(lblPrompt);
  auto* paPwd = new QWidget(this);
  paPwd->setObjectName(QStringLiteral("paPwd"));
  auto* pwdRow = new QGridLayout(paPwd);
  pwdRow->setContentsMargins(0, 0, 0, 0);
  auto* pwdLabel = new QLabel(DN_("Enter password:"), paPwd);
  edtPwd = new QLineEdit(paPwd);
  edtPwd->setObjectName(QStringLiteral("edtPwd"));
  edtPwd->setEchoMode(QLineEdit::Password);
  edtPwd->setPlaceholderText(DN_("Password"));
  edtPwd->setMinimumWidth(240);
  pwdLabel->setBuddy(edtPwd);
  btnShow = new TKtSpeedButton(paPwd);
  btnShow->setObjectName(QStringLiteral("btnShow"));
  btnShow->setToolTip(DN_("Show password"));
  btnShow->SetFlat(true);
  // Latches down and up again on the next click.
  btnShow->SetGroupIndex(1);
  btnShow->SetAllowAllUp(true);
  pwdRow->addWidget(pwdLabel, 0, 0, 1, 2);
  pwdRow->addWidget(edtPwd, 1, 0);
  pwdRow->addWidget(btnShow, 1, 1);
  layout->addWidget(paPwd);

  paConfirm = new QWidget(this);
  paConfirm->setObjectName(QStringLiteral("paConfirm"));
  auto* confirmRow = new QVBoxLayout(paConfirm);
  confirmRow->setContentsMargins(0, 0, 0, 0);
  auto* repLabel = new QLabel(DN_("Repeat password:"), paConfirm);
  edtRepPwd = new QLineEdit(paConfirm);
  edtRepPwd->setObjectName(QStringLiteral("edtRepPwd"));
  edtRepPwd->setEchoMode(QLineEdit::Password);
  edtRepPwd->setPlaceholderText(DN_("Confirm password"));
  repLabel->setBuddy(edtRepPwd);
  confirmRow->addWidget(repLabel);
  confirmRow->addWidget(edtRepPwd);
  layout->addWidget(paConfirm);

  auto* paBottom = new QHBoxLayout;
  auto* quality = new QLabel(DN_("Quality:"), this);
  quality->setObjectName(QStringLiteral("Label1"));
  imgBar = new TStrengthBar(this);
  imgBar->setObjectName(QStringLiteral("imgBar"));
  CancelBtn = new TKtButton(this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setText(DN_("Cancel"));
  OKBtn = new TKtButton(this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setText(DN_("OK"));
  OKBtn->setDefault(true);
  paBottom->addWidget(quality);
  paBottom->addWidget(imgBar, 1);
  paBottom->addWidget(CancelBtn);
  paBottom->addWidget(OKBtn);
  layout->addLayout(paBottom);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btnShow, &QToolButton::toggled, this, [this](bool down) {
    const auto mode = down ? QLineEdit::Normal : QLineEdit::Password;
    edtPwd->setEchoMode(mode);
    edtRepPwd->setEchoMode(mode);
  });
  connect(edtPwd, &QLineEdit::textChanged, this, [this](const QString& text) { DrawStrength(text); });
  connect(edtPwd, &QLineEdit::editingFinished, this, [this] { DrawStrength(edtPwd->text()); });

  TranslateComponent(this, QString::fromLatin1(kDialogsTextDomain));
  LoadSvgIconsFromGroup(QStringLiteral("dialogs"), {&imlGlyphs});
  btnShow->SetGlyph(imlGlyphs, QStringLiteral("showpassword"));
  CancelBtn->SetGlyph(imlGlyphs, QStringLiteral("cancel"));
  OKBtn->SetGlyph(imlGlyphs, QStringLiteral("ok"));
}

void TNewPwdDialog::DrawStrength(const QString& text) {
  imgBar->SetPercent(text.size() < FMinLen ? 0 : GetPasswordStrength(text));
}

bool TNewPwdDialog::Execute(QPoint aPos, const QString& title, QString& pwd, bool confirm, bool show, int minLen,
                            const QString& prompt) {
  setWindowTitle(title);
  QString lines = prompt;
  lblPrompt->setText(lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  lblPrompt->setVisible(!prompt.isEmpty());
  FMinLen = 0;
  edtPwd->setText(show ? pwd : QString());
  edtRepPwd->setText(show ? pwd : QString());
  DrawStrength(edtPwd->text());
  FConf = confirm;
  FMinLen = minLen;
  btnShow->setVisible(show);
  paConfirm->setVisible(confirm);
  edtPwd->setFocus();
  adjustSize();
  PlaceForm(this, aPos, false);
  KeepFormOnScreen(this);
  if (exec() != mrOk) return false;
  pwd = edtPwd->text();
  return true;
}

void TNewPwdDialog::done(int result) {
  if (result == mrOk && FConf) {
    const QString text = edtPwd->text();
    if (text != edtRepPwd->text() || (!text.isEmpty() && text.size() < FMinLen)) {
      if (!text.isEmpty() && text.size() < FMinLen) {
        ErrorDialog(TryFormat(DialogsText("Minimum length of password is %u characters"), {FMinLen}));
        edtPwd->setFocus();
      } else {
        ErrorDialog(DialogsText("Passwords do not match!"));
        edtRepPwd->setFocus();
      }
      return;
    }
  }
  QDialog::done(result);
}

void TNewPwdDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F11) {
    ShowFocusedControlHint(this);
    return;
  }
  QDialog::keyPressEvent(event);
}

void TNewPwdDialog::reject() { done(mrCancel); }

bool NewPasswordAt(QPoint aPos, const QString& title, QString& pwd, bool confirm, bool show, int minLen,
                   const QString& prompt) {
  TNewPwdDialog dialog(QApplication::activeWindow());
  return dialog.Execute(aPos, title, pwd, confirm, show, minLen, prompt);
}

bool NewPassword(const QString& title, QString& pwd, bool confirm, bool show, int minLen) {
  return NewPasswordAt(MainFormCenterPos, title, pwd, confirm, show, minLen);
}

bool NewAnsiPasswordAt(QPoint aPos, const QString& title, QByteArray& pwd, bool confirm, bool show, int minLen) {
  QString text = QString::fromLocal8Bit(pwd);
  if (!NewPasswordAt(aPos, title, text, confirm, show, minLen)) return false;
  pwd = text.toLocal8Bit();
  return true;
}

bool NewAnsiPassword(const QString& title, QByteArray& pwd, bool confirm, bool show, int minLen) {
  return NewAnsiPasswordAt(MainFormCenterPos, title, pwd, confirm, show, minLen);
}

bool AskPasswordAt(QPoint aPos, const QString& title, QString& pwd) {
  return NewPasswordAt(aPos, title, pwd, false, false, 8);
}

bool AskAnsiPasswordAt(QPoint aPos, const QString& title, QByteArray& pwd) {
  return NewAnsiPasswordAt(aPos, title, pwd, false, false, 8);
}
