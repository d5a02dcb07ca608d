#pragma once
// Passwords in settings and task files: scrambled with the program's key in
// the printable form, never plain. Plain functions; any thread.
#include <QString>

class TUnicodeIniFile;

// Empty for a missing value or one that does not unscramble.
QString ReadStoredPassword(const TUnicodeIniFile& ini, const QString& section, const QString& ident);
// An empty password is stored as an empty value. Raises EScrambleError for a
// text too long to be scrambled.
void WriteStoredPassword(TUnicodeIniFile& ini, const QString& section, const QString& ident, const QString& password);
