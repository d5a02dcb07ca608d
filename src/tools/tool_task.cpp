/*
 * Holds what the tool tasks have in common and moves it between the task object, a task file, the
 * program INI and an in-memory snapshot. A load opens and checks the file before it touches the
 * task, takes the snapshot, then lets the kind's callback and ReadTaskSections fill the fields; a
 * save writes through the same split and updates the task once the file is written. The snapshot
 * keeps the window's own settings until RestoreOptions puts them back. Reported failures end as
 * text in SaveError, and SetEditStatus tells the window about a changed status.
 */
#include "tools/tool_task.h"

#include <exception>
#include <optional>

#include "engine/password_scrambler.h"
#include "engine/stored_password.h"
#include "foundation/format.h"
#include "foundation/history_list.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/stream.h"
#include "foundation/system_errors.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "platform/known_folders.h"
#include "platform/name_codec.h"
#include "program/program_folders.h"
#include "program/vk_settings.h"
#include "run/drive_ids.h"
#include "task/backup_task.h"

namespace {

const QString kFtp = QStringLiteral("Ftp");
const QString kMail = QStringLiteral("Mail");
const QString kUser = QStringLiteral("User");
const QString kPassword = QStringLiteral("Password");
const QString kHistory = QStringLiteral("History");

}  // namespace

// Mode and kind stay changed even when the text is refused; what is put back is the text alone.
bool TToolFilter::ApplyTo(TTextFilter& filter) const {
  filter.SetMode(Mode);
  filter.SetRegular(Regular);
  const QString old = filter.GetFilter();
  try {
    filter.SetFilter(Text);
    return true;
  } catch (const EFilterError&) {
    try {
      // The old text can be refused in turn, because the kind may have changed since it was set.
      // The empty text is the last resort then.
      filter.SetFilter(old);
    } catch (const EFilterError&) {
      filter.SetFilter(QString());
    }
    return false;
  }
}

void TToolFilter::TakeFrom(const TTextFilter& filter) {
  Regular = filter.GetRegular();
  Mode = filter.GetMode();
  Text = filter.GetFilter();
}

// Works on a local copy and assigns it at the end, so Filter is not seen half read.
void ReadToolFilter(const TMemIniFile& ini, const QString& section, TToolFilter& filter) {
  TToolFilter read;
  read.Regular = ini.ReadBool(section, QStringLiteral("Regular"), false);
  const int mode = ini.ReadInteger(section, QStringLiteral("FilterMode"), fmOff);
  // The range is checked before the cast, so a number outside fmOff to fmExclude becomes fmOff and
  // not an undefined mode.
  read.Mode = mode >= fmOff && mode <= fmExclude ? TFilterMode(mode) : fmOff;
  TTextFilter probe(true, true);
  probe.SetRegular(read.Regular);
  // The default text is asked from the probe after its kind was set, so a missing "Filter" key
  // gives the match-all text of that kind.
  read.Text = ini.ReadString(section, QStringLiteral("Filter"), probe.GetMatchAll());
  try {
    probe.SetFilter(read.Text);
  } catch (const EFilterError&) {
    // Text and kind go back as a pair, since the old text belongs to the old kind. The mode read
    // from the INI still applies.
    read.Text = filter.Text;  // not a legal filter: the text stays
    read.Regular = filter.Regular;
  }
  filter = read;
}

void WriteToolFilter(TMemIniFile& ini, const QString& section, const TToolFilter& filter) {
  ini.WriteBool(section, QStringLiteral("Regular"), filter.Regular);
  ini.WriteInteger(section, QStringLiteral("FilterMode"), filter.Mode);
  ini.WriteString(section, QStringLiteral("Filter"), filter.Text);
}

QString WithDrivePlaceholder(const QString& driveId) { return DriveIdPattern(driveId); }

TMailMode KeptMailMode(int stored, const TMailData& data) {
  if (stored < mmNone || stored > mmError) return mmNone;
  if (data.SMTP.trimmed().isEmpty() || data.Recipients.trimmed().isEmpty()) return mmNone;
  return TMailMode(stored);
}

// Mode 2 gives 2 for "D:\Bak\a.ZIP" (case does not matter) and 0 for "D:\Bak"; mode 3 gives 0 for
// both.
int ZipModeFor(const QString& source, int mode) {
  if (mode < 0 || mode > 2) return 0;
  return source.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive) ? mode : 0;
}

bool AgeModeHasCount(int ageMode) { return ageMode >= 3 && ageMode <= 10; }
bool AgeModeIsOlder(int ageMode) { return AgeModeHasCount(ageMode) && ageMode % 2 == 1; }
// Integer division maps both directions of a unit to one number: 7 gives 4 / 2 = 2 and 8 gives 5 /
// 2 = 2, both months.
int AgeUnitOf(int ageMode) { return AgeModeHasCount(ageMode) ? (ageMode - 3) / 2 : 0; }
// Reverse of AgeUnitOf and AgeModeIsOlder: unit 2 gives 2 * 2 + 3 = 7 for older and 8 for newer. A
// unit outside 0 to 3 is pulled to the nearer end, so 9 counts as years.
int AgeModeOfUnit(int unit, bool older) { return 2 * qBound(0, unit, 3) + (older ? 3 : 4); }
bool AgeModeHasDate(int ageMode) { return ageMode == 1 || ageMode == 2 || ageMode == 11; }

QString SecCopyText(const TSecSettings& sec, bool enabled) {
  if (!enabled) return Tr("Disabled");
  if ((sec.Selection & (ssDirs | ssFiles)) == 0) return Tr("Ignore");
  QStringList lines;
  if (sec.Selection & ssDirs)
    lines << TryFormat(Tr("%s with prefix \"%s\""), {Tr("Directories"), sec.DirPrefix});
  if (sec.Selection & ssFiles) lines << TryFormat(Tr("Files with suffix \"%s\""), {sec.FileSuffix});
  return lines.join(QLatin1Char('\n'));
}

TToolTask::TToolTask(const TVkSettings& prefs) : Prefs(prefs) {
  DriveId = prefs.OtherSettings.DefDriveId.isEmpty() ? DefaultDriveId() : prefs.OtherSettings.DefDriveId;
  InitFtpParams(FtpPar);
  InitMailData(MailData);
  LastSource = GetDocumentsDir();
}

// The status is stored before the callback, so the listener can read it. It is called even when
// the status stays the same.
void TToolTask::SetEditStatus(TEditStatus status) {
  editStatus_ = status;
  if (OnEditStatus) OnEditStatus();
}

int TToolTask::ConfirmSaveChanges(const QString& newTaskQuestion,
                                  const std::function<TSaveAnswer(const QString&)>& ask,
                                  const std::function<bool()>& save) {
  if (editStatus_ != esChanged) return 0;
  const QString question = TaskFile.isEmpty()
                               ? newTaskQuestion + QLatin1Char('?')
                               : TryFormat(Tr("Save changed task to \"%s\"?"), {DisplayFileName(TaskFile)});
  switch (ask(question)) {
    case TSaveAnswer::Cancel:
      return 2;
    case TSaveAnswer::Yes:
      // Save must report success and must also have moved the status away from esChanged; the
      // status is read after the call. A callback that returns true but leaves the task changed
      // counts as not saved.
      return save() && editStatus_ != esChanged ? 0 : 2;
    case TSaveAnswer::No:
      break;
  }
  // Answer 1 leaves the status at esChanged, so a further call would ask again.
  if (TaskFile.isEmpty()) return 1;
  SetEditStatus(esSaved);
  return 0;
}

// Overwrites a snapshot already held. ReadTaskFile therefore checks the flag first, or a second
// load would store the first task's settings as the window's own.
void TToolTask::SaveOptions() {
  snapshot_ = true;
  ExchangeSnapshot(true);
}

void TToolTask::RestoreOptions() {
  if (!snapshot_) return;
  snapshot_ = false;
  // LoadingTask stays set until the kind's SnapshotPutBack is done, so code that checks it does
  // not take the changes for the user's.
  LoadingTask = true;
  ExchangeSnapshot(false);
  // Mail mode, fixed password and task file are not part of TToolOptions, so they are cleared here
  // and not put back.
  MailMode = mmNone;
  FixedPwd.clear();
  TaskFile.clear();
  LoadedTask = false;
  SnapshotPutBack();
  LoadingTask = false;
}

// One list serves both directions. A shared field that must not outlive a loaded task needs a
// member in TToolOptions and a line here.
void TToolTask::ExchangeShared(bool take, TToolOptions& kept) {
  Exchange(take, UseFtp, kept.Ftp);
  Exchange(take, UserAccount, kept.Account);
  Exchange(take, UserPwd, kept.AccountPwd);
  Exchange(take, TaskLogName, kept.LogName);
  Exchange(take, ProtMode, kept.PMode);
  Exchange(take, TimeCount, kept.TmCount);
  Exchange(take, Date, kept.Date);
  Exchange(take, Bak, kept.Bak);
  Exchange(take, SyncSec, kept.Sync);
  Exchange(take, Filter.Regular, kept.RegExp);
  Exchange(take, Filter.Mode, kept.FilterMode);
  Exchange(take, Filter.Text, kept.FilterString);
  Exchange(take, DriveId, kept.DrvId);
  Exchange(take, FtpPar, kept.FFtpPar);
}

// The first non-empty name is held until ClearIniName; a later name is refused and does not
// replace it.
bool TToolTask::TakeIniName(const QString& iniName) {
  if (!iniName_.isEmpty() || iniName.isEmpty()) return false;
  iniName_ = iniName;
  return true;
}

bool TToolTask::SaveToIni() {
  SaveError.clear();
  // A task without an INI name counts as saved, with nothing written.
  if (iniName_.isEmpty()) return true;
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName_, false);
    WriteWindowSettings(ini);
    ini.Save();
  } catch (const std::exception& e) {
    SaveError = ErrorTextOf(e);
    return false;
  }
  return true;
}

bool TToolTask::TaskFileExists(const QString& fileName) {
  return FileExistsXL(fileName) || DirectoryExistsXL(fileName);
}

bool TToolTask::ReadTaskFile(const QString& fileName, const QString& section,
                             const std::function<void(const TUnicodeIniFile&)>& readSection) {
  SaveError.clear();
  // An optional, because the file is opened inside the try block but read after it.
  std::optional<TUnicodeIniFile> read;
  try {
    read.emplace(TUnicodeIniFile::CreateForRead(fileName));
  } catch (const std::exception& e) {
    SaveError = QString::fromUtf8(e.what());
    return false;
  }
  // Every task file of this kind holds its section; without it the file is
  // another kind's task or no task at all, and its defaults would run.
  if (!read->SectionExists(section)) {
    SaveError = NotATaskFileText(fileName);
    return false;
  }
  // Must come before the first field is overwritten, since the snapshot copies the current values.
  if (!snapshot_) SaveOptions();
  LoadingTask = true;
  TaskFile = fileName;
  readSection(*read);
  ReadTaskSections(*read, section);
  LoadedTask = true;
  LoadingTask = false;
  // Comes after LoadingTask is reset, so the listener meets a completely loaded task.
  SetEditStatus(esSaved);
  return true;
}

// TaskFile, LoadedTask and the status change after Save has returned, so a failed write leaves
// them as they were.
bool TToolTask::WriteTaskFile(const QString& fileName, const QString& section,
                              const std::function<void(TUnicodeIniFile&)>& writeSection) {
  SaveError.clear();
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, false);
    ini.EraseSection(QStringLiteral("Global"));
    WriteTaskProgramInfo(ini);
    // Old values must go, because writeSection may leave keys out: WriteFixedPassword writes
    // nothing for an empty password, and the former one would stay in the file.
    ini.EraseSectionValues(section);
    writeSection(ini);
    ini.WriteInteger(section, QStringLiteral("SendMail"), MailMode);
    WriteTaskSections(ini);
    ini.Save();
  } catch (const std::exception& e) {
    SaveError = TryFormat(Tr("Error saving task \"%s\"!"), {DisplayFileName(fileName)}) + QStringLiteral("\r\n") +
                ErrorTextOf(e);
    return false;
  }
  TaskFile = fileName;
  LoadedTask = true;
  SetEditStatus(esSaved);
  return true;
}

void TToolTask::WriteFixedPassword(TUnicodeIniFile& ini, const QString& section) const {
  if (!FixedPwd.isEmpty()) WriteStoredPassword(ini, section, kPassword, FixedPwd);
}

void TToolTask::ReadFixedPassword(const TUnicodeIniFile& ini, const QString& section) {
  FixedPwd = ReadStoredPassword(ini, section, kPassword);
}

void TToolTask::WriteTaskSections(TUnicodeIniFile& ini) const {
  WriteFtpParams(ini, kFtp, FtpPar);
  WriteMailData(ini, kMail, MailData);
  ini.EraseSection(kUser);
  ini.WriteString(kUser, QStringLiteral("Username"), UserAccount);
  // An empty password becomes a plain empty value and does not pass through WriteStoredPassword.
  if (UserPwd.isEmpty())
    ini.WriteString(kUser, kPassword, QString());
  else
    WriteStoredPassword(ini, kUser, kPassword, UserPwd);
}

void TToolTask::ReadTaskSections(const TUnicodeIniFile& ini, const QString& section) {
  ReadFtpParams(ini, kFtp, FtpPar);
  ReadMailData(ini, kMail, MailData);
  // Needs MailData as just read, because KeptMailMode drops the mode when server or recipients are
  // blank.
  MailMode = KeptMailMode(ini.ReadInteger(section, QStringLiteral("SendMail"), mmNone), MailData);
  UserAccount = ini.ReadString(kUser, QStringLiteral("Username"), QString());
  // A password without an account name is not taken over.
  UserPwd = UserAccount.isEmpty() ? QString() : ReadStoredPassword(ini, kUser, kPassword);
}

// Both lists use the same key name, so the two sections must differ.
void TToolTask::ReadHistories(const TMemIniFile& ini, const QString& sourceSection, const QString& destSection) {
  LoadHistory(ini, sourceSection, kHistory, SourceHistory);
  LoadHistory(ini, destSection, kHistory, DestHistory);
}

void TToolTask::WriteHistories(TMemIniFile& ini, const QString& sourceSection, const QString& destSection) const {
  SaveHistory(ini, sourceSection, kHistory, true, SourceHistory);
  SaveHistory(ini, destSection, kHistory, true, DestHistory);
}

TFtpConnectContext ToolFtpContext(const TVkSettings& prefs, Prompter* questions, bool makeDir) {
  TFtpConnectContext context;
  context.Questions = questions;
  context.CertDir = ProgramDir;
  GetTempWorkDir(context.TempDir);
  GetLogDir(prefs.Directories, context.LogDir);
  context.LogDir = IncludeTrailingPathDelimiter(context.LogDir);
  context.MakeDir = makeDir;
  return context;
}
