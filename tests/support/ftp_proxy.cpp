#include "support/ftp_proxy.h"

#include "support/python_server.h"

TFtpTestProxy::TFtpTestProxy(const TOptions& o) {
  RequirePythonModules(QStringLiteral("socket, threading"), "python3 is needed for the test proxy");
  QStringList args{QStringLiteral(VK_SOURCE_DIR "/tests/support/ftp_proxy.py"), QStringLiteral("--form"), o.Form,
                   QStringLiteral("--log"), o.Log};
  if (!o.User.isEmpty())
    args << QStringLiteral("--proxy-user") << o.User << QStringLiteral("--proxy-password") << o.Password;
  if (o.UpstreamPort) args << QStringLiteral("--upstream-port") << QString::number(o.UpstreamPort);
  process_ = StartPythonServer(args, "the FTP test proxy", port_);
}

TFtpTestProxy::~TFtpTestProxy() { StopProcess(process_); }
