#pragma once
// The settings of one FTP destination and its proxy, and how they are stored in
// an INI file: the caller's section (in task files "Ftp") and the section
// "Proxy" beside it. Passwords are plain in memory and scrambled in the file.
// Plain data and functions; one thread uses a record at a time.
#include <QByteArray>
#include <QString>

#include "engine/net/ftp_proxy.h"
#include "foundation/string_utils.h"

class TUnicodeIniFile;

struct TFtpProxyParams {
  QString Server;
  QString Username;
  QByteArray Password;  // UTF-8
  int Port = 2121;
  TFtpProxyMode Mode = TFtpProxyMode::fpcmNone;  // stored by its order number 0 to 9
};

// Member defaults are those of a fresh destination, except TimeOffset, which
// InitFtpParams sets to the local zone.
struct TFtpParams {
  QString Caption;  // display name; neither stored nor reset
  QString Host;
  QString Username;
  QString Directory;     // "/"-separated, may hold placeholders
  QString InvalidChars;  // characters sent encoded in names
  QString Fingerprint;   // expected MD5 fingerprint of the server certificate
  QByteArray Password;   // UTF-8
  int Port = 21;
  int SecureMode = 0;  // 0 none, 1 TLS when offered, 2 TLS required, 3 implicit TLS
  int TimeOffset = 0;  // minutes added to times sent to the server
  int ConnTimeout = 60000;  // ms
  int ConnAttempts = 1;
  int ResponseTimeOut = 60000;  // ms
  int CertVerify = 0;  // 0 none, 1 ask, 2 compare Fingerprint
  int KeepAlive = 0;
  int KeepAliveCmd = 0;  // reserved; never stored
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

// The local zone's current offset from UTC in minutes.
int LocalUtcOffsetMinutes();

// Every field but Caption to its default; TimeOffset to the local zone.
void InitFtpParams(TFtpParams& ftpPar);

// Reads Section and "Proxy" over FtpPar. A missing key gives its default, except
// that a missing TimeOffset keeps the record's offset (not applied) and a missing
// ConnTimeout takes the record's ResponseTimeOut as it was before the read.
// A password that does not unscramble reads as empty.
void ReadFtpParams(const TUnicodeIniFile& ini, const QString& section, TFtpParams& ftpPar);

// Erases Section and writes its keys in their fixed order, then the keys of
// "Proxy" (that section keeps its other keys). Raises EScrambleError when a
// password is too long to be scrambled.
void WriteFtpParams(TUnicodeIniFile& ini, const QString& section, const TFtpParams& ftpPar);

// InitFtpParams when TaskFile does not exist, else ReadFtpParams of its section
// "Ftp" over the record as passed. Raises EReadError for an unreadable file.
void LoadFtpParams(const QString& taskFile, TFtpParams& ftpPar);
