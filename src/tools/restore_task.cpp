/*
 * Moves the settings of a restore between the object's fields and three stores: the section
 * "Restore" of the program INI, a task file with a section of the same name, and the snapshot in
 * ROptions. Init and WriteWindowSettings serve the INI, LoadTaskFile and SaveTaskFile the task
 * file; both pairs share the helpers for security copies and the tool filter. Values are checked
 * while they are read, so the order of the reads matters: the restore mode depends on the source,
 * and the FTP switch decides whether the destination is read. CopyOptions finally hands the
 * settings to the copy stage.
 */
#include "tools/restore_task.h"

#include "foundation/format.h"
#include "foundation/history_list.h"
#include "foundation/long_path.h"
#include "foundation/stored_dates.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "platform/name_codec.h"
#include "program/vk_settings.h"
#include "run/file_system_kind.h"
#include "run/run_log.h"

namespace {

const QString kRestore = QStringLiteral("Restore");
const QString kSourceHistory = QStringLiteral("RSource");
const QString kDestHistory = QStringLiteral("RDestination");

// The level and detail bits of a log mode word.
constexpr int kLogLevelBits = pmLevelMask | pmDetails;

// Today when Text is no date; Unread then says so.
TDateTime DateOf(const QString& text, bool* unread = nullptr) {
  TDateTime value = 0;
  const bool read = TryStoredTextToDate(text, value);
  if (unread) *unread = !read;
  return read ? value : Date();
}

// Keeps DeltaTime at 1 or more: 0 and negative numbers become 2, the value a missing key also
// gets, while 1 stays 1.
int Timespan(int value) { return value < 1 ? 2 : value; }

}  // namespace

// Starts with nothing offered and returns as soon as no further option can apply. A single zip
// archive gets no option at all, another layout that is not rmFiles gets DestChoice alone, and
// rmFiles over FTP stops after Links, so the source's file system counts only for a backup that is
// not on FTP.
TRestoreOptionOffer RestoreOptionOffer(int restoreMode, bool ftp, int fileSystem) {
  TRestoreOptionOffer o;
  const bool files = restoreMode == rmFiles;
  o.DestChoice = restoreMode != rmSingleZip;
  if (!files) return o;
  o.Unpack = true;
  o.Sync = true;
  o.FtpKind = true;
  o.Links = true;
  if (ftp) return o;
  const TFileSystem fs = TFileSystem(fileSystem);
  o.Permissions = IsPosixCapable(fs) || fs == fsRemote;
  o.AltStreams = IsPosixCapable(fs);
  o.Summary = false;
  o.CreationTime = true;
  o.NoDecrypt = true;
  o.SecCopies = true;
  return o;
}

TRestoreTask::TRestoreTask(const TVkSettings& prefs) : TToolTask(prefs) {
  // The member Date hides the global function of that name in here, so the "::" is needed to get
  // today.
  Date = ::Date();
  InitBakSecSettings(Bak, prefs);
  InitSyncSecSettings(SyncSec, prefs);
  // ReadSecCopies never sets DirSuffix, so this value from the preferences stays in force after a
  // task is loaded. StripSecCopyDirs compares folder names with DirPrefix + DirSuffix.
  SyncSec.DirSuffix = prefs.SecCopySettings.SyncSuffix;
  Bak.Selection = SyncSec.Selection = ssDirs | ssFiles;
}

// Bit 0 stands for gz and bit 1 for zip, and higher bits are ignored: 2 gives GzUnpack false and
// ZipUnpack true, 3 sets both. UnCompress() is the reverse.
void TRestoreTask::SetUnCompress(int value) {
  GzUnpack = value & 1;
  ZipUnpack = value & 2;
}

// The result is a copy of the values at the time of the call; later changes of the task do not
// reach options already handed out.
TRestoreCopyOptions TRestoreTask::CopyOptions() const {
  TRestoreCopyOptions o;
  o.Mode = RestoreMode;
  o.EmptyDirs = EmptyDirs;
  o.Permissions = Permissions;
  o.AltStreams = AltStreams;
  o.ResetArchiveBit = ResetArchiveBit;
  o.NoDecryptEnc = NoDecrypt;
  o.Links = Links;
  return o;
}

void TRestoreTask::ReadSecCopies(const TMemIniFile& ini, const QString& section) {
  // The stored switches mean the opposite of the Selection bits, and a missing key counts as true.
  // With BakDirs=0 and no BakFiles the result is ssDirs alone; with neither key it is 0, and
  // RestoreSecCopyMasks then leaves out both kinds.
  auto selection = [&](const char* dirs, const char* files) {
    // true = that kind is ignored
    return uint8_t((ini.ReadBool(section, QString::fromLatin1(dirs), true) ? 0 : ssDirs) |
                   (ini.ReadBool(section, QString::fromLatin1(files), true) ? 0 : ssFiles));
  };
  const TVkSecCopySettings& p = Prefs.SecCopySettings;
  Bak.Selection = selection("BakDirs", "BakFiles");
  // A missing prefix or suffix falls back to the preferences, here and below, so a task without
  // these keys follows the program's present settings.
  Bak.DirPrefix = ini.ReadString(section, QStringLiteral("BakPrefix"), p.BakPrefix);
  Bak.FileSuffix = ini.ReadString(section, QStringLiteral("BakSuffix"), p.BakSuffix);
  SyncSec.Selection = selection("SyncDirs", "SyncFiles");
  SyncSec.DirPrefix = ini.ReadString(section, QStringLiteral("SyncPrefix"), p.SyncPrefix);
  SyncSec.FileSuffix = ini.ReadString(section, QStringLiteral("SyncSuffix"), p.SyncSuffix);
}

void TRestoreTask::WriteSecCopies(TMemIniFile& ini, const QString& section) const {
  // Written here, but read by Init and LoadTaskFile themselves, since ReadSecCopies covers the
  // details only. The four switches below are inverted again to match its reading.
  ini.WriteBool(section, QStringLiteral("SecurityCopies"), SecCopies);
  ini.WriteBool(section, QStringLiteral("BakDirs"), !(Bak.Selection & ssDirs));
  ini.WriteBool(section, QStringLiteral("BakFiles"), !(Bak.Selection & ssFiles));
  ini.WriteString(section, QStringLiteral("BakPrefix"), Bak.DirPrefix);
  ini.WriteString(section, QStringLiteral("BakSuffix"), Bak.FileSuffix);
  ini.WriteBool(section, QStringLiteral("SyncDirs"), !(SyncSec.Selection & ssDirs));
  ini.WriteBool(section, QStringLiteral("SyncFiles"), !(SyncSec.Selection & ssFiles));
  ini.WriteString(section, QStringLiteral("SyncPrefix"), SyncSec.DirPrefix);
  ini.WriteString(section, QStringLiteral("SyncSuffix"), SyncSec.FileSuffix);
}

void TRestoreTask::Init(const QString& iniName) {
  // When TakeIniName declines, nothing is read and the present settings stay.
  if (!TakeIniName(iniName)) return;
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniName);
  ReadHistories(ini, kSourceHistory, kDestHistory);
  const QString source = ini.ReadString(kRestore, QStringLiteral("Source"), QString());
  if (!source.isEmpty()) {
    LastSource = source;
    AddToHistory(SourceHistory, source);
  }
  // An empty or missing "Source" leaves LastSource alone, so the earlier location is used instead
  // of an empty text.
  Source = LastSource;
  const QString dest = ini.ReadString(kRestore, QStringLiteral("DestDir"), QString());
  AddToHistory(DestHistory, dest);
  Dest = dest;
  TimeCount = ini.ReadInteger(kRestore, QStringLiteral("TimeCount"), 0);
  Date = DateOf(ini.ReadString(kRestore, QStringLiteral("Date"), QString()));
  // ZipModeFor judges the stored mode together with the source, so Source must be set before this
  // line.
  RestoreMode = ZipModeFor(Source, ini.ReadInteger(kRestore, QStringLiteral("RestoreMode"), rmFiles));
  Origin = ini.ReadBool(kRestore, QStringLiteral("Origin"), false);
  SetUnCompress(ini.ReadInteger(kRestore, QStringLiteral("UnCompress"), 3));
  NoDecrypt = ini.ReadBool(kRestore, QStringLiteral("NoDecrypt"), false);
  SecCopies = ini.ReadBool(kRestore, QStringLiteral("SecurityCopies"), false);
  ReadSecCopies(ini, kRestore);
  ReadToolFilter(ini, kRestore, Filter);
  DeltaTime = Timespan(ini.ReadInteger(kRestore, QStringLiteral("Timespan"), 2));
  DstIgnore = ini.ReadBool(kRestore, QStringLiteral("IgnoreDst"), false);
  // Not read back: every start begins with these.
  Overwrite = orNewer;
  AgeMode = 0;
  DriveId = Prefs.OtherSettings.DefDriveId.isEmpty() ? DefaultDriveId() : Prefs.OtherSettings.DefDriveId;
  // CreationTime starts off here, whereas a task file without that key turns it on.
  CreationTime = Permissions = Summary = AltStreams = Links = EmptyDirs = ResetArchiveBit = Sync = false;
}

void TRestoreTask::WriteWindowSettings(TUnicodeIniFile& ini) const {
  WriteHistories(ini, kSourceHistory, kDestHistory);
  // Clears the section so that keys no longer written do not linger. It has to come before the
  // writes below, which it would otherwise delete.
  ini.EraseSectionValues(kRestore);
  auto writeBool = [&](const char* key, bool v) { ini.WriteBool(kRestore, QString::fromLatin1(key), v); };
  auto writeInt = [&](const char* key, int v) { ini.WriteInteger(kRestore, QString::fromLatin1(key), v); };
  auto writeStr = [&](const char* key, const QString& v) { ini.WriteString(kRestore, QString::fromLatin1(key), v); };
  writeStr("Source", Source);
  writeStr("DestDir", Dest);
  writeInt("Overwrite", Overwrite);
  writeInt("Mode", AgeMode);
  writeInt("TimeCount", TimeCount);
  writeStr("Date", DateToStoredText(Date));
  writeInt("RestoreMode", RestoreMode);
  writeBool("Origin", Origin);
  writeInt("UnCompress", UnCompress());
  writeBool("NoDecrypt", NoDecrypt);
  WriteSecCopies(ini, kRestore);
  WriteToolFilter(ini, kRestore, Filter);
  writeInt("Timespan", DeltaTime);
  writeBool("IgnoreDst", DstIgnore);
  writeStr("DriveId", DriveId);
}

bool TRestoreTask::LoadTaskFile(const QString& fileName) {
  // Checked first so that a missing file gets its own text in SaveError, which RunToolStart shows
  // and logs.
  if (!TaskFileExists(fileName)) {
    SaveError = TryFormat(Tr("File \"%s\" not found!"), {DisplayFileName(fileName)});
    return false;
  }
  return ReadTaskFile(fileName, kRestore, [this](const TUnicodeIniFile& ini) {
    auto readBool = [&](const char* key, bool def) { return ini.ReadBool(kRestore, QString::fromLatin1(key), def); };
    auto readInt = [&](const char* key, int def) { return ini.ReadInteger(kRestore, QString::fromLatin1(key), def); };
    auto readStr = [&](const char* key, const QString& def) {
      return ini.ReadString(kRestore, QString::fromLatin1(key), def);
    };
    UseFtp = readBool("FtpBackup", false);
    Source = readStr("Source", QString());
    // "SourceDir" counts only when "Source" is missing or empty. If both are empty and this is no
    // FTP task, Dest and the two histories stay as they were.
    if (Source.isEmpty()) Source = readStr("SourceDir", QString());
    // An FTP task has no source text but still its destination.
    if (!Source.isEmpty() || UseFtp) {
      AddToHistory(SourceHistory, Source);
      Dest = readStr("DestDir", QString());
      AddToHistory(DestHistory, Dest);
    }
    Origin = readBool("Origin", false);
    // A number out of range moves to the nearer end, and a missing key gives orNone, the upper
    // end.
    Overwrite = qBound(int(orAll), readInt("Overwrite", orNone), int(orNone));
    AgeMode = readInt("Mode", 0);
    // Unlike the overwrite rule, an age mode out of range is not moved to the nearest value: 12
    // becomes 0, not 11.
    if (AgeMode < 0 || AgeMode > 11) AgeMode = 0;
    TimeCount = readInt("TimeCount", 0);
    // Text that is no date leaves today in Date, and DateUnread keeps that apart from a stored
    // date of today.
    Date = DateOf(readStr("Date", QString()), &DateUnread);
    RestoreMode = ZipModeFor(Source, readInt("RestoreMode", rmFiles));
    ClearDest = readBool("ClearDest", false);
    TaskLogName = readStr("LogName", QString());
    // Without the key the present mode stays, reduced to its level and detail bits; a stored value
    // is taken whole.
    ProtMode = readInt("LogFile", ProtMode & kLogLevelBits);
    SetUnCompress(readInt("UnCompress", 3));
    NoDecrypt = readBool("NoDecrypt", false);
    ReadFixedPassword(ini, kRestore);
    // On by default, unlike the copy switches that follow.
    CreationTime = readBool("CreationTime", true);
    Permissions = readBool("CopyPermissions", false);
    Links = readBool("AllowJunctions", false);
    Summary = readBool("CopySummary", false);
    AltStreams = readBool("CopyAltStreams", false);
    EmptyDirs = readBool("EmptyDirs", false);
    ResetArchiveBit = readBool("ArchBit", false);
    Sync = readBool("SyncMode", false);
    SecCopies = readBool("SecurityCopies", false);
    ReadSecCopies(ini, kRestore);
    ReadToolFilter(ini, kRestore, Filter);
    // A task file without this key keeps the drive identifier the object already has.
    DriveId = readStr("DriveId", DriveId);
    DeltaTime = Timespan(readInt("Timespan", 2));
    DstIgnore = readBool("IgnoreDst", false);
  });
}

bool TRestoreTask::SaveTaskFile(const QString& fileName) {
  return WriteTaskFile(fileName, kRestore, [this](TUnicodeIniFile& ini) {
    auto writeBool = [&](const char* key, bool v) { ini.WriteBool(kRestore, QString::fromLatin1(key), v); };
    auto writeInt = [&](const char* key, int v) { ini.WriteInteger(kRestore, QString::fromLatin1(key), v); };
    auto writeStr = [&](const char* key, const QString& v) { ini.WriteString(kRestore, QString::fromLatin1(key), v); };
    // An FTP task stores an empty source. LoadTaskFile still reads its destination, because
    // "FtpBackup" is written as true below.
    writeStr("Source", UseFtp ? QString() : Source);
    writeStr("DestDir", Dest);
    writeBool("Origin", Origin);
    writeInt("Overwrite", Overwrite);
    writeInt("Mode", AgeMode);
    writeInt("TimeCount", TimeCount);
    writeStr("Date", DateToStoredText(Date));
    writeInt("RestoreMode", RestoreMode);
    writeInt("LogFile", ProtMode);
    writeStr("LogName", TaskLogName);
    writeBool("CreationTime", CreationTime);
    writeBool("CopyPermissions", Permissions);
    writeBool("AllowJunctions", Links);
    writeBool("CopySummary", Summary);
    writeBool("CopyAltStreams", AltStreams);
    writeBool("EmptyDirs", EmptyDirs);
    writeBool("ArchBit", ResetArchiveBit);
    writeBool("SyncMode", Sync);
    writeInt("UnCompress", UnCompress());
    writeBool("NoDecrypt", NoDecrypt);
    WriteFixedPassword(ini, kRestore);
    WriteSecCopies(ini, kRestore);
    WriteToolFilter(ini, kRestore, Filter);
    writeStr("DriveId", DriveId);
    writeInt("Timespan", DeltaTime);
    writeBool("IgnoreDst", DstIgnore);
    writeBool("FtpBackup", UseFtp);
  });
}

// One list of pairs serves both directions, with Take choosing which. A setting added here is
// thereby both kept and put back; one left out keeps the task file's value unless SnapshotPutBack
// resets it.
void TRestoreTask::ExchangeSnapshot(bool take) {
  TROptions& o = ROptions;
  // Both parameters are references, so Exchange works on the real fields and not on copies.
  auto x = [take](auto& field, auto& kept) { Exchange(take, field, kept); };
  x(Source, o.Source);
  x(Dest, o.Dest);
  x(Overwrite, o.Overwrite);
  x(AgeMode, o.RAMode);
  x(DeltaTime, o.DTime);
  x(RestoreMode, o.RMode);
  x(DstIgnore, o.DIgnore);
  x(Origin, o.Org);
  x(SecCopies, o.SecEnabled);
  x(GzUnpack, o.GzPack);
  x(ZipUnpack, o.ZipPack);
  x(NoDecrypt, o.Decrypt);
  x(ResetArchiveBit, o.ResArc);
  ExchangeShared(take, o);
}

void TRestoreTask::SnapshotPutBack() {
  // ExchangeSnapshot holds none of these, so without the reset the switches of the loaded task
  // file would remain as the window's own. ResetArchiveBit is missing here because the snapshot
  // does keep it.
  CreationTime = Permissions = Links = Summary = AltStreams = EmptyDirs = Sync = false;
  ClearDest = false;
  // The mode must fit the source again, since both may have changed with the snapshot.
  RestoreMode = ZipModeFor(Source, RestoreMode);
}
