#pragma once
// "FTP proxy server options": server, port, user name, password and the
// connection method of an FTP proxy. Controls: "edServer", "edPort",
// "edUsername", "edPassword", "cbShowPwd", "rgMethod" with "rbMethod1" to
// "rbMethod6", "OKBtn", "CancelBtn". Interface thread only.
#include "engine/net/ftp_params.h"
#include "widgets/common_dialog.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;

class TFtpProxyDialog : public TCommonDialog {
 public:
  explicit TFtpProxyDialog(QWidget* parent = nullptr);

  // True on OK, which always sets a connection method; ShowPwd offers the
  // box that shows the password.
  bool Execute(TFtpProxyParams& proxyPar, bool showPwd);
  void done(int result) override;

 private:
  QLineEdit* edServer;
  QLineEdit* edPort;
  QLineEdit* edUsername;
  QLineEdit* edPassword;
  QCheckBox* cbShowPwd;
  QButtonGroup* methods_;
};

bool EditFtpProxy(TFtpProxyParams& proxyPar, bool showPwd);
