#pragma once
// TDateTime: days since 1899-12-30 as a double, the fraction the time of day.
// Local time unless a function says otherwise.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

using TDateTime = double;

constexpr TDateTime kUnixEpochDateTime = 25569.0;  // 1970-01-01
constexpr double kMSecsPerDay = 86400000.0;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Date and time parts; false for values out of range (years 1..9999).
bool TryEncodeDate(int year, int month, int day, TDateTime& dt);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& t);
// As above, but return 0 for invalid parts.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
// Date + time, with the class library's rule for dates before 1899-12-30.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& dt);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime dt);

// The values of the windows' date and time inputs, as DecodeDate and
// DecodeTime read them (milliseconds kept), and back.
QDate ToQDate(TDateTime dt);
QTime ToQTime(TDateTime dt);
QDateTime ToQDateTime(TDateTime dt);
TDateTime FromQDate(const QDate& date);
TDateTime FromQDateTime(const QDateTime& dt);

// Milliseconds since 0001-01-01 for exact arithmetic; the inverse.
int64_t DateTimeToMSecs(TDateTime dt);
TDateTime MSecsToDateTime(int64_t msecs);

// The clock: local now and today. Tests replace it with SetClock.
using TClock = std::function<TDateTime()>;
TDateTime Now();
TDateTime Date();
TDateTime NowUtc();
// Replaces the clock (an empty function restores the system clock). Not thread-safe:
// call it before threads that read the clock start.
void SetClock(TClock clock);
// Now as an instant, milliseconds since 1970-01-01 UTC: what decides when
// something is due, since a local time of the night the clocks go back occurs
// twice. SetEpochClock replaces it, and Now() then reads its local time; under
// a clock set with SetClock it is the instant of that local time.
using TEpochClock = std::function<int64_t()>;
int64_t NowEpochMs();
void SetEpochClock(TEpochClock clock);

// The class library's FormatDateTime for: yyyy yy mmmm mmm mm m dddd ddd dd d
// hh h nn n ss s zzz z c ddddd t tt am/pm a/p, '...' and "..." literals, "/" and ":".
// "m"/"mm" right after an hour gives minutes. Month and day names come from the locale.
QString FormatDateTime(const QString& fmt, TDateTime dt);
// The locale's short date and long time.
QString DateTimeToStr(TDateTime dt);
QString DateToStr(TDateTime dt);
QString TimeToStr(TDateTime dt);
