#pragma once
// Desktop shortcuts that start backups: the option text the shortcut dialog
// builds and reads, the command lines of one task, an automatic backup and
// several tasks, and the option file that takes a command line too long for
// a shortcut. Plain functions on values.
#include <QString>
#include <QStringList>
#include <vector>

class TAutoTask;

// "Action after backup", in the order of the dialog's buttons.
enum TShortcutAction { saNone, saStandby, saHibernate, saLogoff, saRestart, saShutdown, saLockDown, saHybridDown };

struct TShortcutOptions {
  int Status = 1;  // "prompt": 0 quiet, 1 delay, 2 wait, 3 error, 4 silent
  bool Parallel = false;
  bool NoSplash = true;
  bool ActionChangeable = true;
  TShortcutAction Action = saNone;
  int ErrActions = 0;  // the "erractions" mask
  QString Other;       // the words not recognised, each as " /" and the word
};

// The option text: each switch a blank, "/" and its name (":" and a value),
// in the order prompt, parallel, hide, noaction, the action, erractions, then
// the words not recognised.
QString ShortcutOptionText(const TShortcutOptions& options);
// Reads an option text into Options (the fields it does not name keep their
// values). Words are blank-separated, quotes respected; only words beginning
// with "/" or "-" count. "end", "suspend", "prompt" and "hide", and their
// values, may be shortened to any prefix (case ignored); every other option
// word, or one with a value they do not know, is kept in Other.
void ReadShortcutOptions(const QString& text, TShortcutOptions& options);

// A task file as an item of a command line: in double quotes, a double quote
// inside doubled.
QString QuoteShortcutTask(const QString& taskName);
// The first word of a one-task shortcut: the quoted task, or with AutoTask 0
// or more "#" and that number (0: all automatic backups started by request).
QString ShortcutTargetWord(const QString& taskName, int autoTask);
// The automatic backups a shortcut may start, as the dialog takes them:
// every slot with a task, "N: name" in double quotes, comma-separated.
QString ShortcutAutoTasks(const std::vector<TAutoTask>& autoTasks);

// From this many characters on the command line of several tasks goes to an
// option file.
inline constexpr int kMaxShortcutArgs = 1024;
// The option file of a shortcut: Dir joined with Name, "scopt" added unless
// Name holds a ".".
QString ShortcutOptionFile(const QString& dir, const QString& name);
// The lines of an option file for CmdLine: its items split at blanks, a
// quoted item one line without its quotes. False when an item cannot stand
// on a line of its own as the option-file reader reads it back (a line break,
// a ";", blanks at either end).
bool ShortcutOptionLines(const QString& cmdLine, QStringList& lines);
// Writes Lines as an option file (UTF-8, one a line). A Windows code.
int WriteShortcutOptionFile(const QString& fileName, const QStringList& lines);
