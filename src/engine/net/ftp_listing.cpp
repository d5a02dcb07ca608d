#include "engine/net/ftp_listing.h"

#include <QRegularExpression>

#include "engine/net/net_text.h"
#include "foundation/file_time.h"

namespace {

int MonthOf(const QString& name) {
  static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  for (int i = 0; i < 12; ++i)
    if (name.compare(QLatin1String(kMonths[i]), Qt::CaseInsensitive) == 0) return i + 1;
  return 0;
}

void SetLocalTime(TFtpListItem& item, int year, int month, int day, int hour, int minute) {
  TDateTime date, time;
  if (month && TryEncodeDate(year, month, day, date) && TryEncodeTime(hour, minute, 0, 0, time)) {
    item.ModifiedDate = date + time;
    item.ModifiedDateGMT = FtpLocalToUtc(item.ModifiedDate);
  }
}

// Line with every lone surrogate (a byte of a name that is not UTF-8) as a
// private-use character: the patterns see valid text of the same length, and
// the name is taken from Line at the place they found it.
QString Matchable(const QString& line) {
  QString out = line;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const QChar c = out[i];
    if (c.isHighSurrogate() && i + 1 < out.size() && out[i + 1].isLowSurrogate()) {
      ++i;
    } else if (c.isSurrogate()) {
      out[i] = QChar(0xE000);
    }
  }
  return out;
}

// A listed size: a negative one, or one past the range, is no size.
void SetSize(TFtpListItem& item, const QString& text) {
  bool ok = false;
  const qint64 size = text.toLongLong(&ok);
  item.ValidSize = ok && size >= 0;
  item.Size = item.ValidSize ? size : 0;
}

}  // namespace

TDateTime FtpUtcToLocal(TDateTime utc) {
  FILETIME ft;
  DateTimeToFileTime(utc, ft);
  TDateTime local = 0;
  return FileTimeToLocalDateTime(ft, local) ? local : utc;
}

TDateTime FtpLocalToUtc(TDateTime local) {
  FILETIME ft;
  LocalDateTimeToFileTime(local, ft);
  return FileTimeToDateTimeUtc(ft);
}

bool IsSafeListingName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !HasLineBreakOrNul(name);
}

bool ParseMlsdLine(const QString& line, TFtpListItem& item) {
  // "fact=value;fact=value; name": the name follows the first blank.
  const qsizetype sp = line.indexOf(QLatin1Char(' '));
  if (sp < 0) return false;
  item = TFtpListItem();
  item.Name = line.mid(sp + 1);
  bool haveType = false;
  for (const QString& fact : line.left(sp).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const qsizetype eq = fact.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    const QString key = fact.left(eq).toLower();
    const QString value = fact.mid(eq + 1);
    if (key == QLatin1String("type")) {
      haveType = true;
      const QString v = value.toLower();
      if (v == QLatin1String("file"))
        item.Type = TFtpItemType::File;
      else if (v == QLatin1String("dir") || v == QLatin1String("cdir") || v == QLatin1String("pdir"))
        item.Type = TFtpItemType::Directory;
      else if (v.contains(QLatin1String("slink")))
        item.Type = TFtpItemType::Link;
      else
        item.Type = TFtpItemType::Other;
      if (v == QLatin1String("cdir")) item.Name = QStringLiteral(".");
      if (v == QLatin1String("pdir")) item.Name = QStringLiteral("..");
    } else if (key == QLatin1String("size") || key == QLatin1String("sizd")) {
      SetSize(item, value);
    } else if (key == QLatin1String("modify")) {
      TDateTime utc;
      if (ParseMlsTime(value, utc)) {
        item.ModifiedDateGMT = utc;
        item.ModifiedDate = FtpUtcToLocal(utc);
      }
    }
  }
  return haveType && !item.Name.isEmpty();
}

bool ParseUnixLine(const QString& line, TDateTime now, TFtpListItem& item) {
  // Type and permissions, links, owner, optional group, size (or "major, minor"
  // of a device), then "Mon dd hh:mm" or "Mon dd  yyyy", one blank and the name.
  static const QRegularExpression re(QStringLiteral(
      "^([-dlbcps])[-rwxsStTlL]{9}\\S*\\s+\\d+\\s+\\S+(?:\\s+\\S+)?\\s+(-?\\d+|\\d+,\\s*\\d+)\\s+"
      "([A-Za-z]{3})\\s+(\\d{1,2})\\s+(?:(\\d{1,2}):(\\d{2})|(\\d{4}))\\s(.+)$"));
  const auto m = re.match(Matchable(line));
  if (!m.hasMatch()) return false;
  item = TFtpListItem();
  const QChar kind = m.captured(1)[0];
  if (!m.captured(2).contains(QLatin1Char(','))) SetSize(item, m.captured(2));
  const int month = MonthOf(m.captured(3));
  const int day = m.captured(4).toInt();
  item.Name = line.mid(m.capturedStart(8), m.capturedLength(8));
  int year, hour = 0, minute = 0;
  if (m.captured(7).isEmpty()) {
    hour = m.captured(5).toInt();
    minute = m.captured(6).toInt();
    int mo, d;
    DecodeDate(now, year, mo, d);
    // Without a year the entry lies within the last six months: a date ahead of today is last year's.
    TDateTime candidate;
    if (TryEncodeDate(year, month, day, candidate) && candidate > now + 1) --year;
  } else {
    year = m.captured(7).toInt();
  }
  switch (kind.unicode()) {
    case 'd': item.Type = TFtpItemType::Directory; break;
    case '-': item.Type = TFtpItemType::File; break;
    case 'l': {
      item.Type = TFtpItemType::Link;
      const qsizetype arrow = item.Name.indexOf(QLatin1String(" -> "));
      if (arrow > 0) item.Name = item.Name.left(arrow);
      break;
    }
    default: item.Type = TFtpItemType::Other;
  }
  SetLocalTime(item, year, month, day, hour, minute);
  return true;
}

bool ParseDosLine(const QString& line, TFtpListItem& item) {
  // "MM-DD-YY  hh:mmAM  <DIR>  name" or "MM-DD-YYYY  hh:mm  12345  name".
  static const QRegularExpression re(QStringLiteral(
      "^(\\d{2})-(\\d{2})-(\\d{2}|\\d{4})\\s+(\\d{1,2}):(\\d{2})\\s*([AaPp][Mm])?\\s+(<DIR>|-?\\d+)\\s+(.+)$"));
  const auto m = re.match(Matchable(line));
  if (!m.hasMatch()) return false;
  item = TFtpListItem();
  int year = m.captured(3).toInt();
  if (m.captured(3).size() == 2) year += year < 70 ? 2000 : 1900;
  int hour = m.captured(4).toInt();
  const QString half = m.captured(6).toUpper();
  if (!half.isEmpty()) {
    if (hour < 1 || hour > 12) return false;
    hour = hour % 12 + (half == QLatin1String("PM") ? 12 : 0);
  }
  if (m.captured(7) == QLatin1String("<DIR>")) {
    item.Type = TFtpItemType::Directory;
  } else {
    item.Type = TFtpItemType::File;
    SetSize(item, m.captured(7));
  }
  item.Name = line.mid(m.capturedStart(8), m.capturedLength(8));
  SetLocalTime(item, year, m.captured(1).toInt(), m.captured(2).toInt(), hour, m.captured(5).toInt());
  return true;
}

bool ParseMlsTime(const QString& text, TDateTime& utc) {
  static const QRegularExpression re(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(?:\\.(\\d{1,3}))?$"));
  const auto m = re.match(text.trimmed());
  if (!m.hasMatch()) return false;
  const int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).leftJustified(3, QLatin1Char('0')).toInt();
  return TryEncodeDateTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
                           m.captured(5).toInt(), m.captured(6).toInt(), ms, utc);
}

QString MakeMlsTime(TDateTime utc) {
  // Cut to the whole second, as gzip headers do: a file restored with this
  // time is never later than its original.
  const int64_t ms = DateTimeToMSecs(utc);
  return FormatDateTime(QStringLiteral("yyyymmddhhnnss"), MSecsToDateTime(ms - ((ms % 1000) + 1000) % 1000));
}

QList<TFtpListItem> ParseFtpListing(const QStringList& lines, bool mlsd, TDateTime now, QStringList* refused) {
  QList<TFtpListItem> items;
  for (const QString& raw : lines) {
    QString line = raw;
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    TFtpListItem item;
    const bool ok = mlsd ? ParseMlsdLine(line, item) : ParseUnixLine(line, now, item) || ParseDosLine(line, item);
    if (ok && IsSafeListingName(item.Name))
      items << item;
    else if (ok && refused &&
             (item.Type != TFtpItemType::Directory ||
              (item.Name != QLatin1String(".") && item.Name != QLatin1String(".."))))
      *refused << item.Name;  // a folder's own "." and ".." are no names
  }
  return items;
}
