/*
 * Moves the settings of a verification between the fields and three stores: a section of the
 * program INI, a task file and a snapshot in memory. The constructor sets defaults from the
 * preferences, Init lays the remembered window settings over them, and LoadTaskFile lays a task
 * file over those. An absent key therefore falls back to a fixed default, a preference or the
 * value already held. The verify mode ties several fields together: once it is known, it decides
 * whether the source path, the reference choice and the decryption switch keep the values that
 * were read.
 */
#include "tools/verify_task.h"

#include "foundation/format.h"
#include "foundation/history_list.h"
#include "foundation/path_utils.h"
#include "foundation/stored_dates.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "platform/known_folders.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "program/vk_settings.h"
#include "run/run_log.h"

namespace {

const QString kVerify = QStringLiteral("Verify");
const QString kSourceHistory = QStringLiteral("VSource");
const QString kDestHistory = QStringLiteral("VDestination");

// Today when Text is no date; Unread then says so.
TDateTime DateOf(const QString& text, bool* unread = nullptr) {
  TDateTime value = 0;
  const bool read = TryStoredTextToDate(text, value);
  if (unread) *unread = !read;
  return read ? value : Date();
}

}  // namespace

TVerifyTask::TVerifyTask(const TVkSettings& prefs) : TToolTask(prefs) {
  // The qualifier is needed because the field Date hides the global function of that name.
  Date = ::Date();
  DriveId = DefaultDriveId();
  InitBakSecSettings(Bak, prefs);
  InitSyncSecSettings(SyncSec, prefs);
  SyncSec.DirSuffix = prefs.SecCopySettings.SyncSuffix;
  Bak.Selection = SyncSec.Selection = ssDirs | ssFiles;
  LastSource = GetDocumentsDir();
}

// A mode outside 0 to 2 becomes vmFiles, so 7 ends as 0. For vmFiles the extension is tested
// first: "/b/data.zip" is cut even if no such file exists, "/b/data.old" only if it is an existing
// file, and "/b/data" is left alone without a look at the disk.
void TVerifyTask::SetVerifyMode(int mode) {
  VerifyMode = mode >= vmFiles && mode <= vmSingleZip ? mode : vmFiles;
  if (VerifyMode != vmFiles) {
    Origin = false;
    NoDecrypt = false;
  } else if (!ExtractFileExt(Source).isEmpty() &&
             (Source.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) || FileExists(Source))) {
    // An archive's path; a folder whose name has a dot stays as it is.
    Source = ExtractFilePath(Source);
  }
}

// Keys that are absent take the names from the preferences, not the names held so far, so nothing
// of a task loaded before stays behind.
void TVerifyTask::ReadSecNames(const TMemIniFile& ini, const QString& section) {
  const TVkSecCopySettings& p = Prefs.SecCopySettings;
  Bak.DirPrefix = ini.ReadString(section, QStringLiteral("BakPrefix"), p.BakPrefix);
  Bak.FileSuffix = ini.ReadString(section, QStringLiteral("BakSuffix"), p.BakSuffix);
  SyncSec.DirPrefix = ini.ReadString(section, QStringLiteral("SyncPrefix"), p.SyncPrefix);
  SyncSec.FileSuffix = ini.ReadString(section, QStringLiteral("SyncSuffix"), p.SyncSuffix);
}

void TVerifyTask::WriteSecNames(TMemIniFile& ini, const QString& section) const {
  ini.WriteString(section, QStringLiteral("BakPrefix"), Bak.DirPrefix);
  ini.WriteString(section, QStringLiteral("BakSuffix"), Bak.FileSuffix);
  ini.WriteString(section, QStringLiteral("SyncPrefix"), SyncSec.DirPrefix);
  ini.WriteString(section, QStringLiteral("SyncSuffix"), SyncSec.FileSuffix);
}

void TVerifyTask::Init(const QString& iniName) {
  // When the name is not taken, nothing is read and the fields keep what they had.
  if (!TakeIniName(iniName)) return;
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(iniName);
  ReadHistories(ini, kSourceHistory, kDestHistory);
  const QString source = ini.ReadString(kVerify, QStringLiteral("Source"), QString());
  if (!source.isEmpty()) {
    LastSource = source;
    AddToHistory(SourceHistory, source);
  }
  // With no stored source this is the LastSource from before, which the constructor set to the
  // documents folder.
  Source = LastSource;
  const QString dest = ini.ReadString(kVerify, QStringLiteral("DestDir"), QString());
  AddToHistory(DestHistory, dest);
  if (!dest.isEmpty()) Dest = dest;
  TimeCount = ini.ReadInteger(kVerify, QStringLiteral("TimeCount"), 0);
  Date = DateOf(ini.ReadString(kVerify, QStringLiteral("Date"), QString()));
  // The stored number is not used directly: ZipModeFor settles it together with Source, so Source
  // must be set by now.
  VerifyMode = ZipModeFor(Source, ini.ReadInteger(kVerify, QStringLiteral("VerifyMode"), vmFiles));
  UnCompress = ini.ReadBool(kVerify, QStringLiteral("UnCompress"), true);
  NoDecrypt = ini.ReadBool(kVerify, QStringLiteral("NoDecrypt"), false);
  ReadSecNames(ini, kVerify);
  Bak.Selection = SyncSec.Selection = ssDirs | ssFiles;
  // Not read back: every start begins with these.
  AgeMode = 0;
  ProtMode = 0;
  DriveId = Prefs.OtherSettings.DefDriveId.isEmpty() ? DefaultDriveId() : Prefs.OtherSettings.DefDriveId;
  Origin = true;
  ZipBase.clear();
}

void TVerifyTask::WriteWindowSettings(TUnicodeIniFile& ini) const {
  WriteHistories(ini, kSourceHistory, kDestHistory);
  // Empties the section first, so that keys no longer written do not linger. The histories written
  // above lie in sections of their own and survive this.
  ini.EraseSectionValues(kVerify);
  ini.WriteString(kVerify, QStringLiteral("Source"), Source);
  ini.WriteString(kVerify, QStringLiteral("DestDir"), Dest);
  ini.WriteInteger(kVerify, QStringLiteral("Mode"), AgeMode);
  ini.WriteInteger(kVerify, QStringLiteral("TimeCount"), TimeCount);
  ini.WriteString(kVerify, QStringLiteral("Date"), DateToStoredText(Date));
  ini.WriteInteger(kVerify, QStringLiteral("VerifyMode"), VerifyMode);
  ini.WriteBool(kVerify, QStringLiteral("UnCompress"), UnCompress);
  ini.WriteBool(kVerify, QStringLiteral("NoDecrypt"), NoDecrypt);
  WriteSecNames(ini, kVerify);
  ini.WriteString(kVerify, QStringLiteral("DriveId"), DriveId);
}

bool TVerifyTask::LoadTaskFile(const QString& fileName) {
  if (!TaskFileExists(fileName)) {
    // The reason goes into SaveError, as the caller gets no more than false.
    SaveError = TryFormat(Tr("File \"%s\" not found!"), {DisplayFileName(fileName)});
    return false;
  }
  return ReadTaskFile(fileName, kVerify, [this](const TUnicodeIniFile& ini) {
    auto readBool = [&](const char* key, bool def) { return ini.ReadBool(kVerify, QString::fromLatin1(key), def); };
    auto readInt = [&](const char* key, int def) { return ini.ReadInteger(kVerify, QString::fromLatin1(key), def); };
    auto readStr = [&](const char* key, const QString& def) {
      return ini.ReadString(kVerify, QString::fromLatin1(key), def);
    };
    Source = readStr("Source", QString());
    AddToHistory(SourceHistory, Source);
    VerifyMode = ZipModeFor(Source, readInt("VerifyMode", vmFiles));
    // Brings a number outside the enum back to vmFiles before any code branches on it.
    if (VerifyMode < vmFiles || VerifyMode > vmSingleZip) VerifyMode = vmFiles;
    ZipBase = readStr("Directory", QString());
    const QString dest = readStr("DestDir", QString());
    // An empty reference in the file leaves the folder chosen before in place and adds nothing to
    // the history.
    if (!dest.isEmpty()) {
      Dest = dest;
      AddToHistory(DestHistory, dest);
    }
    Origin = readBool("Origin", true);
    AgeMode = readInt("Mode", 0);
    if (AgeMode < 0 || AgeMode > 11) AgeMode = 0;
    TimeCount = readInt("TimeCount", 0);
    // DateUnread records that the stored text was no date, so that today's date as the stand-by
    // value can be told from a stored one.
    Date = DateOf(readStr("Date", QString()), &DateUnread);
    // Without the key, the low three bits of the current mode are kept: 9 gives 1, as 9 & 7 is 1.
    ProtMode = readInt("LogFile", ProtMode & 7);
    TaskLogName = readStr("LogName", QString());
    UnCompress = readBool("UnCompress", true);
    NoDecrypt = readBool("NoDecrypt", false);
    ReadFixedPassword(ini, kVerify);
    ReadSecNames(ini, kVerify);
    ReadToolFilter(ini, kVerify, Filter);
    DriveId = readStr("DriveId", DriveId);
    UseFtp = readBool("FtpBackup", false);
    // Must come after Source, Origin and NoDecrypt have been read, because it overrides them by
    // mode. A file with mode 2 and both switches set ends with both false. Called earlier, its
    // changes would be overwritten by the values from the file.
    SetVerifyMode(VerifyMode);
    // Archives per folder may be compared through the drive folders of their
    // path (a task made from a backup with drive folders): kept as saved.
    if (VerifyMode == vmZipPerDir) Origin = readBool("Origin", true);
  });
}

bool TVerifyTask::SaveTaskFile(const QString& fileName) {
  return WriteTaskFile(fileName, kVerify, [this](TUnicodeIniFile& ini) {
    auto writeBool = [&](const char* key, bool v) { ini.WriteBool(kVerify, QString::fromLatin1(key), v); };
    auto writeInt = [&](const char* key, int v) { ini.WriteInteger(kVerify, QString::fromLatin1(key), v); };
    auto writeStr = [&](const char* key, const QString& v) { ini.WriteString(kVerify, QString::fromLatin1(key), v); };
    writeInt("VerifyMode", VerifyMode);
    writeStr("Source", Source);
    // The other modes write an empty base, so a folder left from an earlier choice of mode does
    // not reach the file.
    writeStr("Directory", VerifyMode == vmZipPerDir ? ZipBase : QString());
    writeStr("DestDir", Dest);
    writeBool("Origin", Origin);
    writeInt("Mode", AgeMode);
    writeInt("TimeCount", TimeCount);
    writeStr("Date", DateToStoredText(Date));
    writeInt("LogFile", ProtMode);
    writeStr("LogName", TaskLogName);
    writeBool("UnCompress", UnCompress);
    writeBool("NoDecrypt", NoDecrypt);
    WriteFixedPassword(ini, kVerify);
    WriteSecNames(ini, kVerify);
    WriteToolFilter(ini, kVerify, Filter);
    writeStr("DriveId", DriveId);
    writeBool("FtpBackup", UseFtp);
  });
}

// One list of pairs serves both directions, chosen by take, so a field that is saved is also put
// back. A new window setting that a task file can change needs its pair here.
void TVerifyTask::ExchangeSnapshot(bool take) {
  TVOptions& o = VOptions;
  auto x = [take](auto& field, auto& kept) { Exchange(take, field, kept); };
  x(Source, o.Source);
  x(ZipBase, o.ZBase);
  x(Dest, o.Dest);
  x(AgeMode, o.RAMode);
  x(VerifyMode, o.BuMode);
  x(Origin, o.Org);
  x(UnCompress, o.UnPack);
  // The kept field holds NoDecrypt as it is, not inverted, in spite of its name.
  x(NoDecrypt, o.Decrypt);
  ExchangeShared(take, o);
}

void TVerifyTask::SnapshotPutBack() {
  Bak.Selection = SyncSec.Selection = ssDirs | ssFiles;
  // Works out the mode again from Source, so both must already hold the values that are to stay.
  VerifyMode = ZipModeFor(Source, VerifyMode);
}
