#pragma once
// The question whether to trust a server certificate that is not yet trusted.
// Controls: "leServer", "leVersion", "leSerial", "meIssuer", "leValid",
// "leFingerprint", "siValid", "btnCopyFp", "OKBtn" (Yes), "CancelBtn" (No).
// Interface thread only.
#include <QDialog>
#include <functional>

#include "engine/core/certificate_info.h"
#include "engine/core/modal_result.h"
#include "widgets/svg_icons.h"

class QLineEdit;
class QPlainTextEdit;
class TKtButton;
class TSpotIndicator;

// The issuer "/C=DE/O=Org/CN=Name" one part a line: without the first
// character, every "/" a line break.
QString IssuerLines(const QString& issuer);

class TConfirmCertDialog : public QDialog {
 public:
  explicit TConfirmCertDialog(QWidget* parent = nullptr);
  // Now: the clock that decides whether the certificate has expired.
  bool Execute(const TCerticateInfo& aCertInfo, const std::function<TDateTime()>& now = {});

 protected:
  void reject() override;

 private:
  QLineEdit* leServer;
  QLineEdit* leVersion;
  QLineEdit* leSerial;
  QPlainTextEdit* meIssuer;
  QLineEdit* leValid;
  QLineEdit* leFingerprint;
  TSpotIndicator* siValid;
  TKtButton* btnCopyFp;
  TKtButton* OKBtn;
  TKtButton* CancelBtn;
  TSVGIconItems imlGlyphs;
};

bool ConfirmCertificate(const TCerticateInfo& aCertInfo);
