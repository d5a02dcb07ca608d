#pragma once
// The main menu's commands without widgets: old logs deleted by age, the
// programs it starts, and the checks before task files are deleted. Main
// thread.
#include <QString>
#include <QStringList>
#include <vector>

#include "engine/net/ftp_client.h"
#include "foundation/date_time.h"

struct TAutoTask;
struct TDateSelection;

// The date the dialog of "Delete old log files" starts from, by the
// preference's Mode: 1 a week back, 2 four weeks, 4 twelve months, any other
// six months.
TDateTime LogDeleteStartDate(int mode, TDateTime now);
// The limit of DateSel: Count days (Mode 1), weeks (2), months (3) or years
// (4) before Now; its Date for any other mode.
TDateTime LogDeleteLimit(const TDateSelection& dateSel, TDateTime now);
// Deletes every "*.log" of Dir (not of its sub-folders) last written before
// the limit of DateSel; the number deleted.
int DeleteOldLogs(const QString& dir, const TDateSelection& dateSel);
// "No files deleted", "1 file deleted", "n files deleted".
QString DeletedFilesText(int count);

// The code page the FTP protocol log is shown in, by the encoding of the
// connection that wrote it.
int FtpLogCodePage(TFtpEncoding encoding);

// The program a menu starts: ProgName when absolute, else in the program
// folder. Empty when that is no file.
QString ProgramPath(const QString& progName);
// Starts it with Options as its arguments (no shell between), not awaited;
// false with Error ("Program "%s" not found!") when it is missing or cannot start.
bool StartProgram(const QString& progName, const QStringList& options, QString& error);

// The task files of Files that may be deleted: a backup task file (".buj")
// that an automatic-task slot runs is taken out into Scheduled.
QStringList DeletableTaskFiles(const QStringList& files, const std::vector<TAutoTask>& autoTasks, QStringList& scheduled);
// "Backup task", "Restore task", "Cleanup task", "Verify task" or "File" by
// the extension (untranslated).
const char* TaskFileKindText(const QString& fileName);
