#pragma once
// The rules of the log settings dialog: the title and name prefix of each kind
// of log, which boxes a level shows, the fields a mode word opens with, and
// the word and name stored from them. Plain data; any thread.
#include <QString>

#include "task/task_kinds.h"

// The bits of a log mode word: the level, the level's details box, printing,
// the error summary and the deletion of earlier entries.
inline constexpr int kLogLevelMask = 0x03;
inline constexpr int kLogDetails = 0x04;
inline constexpr int kLogPrint = 0x40;
inline constexpr int kLogSummary = 0x80;
inline constexpr int kLogDeleteOld = 0x100;

// "Settings for Backup log" and kin, marked for translation, untranslated:
// the log title of the kind's task kind.
const char* LogKindTitle(TLogKind kind);
// "V-", "R-", "C-", or empty for backup logs: the task kind's log prefix.
QString LogKindPrefix(TLogKind kind);
// Prefix + "%taskname%" + ".log".
QString TaskLogName(TLogKind kind);

// What the level-dependent box says, when it is shown.
enum class TLogDetails { Hidden, Warnings, SkippedFiles };

struct TLogBoxes {
  bool Options = false;  // the options group: any level above "Off"
  TLogDetails Details = TLogDetails::Hidden;
  bool Summary = false;  // "Error summary": from "Long" on
};
TLogBoxes LogBoxesOf(TLogKind kind, int level);

struct TLogFields {
  int Level = 0;  // 0 Off, 1 Short, 2 Long, 3 Verbose
  bool Print = false;
  bool Details = false;
  bool Summary = false;
  bool TaskLog = false;  // "Use following log file for current task"
  QString Name;
  bool DeletePrevious = false;
};

// The fields of a mode word and log name; a box that is hidden is unticked.
TLogFields LogFieldsOf(TLogKind kind, int mode, const QString& name);
// The word stored on OK: level, print, details and summary as ticked (the last
// two only while shown), the delete bit only with a named task log; no other bit.
int StoreLogMode(TLogKind kind, const TLogFields& fields);
// The name stored on OK: empty for the default log; else with ".log" added
// unless it ends so, and relative to LogDir when it lies below it.
QString StoreLogName(const TLogFields& fields, const QString& logDir);
// The folder shown under the name: none for a name in the destination
// ("%dest%" at its start) or an absolute one, else the log folder.
QString LogFolderShown(const QString& name, const QString& logDir);
