#pragma once
// The rules of the external programs dialog: the fields a program record
// opens with and the record stored from them, the command line kept in and
// taken from its history, and the program a command line starts. Plain data;
// any thread.
#include <QString>

#include "task/external_prog.h"

inline constexpr int kProgMaxSeconds = 3600;
inline constexpr int kProgDefaultSeconds = 5;
inline constexpr int kProgMaxExitCode = 255;

// What one program's controls hold.
struct TProgFields {
  bool Active = false;  // the group's tick
  QString Command;
  bool WaitToEnd = true;  // "Wait until program terminates"
  int Seconds = kProgDefaultSeconds;  // "Do not wait more than", 1 to 3600
  bool IgnoreTimeout = false;
  bool AsAdmin = false;
  bool ShowOutput = false;
  int ExitCodeLimit = 1;  // before the backup: 1 to 255
  int Conditions = 0;  // after the backup: the kPost* bits
};

// The fields of a record; Post: the program after the backup.
TProgFields ProgFieldsOf(const TExternalProg& prog, bool post);
// The record stored on OK: an empty command line is switched off; the
// ErrorLevel of the program before holds the limit, after the conditions.
TExternalProg StoreProg(const TProgFields& fields, bool post);

// The command line as its history keeps it: without the enclosing quotes when
// the whole line is one quoted item.
QString HistoryEntryOf(const QString& command);
// The command line a picked history entry gives: quoted when it holds no
// double quote, holds a blank and no argument (no blank followed by "-" or "/").
QString CommandOfHistoryEntry(const QString& entry);
// The file a command line's first item names: absolute, relative to TaskDir
// when it holds a "/" or is a shell script, else found on the search path. Empty when none.
QString ProgramFileOf(const QString& command, const QString& taskDir);
// Whether its program writes to a console: a console program or a shell script.
bool IsConsoleCommand(const QString& command, const QString& taskDir);
// The file chooser's filter index for File: 1 for a shell script, 0 for an
// executable file, else 2 (all files).
int ProgramFilterIndex(const QString& file);
