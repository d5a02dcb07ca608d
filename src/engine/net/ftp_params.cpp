/*
 * Moves the settings of one FTP destination between a record and an INI file. The server's values
 * live in the section the caller names, the proxy's in a fixed section of their own. ReadFtpParams
 * and WriteFtpParams mirror each other key by key, so a new setting needs a line in both, with the
 * same key and encoding. Reading does not reset the record first: the fallback for the time offset
 * comes from the record itself, which is why InitFtpParams belongs before it.
 */
#include "engine/net/ftp_params.h"

#include <QDateTime>

#include "engine/stored_password.h"
#include "foundation/unicode_ini_file.h"
#include "platform/posix_file.h"

namespace {

// The name does not depend on the section passed in, so records stored under different sections of
// one INI file share a single proxy.
const QString kProxy = QStringLiteral("Proxy");

// TimeOffset is stored shifted by 12 hours, with bit 12 for "applied".
constexpr int kOffsetShift = 720;
// This bit lies just above the twelve that hold the shifted offset (mask 0xFFF), so the two never
// overlap. Offsets from -720 to 3375 minutes survive the round trip; others wrap.
constexpr int kOffsetApplied = 0x1000;

// The record holds passwords as UTF-8 bytes while the password store works on text, so this and
// WritePassword convert in opposite directions.
QByteArray ReadPassword(const TUnicodeIniFile& ini, const QString& section, const QString& key) {
  return ReadStoredPassword(ini, section, key).toUtf8();
}

void WritePassword(TUnicodeIniFile& ini, const QString& section, const QString& key, const QByteArray& password) {
  WriteStoredPassword(ini, section, key, QString::fromUtf8(password));
}

// Unknown numbers give tcNone. The writer stores the enum's own number, so tcLower must stay 1 and
// tcUpper 2 for a saved choice to come back.
TTextChange ToTextChange(int v) { return v == 1 ? tcLower : v == 2 ? tcUpper : tcNone; }

}  // namespace

// The offset in force at this moment, with daylight saving included, and negative west of
// Greenwich: -18000 seconds give -300.
int LocalUtcOffsetMinutes() { return QDateTime::currentDateTime().offsetFromUtc() / 60; }

// Caption is carried over because it is not among the stored settings; the other fields return to
// their defaults.
void InitFtpParams(TFtpParams& ftpPar) {
  TFtpParams fresh;
  fresh.Caption = ftpPar.Caption;
  fresh.TimeOffset = LocalUtcOffsetMinutes();
  ftpPar = fresh;
}

void ReadFtpParams(const TUnicodeIniFile& ini, const QString& s, TFtpParams& p) {
  p.Host = ini.ReadString(s, QStringLiteral("Host"), QString());
  p.Port = ini.ReadInteger(s, QStringLiteral("Port"), 21);
  p.Username = ini.ReadString(s, QStringLiteral("Username"), QString());
  p.Password = ReadPassword(ini, s, QStringLiteral("Password"));
  p.Directory = ini.ReadString(s, QStringLiteral("SubDir"), QString());
  p.SecureMode = ini.ReadInteger(s, QStringLiteral("UseFTPS"), 0);
  p.Passive = ini.ReadBool(s, QStringLiteral("Passive"), true);
  p.ForceUtf8 = ini.ReadBool(s, QStringLiteral("ForceUtf8"), false);
  p.UseIPv6 = ini.ReadBool(s, QStringLiteral("UseIPv6"), false);
  p.UseOpts = ini.ReadBool(s, QStringLiteral("UseOpts"), false);
  p.UseExts = ini.ReadBool(s, QStringLiteral("UseExtensions"), false);
  p.UseHost = ini.ReadBool(s, QStringLiteral("UseHost"), false);
  // A missing key yields the record's own offset, shifted like a stored one: 120 becomes 840, has
  // no applied bit, and decodes to 120 again with UseTimeOffset false.
  const int offset = ini.ReadInteger(s, QStringLiteral("TimeOffset"), p.TimeOffset + kOffsetShift);
  p.UseTimeOffset = (offset & kOffsetApplied) != 0;
  p.TimeOffset = (offset & 0xFFF) - kOffsetShift;
  p.ConnAttempts = ini.ReadInteger(s, QStringLiteral("Retry"), 1);
  p.ConnTimeout = ini.ReadInteger(s, QStringLiteral("ConnTimeout"), p.ResponseTimeOut);
  p.ResponseTimeOut = ini.ReadInteger(s, QStringLiteral("Timeout"), 60000);
  p.CertVerify = ini.ReadInteger(s, QStringLiteral("PeerVerify"), 0);
  p.Fingerprint = ini.ReadString(s, QStringLiteral("PeerFingerprint"), QString());
  p.KeepAlive = ini.ReadInteger(s, QStringLiteral("KeepAlive"), 0);
  p.WriteLog = ini.ReadBool(s, QStringLiteral("LogFile"), false);
  // A missing key counts as 1, so names are changed to lower case unless the file says otherwise.
  p.CaseMode = ToTextChange(ini.ReadInteger(s, QStringLiteral("ChangeNames"), 1));
  // The writer quotes a set holding a blank; the quotes are not part of it.
  p.InvalidChars = AnsiDequotedStr(ini.ReadString(s, QStringLiteral("ReplChar"), QString()), QLatin1Char('"'));
  p.Quotes = ini.ReadBool(s, QStringLiteral("Quotes"), false);

  p.Proxy.Server = ini.ReadString(kProxy, QStringLiteral("Server"), QString());
  p.Proxy.Port = ini.ReadInteger(kProxy, QStringLiteral("Port"), 2121);
  p.Proxy.Username = ini.ReadString(kProxy, QStringLiteral("Username"), QString());
  p.Proxy.Password = ReadPassword(ini, kProxy, QStringLiteral("Password"));
  const int mode = ini.ReadInteger(kProxy, QStringLiteral("ProxyType"), 0);
  // The number is checked before the cast, so a negative or too large one in the file means no
  // proxy instead of an invalid enum value.
  const bool known = mode >= 0 && mode <= int(TFtpProxyMode::fpcmCustomProxy);
  p.Proxy.Mode = known ? TFtpProxyMode(mode) : TFtpProxyMode::fpcmNone;
}

void WriteFtpParams(TUnicodeIniFile& ini, const QString& s, const TFtpParams& p) {
  // Erasing comes first so that keys this function does not write cannot linger in the section.
  // The proxy section is not erased; its keys are only overwritten.
  ini.EraseSection(s);
  ini.WriteString(s, QStringLiteral("Host"), p.Host);
  ini.WriteInteger(s, QStringLiteral("Port"), p.Port);
  ini.WriteString(s, QStringLiteral("Username"), p.Username);
  WritePassword(ini, s, QStringLiteral("Password"), p.Password);
  ini.WriteString(s, QStringLiteral("SubDir"), p.Directory);
  ini.WriteInteger(s, QStringLiteral("UseFTPS"), p.SecureMode);
  ini.WriteBool(s, QStringLiteral("Passive"), p.Passive);
  ini.WriteBool(s, QStringLiteral("ForceUtf8"), p.ForceUtf8);
  ini.WriteBool(s, QStringLiteral("UseIPv6"), p.UseIPv6);
  ini.WriteBool(s, QStringLiteral("UseOpts"), p.UseOpts);
  ini.WriteBool(s, QStringLiteral("UseExtensions"), p.UseExts);
  ini.WriteBool(s, QStringLiteral("UseHost"), p.UseHost);
  // An applied offset of 60 is stored as 780 + 4096 = 4876; the reader masks that back to 780 and
  // subtracts 720.
  ini.WriteInteger(s, QStringLiteral("TimeOffset"),
                   ((p.TimeOffset + kOffsetShift) & 0xFFF) | (p.UseTimeOffset ? kOffsetApplied : 0));
  ini.WriteInteger(s, QStringLiteral("Retry"), p.ConnAttempts);
  ini.WriteInteger(s, QStringLiteral("ConnTimeout"), p.ConnTimeout);
  ini.WriteInteger(s, QStringLiteral("Timeout"), p.ResponseTimeOut);
  ini.WriteInteger(s, QStringLiteral("PeerVerify"), p.CertVerify);
  ini.WriteString(s, QStringLiteral("PeerFingerprint"), p.Fingerprint);
  ini.WriteInteger(s, QStringLiteral("KeepAlive"), p.KeepAlive);
  ini.WriteBool(s, QStringLiteral("LogFile"), p.WriteLog);
  ini.WriteInteger(s, QStringLiteral("ChangeNames"), int(p.CaseMode));
  // Quoted when the INI file would trim a blank or the reader strip a quote.
  const bool quote = p.InvalidChars.contains(QLatin1Char(' ')) || p.InvalidChars.startsWith(QLatin1Char('"'));
  ini.WriteString(s, QStringLiteral("ReplChar"),
                  quote ? AnsiQuotedStr(p.InvalidChars, QLatin1Char('"')) : p.InvalidChars);
  ini.WriteBool(s, QStringLiteral("Quotes"), p.Quotes);

  ini.WriteString(kProxy, QStringLiteral("Server"), p.Proxy.Server);
  ini.WriteInteger(kProxy, QStringLiteral("Port"), p.Proxy.Port);
  ini.WriteString(kProxy, QStringLiteral("Username"), p.Proxy.Username);
  WritePassword(ini, kProxy, QStringLiteral("Password"), p.Proxy.Password);
  ini.WriteInteger(kProxy, QStringLiteral("ProxyType"), int(p.Proxy.Mode));
}

void LoadFtpParams(const QString& taskFile, TFtpParams& ftpPar) {
  // Without a file the record is reset, so old values cannot pass for loaded ones. With a file
  // there is no reset, and the caller must have initialised the record.
  if (!FileExists(taskFile)) {
    InitFtpParams(ftpPar);
    return;
  }
  ReadFtpParams(TUnicodeIniFile::CreateForRead(taskFile), QStringLiteral("Ftp"), ftpPar);
}
