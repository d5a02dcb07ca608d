#pragma once
// The three kinds of tool task (restore, verify, clean-up) and what differs
// between them where the program treats them alike: their files, captions,
// icons, report texts and the texts of their windows. Texts are
// untranslated (Tr at use).
#include <QChar>
#include <QString>

enum TToolKind { tkRestore, tkVerify, tkCleanup };

struct TToolKindInfo {
  const char* Extension;    // "rsj"
  const char* Caption;      // "Restore task": balloon, log header, mail and the window's mail settings
  const char* LogCaption;   // "Restore files from backup": the log's and the mail's title, the window's caption
  const char* Icon;         // "RIC": the notification icon of a run
  char16_t RunIcon;         // 'R': the notification icon's animation while a run goes on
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
  const char* HelpTopic;     // "vk-restore.html"
};
const TToolKindInfo& ToolKindInfo(TToolKind kind);
// The kind whose task files end in the extension of FileName; false for any other.
bool ToolKindOfFile(const QString& fileName, TToolKind& kind);
