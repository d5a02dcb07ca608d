/*
 * Writes a ready-made task file that backs up a Thunderbird profile. The task has two source
 * entries: the profile folder, with folder masks that leave parts of it out, and the calendar-data
 * folder inside it. Global settings, masks and entries are all put into one ini object, which is
 * saved at the end; an exception on the way is shown through the form and turned into a false
 * result.
 */
#include "task/mail_profile_task.h"

#include <initializer_list>
#include <utility>

#include "foundation/format.h"
#include "foundation/path_utils.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "platform/name_codec.h"
#include "program/vk_settings.h"
#include "task/backup_task.h"
#include "task/task_values.h"

namespace {

using TKeys = std::initializer_list<std::pair<const char*, QString>>;

// Used twice: split into the numbered masks of the "DirFilter" section and whole as the first
// entry's DirFilter. The masks hold no "/", so they are matched against folder names, at any
// depth. "calendar-data" keeps that folder out of the first entry because the second one has it as
// its own source; change the two together.
const QString kFolderMasks = QStringLiteral("*cache*,log*,crash*,calendar-data,backup,datareporting");

// Keys are written in the order listed. Their names pass through fromLatin1, so they must stay
// within Latin-1.
void WriteKeys(TUnicodeIniFile& ini, const QString& section, TKeys keys) {
  for (const auto& [key, value] : keys) ini.WriteString(section, QString::fromLatin1(key), value);
}

QString Num(int v) { return QString::number(v); }

// A source section without counters; an empty Filter writes no key.
void WriteEntry(TUnicodeIniFile& ini, int n, const QString& source, int filterMode, const QString& filter,
                const QString& exclude, const QString& dirFilter) {
  // IncludeDirs = 0 makes the tagged subfolders the ones left out, not the only ones taken.
  const QString s = DirSectionName(n);
  WriteKeys(ini, s, {{"Enabled", Num(1)}, {"Source", source}, {"Volume", QString()}, {"Regular", Num(0)},
                     {"FilterMode", Num(filterMode)}});
  if (!filter.isEmpty()) ini.WriteString(s, QStringLiteral("Filter"), filter);
  WriteKeys(ini, s, {{"ExtRegular", Num(0)}, {"ExtFilterMode", Num(0)}, {"ExtFilter", QStringLiteral("*")},
                     {"Attributes", Num(0)}, {"SyncCount", Num(0)}, {"BackupMode", Num(1)}, {"Exclude", exclude},
                     {"DirFilter", dirFilter}, {"IncludeDirs", Num(0)}, {"SubCount", Num(0)}});
}

}  // namespace

// The destination comes from the caller but the drive id from the task held by form, so both must
// describe the same place when this is called.
bool WriteMailProfileTask(const QString& fileName, const QString& profileDir, const QString& destination,
                          TBackupTask& form) {
  const QString global = QStringLiteral("Global");
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, true);
    WriteTaskProgramInfo(ini);
    WriteKeys(ini, global,
              {{"FtpBackup", Num(0)},
               {"Destination", destination},
               {"Note", QuotesToHash(QLatin1Char('"') + QStringLiteral("Thunderbird mail backup") + QLatin1Char('"'))},
               {"DriveId", form.Task.Dest.DriveId},
               {"SendMail", Num(0)},
               {"DeleteFile", Num(0)},
               {"DeleteDirs", Num(0)},
               {"Verify", Num(0)},
               {"UseVss", Num(0)},
               {"Compress", Num(1)},
               {"CompressAsZip", Num(1)},
               {"NoCompTypes", kDefaultNoCompress},
               {"Encrypt", Num(0)},
               {"FixPassword", Num(0)},
               {"LogFile", Num(1)},
               {"LogName", QStringLiteral("%taskname%.log")},
               {"Timespan", Num(2)},
               {"IgnoreDst", Num(1)},
               {"AllowJunctions", Num(0)},
               {"FollowJunctions", Num(0)},
               {"ScanDirectories", Num(0)},
               {"NoWriteCache", Num(0)},
               {"TimestampFile", Num(0)},
               {"SkipUnavailDir", Num(0)},
               {"DestMode", Num(0)},
               {"SyncMode", Num(0)},
               {"UseRecycler", Num(0)},
               {"CopySummary", Num(0)},
               {"CopyPermissions", Num(0)},
               {"CreationTime", Num(1)},
               {"EmptyDirs", Num(1)},
               {"ClearDest", Num(0)},
               {"ArchBit", Num(0)},
               {"UseArch", Num(0)},
               {"OnlyArch", Num(0)}});
    const QStringList masks = kFolderMasks.split(QLatin1Char(','));
    for (int i = 0; i < masks.size(); ++i)
      ini.WriteString(QStringLiteral("DirFilter"), NumberedKey(QStringLiteral("Mask"), i), masks[i]);
    // Taken from the split list, so it follows when kFolderMasks gets another mask. DirCount below
    // is a fixed number and must match the WriteEntry calls, which number their sections from 0.
    ini.WriteInteger(QStringLiteral("DirFilter"), QStringLiteral("Count"), int(masks.size()));
    ini.WriteInteger(global, QStringLiteral("DirCount"), 2);
    // The excluded types are in upper case without a dot, the form ExtensionKey produces:
    // "places.sqlite-wal" has the key "SQLITE-WAL". SQLite keeps such -wal and -shm files beside a
    // database in use.
    WriteEntry(ini, 0, ExcludeTrailingPathDelimiter(profileDir), 2,
               QStringLiteral("parent.lock|global-messages-db.sqlite"),
               QStringLiteral("SQLITE-SHM,SQLITE-WAL,LZ4,BAK,LOCK"), kFolderMasks);
    WriteEntry(ini, 1, AddTrailingDelimiter(profileDir) + QStringLiteral("calendar-data"), 0, QString(), QString(),
               QStringLiteral("backup"));
    ini.Save();
  } catch (const std::exception& e) {
    form.ShowError(TryFormat(Tr("Error saving task \"%s\"!"), {DisplayFileName(fileName)}) + QStringLiteral("\r\n") +
                   ErrorTextOf(e));
    return false;
  }
  return true;
}
