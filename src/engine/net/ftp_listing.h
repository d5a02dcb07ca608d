#pragma once
// Parsing of directory listings: MLSD facts (RFC 3659) and the two forms of
// LIST, Unix "ls -l" lines and DOS/IIS lines ("01-02-24  03:04PM  <DIR>  name").
// Lines of another form, and entries whose name is not a plain file name, are
// skipped. Pure functions; any thread.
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
  bool ValidSize = true;  // false when the line's size is negative or too large (Size 0)
  TDateTime ModifiedDate = 0;  // local time; 0 when the listing has none
  TDateTime ModifiedDateGMT = 0;  // UTC
};

// Now (local time) decides the year of Unix lines that show only month, day and
// time. LIST times are taken as local time, MLSD times as UTC. The entries "."
// and ".." never appear. Refused (may be null) gets the names of lines that parse
// but fail IsSafeListingName, as the server sent them.
QList<TFtpListItem> ParseFtpListing(const QStringList& lines, bool mlsd, TDateTime now,
                                    QStringList* refused = nullptr);

// One line of each form; false when the line is not of that form.
bool ParseMlsdLine(const QString& line, TFtpListItem& item);
bool ParseUnixLine(const QString& line, TDateTime now, TFtpListItem& item);
bool ParseDosLine(const QString& line, TFtpListItem& item);

// A name that may stand for one entry of a local folder: not empty, not "." or
// "..", without '/', CR, LF or NUL. A listing is server input: anything else is refused.
bool IsSafeListingName(const QString& name);

// A time of the form YYYYMMDDHHMMSS[.sss] (UTC, as MDTM and MLSD give it); false when malformed.
bool ParseMlsTime(const QString& text, TDateTime& utc);
// The MLS form of a UTC time: YYYYMMDDHHMMSS.
QString MakeMlsTime(TDateTime utc);
// Between UTC and local time by the rules of the local zone (TZ).
TDateTime FtpUtcToLocal(TDateTime utc);
TDateTime FtpLocalToUtc(TDateTime local);
