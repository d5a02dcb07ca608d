#pragma once
// Keys that the restore, verify and clean-up task files (and the tool
// sections of the program INI) store alike besides those of tool_task.h: the
// network account, the security-copy names and dates. Dates are written
// in ISO form and read as ISO first, then in the locale's form. Plain
// functions; one thread uses a file at a time.
#include <QString>

#include "foundation/date_time.h"
#include "task/sec_settings.h"

class TMemIniFile;
class TUnicodeIniFile;
struct TVkSecCopySettings;

// "BakDirs", "BakFiles", "BakPrefix", "BakSuffix" and the same four "Sync"
// keys. With KeyMeansLeftOut a true "...Dirs"/"...Files" leaves that kind out
// of Selection (default true), else it puts it in (default false). Prefixes
// and suffixes default to the preferences'; the date separators are updated.
void ReadSecCopyKeys(const TMemIniFile& ini, const QString& section, TSecSettings& bak, TSecSettings& sync,
                     const TVkSecCopySettings& prefs, bool keyMeansLeftOut);
void WriteSecCopyKeys(TMemIniFile& ini, const QString& section, const TSecSettings& bak, const TSecSettings& sync,
                      bool keyMeansLeftOut);

// [User] "Username" and "Password" (scrambled); the password is read only
// when a user name is there.
void ReadUserSection(const TUnicodeIniFile& ini, QString& account, QString& password);
// Raises EScrambleError for a password too long to be scrambled.
void WriteUserSection(TUnicodeIniFile& ini, const QString& account, const QString& password);

// The date part of Ident; false (Date untouched) when missing or unreadable.
bool ReadStoredDate(const TMemIniFile& ini, const QString& section, const QString& ident, TDateTime& date);
void WriteStoredDate(TMemIniFile& ini, const QString& section, const QString& ident, TDateTime date);
