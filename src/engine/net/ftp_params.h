#pragma once
// The settings of one FTP destination and its proxy. Defaults are those of a
// fresh destination, except TimeOffset, which the settings code sets to the local zone.
#include <QByteArray>
#include <QString>

enum class TTextChange { tcNone, tcLower, tcUpper };

enum class TFtpProxyMode {
  fpcmNone, fpcmUserSite, fpcmSite, fpcmOpen, fpcmUserPass,
  fpcmTransparent, fpcmUserHostFireWallID, fpcmNovellBorder, fpcmHttpProxyWithFtp, fpcmCustomProxy,
};

struct TFtpProxyParams {
  QString Server;
  QString Username;
  QByteArray Password;
  int Port = 2121;
  TFtpProxyMode Mode = TFtpProxyMode::fpcmNone;
};

struct TFtpParams {
  QString Caption;
  QString Host;
  QString Username;
  QString Directory;
  QString InvalidChars;
  QString Fingerprint;
  QByteArray Password;
  int Port = 21;
  int SecureMode = 0;  // 0 none, 1 TLS when offered, 2 TLS required, 3 implicit TLS
  int TimeOffset = 0;  // minutes
  int ConnTimeout = 60000;  // ms
  int ConnAttempts = 1;
  int ResponseTimeOut = 60000;  // ms
  int CertVerify = 0;  // 0 none, 1 ask, 2 compare Fingerprint
  int KeepAlive = 0;
  int KeepAliveCmd = 0;
  bool UseTimeOffset = false;
  bool Quotes = false;
  bool Passive = true;
  bool UseHost = false;
  bool WriteLog = false;
  bool ForceUtf8 = false;
  bool UseIPv6 = false;
  bool UseExts = false;
  bool UseOpts = false;
  TTextChange CaseMode = TTextChange::tcNone;
  TFtpProxyParams Proxy;
};
