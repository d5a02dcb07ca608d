/*
 * Does the work behind the main menu's commands: it turns a date choice into a limit for deleting
 * logs, finds and starts helper programs, and sorts out the task files that a schedule still uses.
 * The functions keep no state; what they need comes in as arguments, apart from the clock and the
 * program folder.
 */
#include "desktop/main_commands.h"

#include <QDate>
#include <QFileInfo>
#include <QProcess>

#include "foundation/format.h"
#include "foundation/long_path.h"
#include "foundation/path_utils.h"
#include "foundation/program_identity.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "program/auto_task.h"
#include "program/value_texts.h"
#include "program/vk_settings.h"
#include "task/task_kinds.h"

namespace {

TDateTime MonthsBack(TDateTime now, int months) {
  int y, m, d, h, n, s, ms;
  DecodeDate(now, y, m, d);
  DecodeTime(now, h, n, s, ms);
  // addMonths takes the last day of a shorter month: 31 March less one month is 28 or 29 February.
  // The time of day is put back unchanged afterwards.
  const QDate date = QDate(y, m, d).addMonths(-months);
  return EncodeDateTime(date.year(), date.month(), date.day(), h, n, s, ms);
}

}  // namespace

TDateTime LogDeleteStartDate(int mode, TDateTime now) {
  switch (mode) {
    case 1:
      return now - 7;
    case 2:
      return now - 28;
    case 4:
      return MonthsBack(now, 12);
    default:
      return MonthsBack(now, 6);
  }
}

TDateTime LogDeleteLimit(const TDateSelection& dateSel, TDateTime now) {
  switch (dateSel.Mode) {
    case 1:
      return now - dateSel.Count;
    case 2:
      // The factor 7.0 makes this a floating-point product, so a large Count cannot overflow an
      // int.
      return now - 7.0 * dateSel.Count;
    case 3:
      return MonthsBack(now, dateSel.Count);
    case 4:
      return MonthsBack(now, 12 * dateSel.Count);
    default:
      return dateSel.Date;
  }
}

int DeleteOldLogs(const QString& dir, const TDateSelection& dateSel) {
  return DeleteFilesOlderXL(dir, QStringLiteral("*.log"), LogDeleteLimit(dateSel, Now()));
}

int FtpLogCodePage(TFtpEncoding encoding) {
  switch (encoding) {
    case TFtpEncoding::feASCII:
      return 20127;
    case TFtpEncoding::feUtf8:
      return 65001;
    default:
      return 850;
  }
}

QString DeletedFilesText(int count) { return FileCountText(count, false) + u' ' + Tr("deleted"); }

QString ProgramPath(const QString& progName) {
  if (progName.isEmpty()) return QString();
  const QString path = progName.startsWith(u'/') ? progName : IncludeTrailingPathDelimiter(ProgramDir) + progName;
  // A folder of that name does not count, and StartProgram reports it with the same text as a
  // missing program.
  return QFileInfo(path).isFile() ? path : QString();
}

bool StartProgram(const QString& progName, const QStringList& options, QString& error) {
  const QString path = ProgramPath(progName);
  if (path.isEmpty() || !QProcess::startDetached(path, options)) {
    error = Format(Tr("Program \"%s\" not found!"), {progName});
    return false;
  }
  return true;
}

QStringList DeletableTaskFiles(const QStringList& files, const std::vector<TAutoTask>& autoTasks,
                               QStringList& scheduled) {
  QStringList kept;
  scheduled.clear();
  for (const QString& file : files) {
    bool bound = false;
    TTaskKind kind;
    // Kind holds a value only when TaskKindOfFile succeeds, so it is tested second. Files of other
    // kinds go straight to the kept list, and a slot matches only on exactly the same path text.
    if (TaskKindOfFile(file, kind) && kind == tkBackup)
      for (const TAutoTask& slot : autoTasks)
        if (!slot.TaskPath.isEmpty() && slot.TaskPath == file) bound = true;
    (bound ? scheduled : kept) << file;
  }
  return kept;
}

const char* TaskFileKindText(const QString& fileName) {
  TTaskKind kind;
  return TaskKindOfFile(fileName, kind) ? TaskKindInfo(kind).Caption : N_("File");
}
