/*
 * Moves the update, proxy and dark-mode preferences between the INI configuration file and records
 * owned by the caller. Loading checks numbers against their ranges and swallows read exceptions,
 * whereas the saving functions let exceptions reach their caller. Every save hands ChangeConfig a
 * lambda that works on a freshly loaded copy of the file, so keys the lambda doesn't name keep
 * their stored values.
 */
#include "program/update_settings.h"

#include <cmath>
#include <exception>

#include "engine/password_scrambler.h"
#include "foundation/mem_ini_file.h"
#include "foundation/string_utils.h"
#include "platform/posix_file.h"
#include "program/value_texts.h"

namespace {
const QString kUpdates = QStringLiteral("Updates");
const QString kProxy = QStringLiteral("Proxy");
constexpr int kProxyPasswordLength = 64;

QString K(const char16_t* s) { return QString::fromUtf16(s); }

// Runs load, change and write as one step. An exception from the load or from the change leaves
// before UpdateFile, so the file on disk stays as it was.
template <typename F>
void ChangeConfig(const QString& cfgName, F&& change) {
  if (cfgName.isEmpty()) return;
  TMemIniFile ini(cfgName);
  change(ini);
  if (ini.Modified()) ini.UpdateFile();
}
}  // namespace

void LoadUpdateSettings(const QString& cfgName, TVkSettings& settings, TUpdateSettings& u) {
  // Set before the early return, so a missing file, a failed read or a rejected day number all
  // leave yesterday as the last check.
  u.LastUpdateCheck = Date() - 1;
  if (cfgName.isEmpty() || !FileExists(cfgName)) return;
  try {
    const TMemIniFile ini(cfgName);
    u.Url = ini.ReadString(kUpdates, K(u"Url"), u.Url);
    // Keeps the rule that a non-empty Url ends in "/"; an empty one stays empty.
    if (!u.Url.isEmpty() && !u.Url.endsWith(u'/')) u.Url += u'/';
    u.DownloadDir = ini.ReadString(kUpdates, K(u"DownloadDir"), QString());
    u.LastCheckedVersion = ini.ReadString(kUpdates, K(u"LastCheckedVersion"), QString());
    u.CleanUpDl = ini.ReadBool(kUpdates, K(u"DeleteOlderVersion"), true);
    // -1 marks a missing key: only then, or for a negative value, is UseMd5Checksum consulted.
    // SaveCheckedVersion writes UseHashCheck, which takes precedence from then on.
    u.CheckHash = ini.ReadInteger(kUpdates, K(u"UseHashCheck"), -1);
    if (u.CheckHash < 0) u.CheckHash = ini.ReadInteger(kUpdates, K(u"UseMd5Checksum"), 2);
    // 0 none, 1 MD5, 2 SHA-256: anything else must not switch the check off.
    if (u.CheckHash > 2 || u.CheckHash < 0) u.CheckHash = 2;
    u.UpdateDay = ini.ReadInteger(kUpdates, K(u"WeekDay"), 0);
    if (u.UpdateDay < 0 || u.UpdateDay > 7) u.UpdateDay = 0;
    // The stored text looks like "45292 ; 2024-01-01"; the part before ";" is the value, and the
    // date after it is never read back.
    const int64_t day = FirstItemAsInt64(ini.ReadString(kUpdates, K(u"LastCheck"), QString()), QStringLiteral(";"), 0);
    // Day numbers past the year 9999 are damage, not dates.
    if (day >= 1 && day <= 2958465) u.LastUpdateCheck = TDateTime(day);
    TVkStartSettings& st = settings.StartSettings;
    st.CheckUpdates = ini.ReadBool(kUpdates, K(u"AutoUpdate"), st.CheckUpdates);
    TProxyParams& p = st.ProxySettings;
    p.UseProxy = ini.ReadBool(kProxy, K(u"UseProxy"), p.UseProxy);
    p.Server = ini.ReadString(kProxy, K(u"Server"), p.Server);
    const int port = ini.ReadInteger(kProxy, K(u"Port"), p.Port);
    // An out-of-range port such as 70000 keeps the value already in the record, which is 80 with
    // factory settings.
    if (port >= 0 && port <= 65535) p.Port = port;
    p.Username = ini.ReadString(kProxy, K(u"Username"), p.Username);
    // Must use the same key and final argument as SaveUpdateSettings, or the stored password can't
    // be recovered.
    p.Password = DecryptString(StoredPasswordKey(), ini.ReadString(kProxy, K(u"Password"), QString()), false);
  } catch (const std::exception&) {
    // An unreadable configuration file leaves the defaults.
  }
}

void SaveCheckedVersion(const QString& cfgName, TUpdateSettings& u, const QString& version) {
  u.LastCheckedVersion = version;
  ChangeConfig(cfgName, [&](TMemIniFile& ini) {
    ini.WriteString(kUpdates, K(u"DownloadDir"), u.DownloadDir);
    ini.WriteBool(kUpdates, K(u"DeleteOlderVersion"), u.CleanUpDl);
    ini.WriteInteger(kUpdates, K(u"UseHashCheck"), u.CheckHash);
    ini.WriteString(kUpdates, K(u"LastCheckedVersion"), u.LastCheckedVersion);
  });
}

void SaveUpdateDay(const QString& cfgName, const TUpdateSettings& u) {
  ChangeConfig(cfgName, [&](TMemIniFile& ini) { ini.WriteInteger(kUpdates, K(u"WeekDay"), u.UpdateDay); });
}

void SaveUpdateCheckDate(const QString& cfgName, TUpdateSettings& u, TDateTime dt) {
  // The record changes before the file does, so the new date holds in memory even when the write
  // raises or the name is empty.
  u.LastUpdateCheck = dt;
  ChangeConfig(cfgName, [&](TMemIniFile& ini) {
    // Truncation drops the time of day: 45292.75 is stored as 45292.
    ini.WriteString(kUpdates, K(u"LastCheck"), QString::number(int64_t(std::trunc(dt))) + IniDateComment(dt));
  });
}

void SaveUpdateSettings(const QString& cfgName, const TVkSettings& settings) {
  const TVkStartSettings& st = settings.StartSettings;
  const TProxyParams& p = st.ProxySettings;
  const QString password = EncryptString(StoredPasswordKey(), p.Password, kProxyPasswordLength, false);
  ChangeConfig(cfgName, [&](TMemIniFile& ini) {
    ini.WriteBool(kUpdates, K(u"AutoUpdate"), st.CheckUpdates);
    ini.WriteBool(kProxy, K(u"UseProxy"), p.UseProxy);
    ini.WriteString(kProxy, K(u"Server"), p.Server);
    ini.WriteInteger(kProxy, K(u"Port"), p.Port);
    ini.WriteString(kProxy, K(u"Username"), p.Username);
    ini.WriteString(kProxy, K(u"Password"), password);
  });
}

bool ReadDarkMode(const QString& cfgName) {
  if (cfgName.isEmpty()) return true;
  try {
    return TMemIniFile(cfgName).ReadBool(QStringLiteral("Config"), K(u"DarkMode"), true);
  } catch (const std::exception&) {
    return true;
  }
}

void SaveDarkMode(const QString& cfgName, bool darkMode) {
  ChangeConfig(cfgName, [&](TMemIniFile& ini) { ini.WriteBool(QStringLiteral("Config"), K(u"DarkMode"), darkMode); });
}
