/*
 * Keeps the settings of a clean-up and moves them between the program's ini file, a task file, the
 * snapshot in DOptions and the scan that uses them. The ini file carries the window's settings
 * from one session to the next, without the free-space and synchronisation choices; a task file
 * holds these too. Stored subjects, type modes and counts are brought into range while reading,
 * whereas an age mode or date that cannot be used in a task file is flagged in InvalidAge.
 * ConfigureScan is the way out: it turns the settings into the limits and lists of a TCleanupScan.
 * A new setting has to be added to each of these paths that should carry it.
 */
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
#include "tools/tool_task_file.h"

namespace {

// Names the section in both the program's ini file and the task files.
const QString kCleanup = QStringLiteral("Cleanup");
const QString kSourceHistory = QStringLiteral("CSource");
const QString kSyncHistory = QStringLiteral("CSyncDir");

// Zero and negative counts become kMinAgeCount, so an age never has an empty or reversed period.
int ClampCount(int n) { return std::clamp(n, kMinAgeCount, kMaxAgeCount); }

// An unknown number, such as 7 from a damaged file, falls back to files, and in TypesOf to all
// types.
int SubjectOf(int value) { return value == csRootDirs || value == csSecCopies ? value : csFiles; }
int TypesOf(int value) { return value == ctOnlyTypes || value == ctExceptTypes ? value : ctAllTypes; }

// Older files kept fixed periods in "Mode" and no "TimeCount".
void ConvertAge(int mode, int count, int& ageMode, int& ageCount) {
  // Any count other than 0 marks the newer format, where the mode is taken as it stands. A
  // negative count is also treated as present and clamped.
  if (count != 0) {
    ageMode = mode;
    ageCount = ClampCount(count);
    return;
  }
  // Without a count the old mode number implies one: a stored mode 2 becomes mode 2 with count 4,
  // and a stored 1 becomes mode 2 with count 1. Modes outside 1 to 4 keep their number, so
  // LoadTaskFile can still recognise an invalid one.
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

// The modes that depend on the stored date; for them an unreadable date makes the age invalid.
bool DateMode(int mode) { return mode == 5 || mode == 6; }

}  // namespace

// Packs three values into one word: the count in bits 0 to 11, the unit from bit 12 and the switch
// kSecOptionsOn. Six years give 6 | 2 << 12 = 0x2006 before the switch is added, provided 6 is
// within the count limits. A kMaxAgeCount above 4095 would run into the unit bits.
int32_t MakeSecOptions(int count, int unit, bool on) {
  const int unitBits = unit == suMonths ? 1 : unit == suYears ? 2 : 0;
  return ClampCount(count) | (unitBits << 12) | (on ? kSecOptionsOn : 0);
}

// Clamped again because the word may come straight from a file: a stored count of 0 yields
// kMinAgeCount.
int SecOptionsCount(int32_t word) { return ClampCount(word & 0xFFF); }

// Reads back the four bits above the count: 0x2006 >> 12 is 2, hence years. Weeks are stored as 0,
// and unknown values count as weeks as well.
int SecOptionsUnit(int32_t word) {
  switch ((word >> 12) & 0xF) {
    case 1: return suMonths;
    case 2: return suYears;
    default: return suWeeks;
  }
}

TCleanupTask::TCleanupTask(const TVkSettings& prefs) : TToolTask(prefs) {
  AgeMode = 2;
  TimeCount = 4;
  const TVkSecCopySettings& sec = prefs.SecCopySettings;
  Bak.DirPrefix = sec.BakPrefix;
  Bak.DirSuffix = Bak.FileSuffix = sec.BakSuffix;
  SyncSec.DirPrefix = sec.SyncPrefix;
  SyncSec.DirSuffix = SyncSec.FileSuffix = sec.SyncSuffix;
  Bak.GetBDateSeparator();
  SyncSec.GetBDateSeparator();
  // The "::" is needed here: inside the class, Date is the field and hides the function.
  Date = ::Date();
  SetEditStatus(esSaved);
}

void TCleanupTask::Init(const QString& iniName) {
  if (!TakeIniName(iniName)) return;
  try {
    // If reading throws halfway, the second call runs through the same assignments with an ini
    // that has no file, so no mixture of read and default values remains.
    ReadProgramIni(TUnicodeIniFile::CreateForRead(iniName), ::Date());
  } catch (const std::exception&) {
    ReadProgramIni(TMemIniFile(QString()), ::Date());  // unreadable: the defaults
  }
}

void TCleanupTask::ReadProgramIni(const TMemIniFile& ini, TDateTime today) {
  const auto readInt = [&](const char* key, int def) { return ini.ReadInteger(kCleanup, QLatin1String(key), def); };
  const auto readBool = [&](const char* key, bool def) { return ini.ReadBool(kCleanup, QLatin1String(key), def); };
  AgeMode = readInt("Mode", 2);
  // No ConvertAge here, unlike in a task file: a missing count simply becomes kMinAgeCount.
  TimeCount = ClampCount(readInt("TimeCount", 0));
  if (!ReadStoredDate(ini, kCleanup, QStringLiteral("Date"), Date)) Date = today;
  // Cuts off the time of day, since a TDateTime holds the days in its whole part: 45000.75 becomes
  // 45000.
  Date = TDateTime(int64_t(Date));
  Types = ini.ReadString(kCleanup, QStringLiteral("TypeList"), QString());
  // A mode that includes or excludes types needs a list; with a blank one the stored mode is
  // ignored and all types count.
  TypesMode = Types.trimmed().isEmpty() ? ctAllTypes : TypesOf(readInt("Types", 0));
  // The free-space selection is not taken from the ini file, nor is the synchronisation mode
  // below: both start switched off.
  DelVol = false;
  VolSize = kDefaultCleanupVolSize;
  UnPack = readBool("Compressed", true);
  HasCrypt = readBool("IgnoreEnc", true);
  Subject = SubjectOf(readInt("Subject", 0));
  Recycle = readBool("UseRecycler", false);
  // The key says that empty folders go, the field that they stay, so the value is negated here and
  // again on writing. A missing key means that they go.
  RetainEmptyDirs = !readBool("EmptyDirs", true);
  RetainEmptyRoot = false;
  ReadSecCopyKeys(ini, kCleanup, Bak, SyncSec, Prefs.SecCopySettings, false);
  SecOptions = readInt("SecOptions", kDefaultSecOptions);
  ReadToolFilter(ini, kCleanup, Filter);
  ReadHistories(ini, kSourceHistory, kSyncHistory);
  // The first history entry becomes the current folder; with an empty history the field keeps its
  // value.
  if (!SourceHistory.isEmpty()) Source = SourceHistory.first();
  if (!DestHistory.isEmpty()) Dest = DestHistory.first();
  DriveId = DefaultIdent(Prefs);
  SyncMode = syNone;
}

void TCleanupTask::WriteProgramIni(TMemIniFile& ini) const {
  WriteHistories(ini, kSourceHistory, kSyncHistory);
  // Drops every old key of the section, so only what is written below remains.
  ini.EraseSection(kCleanup);
  const auto writeInt = [&](const char* key, int v) { ini.WriteInteger(kCleanup, QLatin1String(key), v); };
  const auto writeBool = [&](const char* key, bool v) { ini.WriteBool(kCleanup, QLatin1String(key), v); };
  writeInt("Subject", Subject);
  writeInt("Mode", AgeMode);
  writeInt("TimeCount", TimeCount);
  WriteStoredDate(ini, kCleanup, QStringLiteral("Date"), Date);
  writeInt("Types", TypesMode);
  writeBool("UseRecycler", Recycle);
  writeBool("EmptyDirs", !RetainEmptyDirs);
  writeBool("Compressed", UnPack);
  writeBool("IgnoreEnc", HasCrypt);
  ini.WriteString(kCleanup, QStringLiteral("TypeList"), Types);
  WriteSecCopyKeys(ini, kCleanup, Bak, SyncSec, false);
  writeInt("SecOptions", SecOptions);
  WriteToolFilter(ini, kCleanup, Filter);
  ini.DeleteKey(kCleanup, QStringLiteral("LogFile"));
  ini.WriteString(kCleanup, QStringLiteral("DriveId"), DriveId);
}

void TCleanupTask::WriteWindowSettings(TUnicodeIniFile& ini) const { WriteProgramIni(ini); }

bool TCleanupTask::LoadTaskFile(const QString& fileName) { return LoadTaskFile(fileName, ::Date()); }

// The caller passes today's date, which replaces a stored date that cannot be read.
bool TCleanupTask::LoadTaskFile(const QString& fileName, TDateTime today) {
  // Checked first so that a missing file changes nothing in the task but SaveError, which carries
  // loading errors too.
  if (!TaskFileExists(fileName)) {
    SaveError = TryFormat(Tr("Error reading task \"%s\"!"), {DisplayFileName(fileName)});
    return false;
  }
  return ReadTaskFile(fileName, kCleanup, [this, today](const TUnicodeIniFile& ini) {
    const auto readInt = [&](const char* key, int def) { return ini.ReadInteger(kCleanup, QLatin1String(key), def); };
    const auto readBool = [&](const char* key, bool def) { return ini.ReadBool(kCleanup, QLatin1String(key), def); };
    Source = ini.ReadString(kCleanup, QStringLiteral("Directory"), QString());
    AddToHistory(SourceHistory, Source);
    ConvertAge(readInt("Mode", 2), readInt("TimeCount", 0), AgeMode, TimeCount);
    const bool dateRead = ReadStoredDate(ini, kCleanup, QStringLiteral("Date"), Date);
    if (!dateRead) Date = today;
    DateUnread = !dateRead;
    Date = TDateTime(int64_t(Date));
    // In mode 2 a missing date does no harm and only DateUnread is set. In mode 5 or 6 today's
    // date would silently take its place as the limit, so the age is marked invalid. A mode
    // outside 0 to 6 is invalid with or without a date.
    InvalidAge = (!dateRead && DateMode(AgeMode)) || AgeMode < 0 || AgeMode > 6;
    // The default is the present value, so a file without the key leaves the identifier alone.
    DriveId = ini.ReadString(kCleanup, QStringLiteral("DriveId"), DriveId);
    const int sync = readInt("Sync", 0);
    SyncMode = sync == syOrigin || sync == sySelect ? sync : syNone;
    const QString syncDir = ini.ReadString(kCleanup, QStringLiteral("SyncDir"), QString());
    if (!syncDir.isEmpty()) {
      AddToHistory(DestHistory, syncDir);
      Dest = syncDir;
    }
    Subject = SubjectOf(readInt("Subject", 0));
    ReadSecCopyKeys(ini, kCleanup, Bak, SyncSec, Prefs.SecCopySettings, false);
    SecOptions = readInt("SecOptions", kDefaultSecOptions);
    ProtMode = readInt("LogFile", ProtMode & 7);
    TaskLogName = ini.ReadString(kCleanup, QStringLiteral("LogName"), QString());
    Recycle = readBool("UseRecycler", false);
    RetainEmptyDirs = !readBool("EmptyDirs", true);
    RetainEmptyRoot = !readBool("EmptyRoot", true);
    UnPack = readBool("Compressed", true);
    HasCrypt = readBool("IgnoreEnc", true);
    DelVol = readBool("FreeSpace", false);
    // A text left from before would win over the loaded VolSize at the next save.
    VolSizeText.clear();
    // A stored amount that is no size must not decide what goes: with the
    // option on it stays 0, which no run takes.
    const QString spaceKey = QStringLiteral("SpaceSize");
    // A missing key and a bad value are told apart: without the key the default size applies even
    // with the option on, while an unreadable value reads as 0.
    VolSize = ini.ValueExists(kCleanup, spaceKey) ? ini.ReadInt64(kCleanup, spaceKey, 0) : kDefaultCleanupVolSize;
    // With the option on, a stored -5 ends as 0; with it off, it becomes the default size.
    if (VolSize <= 0) VolSize = DelVol ? 0 : kDefaultCleanupVolSize;
    TypesMode = TypesOf(readInt("Types", 0));
    Types = ini.ReadString(kCleanup, QStringLiteral("TypeList"), QString());
    ReadToolFilter(ini, kCleanup, Filter);
    UseFtp = readBool("FtpBackup", false);
  });
}

bool TCleanupTask::SaveTaskFile(const QString& fileName) {
  SaveError.clear();
  // An amount nobody can read must not become one that deletes.
  int64_t volSize = VolSize;
  // The typed text takes precedence over VolSize, and an empty one keeps VolSize. When it cannot
  // be read, nothing is written and VolSize stays unchanged.
  if (!VolSizeText.isEmpty() && !VolSizeFromText(VolSizeText, volSize)) {
    SaveError = Tr("Invalid size value!");
    return false;
  }
  VolSize = volSize;
  return WriteTaskFile(fileName, kCleanup, [this](TUnicodeIniFile& ini) {
    const auto writeInt = [&](const char* key, int v) { ini.WriteInteger(kCleanup, QLatin1String(key), v); };
    const auto writeBool = [&](const char* key, bool v) { ini.WriteBool(kCleanup, QLatin1String(key), v); };
    const auto writeStr = [&](const char* key, const QString& v) { ini.WriteString(kCleanup, QLatin1String(key), v); };
    writeStr("Directory", Source);
    writeInt("Mode", AgeMode);
    writeInt("TimeCount", TimeCount);
    WriteStoredDate(ini, kCleanup, QStringLiteral("Date"), Date);
    writeInt("Types", TypesMode);
    writeInt("Subject", Subject);
    writeBool("Compressed", UnPack);
    writeBool("IgnoreEnc", HasCrypt);
    writeBool("FreeSpace", DelVol);
    ini.WriteInt64(kCleanup, QStringLiteral("SpaceSize"), VolSize);
    writeStr("TypeList", Types);
    writeStr("DriveId", DriveId);
    writeInt("Sync", SyncMode);
    writeStr("SyncDir", Dest);
    writeBool("UseRecycler", Recycle);
    writeBool("EmptyDirs", !RetainEmptyDirs);
    writeBool("EmptyRoot", !RetainEmptyRoot);
    WriteSecCopyKeys(ini, kCleanup, Bak, SyncSec, false);
    writeInt("SecOptions", SecOptions);
    WriteToolFilter(ini, kCleanup, Filter);
    writeInt("LogFile", ProtMode);
    writeStr("LogName", TaskLogName);
    writeBool("FtpBackup", UseFtp);
  });
}

// One list serves both directions: Take copies the settings into DOptions, otherwise they come
// back from there. A field missing here would not be restored with the others.
void TCleanupTask::ExchangeSnapshot(bool take) {
  TDOptions& o = DOptions;
  auto x = [take](auto& field, auto& kept) { Exchange(take, field, kept); };
  x(AgeMode, o.DeleteMode);
  x(SyncMode, o.SyncMd);
  x(Subject, o.SMode);
  x(SecOptions, o.SecMode);
  x(VolSize, o.VolSize);
  if (take) {
    // The snapshot keeps the type mode as two flags, both off for all types. On the way back Incl
    // is tested first.
    o.Incl = TypesMode == ctOnlyTypes;
    o.Excl = TypesMode == ctExceptTypes;
  } else {
    TypesMode = o.Incl ? ctOnlyTypes : o.Excl ? ctExceptTypes : ctAllTypes;
  }
  x(DelVol, o.DelVol);
  x(UnPack, o.Unpack);
  x(HasCrypt, o.NoCrypt);
  x(RetainEmptyDirs, o.EmptyDirs);
  x(Recycle, o.Recycle);
  x(Dest, o.SDir);
  x(Types, o.Types);
  ExchangeShared(take, o);
}

// The list in ExchangeSnapshot does not hold these fields, so they get neutral values and nothing
// from a loaded task or typed amount lingers.
void TCleanupTask::SnapshotPutBack() {
  RetainEmptyRoot = false;
  VolSizeText.clear();
  InvalidAge = false;
}

// Bytes is written only on success. Blank text, text that is no size, and sizes of zero or less
// are refused.
bool TCleanupTask::VolSizeFromText(const QString& text, int64_t& bytes) {
  int64_t size = 0;
  if (text.trimmed().isEmpty() || !TryStrToByteSize(text.trimmed(), size) || size <= 0) return false;
  bytes = size;
  return true;
}

// Fills in what the task decides. Status, Prompts and Devices are not set here, and the
// security-copy filters still have to be built from BakSec and SyncSec.
void TCleanupTask::ConfigureScan(TCleanupScan& scan, TDateTime today) const {
  scan.Subject = Subject;
  scan.Age = GetCleanupAgeLimits(AgeMode, TimeCount, Date, Subject == csRootDirs, today);
  scan.TypesMode = TypesMode;
  // Emptied first, so configuring the same scan twice does not double the list. Blank entries are
  // left out.
  scan.TypeList.clear();
  for (const QString& t : CommaTextToList(Types))
    if (!t.trimmed().isEmpty()) scan.TypeList << t.trimmed();
  Filter.ApplyTo(scan.DFilter);
  scan.UnPack = UnPack;
  scan.HasCrypt = HasCrypt;
  scan.SyncMode = SyncMode;
  scan.SyncDir = Dest;
  scan.DriveIdent = DriveId;
  scan.BakSec = Bak;
  scan.SyncSec = SyncSec;
  scan.SecAge = SecOptionsSet(SecOptions);
  // Worked out even when SecAge is off. A word with 0x1004 in its low bits means 4 months, counted
  // from the same today as the age limits above.
  scan.SecLimit = GetSecCopyAgeLimit(SecOptionsUnit(SecOptions), SecOptionsCount(SecOptions), today);
  scan.DelVol = DelVol;
  scan.VolSize = VolSize;
}
