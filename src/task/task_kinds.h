#pragma once
// The kinds of task file (backup, restore, verify, clean-up) and what names
// a kind wherever the program treats its files: the extension, the captions,
// the icons, the command-line switch that runs its files, the name of its
// scheduled tasks, its help page and its log. One table; texts are
// untranslated (Tr at use), names, extensions and switches are never
// translated. Any thread.
#include <QString>
#include <cstdint>

// The tools' three kinds come first, so that their tables are indexed by kind.
enum TTaskKind : uint8_t { tkRestore, tkVerify, tkCleanup, tkBackup };
inline constexpr TTaskKind kTaskKinds[] = {tkBackup, tkRestore, tkVerify, tkCleanup};
inline constexpr TTaskKind kToolKinds[] = {tkRestore, tkVerify, tkCleanup};

// What the log settings dialog edits: a kind's log, the backup's to a server
// apart (it offers other boxes).
enum TLogKind : uint8_t { lkBackup, lkFtpBackup, lkVerify, lkRestore, lkCleanup };

struct TTaskKindInfo {
  const char* Extension;  // "rsj": the task files' extension, without the dot
  const char* Name;       // "Restore": a scheduled task's user data; Name + "-" begins a new one's name
  const char* Caption;    // "Restore task": the balloon, the log header, the mail
  const char* FileType;   // "Restore tasks": the file dialogs' filter
  const char* Switch;     // "restore": the command-line switch that runs the kind's task files
  const char* Icon;       // "RIC": the notification icon of a run
  char16_t RunIcon;       // 'R': the notification icon's animation while a run goes on
  const char* HelpTopic;  // "vk-restore.html"
  TLogKind LogKind;       // the log settings of the kind's tasks
  const char* LogPrefix;  // "R-": the start of a task log's default name
  const char* LogTitle;   // "Settings for Restore log"
};

const TTaskKindInfo& TaskKindInfo(TTaskKind kind);
// ".rsj".
QString TaskFileExt(TTaskKind kind);
// The kind whose task files end in the extension of FileName (in any case);
// false for any other.
bool TaskKindOfFile(const QString& fileName, TTaskKind& kind);
// The same for the tools' kinds only: false for a backup task file too.
bool ToolKindOfFile(const QString& fileName, TTaskKind& kind);
// The kind of a log kind (a backup's to a server is a backup's).
TTaskKind TaskKindOfLog(TLogKind kind);
