#pragma once
// Keys that the restore, verify and clean-up task files (and the tool
// sections of the program INI) store alike: the network account, the mail
// mode, the name filter, the security-copy names and dates. Dates are written
// in ISO form and read as ISO first, then in the locale's form. Plain
// functions; one thread uses a file at a time.
#include <QString>

#include "foundation/date_time.h"
#include "foundation/text_filter.h"
#include "task/mail_data.h"
#include "task/sec_settings.h"

class TMemIniFile;
class TUnicodeIniFile;
struct TVkSecCopySettings;

// A name filter as plain data: regular expression or mask list, and its mode.
struct TFilterKeys {
  bool Regular = false;
  TFilterMode Mode = fmOff;
  QString Text;  // empty: the filter's match-all text
  bool operator==(const TFilterKeys&) const = default;
};

// "Regular", "FilterMode", "Filter" of Section over Keys. A text that the file
// filter refuses leaves Keys as they were.
void ReadFilterKeys(const TMemIniFile& ini, const QString& section, TFilterKeys& keys);
void WriteFilterKeys(TMemIniFile& ini, const QString& section, const TFilterKeys& keys);
// Filter := Keys; false (Filter holding match-all) when the text is refused.
bool ApplyFilterKeys(TTextFilter& filter, const TFilterKeys& keys);

// "BakDirs", "BakFiles", "BakPrefix", "BakSuffix" and the same four "Sync"
// keys. With KeyMeansLeftOut a true "...Dirs"/"...Files" leaves that kind out
// of Selection (default true), else it puts it in (default false). Prefixes
// and suffixes default to the preferences'; the date separators are updated.
void ReadSecCopyKeys(const TMemIniFile& ini, const QString& section, TSecSettings& bak, TSecSettings& sync,
                     const TVkSecCopySettings& prefs, bool keyMeansLeftOut);
void WriteSecCopyKeys(TMemIniFile& ini, const QString& section, const TSecSettings& bak, const TSecSettings& sync,
                      bool keyMeansLeftOut);

// "SendMail" of Section as a mail mode: kept only when Mail names an SMTP
// server and recipients, else mmNone.
TMailMode ReadTaskMailMode(const TMemIniFile& ini, const QString& section, const TMailData& mail);

// [User] "Username" and "Password" (scrambled); the password is read only
// when a user name is there.
void ReadUserSection(const TUnicodeIniFile& ini, QString& account, QString& password);
// Raises EScrambleError for a password too long to be scrambled.
void WriteUserSection(TUnicodeIniFile& ini, const QString& account, const QString& password);

// The date part of Ident; false (Date untouched) when missing or unreadable.
bool ReadStoredDate(const TMemIniFile& ini, const QString& section, const QString& ident, TDateTime& date);
void WriteStoredDate(TMemIniFile& ini, const QString& section, const QString& ident, TDateTime date);
