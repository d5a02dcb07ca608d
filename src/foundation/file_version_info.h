#pragma once
// The version resource of a program file (our own programs carry one; see
// platform/version_resource.h). Thread-safe.
#include <QString>

struct TFileVersionInfo {
  QString Company;       // "CompanyName"
  QString Description;   // "FileDescription"
  QString Version;       // "FileVersion"
  QString InternalName;  // "InternalName"
  QString Copyright;     // "LegalCopyright"
  QString Comments;      // "Comments"
};

// Clears Info, then fills each field whose key the resource holds (trailing blanks and
// control characters removed). False when FileName has no version resource.
bool ReadFileVersionInfo(const QString& fileName, TFileVersionInfo& info);
// The file's Version without its last dotted part ("6.4.3.2" gives "6.4.3"; a version
// without a dot stays whole); Default when there is no version resource.
QString GetFileVersionText(const QString& fileName, const QString& defaultText);
