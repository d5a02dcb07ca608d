#pragma once
// The update and proxy settings, and the dark mode, kept in the configuration
// file (a plain INI): [Updates], [Proxy] and [Config] "DarkMode". Every writer
// does nothing when the configuration file name is empty. Main thread.
#include <QString>

#include "foundation/date_time.h"
#include "program/vk_settings.h"

// The update server's base address unless [Updates] "Url" names another.
inline constexpr char kDefaultUpdateUrl[] = "https://www.vaultkeep.net/vaultkeep/download/";

struct TUpdateSettings {
  QString Url = QString::fromLatin1(kDefaultUpdateUrl);  // ends in "/"
  QString DownloadDir;
  QString LastCheckedVersion;
  bool CleanUpDl = true;  // delete the older installer after a download
  int CheckHash = 2;
  int UpdateDay = 0;  // 1 Monday .. 7 Sunday; 0 not chosen
  TDateTime LastUpdateCheck = 0;
};

// Reads [Updates] and [Proxy] when the file exists; the proxy password is kept
// scrambled there. A file that cannot be read leaves the defaults.
void LoadUpdateSettings(const QString& cfgName, TVkSettings& settings, TUpdateSettings& update);
// The following raise EWriteError.
// DownloadDir, DeleteOlderVersion, UseHashCheck and LastCheckedVersion := Version.
void SaveCheckedVersion(const QString& cfgName, TUpdateSettings& update, const QString& version);
void SaveUpdateDay(const QString& cfgName, const TUpdateSettings& update);
// LastUpdateCheck := Dt, stored as its day number and " ; yyyy-mm-dd".
void SaveUpdateCheckDate(const QString& cfgName, TUpdateSettings& update, TDateTime dt);
// [Updates] AutoUpdate and the [Proxy] keys (password scrambled).
void SaveUpdateSettings(const QString& cfgName, const TVkSettings& settings);

// [Config] "DarkMode" of the configuration file (true when missing or unreadable).
bool ReadDarkMode(const QString& cfgName);
void SaveDarkMode(const QString& cfgName, bool darkMode);
