#pragma once
// "FTP connection settings": the connection of a task's FTP destination or of
// a tool's FTP source, on three pages switched by buttons (general, advanced,
// certificate). Controls, general page "pgGeneral": "cbServer", "spPort",
// "cbUsername", "edPassword" with "btnPassword", "cbDirectory" with
// "btnPlaceholder" and "btnBrowse", "cbSecure", "btnCert", the tabs
// "tabOptions" ("cbPassive", "cbUtf8", "cbIPv6"; "cbUseHost", "cbOpts",
// "cbExts", "cbWriteLog"; "cbTimeOffset", "spHours", "laHours"),
// "btnAdvanced"; advanced page "pgAdvanced": "spConnTimeout", "spAttempts",
// "spResponse", "cbKeepAlive", "gbFilenames" ("cbUpper", "cbLower",
// "edInvalidChars", "cbQuotes"), "cbUseProxy", "edProxy", "btnProxy",
// "btnGeneral"; certificate page "pgCert": "cbVerify", "rbInteractive",
// "rbCompare", "edFingerprint", "btnPasteFp", "btnCertBack"; "OKBtn",
// "CancelBtn". Its rules are in editor/ftp_rules.h. Interface thread only.
#include <QString>

#include "editor/ftp_rules.h"
#include "widgets/common_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class THistoryCombo;

class TFtpDialog : public TCommonDialog {
 public:
  explicit TFtpDialog(QWidget* parent = nullptr);

  // The histories of the program INI IniName, or of the INI beside the program.
  void Init(const QString& iniName);
  // True on OK, and only then is FtpPar changed. Backup: the record belongs to
  // a backup task. APage: 0 general, 1 advanced, 2 certificate.
  bool Execute(TFtpParams& ftpPar, bool backup, int aPage);
  void done(int result) override;

 private:
  QWidget* BuildGeneralPage();
  QTabWidget* BuildOptionTabs(QWidget* parent);
  QWidget* BuildAdvancedPage();
  QWidget* BuildCertificatePage();
  void ConnectControls();
  void ShowFields(const TFtpFields& f);
  TFtpFields Fields() const;
  void UpdateControls();
  void SecureModeChanged(int mode);
  void EditProxy();
  void AskPassword();
  void Browse();

  QStackedWidget* pages_;
  THistoryCombo* cbServer;
  QSpinBox* spPort;
  THistoryCombo* cbUsername;
  QLineEdit* edPassword;
  TKtButton* btnPassword;
  THistoryCombo* cbDirectory;
  TKtSpeedButton* btnPlaceholder;
  QComboBox* cbSecure;
  TKtButton* btnCert;
  QCheckBox* cbPassive;
  QCheckBox* cbUtf8;
  QCheckBox* cbIPv6;
  QCheckBox* cbUseHost;
  QCheckBox* cbOpts;
  QCheckBox* cbExts;
  QCheckBox* cbWriteLog;
  QCheckBox* cbTimeOffset;
  QSpinBox* spHours;
  QLabel* laHours;
  QSpinBox* spConnTimeout;
  QSpinBox* spAttempts;
  QSpinBox* spResponse;
  QCheckBox* cbKeepAlive;
  QLabel* laChangeTo;
  QCheckBox* cbUpper;
  QCheckBox* cbLower;
  QLineEdit* edInvalidChars;
  QCheckBox* cbQuotes;
  QCheckBox* cbUseProxy;
  QLineEdit* edProxy;
  TKtButton* btnProxy;
  TKtButton* btnGeneral;
  QCheckBox* cbVerify;
  QRadioButton* rbInteractive;
  QRadioButton* rbCompare;
  QLineEdit* edFingerprint;
  QByteArray password_;
  TFtpProxyParams proxy_;
  int secureMode_ = 0;
  bool shown_ = false;  // the proxy dialog opens from the box only while shown
  bool updating_ = false;
};

// Runs the dialog on the caller's record; true on OK. IniName: the program
// INI whose histories the dialog uses; empty: the one in IniDir.
bool EditFtpSettings(TFtpParams& ftpPar, bool backup, int aPage, const QString& iniName);
