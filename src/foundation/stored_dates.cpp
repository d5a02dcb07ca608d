/*
 * Turns dates and times into fixed ISO text and reads them back, trying strict ISO patterns before
 * the formats of the default locale. The readers trim the text, reject an empty one and stop at
 * the first form that fits. Patterns check only the shape; the TryEncode calls decide whether the
 * numbers make a real date or time. A combined value is the sum of a date in whole days and a time
 * as a fraction of a day.
 */
#include "foundation/stored_dates.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace {

QString Two(int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

QString IsoDate(TDateTime dt) {
  int y, m, d;
  DecodeDate(dt, y, m, d);
  return QString::number(y).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') + Two(m) + QLatin1Char('-') + Two(d);
}

QString IsoTime(TDateTime dt) {
  int h, n, s, ms;
  DecodeTime(dt, h, n, s, ms);
  return Two(h) + QLatin1Char(':') + Two(n) + QLatin1Char(':') + Two(s);
}

bool ParseIsoDate(const QString& text, TDateTime& value) {
  // Month and day may have one digit, so "2024-3-5" is read too.
  static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
  QRegularExpressionMatch m = re.match(text);
  return m.hasMatch() && TryEncodeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), value);
}

bool ParseIsoTime(const QString& text, TDateTime& value) {
  // Without seconds the third group is empty and converts to 0: "7:05" is read as 7:05:00.
  static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
  QRegularExpressionMatch m = re.match(text);
  return m.hasMatch() &&
         TryEncodeTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), 0, value);
}

bool FromQDate(const QDate& d, TDateTime& value) {
  return d.isValid() && TryEncodeDate(d.year(), d.month(), d.day(), value);
}

bool FromQTime(const QTime& t, TDateTime& value) {
  return t.isValid() && TryEncodeTime(t.hour(), t.minute(), t.second(), 0, value);
}

// The locale's date formats: the short one with a four-digit year first (as the
// class library wrote it), then as it stands, then the long one.
QStringList DateFormats(const QLocale& loc) {
  QString shortFmt = loc.dateFormat(QLocale::ShortFormat);
  QStringList formats;
  // With "dd.MM.yy" the list starts with "dd.MM.yyyy", which fits texts with a full year. A format
  // that has "yyyy" already is left alone, since the replacement would double it.
  if (!shortFmt.contains(QLatin1String("yyyy"))) formats << QString(shortFmt).replace(QLatin1String("yy"), QLatin1String("yyyy"));
  formats << shortFmt << loc.dateFormat(QLocale::LongFormat);
  return formats;
}

// The locale's time formats without a time-zone part.
QStringList TimeFormats(const QLocale& loc) {
  QStringList formats;
  for (QLocale::FormatType f : {QLocale::LongFormat, QLocale::ShortFormat}) {
    QString fmt = loc.timeFormat(f);
    // "HH:mm:ss t" becomes "HH:mm:ss"; the blank left behind is trimmed below, or it would have to
    // appear in the text as well.
    fmt.remove(QLatin1Char('t'));
    formats << fmt.trimmed();
  }
  return formats;
}

bool ParseLocaleDate(const QString& text, TDateTime& value) {
  const QLocale loc;
  for (const QString& fmt : DateFormats(loc))
    if (FromQDate(loc.toDate(text, fmt), value)) return true;
  return false;
}

bool ParseLocaleTime(const QString& text, TDateTime& value) {
  const QLocale loc;
  for (const QString& fmt : TimeFormats(loc))
    if (FromQTime(loc.toTime(text, fmt), value)) return true;
  return false;
}

}  // namespace

QString DateToStoredText(TDateTime dt) { return IsoDate(dt); }
QString TimeToStoredText(TDateTime dt) { return IsoTime(dt); }
QString DateTimeToStoredText(TDateTime dt) { return IsoDate(dt) + QLatin1Char(' ') + IsoTime(dt); }

bool TryStoredTextToDate(const QString& text, TDateTime& value) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return false;
  return ParseIsoDate(t, value) || ParseLocaleDate(t, value);
}

bool TryStoredTextToTime(const QString& text, TDateTime& value) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return false;
  return ParseIsoTime(t, value) || ParseLocaleTime(t, value);
}

bool TryStoredTextToDateTime(const QString& text, TDateTime& value) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return false;
  // Results are gathered in locals so that value stays untouched on failure, even when only one
  // half could be read. The time starts at 0, which makes a date alone midnight.
  TDateTime d, tm = 0;
  const qsizetype blank = t.indexOf(QLatin1Char(' '));
  // Without a blank the whole text must be a date; with one, both halves must fit. The second trim
  // allows several blanks between them.
  if (blank < 0 ? ParseIsoDate(t, d) : ParseIsoDate(t.left(blank), d) && ParseIsoTime(t.mid(blank + 1).trimmed(), tm)) {
    value = d + tm;
    return true;
  }
  // The whole text is tried as a date before any split, because a long date can contain blanks
  // itself.
  if (ParseLocaleDate(t, d)) {
    value = d;
    return true;
  }
  // The locale's date and time separated by a blank.
  for (qsizetype at = blank; at >= 0; at = t.indexOf(QLatin1Char(' '), at + 1)) {
    if (ParseLocaleDate(t.left(at), d) && ParseLocaleTime(t.mid(at + 1).trimmed(), tm)) {
      value = d + tm;
      return true;
    }
  }
  return false;
}
