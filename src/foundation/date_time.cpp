#include "foundation/date_time.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <ctime>

namespace {

constexpr int64_t kDaysFrom1970To1899 = -25569;  // 1899-12-30 relative to 1970-01-01
constexpr int64_t kMSecsPerDayInt = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yy + (m <= 2));
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

TClock& ClockSlot() {
  static TClock clock;
  return clock;
}

TEpochClock& EpochClockSlot() {
  static TEpochClock clock;
  return clock;
}

TDateTime LocalDateTimeOf(const struct timespec& ts) {
  struct tm lt;
  localtime_r(&ts.tv_sec, &lt);
  return EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min,
                        lt.tm_sec, int(ts.tv_nsec / 1000000));
}

TDateTime SystemNow() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return LocalDateTimeOf(ts);
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& dt) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  dt = double(DaysFromCivil(year, unsigned(month), unsigned(day)) - kDaysFrom1970To1899);
  return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& t) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
    return false;
  t = (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / kMSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime dt = 0;
  return TryEncodeDate(year, month, day, dt) ? dt : 0;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime t = 0;
  return TryEncodeTime(hour, min, sec, msec, t) ? t : 0;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& dt) {
  TDateTime d, t;
  if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, min, sec, msec, t)) return false;
  dt = d >= 0 ? d + t : d - t;
  return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
  TDateTime dt = 0;
  return TryEncodeDateTime(year, month, day, hour, min, sec, msec, dt) ? dt : 0;
}

int64_t DateTimeToMSecs(TDateTime dt) {
  double whole = std::trunc(dt);
  int64_t day = int64_t(whole);
  int64_t ms = std::llround(std::fabs(dt - whole) * kMSecsPerDay);
  return day * kMSecsPerDayInt + ms;  // a rounded 24:00 carries into the next day
}

TDateTime MSecsToDateTime(int64_t msecs) {
  int64_t day = FloorDiv(msecs, kMSecsPerDayInt);
  double frac = double(msecs - day * kMSecsPerDayInt) / kMSecsPerDay;
  return day >= 0 ? double(day) + frac : double(day) - frac;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
  int64_t days = FloorDiv(DateTimeToMSecs(dt), kMSecsPerDayInt);
  CivilFromDays(days + kDaysFrom1970To1899, year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
  int64_t ms = DateTimeToMSecs(dt);
  ms -= FloorDiv(ms, kMSecsPerDayInt) * kMSecsPerDayInt;
  msec = int(ms % 1000);
  ms /= 1000;
  sec = int(ms % 60);
  ms /= 60;
  min = int(ms % 60);
  hour = int(ms / 60);
}

QDate ToQDate(TDateTime dt) {
  int y = 0, m = 0, d = 0;
  DecodeDate(dt, y, m, d);
  return QDate(y, m, d);
}

QTime ToQTime(TDateTime dt) {
  int h = 0, n = 0, s = 0, ms = 0;
  DecodeTime(dt, h, n, s, ms);
  return QTime(h, n, s, ms);
}

QDateTime ToQDateTime(TDateTime dt) { return QDateTime(ToQDate(dt), ToQTime(dt)); }

TDateTime FromQDate(const QDate& date) { return EncodeDate(date.year(), date.month(), date.day()); }

TDateTime FromQDateTime(const QDateTime& dt) {
  const QDate d = dt.date();
  const QTime t = dt.time();
  return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

int DayOfWeek(TDateTime dt) {
  int64_t days = FloorDiv(DateTimeToMSecs(dt), kMSecsPerDayInt);
  // 1899-12-30 was a Saturday (7).
  int64_t r = (days + 6) % 7;
  if (r < 0) r += 7;
  return int(r) + 1;
}

TDateTime Now() {
  if (ClockSlot()) return ClockSlot()();
  if (EpochClockSlot()) {
    const int64_t ms = EpochClockSlot()();
    const struct timespec ts{time_t(FloorDiv(ms, 1000)), long(ms - FloorDiv(ms, 1000) * 1000) * 1000000};
    return LocalDateTimeOf(ts);
  }
  return SystemNow();
}

int64_t NowEpochMs() {
  if (EpochClockSlot()) return EpochClockSlot()();
  if (ClockSlot()) return ToQDateTime(ClockSlot()()).toMSecsSinceEpoch();
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SetEpochClock(TEpochClock clock) { EpochClockSlot() = std::move(clock); }

TDateTime Date() { return std::trunc(Now()); }

TDateTime NowUtc() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) / 86400.0 + kUnixEpochDateTime + double(ts.tv_nsec / 1000000) / kMSecsPerDay;
}

void SetClock(TClock clock) { ClockSlot() = std::move(clock); }

QString FormatDateTime(const QString& fmt, TDateTime dt) {
  int y, mo, d, h, mi, s, ms;
  DecodeDate(dt, y, mo, d);
  DecodeTime(dt, h, mi, s, ms);
  QLocale loc = QLocale();
  QString out;
  auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
  bool lastWasHour = false;
  // With an am/pm specifier anywhere, hours are shown on the 12-hour clock.
  const QString lower = fmt.toLower();
  const bool twelve = lower.contains(QLatin1String("am/pm")) || lower.contains(QLatin1String("a/p"));
  qsizetype i = 0;
  const qsizetype n = fmt.size();
  auto run = [&](QChar c) {
    qsizetype j = i;
    while (j < n && fmt[j].toLower() == c) ++j;
    return j - i;
  };
  while (i < n) {
    QChar c = fmt[i];
    QChar lc = c.toLower();
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      qsizetype j = fmt.indexOf(c, i + 1);
      if (j < 0) j = n;
      out += fmt.mid(i + 1, j - i - 1);
      i = j + 1;
      continue;
    }
    if (lower.mid(i, 5) == QLatin1String("am/pm")) {
      out += h < 12 ? QStringLiteral("am") : QStringLiteral("pm");
      if (fmt.mid(i, 5) == QLatin1String("AM/PM")) out = out.left(out.size() - 2) + (h < 12 ? "AM" : "PM");
      i += 5;
      continue;
    }
    if (lower.mid(i, 3) == QLatin1String("a/p")) {
      out += h < 12 ? QLatin1Char(c.isUpper() ? 'A' : 'a') : QLatin1Char(c.isUpper() ? 'P' : 'p');
      i += 3;
      continue;
    }
    qsizetype r = run(lc);
    switch (lc.unicode()) {
      case 'y':
        out += r <= 2 ? two(y % 100) : QString::number(y).rightJustified(4, QLatin1Char('0'));
        lastWasHour = false;
        break;
      case 'm':
        if (lastWasHour && r <= 2) {
          out += r == 1 ? QString::number(mi) : two(mi);
        } else if (r == 1) out += QString::number(mo);
        else if (r == 2) out += two(mo);
        else if (r == 3) out += loc.monthName(mo, QLocale::ShortFormat);
        else out += loc.monthName(mo, QLocale::LongFormat);
        lastWasHour = false;
        break;
      case 'd': {
        int dow = DayOfWeek(dt);  // 1 = Sunday
        int qtDay = dow == 1 ? 7 : dow - 1;
        if (r == 1) out += QString::number(d);
        else if (r == 2) out += two(d);
        else if (r == 3) out += loc.dayName(qtDay, QLocale::ShortFormat);
        else if (r == 4) out += loc.dayName(qtDay, QLocale::LongFormat);
        else if (r == 5) out += DateToStr(dt);
        else out += loc.toString(QDate(y, mo, d), QLocale::LongFormat);
        lastWasHour = false;
        break;
      }
      case 'h': {
        int hh = h;
        if (twelve) {
          hh = h % 12;
          if (hh == 0) hh = 12;
        }
        out += r == 1 ? QString::number(hh) : two(hh);
        lastWasHour = true;
        i += r;
        continue;
      }
      case 'n':
        out += r == 1 ? QString::number(mi) : two(mi);
        lastWasHour = false;
        break;
      case 's':
        out += r == 1 ? QString::number(s) : two(s);
        lastWasHour = false;
        break;
      case 'z':
        out += r >= 3 ? QString::number(ms).rightJustified(3, QLatin1Char('0')) : QString::number(ms);
        lastWasHour = false;
        break;
      case 'c':
        out += DateTimeToStr(dt);
        r = 1;
        break;
      case 't':
        out += r == 1 ? FormatDateTime(QStringLiteral("hh:nn"), dt) : TimeToStr(dt);
        break;
      case '/':
        out += loc.dateFormat(QLocale::ShortFormat).contains(QLatin1Char('.')) ? QStringLiteral(".") : QStringLiteral("/");
        r = 1;
        break;
      default:
        out += c;
        r = 1;
        if (c != QLatin1Char(':') && c != QLatin1Char(' ')) lastWasHour = false;
        break;
    }
    // Runs longer than a specifier takes repeat it (yyyyyy is yyyy then yy).
    if ((lc == QLatin1Char('y') && r > 4) || (lc == QLatin1Char('m') && r > 4) || (lc == QLatin1Char('d') && r > 6) ||
        ((lc == QLatin1Char('n') || lc == QLatin1Char('s')) && r > 2) || (lc == QLatin1Char('z') && r > 3)) {
      qsizetype used = lc == QLatin1Char('y') ? 4 : lc == QLatin1Char('m') ? 4 : lc == QLatin1Char('d') ? 6 : lc == QLatin1Char('z') ? 3 : 2;
      i += used;
      continue;
    }
    i += r;
  }
  return out;
}

QString DateToStr(TDateTime dt) {
  int y, m, d;
  DecodeDate(dt, y, m, d);
  return QLocale().toString(QDate(y, m, d), QLocale::ShortFormat);
}

QString TimeToStr(TDateTime dt) {
  int h, mi, s, ms;
  DecodeTime(dt, h, mi, s, ms);
  return QLocale().toString(QTime(h, mi, s), QStringLiteral("HH:mm:ss"));
}

QString DateTimeToStr(TDateTime dt) { return DateToStr(dt) + QLatin1Char(' ') + TimeToStr(dt); }
