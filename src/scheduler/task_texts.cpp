/*
 * Turns date-times and durations of tasks into the service's texts and back, and builds the
 * readable phrases for triggers. Reading works on a copy of the text from which ReadNextNumber
 * takes one number after another, and what cannot be read gives 0 instead of an error. Durations
 * are written unit by unit, without the units that are zero. The phrases for sets of days, weeks
 * and months share JoinBits, and the repetition phrase joins two amounts.
 */
#include "scheduler/task_texts.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>

#include "foundation/translation.h"

int64_t ReadNextNumber(QString& s) {
  qsizetype i = 0;
  while (i < s.size() && !(s[i] >= u'0' && s[i] <= u'9')) ++i;
  if (i == s.size()) {
    s.clear();
    return 0;
  }
  int64_t n = 0;
  // The loop goes on after an overflow so that the whole run of digits leaves the text; the flag
  // then turns the wrapped value into 0.
  bool overflow = false;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i)
    if (__builtin_mul_overflow(n, 10, &n) || __builtin_add_overflow(n, s[i].unicode() - u'0', &n)) overflow = true;
  s.remove(0, i);
  return overflow ? 0 : n;
}

namespace {

// Taken as local time so that Qt can tell the offset from UTC at that very moment; milliseconds
// are dropped.
QDateTime LocalDateTime(TDateTime dt) {
  int y, mo, d, h, mi, s, ms;
  DecodeDate(dt, y, mo, d);
  DecodeTime(dt, h, mi, s, ms);
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// "Z", "+hh:nn", "+hhnn" or "+hh" (and "-"): the offset in seconds east of UTC.
bool ParseZone(QStringView z, int& offset) {
  if (z == u"Z" || z == u"z") {
    offset = 0;
    return true;
  }
  if (z.size() < 3 || (z[0] != u'+' && z[0] != u'-')) return false;
  QString digits = z.mid(1).toString();
  // "+05:30" becomes "0530": 5 hours and 30 minutes, 19800 seconds, and -19800 with a minus sign.
  // Two digits alone mean full hours.
  if (digits.size() == 5 && digits[2] == u':') digits.remove(2, 1);
  if (digits.size() != 2 && digits.size() != 4) return false;
  for (QChar c : digits)
    if (c < u'0' || c > u'9') return false;
  const int h = digits.left(2).toInt(), m = digits.size() == 4 ? digits.mid(2).toInt() : 0;
  if (h > 23 || m > 59) return false;
  offset = (h * 3600 + m * 60) * (z[0] == u'-' ? -1 : 1);
  return true;
}

QString TwoDigits(int64_t v) { return QString::number(v).rightJustified(2, u'0'); }

}  // namespace

QString DateTimeToIsoText(TDateTime dt, bool useZone) {
  if (dt < 1) return {};
  int y, mo, d, h, mi, s, ms;
  DecodeDate(dt, y, mo, d);
  DecodeTime(dt, h, mi, s, ms);
  QString text = QString::number(y).rightJustified(4, u'0') + u'-' + TwoDigits(mo) + u'-' + TwoDigits(d) + u'T' +
                 TwoDigits(h) + u':' + TwoDigits(mi) + u':' + TwoDigits(s);
  if (useZone) {
    // The offset is asked of the date itself, not of today, so a summer date keeps summer time
    // when written in winter.
    const int offset = LocalDateTime(dt).offsetFromUtc();
    if (offset == 0) {
      text += u'Z';
    } else {
      // The sign is taken off first because division and remainder would both carry it: -12600
      // becomes 12600, then "-03:30".
      const int a = offset < 0 ? -offset : offset;
      text += (offset < 0 ? u'-' : u'+') + TwoDigits(a / 3600) + u':' + TwoDigits(a % 3600 / 60);
    }
  }
  return text;
}

TDateTime IsoTextToDateTime(const QString& s, bool& hasZone) {
  hasZone = false;
  if (s.isEmpty()) return 0;
  QString rest = s;
  int64_t parts[6];
  // Separators are not checked: "2024-03-05T07:08:09+01:00" gives 2024, 3, 5, 7, 8, 9 and leaves
  // "+01:00". Missing numbers read as 0, so a date alone means midnight.
  for (int64_t& part : parts) part = ReadNextNumber(rest);
  // Larger numbers are refused here because the casts to int below could turn them into valid
  // ones.
  for (int64_t part : parts)
    if (part > 9999) return 0;
  TDateTime dt;
  if (!TryEncodeDateTime(int(parts[0]), int(parts[1]), int(parts[2]), int(parts[3]), int(parts[4]), int(parts[5]), 0,
                         dt))
    return 0;
  // Fractions of a second are dropped; what follows is the zone.
  if (rest.startsWith(u'.')) {
    qsizetype i = 1;
    while (i < rest.size() && rest[i] >= u'0' && rest[i] <= u'9') ++i;
    rest.remove(0, i);
  }
  // Set for whatever text is left, even one ParseZone cannot read; the time then stays as written.
  hasZone = !rest.isEmpty();
  int offset;
  if (hasZone && ParseZone(rest, offset)) {
    const QDateTime local = QDateTime(QDate(int(parts[0]), int(parts[1]), int(parts[2])),
                                      QTime(int(parts[3]), int(parts[4]), int(parts[5])), Qt::OffsetFromUTC, offset)
                                .toLocalTime();
    TDateTime converted;
    if (TryEncodeDateTime(local.date().year(), local.date().month(), local.date().day(), local.time().hour(),
                          local.time().minute(), local.time().second(), 0, converted))
      dt = converted;
  }
  return dt;
}

TDateTime IsoTextToDate(const QString& s) {
  bool hasZone;
  // The time of day stays in the result; only the zone flag is dropped.
  return IsoTextToDateTime(s, hasZone);
}

QString SecondsToIsoDuration(int64_t secs) {
  if (secs <= 0) return {};
  // 90061 seconds are 1 day and a rest of 3661, written "P1DT1H1M1S"; 86400 leaves no rest and
  // gives "P1D" without the "T".
  const int64_t days = secs / 86400, rest = secs % 86400;
  QString text = QStringLiteral("P");
  if (days > 0) text += QString::number(days) + u'D';
  if (rest > 0) {
    text += u'T';
    if (rest >= 3600) text += QString::number(rest / 3600) + u'H';
    if (rest % 3600 >= 60) text += QString::number(rest % 3600 / 60) + u'M';
    if (rest % 60 > 0) text += QString::number(rest % 60) + u'S';
  }
  return text;
}

int64_t IsoDurationToSeconds(const QString& s) {
  if (!s.startsWith(u'P', Qt::CaseInsensitive)) return 0;
  QString rest = s.mid(1);
  int64_t total = 0;
  bool inTime = false;
  while (!rest.isEmpty()) {
    if (!inTime && (rest[0] == u'T' || rest[0] == u't')) {
      // From here on "M" means minutes; before the "T" it would mean months and make the result 0.
      inTime = true;
      rest.remove(0, 1);
      continue;
    }
    const int64_t n = ReadNextNumber(rest);
    if (rest.isEmpty()) break;
    const char16_t unit = rest[0].toUpper().unicode();
    rest.remove(0, 1);
    int64_t factor = 0;
    if (!inTime) {
      if (unit != u'D') return 0;  // years, months and weeks have no fixed length
      factor = 86400;
    } else if (unit == u'H') {
      factor = 3600;
    } else if (unit == u'M') {
      factor = 60;
    } else if (unit == u'S') {
      factor = 1;
    }
    int64_t part;
    if (__builtin_mul_overflow(n, factor, &part) || __builtin_add_overflow(total, part, &total)) return 0;
  }
  return total;
}

uint32_t DurationSeconds(const QString& s) {
  // Cut before the cast, which would otherwise wrap: 4294967296 would come out as 0.
  return uint32_t(std::min<int64_t>(IsoDurationToSeconds(s), UINT32_MAX));
}

QString DateTimeToText(TDateTime dt, const TTaskTextFormats& formats) {
  if (dt < EncodeDate(2000, 1, 1)) return {};
  int h, mi, s, ms;
  DecodeTime(dt, h, mi, s, ms);
  if (h == 0 && mi == 0 && s == 0 && ms == 0) return FormatDateTime(formats.ShortDate, dt);
  return FormatDateTime(formats.ShortDate + u' ' + formats.LongTime, dt);
}

QString TimeToShortText(TDateTime dt, const TTaskTextFormats& formats) {
  return FormatDateTime(formats.ShortTime, dt);
}

QString TryFormatTask(const QString& fmt, TFormatArgs args) { return TryFormat(fmt, args); }

namespace {

// Items come in the order of their bits, and bits from the given count on are ignored; a mask of 0
// gives an empty text.
QString JoinBits(uint32_t mask, int bits, const auto& item) {
  QStringList items;
  for (int i = 0; i < bits; ++i)
    if (mask & (1u << i)) items << item(i);
  return items.join(QStringLiteral(", "));
}

}  // namespace

// A mask of 42 has bits 1, 3 and 5 set: "Monday, Wednesday, Friday" with the default names.
QString DaysOfWeekToText(int mask, const TTaskTextFormats& formats) {
  // Bit 0 is Sunday, Qt's day 7.
  return JoinBits(uint32_t(mask), 7, [&](int i) { return formats.Names.dayName(i == 0 ? 7 : i, QLocale::LongFormat); });
}

QString WeeksOfMonthToText(int mask) {
  static const char* const kWeeks[] = {N_("First"), N_("Second"), N_("Third"), N_("Fourth"), N_("Last")};
  return JoinBits(uint32_t(mask), 5, [](int i) { return Tr(kWeeks[i]); });
}

QString DaysOfMonthToText(uint32_t mask) {
  return JoinBits(mask, 32, [](int i) { return i == 31 ? Tr("Last") : QString::number(i + 1); });
}

QString MonthsOfYearToText(int mask, const TTaskTextFormats& formats) {
  return JoinBits(uint32_t(mask), 12, [&](int i) { return formats.Names.monthName(i + 1, QLocale::LongFormat); });
}

QString EveryIntervalToText(int64_t secs) {
  if (secs >= 86400) return FormatPlural(Tr("every day"), Tr("every %u days"), secs / 86400);
  // What is left below the chosen unit is not shown: 5400 seconds are 1 hour and 30 minutes and
  // read "every hour".
  const int64_t h = secs / 3600, m = secs % 3600 / 60;
  if (h > 0) return FormatPlural(Tr("every hour"), Tr("every %u hours"), h);
  if (m > 0) return FormatPlural(Tr("every minute"), Tr("every %u minutes"), m);
  return FormatPlural(Tr("every second"), Tr("every %u seconds"), secs % 60);
}

namespace {

// The amount in its largest whole unit; one is "hour" when Bare, else "1 hour".
QString AmountText(int64_t secs, bool bare) {
  if (secs >= 86400) return FormatPlural(bare ? Tr("day") : Tr("1 day"), Tr("%u days"), secs / 86400);
  if (secs >= 3600) return FormatPlural(bare ? Tr("hour") : Tr("1 hour"), Tr("%u hours"), secs / 3600);
  if (secs >= 60) return FormatPlural(bare ? Tr("minute") : Tr("1 minute"), Tr("%u minutes"), secs / 60);
  return FormatPlural(bare ? Tr("second") : Tr("1 second"), Tr("%u seconds"), secs);
}

}  // namespace

QString RepetitionToText(int64_t intervalSecs, int64_t durationSecs) {
  // The placeholders are numbered, so a translation may name the duration before the interval. The
  // interval is bare, as "every hour" needs no "1", while the duration keeps it.
  return TryFormatTask(Tr(" - After triggered, repeat every %0:s for a duration of %1:s"),
                       {AmountText(intervalSecs, true),
                        durationSecs > 0 ? AmountText(durationSecs, false) : Tr("an unlimited time")});
}
