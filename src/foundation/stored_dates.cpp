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
  static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
  QRegularExpressionMatch m = re.match(text);
  return m.hasMatch() && TryEncodeDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), value);
}

bool ParseIsoTime(const QString& text, TDateTime& value) {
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

bool ParseLocaleDate(const QString& text, TDateTime& value) {
  const QLocale loc;
  for (QLocale::FormatType f : {QLocale::ShortFormat, QLocale::LongFormat})
    if (FromQDate(loc.toDate(text, f), value)) return true;
  return false;
}

bool ParseLocaleTime(const QString& text, TDateTime& value) {
  const QLocale loc;
  for (QLocale::FormatType f : {QLocale::LongFormat, QLocale::ShortFormat})
    if (FromQTime(loc.toTime(text, f), value)) return true;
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
  TDateTime d, tm = 0;
  const qsizetype blank = t.indexOf(QLatin1Char(' '));
  if (blank < 0 ? ParseIsoDate(t, d) : ParseIsoDate(t.left(blank), d) && ParseIsoTime(t.mid(blank + 1).trimmed(), tm)) {
    value = d + tm;
    return true;
  }
  const QLocale loc;
  for (QLocale::FormatType f : {QLocale::ShortFormat, QLocale::LongFormat}) {
    QDateTime q = loc.toDateTime(t, f);
    if (q.isValid() && FromQDate(q.date(), d) && FromQTime(q.time(), tm)) {
      value = d + tm;
      return true;
    }
  }
  if (ParseLocaleDate(t, d)) {
    value = d;
    return true;
  }
  // The class library wrote the short date and the long time separated by a blank.
  for (qsizetype at = blank; at >= 0; at = t.indexOf(QLatin1Char(' '), at + 1)) {
    if (ParseLocaleDate(t.left(at), d) && ParseLocaleTime(t.mid(at + 1).trimmed(), tm)) {
      value = d + tm;
      return true;
    }
  }
  return false;
}
