#include "tools/verify_task.h"

#include <optional>

#include "engine/stored_password.h"
#include "foundation/format.h"
#include "foundation/history_list.h"
#include "foundation/mem_ini_file.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "program/vk_settings.h"

namespace {

const QString kSection = QString::fromLatin1(kVerifySection);
const QString kSourceHistory = QStringLiteral("VSource");
const QString kDestHistory = QStringLiteral("VDestination");

bool IsZipLocation(const QString& source) { return source.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive); }

TDateTime ReadDate(const TMemIniFile& ini, const QString& ident, TDateTime today) {
  TDateTime date = today;
  return ReadStoredDate(ini, kSection, ident, date) ? date : today;
}

// The prefixes and suffixes of both kinds; Selection stays.
void ReadSecNames(const TMemIniFile& ini, TVerifyTask& task, const TVkSettings& prefs) {
  const TVkSecCopySettings& p = prefs.SecCopySettings;
  task.BakSec.DirPrefix = ini.ReadString(kSection, QStringLiteral("BakPrefix"), p.BakPrefix);
  task.BakSec.FileSuffix = ini.ReadString(kSection, QStringLiteral("BakSuffix"), p.BakSuffix);
  task.BakSec.DirSuffix = task.BakSec.FileSuffix;
  task.SyncSec.DirPrefix = ini.ReadString(kSection, QStringLiteral("SyncPrefix"), p.SyncPrefix);
  task.SyncSec.FileSuffix = ini.ReadString(kSection, QStringLiteral("SyncSuffix"), p.SyncSuffix);
  task.SyncSec.DirSuffix = task.SyncSec.FileSuffix;
}

void WriteSecNames(TMemIniFile& ini, const TVerifyTask& task) {
  ini.WriteString(kSection, QStringLiteral("BakPrefix"), task.BakSec.DirPrefix);
  ini.WriteString(kSection, QStringLiteral("BakSuffix"), task.BakSec.FileSuffix);
  ini.WriteString(kSection, QStringLiteral("SyncPrefix"), task.SyncSec.DirPrefix);
  ini.WriteString(kSection, QStringLiteral("SyncSuffix"), task.SyncSec.FileSuffix);
}

}  // namespace

void InitVerifyTask(TVerifyTask& task, const TVkSettings& prefs, TDateTime today) {
  task = TVerifyTask();
  task.AgeDate = today;
  task.DriveIdent = DefaultDriveId();
  InitBakSecSettings(task.BakSec, prefs);
  InitSyncSecSettings(task.SyncSec, prefs);
  task.SyncSec.DirSuffix = task.SyncSec.FileSuffix;
  task.BakSec.Selection = task.SyncSec.Selection = ssDirs | ssFiles;
  InitFtpParams(task.FtpPar);
  InitMailData(task.MailData);
}

void SetVerifyMode(TVerifyTask& task, int mode) {
  task.VerifyMode = mode >= vmFiles && mode <= vmSingleZip ? mode : vmFiles;
  if (task.VerifyMode != vmFiles) {
    task.Origin = false;
    task.NoDecrypt = false;
  } else if (!ExtractFileExt(task.Source).isEmpty()) {
    task.Source = ExtractFilePath(task.Source);
  }
}

TVOptions SaveVerifyOptions(const TVerifyTask& task) {
  TVOptions o;
  o.Source = task.Source;
  o.ZBase = task.ZipBase;
  o.Dest = task.DestDir;
  o.RAMode = task.AgeMode;
  o.TmCount = task.TimeCount;
  o.PMode = task.ProtMode;
  o.BuMode = task.VerifyMode;
  o.Date = task.AgeDate;
  o.Org = task.Origin;
  o.RegExp = task.Filter.Regular;
  o.UnPack = task.UnCompress;
  o.Decrypt = task.NoDecrypt;
  o.Bak = task.BakSec;
  o.Sync = task.SyncSec;
  o.FilterMode = task.Filter.Mode;
  o.DrvId = task.DriveIdent;
  o.FilterString = task.Filter.Text;
  o.FFtpPar = task.FtpPar;
  return o;
}

void RestoreVerifyOptions(TVerifyTask& task, const TVOptions& o) {
  task.Source = o.Source;
  task.ZipBase = o.ZBase;
  task.DestDir = o.Dest;
  task.AgeMode = o.RAMode;
  task.TimeCount = o.TmCount;
  task.ProtMode = o.PMode;
  task.AgeDate = o.Date;
  task.Origin = o.Org;
  task.Filter.Regular = o.RegExp;
  task.UnCompress = o.UnPack;
  task.NoDecrypt = o.Decrypt;
  task.BakSec = o.Bak;
  task.SyncSec = o.Sync;
  task.BakSec.Selection = task.SyncSec.Selection = ssDirs | ssFiles;
  task.Filter.Mode = o.FilterMode;
  task.DriveIdent = o.DrvId;
  task.Filter.Text = o.FilterString;
  task.FtpPar = o.FFtpPar;
  task.VerifyMode = o.BuMode;
  task.LoadedTask = false;
  task.DefPwd.clear();
  task.MailMode = mmNone;
}

bool LoadVerifyTaskFile(TVerifyTask& task, const QString& fileName, const TVkSettings& prefs, TDateTime today,
                        QString& error) {
  error.clear();
  if (!FileExists(fileName)) {
    error = TryFormat(Tr("File \"%s\" not found!"), {DisplayFileName(fileName)});
    return false;
  }
  std::optional<TUnicodeIniFile> file;
  try {
    file.emplace(TUnicodeIniFile::CreateForRead(fileName));
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
    return false;
  }
  const TUnicodeIniFile& ini = *file;
  task.VOptions = SaveVerifyOptions(task);
  task.VfFtp = false;
  task.VJobName = fileName;

  task.Source = ini.ReadString(kSection, QStringLiteral("Source"), QString());
  AddToHistory(task.SourceHistory, task.Source);
  task.VerifyMode = ini.ReadInteger(kSection, QStringLiteral("VerifyMode"), vmFiles);
  if (task.VerifyMode < vmFiles || task.VerifyMode > vmSingleZip || !IsZipLocation(task.Source))
    task.VerifyMode = vmFiles;
  task.ZipBase = ini.ReadString(kSection, QStringLiteral("Directory"), QString());
  const QString dest = ini.ReadString(kSection, QStringLiteral("DestDir"), QString());
  if (!dest.isEmpty()) {
    task.DestDir = dest;
    AddToHistory(task.DestHistory, dest);
  }
  task.Origin = ini.ReadBool(kSection, QStringLiteral("Origin"), true);
  task.AgeMode = ini.ReadInteger(kSection, QStringLiteral("Mode"), 0);
  if (task.AgeMode < 0 || task.AgeMode > 11) task.AgeMode = 0;
  task.TimeCount = ini.ReadInteger(kSection, QStringLiteral("TimeCount"), 0);
  task.AgeDate = ReadDate(ini, QStringLiteral("Date"), today);
  task.ProtMode = ini.ReadInteger(kSection, QStringLiteral("LogFile"), task.ProtMode & 7);
  task.TaskLogName = ini.ReadString(kSection, QStringLiteral("LogName"), QString());
  task.UnCompress = ini.ReadBool(kSection, QStringLiteral("UnCompress"), true);
  task.NoDecrypt = ini.ReadBool(kSection, QStringLiteral("NoDecrypt"), false);
  task.DefPwd = ReadStoredPassword(ini, kSection, QStringLiteral("Password"));
  ReadSecNames(ini, task, prefs);
  ReadFilterKeys(ini, kSection, task.Filter);
  task.DriveIdent = ini.ReadString(kSection, QStringLiteral("DriveId"), task.DriveIdent);
  task.VfFtp = ini.ReadBool(kSection, QStringLiteral("FtpBackup"), false);
  InitFtpParams(task.FtpPar);
  ReadFtpParams(ini, QStringLiteral("Ftp"), task.FtpPar);
  InitMailData(task.MailData);
  ReadMailData(ini, QStringLiteral("Mail"), task.MailData);
  task.MailMode = ReadTaskMailMode(ini, kSection, task.MailData);
  ReadUserSection(ini, task.UserAccount, task.UserPwd);

  task.LoadedTask = true;
  SetVerifyMode(task, task.VerifyMode);
  task.EditStatus = esSaved;
  return true;
}

bool SaveVerifyTaskFile(TVerifyTask& task, const QString& fileName, QString& error) {
  error.clear();
  task.VJobName = fileName;
  bool ok = true;
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, false);
    WriteTaskProgramInfo(ini);
    ini.EraseSection(QStringLiteral("Global"));
    ini.EraseSection(kSection);
    ini.WriteInteger(kSection, QStringLiteral("VerifyMode"), task.VerifyMode);
    ini.WriteString(kSection, QStringLiteral("Source"), task.Source);
    ini.WriteString(kSection, QStringLiteral("Directory"), task.VerifyMode == vmZipPerDir ? task.ZipBase : QString());
    ini.WriteString(kSection, QStringLiteral("DestDir"), task.DestDir);
    ini.WriteBool(kSection, QStringLiteral("Origin"), task.Origin);
    ini.WriteInteger(kSection, QStringLiteral("Mode"), task.AgeMode);
    ini.WriteInteger(kSection, QStringLiteral("TimeCount"), task.TimeCount);
    WriteStoredDate(ini, kSection, QStringLiteral("Date"), task.AgeDate);
    ini.WriteInteger(kSection, QStringLiteral("LogFile"), task.ProtMode);
    ini.WriteString(kSection, QStringLiteral("LogName"), task.TaskLogName);
    ini.WriteBool(kSection, QStringLiteral("UnCompress"), task.UnCompress);
    ini.WriteBool(kSection, QStringLiteral("NoDecrypt"), task.NoDecrypt);
    if (!task.DefPwd.isEmpty()) WriteStoredPassword(ini, kSection, QStringLiteral("Password"), task.DefPwd);
    WriteSecNames(ini, task);
    WriteFilterKeys(ini, kSection, task.Filter);
    ini.WriteString(kSection, QStringLiteral("DriveId"), task.DriveIdent);
    ini.WriteBool(kSection, QStringLiteral("FtpBackup"), task.VfFtp);
    WriteFtpParams(ini, QStringLiteral("Ftp"), task.FtpPar);
    ini.WriteInteger(kSection, QStringLiteral("SendMail"), task.MailMode);
    WriteMailData(ini, QStringLiteral("Mail"), task.MailData);
    WriteUserSection(ini, task.UserAccount, task.UserPwd);
    ini.Save();
  } catch (const std::exception&) {
    error = TryFormat(Tr("Error saving task \"%s\"!"), {DisplayFileName(fileName)});
    ok = false;
  }
  task.EditStatus = esSaved;
  task.LoadedTask = true;
  return ok;
}

void ReadVerifySettings(const TMemIniFile& ini, TVerifyTask& task, const TVkSettings& prefs, TDateTime today) {
  LoadHistory(ini, kSourceHistory, QString(), task.SourceHistory);
  LoadHistory(ini, kDestHistory, QString(), task.DestHistory);
  task.LastSource = ini.ReadString(kSection, QStringLiteral("Source"), task.LastSource);
  AddToHistory(task.SourceHistory, task.LastSource);
  task.Source = task.LastSource;
  const QString dest = ini.ReadString(kSection, QStringLiteral("DestDir"), QString());
  AddToHistory(task.DestHistory, dest);
  if (!dest.isEmpty()) task.DestDir = dest;
  task.AgeMode = 0;
  task.TimeCount = ini.ReadInteger(kSection, QStringLiteral("TimeCount"), 0);
  task.AgeDate = ReadDate(ini, QStringLiteral("Date"), today);
  task.VerifyMode = ini.ReadInteger(kSection, QStringLiteral("VerifyMode"), vmFiles);
  if (task.VerifyMode < vmFiles || task.VerifyMode > vmSingleZip || !IsZipLocation(task.Source))
    task.VerifyMode = vmFiles;
  task.ProtMode = 0;
  task.UnCompress = ini.ReadBool(kSection, QStringLiteral("UnCompress"), true);
  task.NoDecrypt = ini.ReadBool(kSection, QStringLiteral("NoDecrypt"), false);
  ReadSecNames(ini, task, prefs);
  task.BakSec.Selection = task.SyncSec.Selection = ssDirs | ssFiles;
  task.DriveIdent = prefs.OtherSettings.DefDriveId.isEmpty() ? DefaultDriveId() : prefs.OtherSettings.DefDriveId;
  task.Origin = true;
  task.ZipBase.clear();
}

void WriteVerifySettings(TMemIniFile& ini, const TVerifyTask& task) {
  ini.WriteString(kSection, QStringLiteral("Source"), task.Source);
  ini.WriteString(kSection, QStringLiteral("DestDir"), task.DestDir);
  ini.WriteInteger(kSection, QStringLiteral("Mode"), task.AgeMode);
  ini.WriteInteger(kSection, QStringLiteral("TimeCount"), task.TimeCount);
  WriteStoredDate(ini, kSection, QStringLiteral("Date"), task.AgeDate);
  ini.WriteInteger(kSection, QStringLiteral("VerifyMode"), task.VerifyMode);
  ini.WriteBool(kSection, QStringLiteral("UnCompress"), task.UnCompress);
  ini.WriteBool(kSection, QStringLiteral("NoDecrypt"), task.NoDecrypt);
  WriteSecNames(ini, task);
  ini.WriteString(kSection, QStringLiteral("DriveId"), task.DriveIdent);
  SaveHistory(ini, kSourceHistory, QString(), true, task.SourceHistory);
  SaveHistory(ini, kDestHistory, QString(), true, task.DestHistory);
}
