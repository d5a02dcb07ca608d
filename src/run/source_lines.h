#pragma once
// The lines a run writes into its log and its report mail for each source
// folder and its destination. Main thread.
#include <QString>
#include <QStringList>

class TRunLog;

// The header of source entry |Number| ("  1st Directory: "), with "Not
// selected" for a negative Number; for a positive one the "Source:" line (in
// label form for a labelled medium) into log and MailLines, and, with a
// snapshot mapping ReplSourceDrv, where the folder is read. Time stamps of
// log lines are off until LogDestLine.
void LogSourceLines(TRunLog& log, QStringList& mailLines, int number, const QString& fullDir, const QString& volName,
                    const QString& replSourceDrv);
// "Dest.: " + Dest into log and MailLines; time stamps of log lines on again.
void LogDestLine(TRunLog& log, QStringList& mailLines, const QString& dest);
