#pragma once
// The rules of the FTP connection dialogs: the fields a settings record opens
// with and the record stored from them, the port that follows the TLS choice,
// the proxy line and port check, the client certificate files, where the
// histories are kept, and the paths of the remote folder browser. Plain data;
// any thread.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "engine/net/ftp_params.h"

// What the settings dialog's fields hold.
struct TFtpFields {
  QString Host;
  QString Username;
  QByteArray Password;
  QString Directory;
  int Port = 21;
  int SecureMode = 0;
  bool Passive = true;
  bool ForceUtf8 = false;
  bool UseIPv6 = false;
  bool UseHost = false;
  bool UseOpts = false;
  bool UseExts = false;
  bool WriteLog = false;
  bool UseTimeOffset = false;
  int OffsetHours = 0;  // -12 to 12
  int ConnTimeoutSec = 60;  // 1 to 600
  int ConnAttempts = 1;  // 1 to 10
  int ResponseSec = 60;  // 1 to 600
  bool KeepAlive = false;
  bool Upper = false;
  bool Lower = false;
  QString InvalidChars;
  bool Quotes = false;
  bool UseProxy = false;
  TFtpProxyParams Proxy;  // the dialog's copy
  bool Verify = false;
  bool CompareFingerprint = false;  // else ask the user
  QString Fingerprint;
};

inline constexpr int kMinOffsetHours = -12;
inline constexpr int kMaxOffsetHours = 12;
inline constexpr int kMaxFtpSeconds = 600;
inline constexpr int kMaxFtpAttempts = 10;

// Whole hours of an offset in minutes, truncated towards zero.
int OffsetHoursOf(int minutes);
TFtpFields FtpFieldsOf(const TFtpParams& ftpPar);
// OK: every field into FtpPar; the stored minutes of the offset stay unless
// the hours differ from those it opened with. Case changes only with Backup.
void StoreFtpFields(const TFtpFields& fields, bool backup, TFtpParams& ftpPar);
// A port of 0 means the standard port 21.
int PortFromField(int port);
// "None" gives 21, "Always (implicit)" 990; the explicit modes keep Port.
int PortAfterTlsChange(int secureMode, int port);
// Server + ":" + port while the proxy is used and has a server, else empty.
QString ProxyFieldText(bool useProxy, const TFtpProxyParams& proxy);
// The proxy dialog's port: an integer from 0 to 65535, else false.
bool ProxyPortOf(const QString& text, int& port);

// The client certificate files every FTP connection of the program offers.
struct TCertInfos {
  QString CertDir;  // with trailing "/"
  QString RootCertFile;
  QString CertFile;
  QString KeyFile;
  QByteArray Password;
};
void GetCertInfos(TCertInfos& certInfos);

// The INI file of the dialog's histories: ProgramIni when it exists, else the
// INI named after the program in its folder when that exists, else ProgramIni.
QString FtpHistoryIniName(const QString& programIni);

// The browser's root field: scheme, host (bracketed for IPv6), port, folder.
QString FtpRootText(const QString& host, int port, int secureMode, bool useIPv6, const QString& dir);
// The folder above Dir: its last component removed, "/" when nothing is left.
QString FtpParentDir(const QString& dir);
// Root followed by the names on the way down, each joined with a "/".
QString FtpNodePath(const QString& root, const QStringList& names);
