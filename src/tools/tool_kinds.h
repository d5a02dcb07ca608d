#pragma once
// The three kinds of tool task (restore, verify, clean-up) and what differs
// between them where the program treats them alike: their files, captions,
// icons and report texts. Texts are untranslated (Tr at use).
#include <QChar>
#include <QString>

enum TToolKind { tkRestore, tkVerify, tkCleanup };

struct TToolKindInfo {
  const char* Extension;    // "rsj"
  const char* Caption;      // "Restore task": balloon, log header and mail
  const char* LogCaption;   // "Restore files from backup": the log's title and the mail's
  const char* Icon;         // "RIC": the notification icon of a run
  char16_t RunIcon;         // 'R': the notification icon's animation while a run goes on
  const char* MailSubject;  // "Restore on "
  unsigned MissingEvent;    // event id of a listed task file that does not exist
  int OpenCode;             // what an opened task file answers (1, 2, 3)
};
const TToolKindInfo& ToolKindInfo(TToolKind kind);
// The kind whose task files end in the extension of FileName; false for any other.
bool ToolKindOfFile(const QString& fileName, TToolKind& kind);
