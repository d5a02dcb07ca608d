#pragma once
// The FTP proxy forms the client can log in through, and the settings of one
// proxy. All forms connect to the proxy in place of the server. The FTP forms
// name the server in the log-in commands; the HTTP form opens a CONNECT tunnel
// to the server (and one for each passive data connection).
#include <QString>

#include <cstdint>

enum class TFtpProxyMode {
  fpcmNone,                // direct connection
  fpcmUserSite,            // [proxy log-in], USER user@host, PASS pass
  fpcmSite,                // [proxy log-in], SITE host, USER user, PASS pass
  fpcmOpen,                // [proxy log-in], OPEN host, USER user, PASS pass
  fpcmUserPass,            // USER user@proxyuser@host, PASS pass@proxypass
  fpcmTransparent,         // [proxy log-in], USER user, PASS pass
  fpcmUserHostFireWallID,  // USER user@host proxyuser, PASS pass, ACCT proxypass when asked
  fpcmNovellBorder,        // USER proxyuser$user$host, PASS proxypass$pass
  fpcmHttpProxyWithFtp,    // HTTP CONNECT tunnels; passive data connections only
  fpcmCustomProxy,         // a user-written script: not supported
};

struct TFtpProxySettings {
  TFtpProxyMode ProxyType = TFtpProxyMode::fpcmNone;
  QString Host;
  uint16_t Port = 0;
  QString UserName;  // empty: the proxy asks for no log-in of its own
  QString Password;
};

// The error of the custom form, whose script the settings cannot hold.
inline QString FtpCustomProxyError() {
  return QStringLiteral("The custom FTP proxy type needs a log-in script, which the FTP settings cannot hold.");
}

// The proxy itself speaks FTP (every form but none and HTTP).
inline bool IsFtpProxyForm(TFtpProxyMode mode) {
  return mode != TFtpProxyMode::fpcmNone && mode != TFtpProxyMode::fpcmHttpProxyWithFtp &&
         mode != TFtpProxyMode::fpcmCustomProxy;
}

// How the FTP forms name the server: Host, with ":" + Port unless it is 21
// (an IPv6 address then stands in brackets).
QString FtpProxyTarget(const QString& host, uint16_t port);
