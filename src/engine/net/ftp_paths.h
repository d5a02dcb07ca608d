#pragma once
// Helpers for '/'-separated server paths. Pure text functions.
#include <QString>

QString AddFtpPathDelimiter(const QString& path);  // "a" -> "a/"; "" and "a/" unchanged
QString AddFtpLeadingDelimiter(const QString& path);  // "a" -> "/a"; "" -> "/"
QString RemoveFtpPathDelimiter(const QString& path);  // one trailing '/'
// The text after the last of the Delimiters characters (all of Path when none).
QString ExtractFtpFileName(const QString& delimiters, const QString& path);
// The text before the last '\' or '/'; empty when there is none.
QString ExtractFtpDir(const QString& path);
QString AddFtpPath(const QString& dir, const QString& name);  // Dir + "/" + Name, or Name
// With '\' read as '/': the rest of Path after Base when Path starts with Base
// (case-insensitive), else empty.
QString ExtractFtpRelativePath(const QString& base, const QString& path);
bool IsAbsoluteFtpPath(const QString& path);
