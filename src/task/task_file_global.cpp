// The section [Global] of a backup task file with [Ftp], [Mail] and [User] at
// their places: every key in the writer's order, and the reader's defaults.
#include "task/backup_task.h"
#include <vector>
#include "engine/password_scrambler.h"
#include "engine/stored_password.h"
#include "foundation/comma_text.h"
#include "foundation/enum_or.h"
#include "foundation/stored_dates.h"
#include "foundation/unicode_ini_file.h"
#include "program/program_folders.h"
#include "program/vk_settings.h"
#include "task/task_values.h"

namespace {

const QString kGlobal = QStringLiteral("Global");
const QString kFtp = QStringLiteral("Ftp");
const QString kMail = QStringLiteral("Mail");
const QString kUser = QStringLiteral("User");
// What the editor shows in front of the archive name of layout 5.

constexpr int kShowErrorsBit = 0x400;

// A command line: enciphered in hexadecimal form, or with its quotes as "#".
QString ReadCommand(const TUnicodeIniFile& ini, const QString& key, bool enciphered) {
  // The enciphered flag must be the one the command was stored with, since the text itself is not
  // checked for its form. StoredCommand is the counterpart and uses the same key.
  const QString stored = ini.ReadString(kGlobal, key, QString());
  return enciphered ? DecryptText(StoredPasswordKey(), stored, true) : HashToQuotes(stored);
}

QString StoredCommand(const QString& command, bool enciphered) {
  return enciphered ? EncryptString32(StoredPasswordKey(), command, true) : QuotesToHash(command);
}

// Layout 5 stores only the user's part of the name, from its first "-" on.
QString StoredZipName(const TTaskDestination& d) {
  // In this layout "Root-daily.zip" is stored as "-daily.zip", and a name without "-" as empty
  // text. ReadGlobal puts kRootDirText in front again, so storing the whole name would double that
  // part at the next load.
  if (d.DestMode != dmZipPerRoot) return d.ZipName;
  const qsizetype dash = d.ZipName.indexOf(QLatin1Char('-'));
  return dash < 0 ? QString() : d.ZipName.mid(dash);
}

QString StoredLastBackup(const TTaskInfo& info) {
  // A time of 0 stands for no recorded backup and is stored as empty text. ReadGlobal sets 0
  // whenever the stored text cannot be read as a date.
  return info.LastBackupTime != 0 ? DateTimeToStoredText(info.LastBackupTime) : QString();
}

// Packs the switch and the key mode into one number: 0 is off, 2 is ek128, 3 is ek256 and 1 is
// encryption with any other key mode. ReadGlobal unpacks it with the same numbers, so the two must
// change together.
int EncryptValue(const TTaskProcessing& p) {
  if (!p.Encrypt) return 0;
  return p.KeyMode == ek128 ? 2 : p.KeyMode == ek256 ? 3 : 1;
}

}  // namespace

// Fills Task from the file key by key; a missing key takes a fixed default, one from the
// preferences or one from a value read earlier. The order therefore matters: BuFtp comes before
// the buffer size, Encrypt before the settings that need it, DestMode before the archive name and
// the copy mode, and CmdEnc before the commands. Some combinations are corrected while reading, so
// a task that is loaded and saved again may differ from its file.
void TBackupTask::ReadGlobal(const TUnicodeIniFile& ini) {
  const TVkSettings& prefs = Prefs;
  TTaskDestination& d = Task.Dest;
  TTaskTransfer& t = Task.Transfer;
  TTaskProcessing& p = Task.Processing;
  TTaskScanning& sc = Task.Scanning;
  TTaskSync& sy = Task.Sync;
  TTaskCopyOptions& co = Task.CopyOptions;
  TTaskMode& m = Task.Mode;
  TTaskInfo& info = Task.Info;
  auto readBool = [&](const char* key, bool def) { return ini.ReadBool(kGlobal, QString::fromLatin1(key), def); };
  auto readInt = [&](const char* key, int def) { return ini.ReadInteger(kGlobal, QString::fromLatin1(key), def); };
  auto readStr = [&](const char* key, const QString& def) {
    return ini.ReadString(kGlobal, QString::fromLatin1(key), def);
  };

  d.BuFtp = readBool("FtpBackup", false);
  d.Destination = readStr("Destination", QString());
  info.TaskNote = HashToQuotes(readStr("Note", QString()));
  info.TaskPwd = ReadStoredPassword(ini, kGlobal, QStringLiteral("TaskPwd"));
  d.DriveId = readStr("DriveId", prefs.OtherSettings.DefDriveId);
  ReadFtpParams(ini, kFtp, d.FtpPar);
  // Older tasks kept the rate limit in [Ftp].
  const int oldSpeed = ini.ReadInteger(kFtp, QStringLiteral("Speed"), 0);
  t.MaxRate = readInt("Speed", oldSpeed);
  // A 0 in [Global] also gives way to the old value: Speed=0 here and Speed=500 in [Ftp] give 500.
  if (t.MaxRate == 0 && oldSpeed > 0) t.MaxRate = oldSpeed;
  t.FullSpeed = readBool("MaxLoad", true);
  ReadMailData(ini, kMail, Task.Report.MailData);
  t.TaskPriority = readInt("Priority", 3);
  const TMailMode mailMode = EnumOr(readInt("SendMail", 0), mmError, mmNone);
  const TMailData& mail = Task.Report.MailData;
  // Without a server or recipients no mail can go out, so the mode is dropped. This needs the mail
  // data read above, and a later save writes mmNone.
  Task.Report.MailMode = !mail.SMTP.isEmpty() && !mail.Recipients.isEmpty() ? mailMode : mmNone;
  p.DeleteSource = readBool("DeleteFile", false);
  p.DelSourceDelDir = readInt("DeleteDirs", 0);
  p.Verify = readBool("Verify", false);
  p.UseVss = readBool("UseVss", false);
  p.Compress = readBool("Compress", prefs.CopySettings.CompMode != 0);
  // Zip compression counts only together with Compress, which must be read before it. WriteGlobal
  // applies the same rule.
  p.ZipCompress = ini.ValueExists(kGlobal, QStringLiteral("CompressAsZip")) && readBool("CompressAsZip", false) &&
                  p.Compress;
  // Three cases: "#" is a list left empty on purpose, empty or missing text takes the list of the
  // preferences, and anything else is the task's own list.
  const QString noComp = readStr("NoCompTypes", QString());
  if (noComp == QLatin1String("#"))
    p.AktNoComp.clear();
  else
    p.AktNoComp = CommaTextToList(noComp.isEmpty() ? prefs.CopySettings.NoCompress : noComp);
  const int encrypt = readInt("Encrypt", 0);
  p.Encrypt = encrypt > 0;
  // Reverses EncryptValue; 1 and any number without a key mode of its own give ekAuto.
  p.KeyMode = encrypt == 2 ? ek128 : encrypt == 3 ? ek256 : ekAuto;
  // An older version wrote the key without its "t".
  const bool oldKey = ini.ValueExists(kGlobal, QStringLiteral("EncrypFilenames"));
  // The old key wins when it is present, which is why WriteGlobal deletes it; otherwise its value
  // would hide the one saved under the new key. Names are encrypted only when the contents are.
  p.EncNames = readBool(oldKey ? "EncrypFilenames" : "EncryptFilenames", false) && p.Encrypt;
  info.EncChg = readBool("ChangedEnc", false);
  // The last run encrypted unless the setting changed since; so saving the
  // task again before a run keeps the change for that run.
  info.LastCrypt = info.EncChg ? (p.Encrypt ? 0 : 1) : encrypt;
  p.FixPwd = readBool("FixPassword", false) && p.Encrypt;
  p.CryptPwd = ReadStoredPassword(ini, kGlobal, QStringLiteral("Password"));
  if (p.FixPwd && p.CryptPwd.isEmpty()) p.FixPwd = false;  // asked at run time instead
  // A password left in the file is not carried along in a task that does not encrypt.
  if (!p.Encrypt) p.CryptPwd.clear();
  p.FnMode = EnumOr(readInt("ChangeNames", 0), tcUpper, tcNone);
  // The default depends on BuFtp: FTP tasks take their own buffer size from the preferences.
  t.TaskBufferSize =
      readInt("BufferSize", d.BuFtp ? prefs.CopySettings.FTPBufferSize : prefs.CopySettings.BufferSize);
  t.CopyTimeout = readInt("Timeout", 60);
  t.TimeOutMax = readInt("TimeoutMax", 5);
  // The mask applies only to the default taken from the preferences. It does not contain
  // kShowErrorsBit, so ShowErrors comes out true only when the task's own "LogFile" value has that
  // bit.
  Task.Log.TaskProtMode = readInt("LogFile", prefs.LogSettings.LogMode & 0x47);
  Task.Log.ShowErrors = (Task.Log.TaskProtMode & kShowErrorsBit) != 0;
  Task.Log.TaskLogName = readStr("LogName", QString());
  sc.DeltaTime = readInt("Timespan", 2);
  sc.DstIgnore = readInt("IgnoreDst", 2);
  // Older tasks had two flags instead of the mode.
  const int oldCompare =
      !readBool("CompareExact", false) ? 0 : readBool("CompareSize", false) ? 2 : 1;
  sc.CompareMode = readInt("CompareMode", oldCompare);
  sc.IgnoreJunctions = readBool("IgnoreJunctions", true);
  // Ignoring links overrules the other two flags. A file with IgnoreJunctions=1 and
  // AllowJunctions=1 loads with both off, and the next save writes them as off.
  if (sc.IgnoreJunctions) {
    sc.UseJunctions = false;
    sc.FollowJunctions = false;
  } else {
    sc.UseJunctions = readBool("AllowJunctions", false);
    sc.FollowJunctions = readBool("FollowJunctions", false);
  }
  sc.ScanDirs = readBool("ScanDirectories", false);
  sc.NoWriteCache = readBool("NoWriteCache", false);
  sc.WriteTsFile = readBool("TimestampFile", false);
  sc.SkipDir = readBool("SkipUnavailDir", false);
  sc.DisplayOff = readBool("AllowDisplayOff", false);
  sc.NoVolCheck = readBool("NoVolumeCheck", false);
  sc.ReplMode = EnumOr(readInt("ReplMode", 0), cpSimple, cpNot);
  sc.ReplChar = readInt("ReplChar", 126);
  // When CmdAltUser names a user, the account of the task file is not read. WriteGlobal makes the
  // same test, so the [User] values in the file are not overwritten in such a run.
  if (CmdAltUser.Username.isEmpty()) {
    info.UserAccount = ini.ReadString(kUser, QStringLiteral("Username"), QString());
    info.UserPwd = ReadStoredPassword(ini, kUser, QStringLiteral("Password"));
  }
  d.DestMode = readInt("DestMode", 0);
  // Encrypted names exist only in zip layouts. The check stands here because the layout is not
  // known when EncNames is read above.
  if (!IsZipLayout(d.DestMode)) p.EncNames = false;
  d.UserZipName = readStr("ZipDefault", kDefaultZipName);
  // For dmZipPerRoot the file holds only the part from "-" on, so kRootDirText goes in front: a
  // stored "-daily.zip" becomes that text followed by "-daily.zip". In other layouts a missing key
  // gives the default name.
  d.ZipName = d.DestMode == dmZipPerRoot ? kRootDirText + readStr("ZipName", QString()) : readStr("ZipName", d.UserZipName);
  // Catches a key that is present but empty, for which the default above does not step in.
  if (d.ZipName.isEmpty()) d.ZipName = d.UserZipName;
  d.MaxZipSize = ini.ReadInt64(kGlobal, QStringLiteral("ZipSize"), 0);
  sy.SyncMode = EnumOr(readInt("SyncMode", 0), syDeleteOther, syOff);
  sy.SyncBefore = readBool("SyncBefore", false);
  sy.UseRecycler = readBool("UseRecycler", false);
  sy.BakFiles = readBool("BakFiles", false);
  sy.BakSec.DirMode = EnumOr(readInt("BakSecMode", 0), sdRootDrive, sdNone);
  sy.BakSec.DirPrefix = readStr("BakPrefix", prefs.SecCopySettings.BakPrefix);
  QString bakSuffix = readStr("BakSuffix", prefs.SecCopySettings.BakSuffix);
  int maxHist, minHist, ageInWeeks;
  // Sets all three numbers in every case, so they need no starting values, and shortens bakSuffix
  // in place. FileSuffix must therefore be taken after the call: "bak#3/4/2" leaves "bak#" with a
  // count of 3, a minimum of 2 and an age of 4 weeks.
  ParseBakSuffix(bakSuffix, maxHist, minHist, ageInWeeks);
  sy.BakSec.FileSuffix = bakSuffix;
  sy.BakSec.MaxHist = maxHist;
  sy.BakSec.MinHist = minHist;
  sy.BakSec.AgeInWeeks = ageInWeeks;
  sy.SyncFiles = readBool("SyncFiles", false);
  sy.SyncSec.DirMode = EnumOr(readInt("SyncSecMode", 0), sdRootDrive, sdNone);
  sy.SyncSec.DirPrefix = readStr("SyncPrefix", prefs.SecCopySettings.SyncPrefix);
  sy.SyncSec.DirSuffix = readStr("DirSuffix", prefs.SecCopySettings.SyncPrefix);
  sy.SyncSec.FileSuffix = readStr("SyncSuffix", prefs.SecCopySettings.SyncSuffix);
  // An empty suffix stands only with a folder mode; with sdNone the suffix of the preferences
  // takes its place.
  if (sy.SyncSec.FileSuffix.isEmpty() && sy.SyncSec.DirMode == sdNone)
    sy.SyncSec.FileSuffix = prefs.SecCopySettings.SyncSuffix;
  co.CopySummary = readBool("CopySummary", false);
  co.CopyAltStreams = readBool("CopyAltStreams", false);
  co.CopyPermissions = readBool("CopyPermissions", false);
  co.CreationTime = readBool("CreationTime", true);
  co.CopyNoAttributes = readBool("CopyNoAttributes", false);
  co.EmptyDirs = readBool("EmptyDirs", false);
  TTaskPrograms& pr = Task.Programs;
  // Must be read before the two commands, because it tells which form they were stored in. Only
  // the value 1 means enciphered.
  pr.CmdEnc = readInt("EncryptCommands", 0);
  pr.BuPreCmd.Command = ReadCommand(ini, QStringLiteral("PreCommand"), pr.CmdEnc == 1);
  pr.BuPreCmd.Wait = readInt("PreWait", 0);
  pr.BuPreCmd.ErrorLevel = readInt("PreErrorLevel", 1);
  pr.BuPostCmd.Command = ReadCommand(ini, QStringLiteral("PostCommand"), pr.CmdEnc == 1);
  pr.BuPostCmd.Wait = readInt("PostWait", 0);
  pr.BuPostCmd.ErrorLevel = readInt("PostConditions", 1);
  // Clearing the destination is not combined with a zip layout, whatever the file says.
  m.ClearDest = readBool("ClearDest", false) && !IsZipLayout(d.DestMode);
  m.ArchBit = readBool("ArchBit", false);
  m.UseArch = readBool("UseArch", false);
  m.OnlyArch = readBool("OnlyArch", false);
  // OnlyArch has a meaning only with ClearDest or UseArch. ArchBit may also stand alone in a zip
  // layout: with ArchBit=1, UseArch=0 and such a layout ArchBit stays on, while in other layouts
  // it is switched off.
  if (!m.ClearDest && !m.UseArch) {
    m.OnlyArch = false;
    if (!IsZipLayout(d.DestMode)) m.ArchBit = false;
  }
  info.BackupCount = readInt("BackupCount", 1);
  if (!TryStoredTextToDateTime(readStr("LastBackup", QString()), info.LastBackupTime)) info.LastBackupTime = 0;
  info.DestRoot = readStr("DestRoot", QString());
  info.DestLink = readStr("DestLink", QString());
}

// Writes the keys that ReadGlobal reads, so a new setting needs a line in both. Of items only the
// number is used here. Task is changed in one place, the log mode, which is why the method is not
// const.
void TBackupTask::WriteGlobal(TUnicodeIniFile& ini, const std::vector<int>& items) {
  const TTaskDestination& d = Task.Dest;
  const TTaskTransfer& t = Task.Transfer;
  const TTaskProcessing& p = Task.Processing;
  const TTaskScanning& sc = Task.Scanning;
  const TTaskSync& sy = Task.Sync;
  const TTaskCopyOptions& co = Task.CopyOptions;
  const TTaskMode& m = Task.Mode;
  const TTaskPrograms& pr = Task.Programs;
  const TTaskInfo& info = Task.Info;
  auto writeBool = [&](const char* key, bool v) { ini.WriteBool(kGlobal, QString::fromLatin1(key), v); };
  auto writeInt = [&](const char* key, int v) { ini.WriteInteger(kGlobal, QString::fromLatin1(key), v); };
  auto writeStr = [&](const char* key, const QString& v) { ini.WriteString(kGlobal, QString::fromLatin1(key), v); };

  writeBool("FtpBackup", d.BuFtp);
  writeStr("Destination", d.Destination);
  writeStr("Note", QuotesToHash(info.TaskNote));
  WriteStoredPassword(ini, kGlobal, QStringLiteral("TaskPwd"), info.TaskPwd);
  writeStr("DriveId", d.DriveId);
  WriteFtpParams(ini, kFtp, d.FtpPar);
  writeInt("Speed", t.MaxRate);
  writeBool("MaxLoad", t.FullSpeed);
  writeInt("Priority", t.TaskPriority);
  writeInt("SendMail", int(Task.Report.MailMode));
  WriteMailData(ini, kMail, Task.Report.MailData);
  writeBool("DeleteFile", p.DeleteSource);
  writeInt("DeleteDirs", p.DelSourceDelDir);
  writeBool("Verify", p.Verify);
  writeBool("UseVss", p.UseVss);
  writeBool("Compress", p.Compress);
  writeBool("CompressAsZip", p.ZipCompress && p.Compress);
  // An empty list is written as "#", because empty text would load the list of the preferences.
  writeStr("NoCompTypes", p.AktNoComp.isEmpty() ? QStringLiteral("#") : ListToCommaText(p.AktNoComp));
  writeInt("Encrypt", EncryptValue(p));
  ini.DeleteKey(kGlobal, QStringLiteral("EncrypFilenames"));
  writeBool("EncryptFilenames", p.EncNames && p.Encrypt);
  // True while the setting differs from what the last run did. With LastCrypt 0 and Encrypt on
  // this writes true; ReadGlobal then sets LastCrypt to 0 again, so the change survives repeated
  // saving. With LastCrypt 3 and Encrypt on it writes false.
  writeBool("ChangedEnc", (info.LastCrypt != 0) != p.Encrypt);
  writeBool("FixPassword", p.FixPwd);
  // Without FixPwd an empty password is passed on, so one that is only held in memory does not get
  // into the file.
  WriteStoredPassword(ini, kGlobal, QStringLiteral("Password"), p.FixPwd ? p.CryptPwd : QString());
  writeInt("ChangeNames", int(p.FnMode));
  writeInt("BufferSize", t.TaskBufferSize);
  writeInt("Timeout", t.CopyTimeout);
  writeInt("TimeoutMax", t.TimeOutMax);
  // ShowErrors adds its bit to the log mode for good; without it the mode is
  // written as it stands.
  if (Task.Log.ShowErrors) Task.Log.TaskProtMode |= kShowErrorsBit;
  writeInt("LogFile", Task.Log.TaskProtMode);
  writeStr("LogName", Task.Log.TaskLogName);
  writeInt("Timespan", sc.DeltaTime);
  writeInt("IgnoreDst", sc.DstIgnore);
  writeInt("CompareMode", sc.CompareMode);
  writeBool("IgnoreJunctions", sc.IgnoreJunctions);
  writeBool("AllowJunctions", sc.UseJunctions);
  writeBool("FollowJunctions", sc.FollowJunctions);
  writeBool("ScanDirectories", sc.ScanDirs);
  writeBool("NoWriteCache", sc.NoWriteCache);
  writeBool("TimestampFile", sc.WriteTsFile);
  writeBool("SkipUnavailDir", sc.SkipDir);
  writeBool("AllowDisplayOff", sc.DisplayOff);
  writeBool("NoVolumeCheck", sc.NoVolCheck);
  writeInt("ReplMode", int(sc.ReplMode));
  writeInt("ReplChar", sc.ReplChar);
  // The same condition as in ReadGlobal: with another user in CmdAltUser the fields may not hold
  // the account of the file, and writing them would replace it.
  if (CmdAltUser.Username.isEmpty()) {
    ini.WriteString(kUser, QStringLiteral("Username"), info.UserAccount);
    WriteStoredPassword(ini, kUser, QStringLiteral("Password"), info.UserPwd);
  }
  writeInt("DestMode", d.DestMode);
  writeStr("ZipDefault", d.UserZipName);
  writeStr("ZipName", StoredZipName(d));
  ini.WriteInt64(kGlobal, QStringLiteral("ZipSize"), d.MaxZipSize);
  // Clearing the destination excludes a sync mode. Only the written value is syOff; the mode in
  // Task stays as it is.
  writeInt("SyncMode", m.ClearDest ? int(syOff) : int(sy.SyncMode));
  writeBool("SyncBefore", sy.SyncBefore);
  writeBool("UseRecycler", sy.UseRecycler);
  writeBool("BakFiles", sy.BakFiles);
  writeInt("BakSecMode", int(sy.BakSec.DirMode));
  writeStr("BakPrefix", sy.BakSec.DirPrefix);
  // Joins again what ParseBakSuffix split when the task was read: "bak#" with count 3, minimum 2
  // and age 4 gives "bak#3/4/2".
  writeStr("BakSuffix",
           MakeBakSuffix(sy.BakSec.FileSuffix, sy.BakSec.MaxHist, sy.BakSec.MinHist, sy.BakSec.AgeInWeeks));
  writeBool("SyncFiles", sy.SyncFiles);
  writeInt("SyncSecMode", int(sy.SyncSec.DirMode));
  writeStr("SyncPrefix", sy.SyncSec.DirPrefix);
  writeStr("DirSuffix", sy.SyncSec.DirSuffix);
  writeStr("SyncSuffix", sy.SyncSec.FileSuffix);
  writeBool("CopySummary", co.CopySummary);
  writeBool("CopyAltStreams", co.CopyAltStreams);
  writeBool("CopyPermissions", co.CopyPermissions);
  writeBool("CreationTime", co.CreationTime);
  writeBool("CopyNoAttributes", co.CopyNoAttributes);
  writeBool("EmptyDirs", co.EmptyDirs);
  writeInt("EncryptCommands", pr.CmdEnc);
  // The flag must match the "EncryptCommands" value written just above, or the next load would
  // decode the command in the wrong form.
  writeStr("PreCommand", StoredCommand(pr.BuPreCmd.Command, pr.CmdEnc == 1));
  writeInt("PreWait", pr.BuPreCmd.Wait);
  writeInt("PreErrorLevel", pr.BuPreCmd.ErrorLevel);
  writeStr("PostCommand", StoredCommand(pr.BuPostCmd.Command, pr.CmdEnc == 1));
  writeInt("PostWait", pr.BuPostCmd.Wait);
  writeInt("PostConditions", pr.BuPostCmd.ErrorLevel);
  writeBool("ClearDest", m.ClearDest);
  writeBool("ArchBit", m.ArchBit);
  writeBool("UseArch", m.UseArch);
  writeBool("OnlyArch", m.OnlyArch);
  writeInt("BackupCount", info.BackupCount);
  writeStr("LastBackup", StoredLastBackup(info));
  // An empty root writes neither key, so a pair already in the file stays. The two are written
  // together because they are stored as one pair.
  if (!info.DestRoot.isEmpty()) {
    writeStr("DestRoot", info.DestRoot);
    writeStr("DestLink", info.DestLink);
  }
  writeInt("DirCount", int(items.size()));
}

// Writes a small subset of the keys under the names WriteGlobal uses. When ReadGlobal loads such a
// file, the settings left out take their defaults; encryption, for example, is off.
void TBackupTask::WriteShortForm(TUnicodeIniFile& ini) {
  const TTaskDestination& d = Task.Dest;
  const TTaskProcessing& p = Task.Processing;
  ini.WriteString(kGlobal, QStringLiteral("Destination"), d.Destination);
  ini.WriteBool(kGlobal, QStringLiteral("Compress"), p.Compress);
  ini.WriteBool(kGlobal, QStringLiteral("CompressAsZip"), p.ZipCompress && p.Compress);
  ini.WriteString(kGlobal, QStringLiteral("NoCompTypes"), ListToCommaText(p.AktNoComp));
  ini.WriteInteger(kGlobal, QStringLiteral("DestMode"), d.DestMode);
  ini.WriteString(kGlobal, QStringLiteral("ZipDefault"), d.UserZipName);
  ini.WriteString(kGlobal, QStringLiteral("ZipName"), StoredZipName(d));
  ini.WriteString(kGlobal, QStringLiteral("LastBackup"), StoredLastBackup(Task.Info));
  // The count is 0 whatever source entries the task holds.
  ini.WriteInteger(kGlobal, QStringLiteral("DirCount"), 0);
}
