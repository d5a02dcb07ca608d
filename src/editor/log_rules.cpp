/*
 * Converts a log mode word and log name into dialog fields and back. LogBoxesOf decides from kind
 * and level which optional boxes exist, and both LogFieldsOf and StoreLogMode ask it, so a hidden
 * box is neither shown ticked nor stored. Titles and prefixes come from the task kind table.
 */
#include "editor/log_rules.h"

#include "foundation/path_utils.h"

const char* LogKindTitle(TLogKind kind) { return TaskKindInfo(TaskKindOfLog(kind)).LogTitle; }

QString LogKindPrefix(TLogKind kind) { return QLatin1String(TaskKindInfo(TaskKindOfLog(kind)).LogPrefix); }

QString TaskLogName(TLogKind kind) { return LogKindPrefix(kind) + QStringLiteral("%taskname%.log"); }

TLogBoxes LogBoxesOf(TLogKind kind, int level) {
  TLogBoxes boxes;
  boxes.Options = level > 0;
  // The details box changes meaning with the level while sharing one bit: warnings at level 1,
  // skipped files at level 2 for backups. At level 3, and for cleanup logs, it stays hidden.
  if (kind != lkCleanup) {
    if (level == 1) boxes.Details = TLogDetails::Warnings;
    else if (level == 2 && kind == lkBackup) boxes.Details = TLogDetails::SkippedFiles;
  }
  boxes.Summary = level >= 2;
  return boxes;
}

TLogFields LogFieldsOf(TLogKind kind, int mode, const QString& name) {
  TLogFields fields;
  fields.Level = mode & kLogLevelMask;
  fields.Print = (mode & kLogPrint) != 0;
  const TLogBoxes boxes = LogBoxesOf(kind, fields.Level);
  // A set bit counts only if its box is shown: 0x86 is level 2 with details and summary, so a
  // backup log opens with both ticked, other kinds with the summary alone.
  fields.Details = boxes.Details != TLogDetails::Hidden && (mode & kLogDetails) != 0;
  fields.Summary = boxes.Summary && (mode & kLogSummary) != 0;
  fields.TaskLog = !name.isEmpty();
  fields.Name = name;
  fields.DeletePrevious = fields.TaskLog && (mode & kLogDeleteOld) != 0;
  return fields;
}

int StoreLogMode(TLogKind kind, const TLogFields& fields) {
  // Worked out from the level now chosen, so a tick left over from another level's box is dropped.
  const TLogBoxes boxes = LogBoxesOf(kind, fields.Level);
  int mode = fields.Level & kLogLevelMask;
  if (fields.Print) mode |= kLogPrint;
  if (fields.Details && boxes.Details != TLogDetails::Hidden) mode |= kLogDetails;
  if (fields.Summary && boxes.Summary) mode |= kLogSummary;
  // An emptied name means the default log, which other tasks share: never delete it.
  if (fields.TaskLog && !fields.Name.isEmpty() && fields.DeletePrevious) mode |= kLogDeleteOld;
  return mode;
}

QString StoreLogName(const TLogFields& fields, const QString& logDir) {
  // A ticked box with an empty name falls back to the default log, the same condition under which
  // StoreLogMode leaves out the delete bit.
  if (!fields.TaskLog || fields.Name.isEmpty()) return {};
  const QString name = AddFileExt(fields.Name, QStringLiteral(".log"), 0);
  return MakeRelativePath(logDir, name);
}

QString LogFolderShown(const QString& name, const QString& logDir) {
  if (name.startsWith(QStringLiteral("%dest%"), Qt::CaseInsensitive) || IsAbsolutePath(name)) return {};
  return logDir;
}
