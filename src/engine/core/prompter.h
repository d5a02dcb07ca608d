#pragma once
// The questions a run puts to the user: passwords and untrusted server
// certificates. A window implementation asks and waits for the answer;
// THeadlessPrompter answers at once from its settings. Called on the main
// thread; a worker reaches it through a synchronised call.
#include <QString>
#include <QStringList>

#include "engine/core/certificate_info.h"

class Prompter {
 public:
  virtual ~Prompter() = default;
  // Asks for a password with Title and Prompt (lines separated by "\n");
  // Password holds the one known so far. True when the user confirmed with OK.
  virtual bool InputPassword(const QString& title, const QString& prompt, QString& password) = 0;
  // True when the user accepts a server certificate that is not yet trusted.
  virtual bool ConfirmCertificate(const TCerticateInfo& certInfo) = 0;
};

// How a run without a user answers.
struct THeadlessPromptSettings {
  bool AcceptUntrustedCertificates = false;
};

// Never waits: a password question is cancelled (nobody can type one) and a
// certificate is accepted only when the settings say so. Every question is
// kept in Asked, "title | prompt" or "certificate | server", for the log.
class THeadlessPrompter : public Prompter {
 public:
  explicit THeadlessPrompter(const THeadlessPromptSettings& settings = {}) : settings_(settings) {}
  bool InputPassword(const QString& title, const QString& prompt, QString& password) override;
  bool ConfirmCertificate(const TCerticateInfo& certInfo) override;
  const QStringList& Asked() const { return asked_; }

 private:
  THeadlessPromptSettings settings_;
  QStringList asked_;
};
