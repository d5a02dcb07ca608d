#pragma once
// Placeholders of destinations and log names, and the log file of a task.
// Dates and times come from Now() (date_time.h), so tests fix them with
// SetClock. Main thread (reads the program-wide folders).
#include <QString>

struct TVkDirectories;

// The value of the environment variable named between the first "(" and the
// next ")" of Text; empty when there are none.
void EnvVarOfPlaceholder(const QString& text, QString& value);

// "%volume%" replaced by Volume; "%evar(NAME)%" tokens (any case) by the
// variable when it is set and not empty (else left as written); then the date,
// time, user, computer and counter words (counters only when Count > 0).
void ExpandDestPlaceholders(const QString& pattern, const QString& volume, int count, QString& result);
// The archive of a root folder in the layout with one zip archive per root
// folder: Root + ZipPattern from its first "-" (placeholders expanded as
// above; nothing without a "-") + ".zip" when missing.
QString RootFolderZipName(const QString& root, const QString& zipPattern, const QString& volume, int count);

// Every "%NAME%" replaced by the variable's value when it is set and not empty;
// others, and a lone "%", stay as written.
void ExpandEnvVars(const QString& text, QString& result);

// The ten log-name words in their fixed order (LogNamePlaceholders), any case:
// date "yyyy-mm-dd", time "hhnnss", ISO year and week "yyyy-ww", year and month
// "yyyy-mm", year, user, computer, Dest, Dest's drive ("/", ":label:" or
// "//server/share") and Dest's volume label (no prompt; empty when none).
void ExpandLogNamePlaceholders(const QString& pattern, const QString& dest, QString& result);

// The log file of a backup task file: DefaultLogFile unless the task names one
// ([Global] LogName), with "%taskname%" and the destination words expanded;
// relative names lie in the log folder of Dirs (GetLogDir).
void GetTaskLogName(const QString& taskFile, const TVkDirectories& dirs, QString& logFile);
// The same for a restore, verify or clean-up task file, whose LogName is in
// Section; its destination words expand to nothing.
void GetSectionLogName(const QString& section, const QString& taskFile, const TVkDirectories& dirs, QString& logFile);

// A log name from a pattern: empty for an empty pattern, or when it holds
// "%taskname%" and TaskFile is empty; expanded against Dest (a volume-label Dest
// resolved to its mount point; DefaultLogFile when "%dest%" leads and the volume
// is missing); with LogDirs a relative result is placed in their log folder
// (GetLogDir), without it stays relative.
void ResolveLogName(const QString& pattern, const QString& taskFile, const QString& dest,
                    const TVkDirectories* logDirs, QString& logFile);
void ResolveTaskLogName(const QString& pattern, const QString& taskFile, QString& logFile);
void ResolveLogNameForDest(const QString& pattern, const QString& taskFile, const QString& dest, QString& logFile);
void ResolveLogPath(const QString& pattern, const QString& taskFile, const TVkDirectories* logDirs, QString& logFile);

// A volume-label path with its label replaced by the mount point of the volume;
// empty when the volume is not mounted. Other paths unchanged.
QString ResolveLabelPath(const QString& path);
