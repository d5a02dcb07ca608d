#pragma once
// Parsing of directory listings: MLSD facts (RFC 3659) and the Unix "ls -l"
// form of LIST. Lines of another form are skipped.
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "foundation/date_time.h"

enum class TFtpItemType { File, Directory, Link, Other };

struct TFtpListItem {
  QString Name;
  TFtpItemType Type = TFtpItemType::File;
  int64_t Size = 0;
  TDateTime ModifiedDate = 0;  // local time; 0 when the listing has none
  TDateTime ModifiedDateGMT = 0;  // UTC
};

// Now (local time) decides the year of Unix lines that show only month, day and time.
QList<TFtpListItem> ParseFtpListing(const QStringList& lines, bool mlsd, TDateTime now);

// A time of the form YYYYMMDDHHMMSS[.sss] (UTC, as MDTM and MLSD give it); false when malformed.
bool ParseMlsTime(const QString& text, TDateTime& utc);
