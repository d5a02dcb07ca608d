#include "tools/cleanup_task.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "foundation/comma_text.h"
#include "foundation/format.h"
#include "foundation/history_list.h"
#include "foundation/number_format.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "program/vk_settings.h"
#include "tools/cleanup_scan.h"

namespace {

const QString kCleanup = QStringLiteral("Cleanup");
const QString kSourceHistory = QStringLiteral("CSource");
const QString kSyncHistory = QStringLiteral("CSyncDir");

int ClampCount(int n) { return std::clamp(n, kMinAgeCount, kMaxAgeCount); }

// Older files kept fixed periods in "Mode" and no "TimeCount".
void ConvertAge(int mode, int count, int32_t& ageMode, int32_t& ageCount) {
  if (count != 0) {
    ageMode = mode;
    ageCount = ClampCount(count);
    return;
  }
  switch (mode) {
    case 1: ageMode = 2, ageCount = 1; break;
    case 2: ageMode = 2, ageCount = 4; break;
    case 3: ageMode = 3, ageCount = 6; break;
    case 4: ageMode = 4, ageCount = 1; break;
    default: ageMode = mode, ageCount = 1; break;
  }
}

QString DefaultIdent(const TVkSettings& prefs) {
  const QString& id = prefs.OtherSettings.DefDriveId;
  return id.isEmpty() ? DefaultDriveId() : id;
}

bool DateMode(int mode) { return mode == 5 || mode == 6; }

}  // namespace

int32_t MakeSecOptions(int count, int unit, bool on) {
  const int unitBits = unit == suMonths ? 1 : unit == suYears ? 2 : 0;
  return ClampCount(count) | (unitBits << 12) | (on ? kSecOptionsOn : 0);
}

int SecOptionsCount(int32_t word) { return ClampCount(word & 0xFFF); }

int SecOptionsUnit(int32_t word) {
  switch ((word >> 12) & 0xF) {
    case 1: return suMonths;
    case 2: return suYears;
    default: return suWeeks;
  }
}

TCleanupTask::TCleanupTask(const TVkSettings& prefs) : Prefs(prefs) {
  const TVkSecCopySettings& sec = prefs.SecCopySettings;
  Opt.Bak.DirPrefix = sec.BakPrefix;
  Opt.Bak.DirSuffix = Opt.Bak.FileSuffix = sec.BakSuffix;
  Opt.Sync.DirPrefix = sec.SyncPrefix;
  Opt.Sync.DirSuffix = Opt.Sync.FileSuffix = sec.SyncSuffix;
  Opt.Bak.GetBDateSeparator();
  Opt.Sync.GetBDateSeparator();
  Opt.DrvId = DefaultIdent(prefs);
  Opt.Date = Date();
  InitMailData(MailData);
  InitFtpParams(Opt.FFtpPar);
}

void TCleanupTask::ReadProgramIni(const TMemIniFile& ini, TDateTime today) {
  const auto readInt = [&](const char* key, int def) { return ini.ReadInteger(kCleanup, QLatin1String(key), def); };
  const auto readBool = [&](const char* key, bool def) { return ini.ReadBool(kCleanup, QLatin1String(key), def); };
  Opt.DeleteMode = readInt("Mode", 2);
  Opt.TmCount = ClampCount(readInt("TimeCount", 0));
  if (!ReadStoredDate(ini, kCleanup, QStringLiteral("Date"), Opt.Date)) Opt.Date = today;
  Opt.Date = TDateTime(int64_t(Opt.Date));
  Opt.Types = ini.ReadString(kCleanup, QStringLiteral("TypeList"), QString());
  Opt.SetTypesMode(Opt.Types.trimmed().isEmpty() ? 0 : readInt("Types", 0));
  Opt.DelVol = false;
  Opt.VolSize = kDefaultCleanupVolSize;
  Opt.Unpack = readBool("Compressed", true);
  Opt.NoCrypt = readBool("IgnoreEnc", true);
  const int subject = readInt("Subject", 0);
  Opt.SMode = subject == csRootDirs || subject == csSecCopies ? subject : csFiles;
  Opt.Recycle = readBool("UseRecycler", false);
  Opt.EmptyDirs = !readBool("EmptyDirs", true);
  EmptyRoot = false;
  ReadSecCopyKeys(ini, kCleanup, Opt.Bak, Opt.Sync, Prefs.SecCopySettings, false);
  Opt.SecMode = readInt("SecOptions", kDefaultSecOptions);
  TToolFilter filter = Opt.Filter();
  ReadToolFilter(ini, kCleanup, filter);
  Opt.SetFilter(filter);
  LoadHistory(ini, kSourceHistory, QString(), DirHistory);
  LoadHistory(ini, kSyncHistory, QString(), SyncHistory);
  if (!DirHistory.isEmpty()) Directory = DirHistory.first();
  if (!SyncHistory.isEmpty()) Opt.SDir = SyncHistory.first();
  Opt.DrvId = DefaultIdent(Prefs);
  Opt.SyncMd = syNone;
}

void TCleanupTask::WriteProgramIni(TMemIniFile& ini) const {
  SaveHistory(ini, kSourceHistory, QString(), true, DirHistory);
  SaveHistory(ini, kSyncHistory, QString(), true, SyncHistory);
  ini.EraseSection(kCleanup);
  const auto writeInt = [&](const char* key, int v) { ini.WriteInteger(kCleanup, QLatin1String(key), v); };
  const auto writeBool = [&](const char* key, bool v) { ini.WriteBool(kCleanup, QLatin1String(key), v); };
  writeInt("Subject", Opt.SMode);
  writeInt("Mode", Opt.DeleteMode);
  writeInt("TimeCount", Opt.TmCount);
  WriteStoredDate(ini, kCleanup, QStringLiteral("Date"), Opt.Date);
  writeInt("Types", Opt.TypesMode());
  writeBool("UseRecycler", Opt.Recycle);
  writeBool("EmptyDirs", !Opt.EmptyDirs);
  writeBool("Compressed", Opt.Unpack);
  writeBool("IgnoreEnc", Opt.NoCrypt);
  ini.WriteString(kCleanup, QStringLiteral("TypeList"), Opt.Types);
  WriteSecCopyKeys(ini, kCleanup, Opt.Bak, Opt.Sync, false);
  writeInt("SecOptions", Opt.SecMode);
  WriteToolFilter(ini, kCleanup, Opt.Filter());
  ini.DeleteKey(kCleanup, QStringLiteral("LogFile"));
  ini.WriteString(kCleanup, QStringLiteral("DriveId"), Opt.DrvId);
}

bool TCleanupTask::LoadTaskFile(const QString& fileName, TDateTime today) {
  LastError.clear();
  std::optional<TUnicodeIniFile> file;
  try {
    if (!FileExists(fileName)) throw std::runtime_error("missing");
    file.emplace(TUnicodeIniFile::CreateForRead(fileName));
  } catch (const std::exception&) {
    LastError = TryFormat(Tr("Error reading task \"%s\"!"), {DisplayFileName(fileName)});
    return false;
  }
  const TUnicodeIniFile& ini = *file;
  SaveOptions();
  CJobName = fileName;
  CuFtp = false;
  const auto readInt = [&](const char* key, int def) { return ini.ReadInteger(kCleanup, QLatin1String(key), def); };
  const auto readBool = [&](const char* key, bool def) { return ini.ReadBool(kCleanup, QLatin1String(key), def); };

  Directory = ini.ReadString(kCleanup, QStringLiteral("Directory"), QString());
  AddToHistory(DirHistory, Directory);
  ConvertAge(readInt("Mode", 2), readInt("TimeCount", 0), Opt.DeleteMode, Opt.TmCount);
  const bool dateRead = ReadStoredDate(ini, kCleanup, QStringLiteral("Date"), Opt.Date);
  if (!dateRead) Opt.Date = today;
  Opt.Date = TDateTime(int64_t(Opt.Date));
  InvalidDate = !dateRead && DateMode(Opt.DeleteMode);
  Opt.DrvId = ini.ReadString(kCleanup, QStringLiteral("DriveId"), Opt.DrvId);
  const int sync = readInt("Sync", 0);
  Opt.SyncMd = sync == syOrigin || sync == sySelect ? sync : syNone;
  const QString syncDir = ini.ReadString(kCleanup, QStringLiteral("SyncDir"), QString());
  if (!syncDir.isEmpty()) {
    AddToHistory(SyncHistory, syncDir);
    Opt.SDir = syncDir;
  }
  const int subject = readInt("Subject", 0);
  Opt.SMode = subject == csRootDirs || subject == csSecCopies ? subject : csFiles;
  ReadSecCopyKeys(ini, kCleanup, Opt.Bak, Opt.Sync, Prefs.SecCopySettings, false);
  Opt.SecMode = readInt("SecOptions", kDefaultSecOptions);
  Opt.PMode = readInt("LogFile", Opt.PMode & 7);
  TaskLogName = ini.ReadString(kCleanup, QStringLiteral("LogName"), QString());
  Opt.Recycle = readBool("UseRecycler", false);
  Opt.EmptyDirs = !readBool("EmptyDirs", true);
  EmptyRoot = !readBool("EmptyRoot", true);
  Opt.Unpack = readBool("Compressed", true);
  Opt.NoCrypt = readBool("IgnoreEnc", true);
  Opt.DelVol = readBool("FreeSpace", false);
  Opt.VolSize = ini.ReadInt64(kCleanup, QStringLiteral("SpaceSize"), kDefaultCleanupVolSize);
  if (Opt.VolSize < 0) Opt.VolSize = kDefaultCleanupVolSize;
  Opt.SetTypesMode(readInt("Types", 0));
  Opt.Types = ini.ReadString(kCleanup, QStringLiteral("TypeList"), QString());
  TToolFilter filter = Opt.Filter();
  ReadToolFilter(ini, kCleanup, filter);
  Opt.SetFilter(filter);
  CuFtp = readBool("FtpBackup", false);
  ReadFtpParams(ini, QStringLiteral("Ftp"), Opt.FFtpPar);
  ReadMailData(ini, QStringLiteral("Mail"), MailData);
  MailMode = KeptMailMode(ini.ReadInteger(kCleanup, QStringLiteral("SendMail"), mmNone), MailData);
  ReadUserSection(ini, UserAccount, UserPwd);
  LoadedTask = true;
  EditStatus = esSaved;
  return true;
}

bool TCleanupTask::SaveTaskFile(const QString& fileName) {
  LastError.clear();
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, false);
    ini.EraseSection(QStringLiteral("Global"));
    WriteTaskProgramInfo(ini);
    ini.EraseSection(kCleanup);
    const auto writeInt = [&](const char* key, int v) { ini.WriteInteger(kCleanup, QLatin1String(key), v); };
    const auto writeBool = [&](const char* key, bool v) { ini.WriteBool(kCleanup, QLatin1String(key), v); };
    const auto writeStr = [&](const char* key, const QString& v) { ini.WriteString(kCleanup, QLatin1String(key), v); };
    writeStr("Directory", Directory);
    writeInt("Mode", Opt.DeleteMode);
    writeInt("TimeCount", Opt.TmCount);
    WriteStoredDate(ini, kCleanup, QStringLiteral("Date"), Opt.Date);
    writeInt("Types", Opt.TypesMode());
    writeInt("Subject", Opt.SMode);
    writeBool("Compressed", Opt.Unpack);
    writeBool("IgnoreEnc", Opt.NoCrypt);
    writeBool("FreeSpace", Opt.DelVol);
    ini.WriteInt64(kCleanup, QStringLiteral("SpaceSize"), Opt.VolSize);
    writeStr("TypeList", Opt.Types);
    writeStr("DriveId", Opt.DrvId);
    writeInt("Sync", Opt.SyncMd);
    writeStr("SyncDir", Opt.SDir);
    writeBool("UseRecycler", Opt.Recycle);
    writeBool("EmptyDirs", !Opt.EmptyDirs);
    writeBool("EmptyRoot", !EmptyRoot);
    WriteSecCopyKeys(ini, kCleanup, Opt.Bak, Opt.Sync, false);
    writeInt("SecOptions", Opt.SecMode);
    WriteToolFilter(ini, kCleanup, Opt.Filter());
    writeInt("LogFile", Opt.PMode);
    writeStr("LogName", TaskLogName);
    writeBool("FtpBackup", CuFtp);
    WriteFtpParams(ini, QStringLiteral("Ftp"), Opt.FFtpPar);
    writeInt("SendMail", int(MailMode));
    WriteMailData(ini, QStringLiteral("Mail"), MailData);
    WriteUserSection(ini, UserAccount, UserPwd);
    ini.Save();
  } catch (const std::exception&) {
    LastError = TryFormat(Tr("Error saving task \"%s\"!"), {DisplayFileName(fileName)});
    return false;
  }
  CJobName = fileName;
  EditStatus = esSaved;
  LoadedTask = true;
  return true;
}

void TCleanupTask::SaveOptions() {
  DOptions = Opt;
  SnapshotTaken = true;
}

void TCleanupTask::RestoreOptions() {
  LoadedTask = false;
  if (SnapshotTaken) Opt = DOptions;
  SnapshotTaken = false;
  EmptyRoot = false;
  MailMode = mmNone;
}

bool TCleanupTask::VolSizeFromText(const QString& text, int64_t& bytes) {
  int64_t size = 0;
  if (text.trimmed().isEmpty() || !TryStrToByteSize(text.trimmed(), size) || size <= 0) return false;
  bytes = size;
  return true;
}

void TCleanupTask::ConfigureScan(TCleanupScan& scan, TDateTime today) const {
  scan.Subject = Opt.SMode;
  scan.Age = GetCleanupAgeLimits(Opt.DeleteMode, Opt.TmCount, Opt.Date, Opt.SMode == csRootDirs, today);
  scan.TypesMode = Opt.TypesMode();
  scan.TypeList.clear();
  for (const QString& t : CommaTextToList(Opt.Types))
    if (!t.trimmed().isEmpty()) scan.TypeList << t.trimmed();
  Opt.Filter().ApplyTo(scan.DFilter);
  scan.UnPack = Opt.Unpack;
  scan.HasCrypt = Opt.NoCrypt;
  scan.SyncMode = Opt.SyncMd;
  scan.SyncDir = Opt.SDir;
  scan.DriveIdent = Opt.DrvId;
  scan.BakSec = Opt.Bak;
  scan.SyncSec = Opt.Sync;
  scan.SecAge = SecOptionsSet(Opt.SecMode);
  scan.SecLimit = GetSecCopyAgeLimit(SecOptionsUnit(Opt.SecMode), SecOptionsCount(Opt.SecMode), today);
  scan.DelVol = Opt.DelVol;
  scan.VolSize = Opt.VolSize;
}
