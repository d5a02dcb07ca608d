#pragma once
// A file's version record: the six texts a version resource holds.
#include <QString>

struct TFileVersionInfo {
  QString Company;
  QString Description;
  QString Version;       // four dotted numbers, "6.4.3.2"
  QString InternalName;  // the program's display name
  QString Copyright;
  QString Comments;
};
