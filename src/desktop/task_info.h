#pragma once
// What the information pane of a backup task shows, read from its task file
// without widgets: the backup page shows it, the schedule page reuses it.
#include <QString>
#include <QStringList>
#include <vector>

class TAutoTask;
struct TVkLogSettings;

// Tags of the destination field.
enum : int { dtFolder = 0, dtZip = 1, dtFtp = 2 };
// Images of the mode: hidden, encrypt, compress, encrypt and compress.
enum : int { miNone = -1, miEncrypt = 0, miCompress = 1, miEncryptCompress = 2 };

struct TTaskPaneInfo {
  bool Found = false;  // the file exists
  bool Read = false;   // and was read as a task file
  QString Name;        // file name without extension
  QString TaskNote;    // the description as comma text, quotes restored
  QStringList Description;
  int ModeImage = miNone;
  bool UserImage = false, ExecImage = false, MailImage = false, SecImage = false;
  bool FtpBackup = false;
  QString Destination;  // the destination field's text
  int DestTag = dtFolder;
  QString DestPath;     // the folder whose state the destination line shows (not for FTP)
  QString DirSummary;   // the source folders and their totals
  int LogMode = -1;
  QString LogName;      // the task's log name as stored
  QString LogText;      // "Log: " + the log mode
  QString Method;       // "Method: " + the destination layout
  QString Sync;         // the backup-mode summary
  QString LastBackup;   // "Last backed up: " + the date; empty when never
};

// The pane of the task file FileName (an expanded path). A missing file gives
// Found false; a file that cannot be read, or holds no section "Global", gives
// Read false.
TTaskPaneInfo ReadTaskPaneInfo(const QString& fileName, const TVkLogSettings& prefs);

// The description stored as "Note": double quotes become "#".
QString StoredTaskNote(const QString& taskNote);

// The first slot from FromIndex with a name whose task file is Path; -1 when
// Path is empty or no slot runs it.
int AutoTaskIndexOf(const std::vector<TAutoTask>& autoTasks, const QString& path, int fromIndex = 0);

// One line of the list of slots that run a task: k + ": " + the schedule
// text + " (" + slot number + ")".
struct TSlotLine {
  QString Text;
  int Slot = 0;  // the slot number, from 1
};
// The slots with a name that run the task file Path, in slot order, k
// counting the lines from 1; empty when none does.
std::vector<TSlotLine> TaskScheduleLines(const std::vector<TAutoTask>& autoTasks, const QString& path);
