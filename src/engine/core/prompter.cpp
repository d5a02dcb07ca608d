#include "engine/core/prompter.h"

QString TerminalText(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  for (QChar& c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0)) c = u'?';
  return text;
}

void THeadlessPrompter::ShowError(const QString& text, int /*autoCloseSeconds*/) {
  asked_ << QStringLiteral("error | ") + text;
  if (!err_) return;
  std::fprintf(err_, "%s\n", TerminalText(text).toLocal8Bit().constData());
  std::fflush(err_);
}

void THeadlessPrompter::ShowText(const QString& title, const QString& text, int /*delaySeconds*/) {
  asked_ << QStringLiteral("text | ") + title;
  if (!err_) return;
  if (!title.isEmpty()) std::fprintf(err_, "%s\n", TerminalText(title).toLocal8Bit().constData());
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  if (lines.endsWith(u'\n')) lines.chop(1);
  for (const QString& line : lines.split(u'\n'))
    std::fprintf(err_, "%s\n", TerminalText(line).toLocal8Bit().constData());
  std::fflush(err_);
}

bool THeadlessPrompter::Confirm(const QString& title, const QString& text, bool def) {
  asked_ << title + QStringLiteral(" | ") + text;
  return def;
}

TModalResult THeadlessPrompter::YesNoCancel(const QString& text, TModalResult def) {
  asked_ << QStringLiteral(" | ") + text;
  return def;
}

bool THeadlessPrompter::ConfirmRetry(const QString& text) {
  asked_ << QStringLiteral("retry | ") + text;
  return false;
}

int THeadlessPrompter::Choose(const QString& title, const QString& text, const QStringList& /*buttons*/, int def) {
  asked_ << title + QStringLiteral(" | ") + text;
  return def;
}

bool THeadlessPrompter::InputText(const QString& title, const QString& label, QString& /*value*/) {
  asked_ << title + QStringLiteral(" | ") + label;
  return false;
}

bool THeadlessPrompter::InputPassword(const QString& title, const QString& prompt, QString& /*password*/) {
  asked_ << title + QStringLiteral(" | ") + prompt;
  return false;
}

bool THeadlessPrompter::ConfirmCertificate(const TCerticateInfo& certInfo) {
  asked_ << QStringLiteral("certificate | ") + certInfo.Server;
  return settings_.AcceptUntrustedCertificates;
}
