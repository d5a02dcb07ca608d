#pragma once
// What differs between the three tool kinds (restore, verify, clean-up)
// beyond the kind itself (src/task/task_kinds.h: files, captions, icons,
// switches, help): their report texts and the texts of their windows.
// Texts are untranslated (Tr at use).
#include <QString>

#include "task/task_kinds.h"

struct TToolKindInfo {
  const char* LogCaption;   // "Restore files from backup": the log's and the mail's title, the window's caption
  const char* MailSubject;  // "Restore on "
  unsigned MissingEvent;    // event id of a listed task file that does not exist
  int OpenCode;             // what an opened task file answers (1, 2, 3)
  // The window's texts.
  const char* LoadTitle;     // "Load restore task"
  const char* SaveTitle;     // "Save restore task": also the save question of an unsaved task
  const char* SaveAsHint;    // "Save restore task as new file"
  const char* TaskFilter;    // "Restore tasks|*.%s"
  const char* DestTitle;     // the folder picker of the second folder
  const char* SourceTitle;   // the folder picker of the location
  const char* ZipTitle;      // the archive chooser of one zip archive; null: no zip layouts
  const char* ZipDirTitle;   // the archive chooser of zip archives per folder
  bool SourceAsks;           // the location's picker asks for a missing volume and shows hidden entries
  const char* AccountTitle;  // "Restore files": the network account dialog
  const char* PasswordHint;  // the fixed password's button; empty: none
};
// Kind is one of the tool kinds.
const TToolKindInfo& ToolKindInfo(TTaskKind kind);
