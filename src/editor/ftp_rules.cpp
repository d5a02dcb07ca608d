/*
 * Turns a stored FTP settings record into dialog fields and back, and answers the small questions
 * the dialogs have about ports, proxy text, history files and remote paths. FtpFieldsOf brings
 * stored values into the ranges the fields can show. StoreFtpFields runs the same conversion on
 * the old record to tell which rounded fields were really changed. The other functions depend only
 * on their arguments, apart from those that look in the program's folder.
 */
#include "editor/ftp_rules.h"

#include <QtGlobal>

#include "engine/net/ftp_connection.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"

int OffsetHoursOf(int minutes) { return minutes / 60; }

TFtpFields FtpFieldsOf(const TFtpParams& p) {
  TFtpFields f;
  f.Host = p.Host;
  f.Username = p.Username;
  f.Password = p.Password;
  f.Directory = p.Directory;
  f.Port = p.Port;
  f.SecureMode = qBound(0, p.SecureMode, 3);
  f.Passive = p.Passive;
  f.ForceUtf8 = p.ForceUtf8;
  f.UseIPv6 = p.UseIPv6;
  f.UseHost = p.UseHost;
  f.UseOpts = p.UseOpts;
  f.UseExts = p.UseExts;
  f.WriteLog = p.WriteLog;
  f.UseTimeOffset = p.UseTimeOffset;
  // Division comes before clamping: 330 minutes show as 5, -330 as -5, and 900 give 15, which is
  // shown as 12.
  f.OffsetHours = qBound(kMinOffsetHours, OffsetHoursOf(p.TimeOffset), kMaxOffsetHours);
  // Milliseconds are cut to whole seconds, then clamped: 500 gives 0 and shows as 1, while 900000
  // shows as 600.
  f.ConnTimeoutSec = qBound(1, p.ConnTimeout / 1000, kMaxFtpSeconds);
  // Unlike the timeouts, this clamped value is written back even when untouched, so a stored 0
  // becomes 1 on OK.
  f.ConnAttempts = qBound(1, p.ConnAttempts, kMaxFtpAttempts);
  f.ResponseSec = qBound(1, p.ResponseTimeOut / 1000, kMaxFtpSeconds);
  f.KeepAlive = p.KeepAlive > 0;
  f.Upper = p.CaseMode == TTextChange::tcUpper;
  f.Lower = p.CaseMode == TTextChange::tcLower;
  f.InvalidChars = p.InvalidChars;
  f.Quotes = p.Quotes;
  f.Proxy = p.Proxy;
  f.UseProxy = p.Proxy.Mode != TFtpProxyMode::fpcmNone;
  f.Verify = p.CertVerify > 0;
  f.CompareFingerprint = p.CertVerify == 2;
  f.Fingerprint = p.Fingerprint;
  return f;
}

void StoreFtpFields(const TFtpFields& f, bool backup, TFtpParams& p) {
  // Must be taken before p is written, because it is the only record of what the fields showed at
  // opening. A timeout of 1500 ms shows as 1; if the field still holds 1, the 1500 stays.
  const TFtpFields opened = FtpFieldsOf(p);
  p.Host = f.Host;
  p.Username = f.Username;
  p.Password = f.Password;
  // Remote paths use "/", so a folder typed with backslashes is converted on a copy.
  p.Directory = QString(f.Directory).replace(u'\\', u'/');
  p.Port = PortFromField(f.Port);
  p.SecureMode = f.SecureMode;
  p.Passive = f.Passive;
  p.ForceUtf8 = f.ForceUtf8;
  p.UseIPv6 = f.UseIPv6;
  p.UseHost = f.UseHost;
  p.UseOpts = f.UseOpts;
  p.UseExts = f.UseExts;
  p.WriteLog = f.WriteLog;
  p.UseTimeOffset = f.UseTimeOffset;
  // Whole hours show a zone like +5:30 as 5; untouched, its minutes stay.
  if (f.OffsetHours != opened.OffsetHours) p.TimeOffset = f.OffsetHours * 60;
  // Fields that show the stored value rounded keep it unless changed.
  if (f.ConnTimeoutSec != opened.ConnTimeoutSec) p.ConnTimeout = f.ConnTimeoutSec * 1000;
  p.ConnAttempts = f.ConnAttempts;
  if (f.ResponseSec != opened.ResponseSec) p.ResponseTimeOut = f.ResponseSec * 1000;
  p.KeepAlive = f.KeepAlive ? 1 : 0;
  p.CaseMode = !backup ? TTextChange::tcNone
               : f.Upper ? TTextChange::tcUpper
               : f.Lower ? TTextChange::tcLower
                         : TTextChange::tcNone;
  p.InvalidChars = f.InvalidChars;
  p.Quotes = f.Quotes;
  p.Proxy = f.Proxy;
  // Has to follow the copy of the proxy record. Only the mode is reset, so server and port survive
  // for the next time the proxy is switched on.
  if (!f.UseProxy) p.Proxy.Mode = TFtpProxyMode::fpcmNone;
  // The comparison choice counts only while verification is on; with it off, 0 is stored and the
  // choice is not remembered.
  p.CertVerify = !f.Verify ? 0 : f.CompareFingerprint ? 2 : 1;
  p.Fingerprint = f.Fingerprint;
}

int PortFromField(int port) { return port == 0 ? 21 : port; }

int PortAfterTlsChange(int secureMode, int port) {
  if (secureMode == 0) return 21;
  if (secureMode == 3) return 990;
  return port;
}

QString ProxyFieldText(bool useProxy, const TFtpProxyParams& proxy) {
  if (!useProxy || proxy.Server.isEmpty()) return {};
  return proxy.Server + u':' + QString::number(proxy.Port);
}

bool ProxyPortOf(const QString& text, int& port) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  // Text that is empty or not a number fails here, and port keeps its old value.
  if (!ok || value < 0 || value > 65535) return false;
  port = value;
  return true;
}

void GetCertInfos(TCertInfos& certInfos) {
  certInfos.CertDir = AddTrailingDelimiter(ProgramDir);
  certInfos.RootCertFile = kFtpRootCertFile;
  certInfos.CertFile = kFtpClientCertFile;
  certInfos.KeyFile = kFtpClientKeyFile;
  certInfos.Password = kFtpClientKeyPassword;
}

QString FtpHistoryIniName(const QString& programIni) {
  if (!programIni.isEmpty() && FileExistsXL(programIni)) return programIni;
  const QString beside = AddTrailingDelimiter(ProgramDir) + ProgramName + QStringLiteral(".ini");
  // When neither file exists the given name is returned after all, so the result may name a file
  // that is not there yet, or be empty.
  if (FileExistsXL(beside)) return beside;
  return programIni;
}

QString FtpRootText(const QString& host, int port, int secureMode, bool useIPv6, const QString& dir) {
  TFtpParams p;
  p.Host = host;
  p.Port = port;
  p.SecureMode = secureMode;
  p.UseIPv6 = useIPv6;
  return MakeFtpUrl(p, dir);
}

QString FtpParentDir(const QString& dir) {
  QString d = dir;
  while (d.endsWith(u'/')) d.chop(1);
  // Trailing slashes are gone by now: "/a/b/" became "/a/b" and yields "/a". For "/a" the slash is
  // at 0 and for "a" there is none; both leave nothing and become "/".
  const qsizetype slash = d.lastIndexOf(u'/');
  d = slash < 0 ? QString() : d.left(slash);
  return d.isEmpty() ? QStringLiteral("/") : d;
}

QString FtpNodePath(const QString& root, const QStringList& names) {
  QString path = root;
  for (const QString& name : names) {
    // A root that already ends in "/" gets no second one.
    if (!path.endsWith(u'/')) path += u'/';
    path += name;
  }
  return path;
}
