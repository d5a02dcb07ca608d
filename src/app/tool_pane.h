#pragma once
// The restore, verify and clean-up sub-pages of the tools page without
// widgets: what differs between the kinds, the information pane of a task
// file read through the kind's own task reader, the list cut, and the
// desktop shortcut of a task file. Main thread.
#include <QString>
#include <QStringList>

#include "tools/tool_kinds.h"

class TProgramIni;
struct TTaskList;
struct TVkSettings;

// What the sub-pages of the kinds differ in; texts untranslated (Tr at use).
struct TToolPageInfo {
  const char* Section;         // "Restore": the task file's section, the log-name rule's
  const char* ListCaption;     // "My restore tasks:"
  const char* ShortcutPrefix;  // "Vk-Rest-"
  const char* Description;     // "Restore: "
  const char* Arguments;       // " /r /h", after the quoted task file
  const char* StartQuestion;   // "Start verify task \"%s\"?"; null: none
  const char* Icon;            // "vaultkeep-restore": the installed icon of its shortcuts
};
const TToolPageInfo& ToolPageInfo(TTaskKind kind);

// The most entries a tool list keeps.
inline constexpr int kToolListMax = 25;

// The information pane of a task file. Exists false: every text empty but
// ModeLabel, which is the kind's label of separated files (none for clean-up).
struct TToolPane {
  bool Exists = false;
  QString Path;       // the task file
  QString Name;       // its name without folder and extension
  QString ModeLabel;  // "Restore from single zip archive:" ...; empty for clean-up
  QString From;       // the backup location, or the FTP address; clean-up: the folder
  QString To;         // restore and verify: the destination or reference; "Orginal source"
  QString Info;       // the lines of the date, filter, overwrite (restore), or the clean-up's parts
  QString LogFile;    // the task's log file
};

// Entry (a list item, or empty) expanded against the task folder with the
// kind's extension, and the pane of that file read by the kind's task
// reader. A file that the reader refuses shows its name and no settings.
TToolPane ReadToolPane(TTaskKind kind, const QString& entry, const TVkSettings& prefs);

// A tool list as its sub-page keeps it: comment lines and empty entries
// dropped, at most kToolListMax entries, and the history made of them.
void CutToolList(TTaskList& list);

// "File", the path in double quotes and "not found!", one a line.
QString FileNotFoundText(const QString& path);

// The program INI's list of Kind.
TTaskList& ToolList(TProgramIni& ini, TTaskKind kind);
// FileName into List at Pos as the list commands add it (see
// TBackupTaskList::AddTask), the list then cut.
void AddToolTask(TTaskList& list, const QString& fileName, int pos);
// The entry Name (relative to the task folder when below it) leaves List.
void RemoveToolTask(TTaskList& list, const QString& fileName);

// The desktop shortcut of TaskFile: "<desktop>/Vk-Rest-NAME.desktop" and kin.
QString ToolShortcutFile(TTaskKind kind, const QString& taskFile);
// Writes it: the program with the quoted task file and the kind's
// arguments, run in the task folder, described by the kind's prefix and the
// name, with the kind's installed icon. The Windows code (0 = success).
int CreateToolShortcut(TTaskKind kind, const QString& taskFile, const QString& program);
