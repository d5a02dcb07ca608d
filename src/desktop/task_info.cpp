/*
 * Reads a task file into the plain values the information pane shows, and finds the automatic
 * slots that run a given task file. ReadTaskPaneInfo works in stages: existence sets Found, a
 * readable file with a "Global" section sets Read, and just then are the other fields filled.
 * TaskScheduleLines is a loop over AutoTaskIndexOf, which can resume its search after the previous
 * hit.
 */
#include "desktop/task_info.h"

#include <algorithm>
#include <optional>

#include "engine/net/ftp_connection.h"
#include "foundation/comma_text.h"
#include "foundation/path_utils.h"
#include "foundation/translation.h"
#include "foundation/unicode_ini_file.h"
#include "platform/posix_file.h"
#include "program/auto_task.h"
#include "program/program_folders.h"
#include "program/program_values.h"
#include "run/run_texts.h"
#include "task/backup_location.h"

namespace {
const QString kGlobal = QStringLiteral("Global");
}

// ReadTaskPaneInfo does the reverse and turns "#" into a quote, so "x" in quotes is stored as #x#
// and shown with quotes again.
QString StoredTaskNote(const QString& taskNote) { return QString(taskNote).replace(u'"', u'#'); }

TTaskPaneInfo ReadTaskPaneInfo(const QString& fileName, const TVkLogSettings& prefs) {
  TTaskPaneInfo info;
  if (fileName.isEmpty() || !FileExists(fileName)) return info;
  info.Found = true;
  // The optional lets the file be opened inside the try block and still be used after it.
  std::optional<TUnicodeIniFile> read;
  try {
    read.emplace(TUnicodeIniFile::CreateForRead(fileName));
  } catch (const std::exception&) {
    return info;
  }
  const TUnicodeIniFile& ini = *read;
  if (!ini.SectionExists(kGlobal)) return info;
  info.Read = true;
  info.Name = RemoveFileExt(ExtractFileName(fileName));
  info.TaskNote = ini.ReadString(kGlobal, QStringLiteral("Note"), QString()).replace(u'#', u'"');
  info.Description = CommaTextToList(info.TaskNote);
  // The description keeps at least one line, if an empty one.
  if (info.Description.isEmpty()) info.Description << QString();

  const bool encrypt = ini.ReadInteger(kGlobal, QStringLiteral("Encrypt"), 0) >= 1;
  const bool compress = ini.ReadBool(kGlobal, QStringLiteral("Compress"), false);
  // Encrypt is a number and counts from 1 up: Encrypt=2 with Compress=1 gives miEncryptCompress,
  // Encrypt=0 with Compress=0 gives miNone.
  info.ModeImage = compress ? (encrypt ? miEncryptCompress : miCompress) : (encrypt ? miEncrypt : miNone);
  info.UserImage = !ini.ReadString(QStringLiteral("User"), QStringLiteral("Username"), QString()).isEmpty();
  info.ExecImage = ExtActive(ini.ReadInteger(kGlobal, QStringLiteral("PreWait"), 0),
                             ini.ReadInteger(kGlobal, QStringLiteral("PostWait"), 0));
  info.MailImage = ini.ReadInteger(kGlobal, QStringLiteral("SendMail"), 0) > 0;
  info.SecImage = ini.ReadBool(kGlobal, QStringLiteral("SyncFiles"), false) ||
                  ini.ReadBool(kGlobal, QStringLiteral("BakFiles"), false);

  const TBackupLocation where = ReadBackupLocation(ini);
  QString zipName;
  if (IsZipLayout(where.Layout)) {
    // The pane names the task's archive, or the program's default pattern.
    zipName = where.ZipNamed ? where.ZipName : kDefaultZipName;
    // An empty name gets no extension, and the destination below is then shown as a plain folder.
    if (!zipName.isEmpty()) zipName = AddFileExt(zipName, QStringLiteral(".zip"), 2);
  }
  info.FtpBackup = where.Ftp;
  // For FTP, DestPath stays empty and the archive follows the URL after a slash. Otherwise folder
  // /data with archive a.zip shows as /data/a.zip with dtZip.
  if (info.FtpBackup) {
    info.Destination = GetFtpUrl(where.FtpPar);
    if (!zipName.isEmpty()) info.Destination += u'/' + zipName;
    info.DestTag = dtFtp;
  } else {
    info.DestPath = where.Destination;
    info.Destination = zipName.isEmpty() ? info.DestPath : AddTrailingDelimiter(info.DestPath) + zipName;
    info.DestTag = zipName.isEmpty() ? dtFolder : dtZip;
  }
  info.DirSummary = Tr("Directories to be backed up") + QStringLiteral(":\r\n") + TaskDirSummary(ini, prefs);
  info.LogMode = ini.ReadInteger(kGlobal, QStringLiteral("LogFile"), 1);
  info.LogText = Tr("Log: ") + ProtModeText(info.LogMode);
  info.LogName = ini.ReadString(kGlobal, QStringLiteral("LogName"), QString());
  // The size is read as text and converted to 64 bits; text that is no number gives 0.
  const qint64 zipSize = ini.ReadString(kGlobal, QStringLiteral("ZipSize"), QStringLiteral("0")).toLongLong();
  info.Method = Tr("Method: ") + DestModeText(where.Layout, zipSize, prefs);
  info.Sync = TaskModeSummary(ini);
  const QString last = ini.ReadString(kGlobal, QStringLiteral("LastBackup"), QString());
  if (!last.isEmpty()) info.LastBackup = Tr("Last backed up:") + u' ' + last;
  return info;
}

int AutoTaskIndexOf(const std::vector<TAutoTask>& autoTasks, const QString& path, int fromIndex) {
  if (path.isEmpty()) return -1;
  // A negative start counts as 0. Paths are compared exactly, case included.
  for (int i = std::max(fromIndex, 0); i < int(autoTasks.size()); ++i)
    if (!autoTasks[size_t(i)].TaskName.isEmpty() && autoTasks[size_t(i)].TaskPath == path) return i;
  return -1;
}

std::vector<TSlotLine> TaskScheduleLines(const std::vector<TAutoTask>& autoTasks, const QString& path) {
  std::vector<TSlotLine> lines;
  // Each search starts one past the last hit, and -1 ends the loop. Hits at indexes 2 and 6 give
  // lines beginning "1: " and "2: " and ending "(3)" and "(7)".
  for (int i = AutoTaskIndexOf(autoTasks, path); i >= 0; i = AutoTaskIndexOf(autoTasks, path, i + 1))
    lines.push_back({QString::number(lines.size() + 1) + QStringLiteral(": ") +
                         autoTasks[size_t(i)].GetScheduleText(TimeFmtShort) + QStringLiteral(" (") +
                         QString::number(i + 1) + u')',
                     i + 1});
  return lines;
}
