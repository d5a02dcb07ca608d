/*
 * Reads and writes the task-file keys that several tools store in the same form: security-copy
 * selection, network account and dates. The backup and synchronisation settings run through one
 * pair of helpers that differ by their table of key names. These functions keep no state; the
 * caller opens the INI, names the section and saves it.
 */
#include "tools/tool_task_file.h"

#include "engine/stored_password.h"
#include "foundation/mem_ini_file.h"
#include "foundation/stored_dates.h"
#include "foundation/unicode_ini_file.h"
#include "program/vk_settings.h"

namespace {

const QString kUser = QStringLiteral("User");

// The key names of one group of security copies. The members are plain literals, read through
// QLatin1String.
struct TSecKeyNames {
  const char* Dirs;
  const char* Files;
  const char* Prefix;
  const char* Suffix;
};
constexpr TSecKeyNames kBakKeys{"BakDirs", "BakFiles", "BakPrefix", "BakSuffix"};
constexpr TSecKeyNames kSyncKeys{"SyncDirs", "SyncFiles", "SyncPrefix", "SyncSuffix"};

// Comparing with leftOut turns the stored value into "selected" for both meanings of the key. With
// leftOut true, a missing key reads true, true != true is false, and the kind is not selected; a
// stored false selects it. With leftOut false, a stored true selects and a missing key does not.
void ReadSecKeys(const TMemIniFile& ini, const QString& section, const TSecKeyNames& k, TSecSettings& s,
                 const QString& prefix, const QString& suffix, bool leftOut) {
  const bool dirs = ini.ReadBool(section, QLatin1String(k.Dirs), leftOut) != leftOut;
  const bool files = ini.ReadBool(section, QLatin1String(k.Files), leftOut) != leftOut;
  s.Selection = uint8_t((dirs ? ssDirs : 0) | (files ? ssFiles : 0));
  s.DirPrefix = ini.ReadString(section, QLatin1String(k.Prefix), prefix);
  s.FileSuffix = ini.ReadString(section, QLatin1String(k.Suffix), suffix);
  // Follows the new prefix and suffix, from which the date separator is worked out.
  s.GetBDateSeparator();
}

// Mirror of ReadSecKeys: it must get the same leftOut as the reader, or the selection comes back
// inverted.
void WriteSecKeys(TMemIniFile& ini, const QString& section, const TSecKeyNames& k, const TSecSettings& s,
                  bool leftOut) {
  ini.WriteBool(section, QLatin1String(k.Dirs), bool(s.Selection & ssDirs) != leftOut);
  ini.WriteBool(section, QLatin1String(k.Files), bool(s.Selection & ssFiles) != leftOut);
  ini.WriteString(section, QLatin1String(k.Prefix), s.DirPrefix);
  ini.WriteString(section, QLatin1String(k.Suffix), s.FileSuffix);
}

}  // namespace

void ReadSecCopyKeys(const TMemIniFile& ini, const QString& section, TSecSettings& bak, TSecSettings& sync,
                     const TVkSecCopySettings& prefs, bool keyMeansLeftOut) {
  ReadSecKeys(ini, section, kBakKeys, bak, prefs.BakPrefix, prefs.BakSuffix, keyMeansLeftOut);
  ReadSecKeys(ini, section, kSyncKeys, sync, prefs.SyncPrefix, prefs.SyncSuffix, keyMeansLeftOut);
}

void WriteSecCopyKeys(TMemIniFile& ini, const QString& section, const TSecSettings& bak, const TSecSettings& sync,
                      bool keyMeansLeftOut) {
  WriteSecKeys(ini, section, kBakKeys, bak, keyMeansLeftOut);
  WriteSecKeys(ini, section, kSyncKeys, sync, keyMeansLeftOut);
}

void ReadUserSection(const TUnicodeIniFile& ini, QString& account, QString& password) {
  account = ini.ReadString(kUser, QStringLiteral("Username"), QString());
  password = account.isEmpty() ? QString() : ReadStoredPassword(ini, kUser, QStringLiteral("Password"));
}

// Unlike TToolTask::WriteTaskSections, this neither erases the section first nor treats an empty
// password apart.
void WriteUserSection(TUnicodeIniFile& ini, const QString& account, const QString& password) {
  ini.WriteString(kUser, QStringLiteral("Username"), account);
  WriteStoredPassword(ini, kUser, QStringLiteral("Password"), password);
}

bool ReadStoredDate(const TMemIniFile& ini, const QString& section, const QString& ident, TDateTime& date) {
  return TryStoredTextToDate(ini.ReadString(section, ident, QString()), date);
}

void WriteStoredDate(TMemIniFile& ini, const QString& section, const QString& ident, TDateTime date) {
  ini.WriteString(section, ident, DateToStoredText(date));
}
