/*
 * Expands the placeholders of backup destinations and log names, and works out which log file a
 * task writes to. The task file readers take a LogName from an ini file, while ResolveLogName and
 * its short forms are given the pattern by the caller. Both ways pass through
 * ExpandLogNamePlaceholders, and MadeAbsolute then puts a relative name into the log folder where
 * one is wanted. Volume-label destinations are turned into mount paths by ResolveLabelPath before
 * a leading "%dest%" is filled in. Results come back through reference parameters that are set
 * before the first early return, so a caller gets a defined value on each path.
 */
#include "run/log_names.h"

#include <QDate>
#include <array>
#include <functional>
#include <optional>

#include "foundation/date_time.h"
#include "foundation/path_utils.h"
#include "foundation/placeholders.h"
#include "foundation/string_utils.h"
#include "foundation/system_info.h"
#include "foundation/unicode_ini_file.h"
#include "platform/posix_file.h"
#include "platform/volumes.h"
#include "program/program_folders.h"
#include "program/program_values.h"
#include "program/vk_settings.h"
#include "task/backup_location.h"

namespace {

const QString kTaskName = QStringLiteral("%taskname%");
const QString kDest = QStringLiteral("%dest%");

QString TaskBaseName(const QString& taskFile) { return RemoveFileExt(ExtractFileName(taskFile)); }

// "/" for a local path, ":label:" for a volume-label path, "//server/share" for a share.
QString DriveOfDest(const QString& dest) {
  // In "//nas/backup/daily" the server ends at index 5 and the share at index 12, so the first 12
  // characters, "//nas/backup", are returned. A path with no folder below the share is returned
  // whole.
  if (dest.startsWith(QStringLiteral("//"))) {
    const qsizetype server = dest.indexOf(u'/', 2);
    if (server < 0) return dest;
    const qsizetype share = dest.indexOf(u'/', server + 1);
    return share < 0 ? dest : dest.left(share);
  }
  return ExtractFileDrive(dest);
}

QString VolumeOfDest(const QString& dest) {
  if (IsVolumeLabelPath(dest)) {
    const QString drive = ExtractFileDrive(dest);
    // The colons are cut off: the drive ":USB1:" has 6 characters, and the 4 from index 1 give
    // "USB1". An unmounted volume gives an empty text although its label can be read from the
    // path.
    return ResolveLabelDrive(drive).isEmpty() ? QString() : drive.mid(1, drive.size() - 2);
  }
  // Only local paths are asked for a label; a share falls through to the empty result.
  if (dest.startsWith(u'/') && !dest.startsWith(QStringLiteral("//"))) {
    QString label;
    return GetVolumeLabel(dest, label) ? label : QString();
  }
  return {};
}

// True only for a volume-label path whose volume has no mount point; local paths and shares never
// count as missing.
bool VolumeMissing(const QString& dest) { return IsVolumeLabelPath(dest) && ResolveLabelPath(dest).isEmpty(); }

QString TwoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
QString FourDigits(int v) { return QStringLiteral("%1").arg(v, 4, 10, QLatin1Char('0')); }

QString MadeAbsolute(const QString& name, const TVkDirectories& dirs) {
  // An empty name stays empty, so that it does not turn into the bare log folder.
  if (name.isEmpty() || IsAbsolutePath(name)) return name;
  QString dir;
  GetLogDir(dirs, dir);
  return dir + name;
}

}  // namespace

QString ResolveLabelPath(const QString& path) {
  if (!IsVolumeLabelPath(path)) return path;
  const QString drive = ExtractFileDrive(path);
  const QString mount = ResolveLabelDrive(drive);
  if (mount.isEmpty()) return {};
  // The separator after the label is skipped, as the mount point brings its own: ":USB1:/daily"
  // mounted at "/media/usb1" becomes "/media/usb1/daily".
  return IncludeTrailingPathDelimiter(mount) + path.mid(drive.size() + 1);
}

void EnvVarOfPlaceholder(const QString& text, QString& value) {
  value.clear();
  const qsizetype open = text.indexOf(u'(');
  if (open < 0) return;
  const qsizetype close = text.indexOf(u')', open + 1);
  if (close < 0) return;
  // For "evar(HOME)" the brackets are at 4 and 9, so 4 characters from index 5 are read: "HOME".
  value = GetEnvVar(text.mid(open + 1, close - open - 1));
}

void ExpandDestPlaceholders(const QString& pattern, const QString& volume, int count, QString& result) {
  result = pattern;
  result.replace(QStringLiteral("%volume%"), volume, Qt::CaseInsensitive);
  // The scan runs over a copy, because replacements change the length of result and would shift
  // the text that pos refers to. Volume is already filled in here, so a variable token inside it
  // is found as well.
  const QString scanned = result;
  int pos = 1;
  for (QString token = FindEnclosed(scanned, u'%', pos); !token.isEmpty(); token = FindEnclosed(scanned, u'%', pos)) {
    if (!token.startsWith(QStringLiteral("%evar"), Qt::CaseInsensitive)) continue;
    QString value;
    EnvVarOfPlaceholder(token.mid(1, token.size() - 2), value);
    // Replaces each occurrence at once, so a repeated token finds nothing left to do on its next
    // turn.
    if (!value.isEmpty()) result.replace(token, value, Qt::CaseInsensitive);
  }
  // Runs last, so date words that came in with the volume or a variable's value are expanded too.
  result = ReplaceDatePlaceholders(result, count);
}

void ExpandEnvVars(const QString& text, QString& result) { result = ReplaceEnvVars(text); }

void ExpandLogNamePlaceholders(const QString& pattern, const QString& dest, QString& result) {
  result = pattern;
  if (!result.contains(u'%')) return;
  const TDateTime now = Now();
  int y, m, d, hh, nn, ss, ms;
  DecodeDate(now, y, m, d);
  DecodeTime(now, hh, nn, ss, ms);
  // The entries must stand in the order of LogNamePlaceholders, since the loop below pairs them by
  // index. They are functions so that the user, computer and volume lookups run only for words the
  // pattern holds.
  const std::array<std::function<QString()>, 10> values = {
      [&] { return FourDigits(y) + u'-' + TwoDigits(m) + u'-' + TwoDigits(d); },
      [&] { return TwoDigits(hh) + TwoDigits(nn) + TwoDigits(ss); },
      // The year the ISO week belongs to, so that a week never spans two names.
      [&] {
        int isoYear = y;
        // weekNumber overwrites isoYear: 1 January 2027 lies in week 53 of 2026 and gives
        // "2026-53", not "2027-53".
        const int week = QDate(y, m, d).weekNumber(&isoYear);
        return FourDigits(isoYear) + u'-' + TwoDigits(week);
      },
      [&] { return FourDigits(y) + u'-' + TwoDigits(m); },
      [&] { return FourDigits(y); },
      [] { return GetLogonUserName(); },
      [] { return GetMachineName(); },
      [&] { return dest; },
      [&] { return DriveOfDest(dest); },
      [&] { return VolumeOfDest(dest); },
  };
  // Words are replaced one after the other, so a word brought in by an earlier value, such as one
  // inside dest, is still expanded if its turn is yet to come.
  for (size_t i = 0; i < values.size(); ++i) {
    const QString word = LogNamePlaceholders[i].toString();
    if (result.contains(word, Qt::CaseInsensitive)) result.replace(word, values[i](), Qt::CaseInsensitive);
  }
}

void GetTaskLogName(const QString& taskFile, const TVkDirectories& dirs, QString& logFile) {
  // Set first, so a missing task file, an unreadable one or an empty LogName ends with the
  // default.
  logFile = DefaultLogFile;
  if (taskFile.isEmpty() || !FileExists(taskFile)) return;
  QString name;
  TBackupLocation where;
  try {
    const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(taskFile);
    name = ini.ReadString(QStringLiteral("Global"), QStringLiteral("LogName"), QString());
    where = ReadBackupLocation(ini);
  } catch (const std::exception&) {
    return;
  }
  if (name.isEmpty()) return;
  // Done before the log words, so a placeholder inside the task file's own name is expanded with
  // them.
  name.replace(kTaskName, TaskBaseName(taskFile), Qt::CaseInsensitive);
  // Unless the name begins with "%dest%", the destination words work on the destination as the
  // task file spells it, with its label and placeholders unexpanded.
  QString expandDest = where.Destination;
  if (name.startsWith(kDest, Qt::CaseInsensitive) && !VolumeMissing(where.Destination))
    ExpandDestPlaceholders(ResolveLabelPath(where.Destination), where.FirstVolume, where.BackupCount, expandDest);
  QString result;
  ExpandLogNamePlaceholders(name, expandDest, result);
  logFile = MadeAbsolute(result, dirs);
}

void GetSectionLogName(const QString& section, const QString& taskFile, const TVkDirectories& dirs, QString& logFile) {
  logFile = DefaultLogFile;
  if (taskFile.isEmpty() || !FileExists(taskFile)) return;
  QString name;
  try {
    name = TUnicodeIniFile::CreateForRead(taskFile).ReadString(section, QStringLiteral("LogName"), QString());
  } catch (const std::exception&) {
    return;
  }
  if (name.isEmpty()) return;
  QString result;
  ExpandLogNamePlaceholders(name, QString(), result);
  // Here the task name goes in after the log words, so placeholders inside it stay as written,
  // unlike in GetTaskLogName.
  result.replace(kTaskName, TaskBaseName(taskFile), Qt::CaseInsensitive);
  logFile = MadeAbsolute(result, dirs);
}

void ResolveLogName(const QString& pattern, const QString& taskFile, const QString& dest,
                    const TVkDirectories* logDirs, QString& logFile) {
  logFile.clear();
  if (pattern.isEmpty()) return;
  QString name = pattern;
  if (name.contains(kTaskName, Qt::CaseInsensitive)) {
    if (taskFile.isEmpty()) return;
    name.replace(kTaskName, TaskBaseName(taskFile), Qt::CaseInsensitive);
  }
  // Without a leading "%dest%" a volume-label dest is passed on unresolved, so its drive word
  // yields ":label:" and not the drive of the mount point.
  if (!name.startsWith(kDest, Qt::CaseInsensitive)) {
    ExpandLogNamePlaceholders(name, dest, logFile);
  } else if (VolumeMissing(dest)) {
    logFile = DefaultLogFile;
  } else {
    ExpandLogNamePlaceholders(name, ResolveLabelPath(dest), logFile);
  }
  if (logDirs) logFile = MadeAbsolute(logFile, *logDirs);
}

void ResolveTaskLogName(const QString& pattern, const QString& taskFile, QString& logFile) {
  ResolveLogName(pattern, taskFile, QString(), nullptr, logFile);
}

void ResolveLogNameForDest(const QString& pattern, const QString& taskFile, const QString& dest, QString& logFile) {
  ResolveLogName(pattern, taskFile, dest, nullptr, logFile);
}

void ResolveLogPath(const QString& pattern, const QString& taskFile, const TVkDirectories* logDirs, QString& logFile) {
  ResolveLogName(pattern, taskFile, QString(), logDirs, logFile);
}

QString RootFolderZipName(const QString& root, const QString& zipPattern, const QString& volume, int count) {
  const qsizetype dash = zipPattern.indexOf(QLatin1Char('-'));
  QString part;
  // Root "Docs" with the pattern "Backup-%volume%" and the volume "USB1" keeps "-%volume%", which
  // becomes "-USB1", and the archive is "Docs-USB1.zip".
  if (dash >= 0) ExpandDestPlaceholders(zipPattern.mid(dash), volume, count, part);
  return AddFileExt(root + part, QStringLiteral("zip"), 0);
}
