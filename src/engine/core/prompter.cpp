#include "engine/core/prompter.h"

bool THeadlessPrompter::InputPassword(const QString& title, const QString& prompt, QString& password) {
  asked_ << title + QStringLiteral(" | ") + prompt;
  return false;
}

bool THeadlessPrompter::ConfirmCertificate(const TCerticateInfo& certInfo) {
  asked_ << QStringLiteral("certificate | ") + certInfo.Server;
  return settings_.AcceptUntrustedCertificates;
}
