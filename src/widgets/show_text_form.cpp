/*
 * Shows a text in a modal read-only window that is ended by its OK button or by a timer, depending
 * on the delay. The constructor builds both ways out, and Execute picks one for the call by hiding
 * the button panel or leaving the timer idle. ShowText wraps this in a window that lives for a
 * single call.
 */
#include "widgets/show_text_form.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/translation.h"
#include "widgets/kt_buttons.h"
#include "widgets/translate_component.h"

TfrmShow::TfrmShow(QWidget* parent) : QDialog(parent), imlGlyphs({"ok"}) {
  setObjectName(QStringLiteral("frmShow"));
  setWindowTitle(DN_("Show text"));
  resize(496, 283);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  memShow = new QPlainTextEdit(this);
  memShow->setObjectName(QStringLiteral("memShow"));
  memShow->setReadOnly(true);
  // Long lines scroll sideways instead of wrapping, so columns lined up with blanks stay aligned
  // in the fixed-pitch font.
  memShow->setLineWrapMode(QPlainTextEdit::NoWrap);
  memShow->setFocusPolicy(Qt::ClickFocus);
  memShow->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  memShow->setProperty("vkNoTranslate", true);
  layout->addWidget(memShow, 1);

  panButtons = new QWidget(this);
  panButtons->setObjectName(QStringLiteral("panButtons"));
  panButtons->setFixedHeight(46);
  auto* buttons = new QHBoxLayout(panButtons);
  btnOK = new TKtButton(panButtons);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setText(DN_("OK"));
  btnOK->SetModalResult(mrOk);
  btnOK->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
  layout->addWidget(panButtons);

  closeTimer = new QTimer(this);
  closeTimer->setSingleShot(true);
  connect(closeTimer, &QTimer::timeout, this, [this] { done(mrOk); });

  TranslateComponent(this, QString::fromLatin1(kDialogsTextDomain));
  LoadSvgIconsFromGroup(QStringLiteral("dialogs"), {&imlGlyphs});
  btnOK->SetGlyph(imlGlyphs, QStringLiteral("ok"));
}

void TfrmShow::Execute(const QString& title, const QString& text, int delaySeconds) {
  setWindowTitle(title);
  memShow->setPlainText(text);
  panButtons->setVisible(delaySeconds <= 0);
  // Started before exec(), whose event loop delivers the timeout: 5 seconds become 5000 ms.
  if (delaySeconds > 0) closeTimer->start(delaySeconds * 1000);
  exec();
  // Escape can close the window before the time is up, and the timer must not fire into a window
  // already closed.
  closeTimer->stop();
}

void ShowText(const QString& title, const QString& text, int delaySeconds) {
  TfrmShow form(QApplication::activeWindow());
  form.Execute(title, text, delaySeconds);
}
