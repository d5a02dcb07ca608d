#include "engine/net/ftp_listing.h"

#include <QRegularExpression>

#include "foundation/file_time.h"

namespace {
TDateTime UtcToLocal(TDateTime utc) {
  FILETIME ft;
  DateTimeToFileTime(utc, ft);
  TDateTime local = 0;
  return FileTimeToLocalDateTime(ft, local) ? local : utc;
}

TDateTime LocalToUtc(TDateTime local) {
  FILETIME ft;
  LocalDateTimeToFileTime(local, ft);
  return FileTimeToDateTimeUtc(ft);
}

bool ParseMlsdLine(const QString& line, TFtpListItem& item) {
  // "fact=value;fact=value; name": the name follows the first blank.
  qsizetype sp = line.indexOf(QLatin1Char(' '));
  if (sp < 0) return false;
  item = TFtpListItem();
  item.Name = line.mid(sp + 1);
  bool haveType = false;
  for (const QString& fact : line.left(sp).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    qsizetype eq = fact.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    QString key = fact.left(eq).toLower();
    QString value = fact.mid(eq + 1);
    if (key == QLatin1String("type")) {
      haveType = true;
      QString v = value.toLower();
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
      item.Size = value.toLongLong();
    } else if (key == QLatin1String("modify")) {
      TDateTime utc;
      if (ParseMlsTime(value, utc)) {
        item.ModifiedDateGMT = utc;
        item.ModifiedDate = UtcToLocal(utc);
      }
    }
  }
  return haveType && !item.Name.isEmpty();
}

int MonthOf(const QString& name) {
  static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  for (int i = 0; i < 12; ++i)
    if (name.compare(QLatin1String(kMonths[i]), Qt::CaseInsensitive) == 0) return i + 1;
  return 0;
}

bool ParseUnixLine(const QString& line, TDateTime now, TFtpListItem& item) {
  static const QRegularExpression re(QStringLiteral(
      "^([-dlbcps])[-rwxsStTlL]{9}\\S*\\s+\\d+\\s+\\S+(?:\\s+\\S+)?\\s+(\\d+)\\s+"
      "([A-Za-z]{3})\\s+(\\d{1,2})\\s+(\\d{1,2}):(\\d{2}|\\d{4})\\s(.+)$"));
  static const QRegularExpression reYear(QStringLiteral(
      "^([-dlbcps])[-rwxsStTlL]{9}\\S*\\s+\\d+\\s+\\S+(?:\\s+\\S+)?\\s+(\\d+)\\s+"
      "([A-Za-z]{3})\\s+(\\d{1,2})\\s+(\\d{4})\\s(.+)$"));
  item = TFtpListItem();
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  QChar kind;
  auto m = re.match(line);
  if (m.hasMatch() && m.captured(6).size() == 2) {
    kind = m.captured(1)[0];
    item.Size = m.captured(2).toLongLong();
    month = MonthOf(m.captured(3));
    day = m.captured(4).toInt();
    hour = m.captured(5).toInt();
    minute = m.captured(6).toInt();
    item.Name = m.captured(7);
    int y, mo, d;
    DecodeDate(now, y, mo, d);
    year = y;
    // Without a year the entry lies within the last six months: a date ahead of today is last year's.
    TDateTime candidate;
    if (TryEncodeDate(year, month, day, candidate) && candidate > now + 1) --year;
  } else {
    auto my = reYear.match(line);
    if (!my.hasMatch()) return false;
    kind = my.captured(1)[0];
    item.Size = my.captured(2).toLongLong();
    month = MonthOf(my.captured(3));
    day = my.captured(4).toInt();
    year = my.captured(5).toInt();
    item.Name = my.captured(6);
  }
  if (kind == QLatin1Char('d'))
    item.Type = TFtpItemType::Directory;
  else if (kind == QLatin1Char('l')) {
    item.Type = TFtpItemType::Link;
    qsizetype arrow = item.Name.indexOf(QLatin1String(" -> "));
    if (arrow > 0) item.Name = item.Name.left(arrow);
  } else if (kind == QLatin1Char('-'))
    item.Type = TFtpItemType::File;
  else
    item.Type = TFtpItemType::Other;
  TDateTime date, time;
  if (month && TryEncodeDate(year, month, day, date) && TryEncodeTime(hour, minute, 0, 0, time)) {
    item.ModifiedDate = date + time;
    item.ModifiedDateGMT = LocalToUtc(item.ModifiedDate);
  }
  return true;
}
}  // namespace

bool ParseMlsTime(const QString& text, TDateTime& utc) {
  static const QRegularExpression re(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(?:\\.(\\d{1,3}))?$"));
  auto m = re.match(text.trimmed());
  if (!m.hasMatch()) return false;
  int ms = m.captured(7).isEmpty() ? 0 : m.captured(7).leftJustified(3, QLatin1Char('0')).toInt();
  return TryEncodeDateTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
                           m.captured(5).toInt(), m.captured(6).toInt(), ms, utc);
}

QList<TFtpListItem> ParseFtpListing(const QStringList& lines, bool mlsd, TDateTime now) {
  QList<TFtpListItem> items;
  for (const QString& line : lines) {
    TFtpListItem item;
    if (mlsd ? ParseMlsdLine(line, item) : ParseUnixLine(line, now, item)) items << item;
  }
  return items;
}
