#pragma once
// Text conversions of scheduled tasks: the service's date-time and duration
// texts, readable dates, the list texts and interval texts of trigger
// descriptions. No state; any thread (the day and month names come from the
// formats record, not from global settings).
#include <QLocale>
#include <QString>
#include <cstdint>

#include "foundation/date_time.h"
#include "foundation/format.h"

// How dates, times, days and months are shown; the program hands in its own.
// Date and time formats use FormatDateTime's codes.
struct TTaskTextFormats {
  QString ShortDate = QStringLiteral("yyyy-mm-dd");
  QString ShortTime = QStringLiteral("hh:nn");
  QString LongTime = QStringLiteral("hh:nn:ss");
  QLocale Names = QLocale::c();  // long day and month names
};

// Takes the next run of digits from S (skipping what comes before it) and
// removes S up to its end. 0 and an empty S when there is none; 0 for a run
// too long for the result.
int64_t ReadNextNumber(QString& s);

// "yyyy-mm-ddThh:nn:ss" with ":" and "-" whatever the locale; with UseZone,
// "Z" or "+hh:nn"/"-hh:nn", the offset in force at DT itself. Empty for DT < 1.
QString DateTimeToIsoText(TDateTime dt, bool useZone);
// The local date-time of a service text: a text with a zone ("Z", "+01:00")
// is converted to local time. HasZone tells whether text followed the
// seconds. Empty, invalid or unreadable texts give 0 and no zone.
TDateTime IsoTextToDateTime(const QString& s, bool& hasZone);
TDateTime IsoTextToDate(const QString& s);

// Durations of the service ("PT15M", "P1DT1H") in whole seconds. Writing: 0
// gives the empty text. Reading: unreadable texts, weeks, months and years
// give 0, as do totals past the range of the result.
QString SecondsToIsoDuration(int64_t secs);
int64_t IsoDurationToSeconds(const QString& s);
// IsoDurationToSeconds cut to the range of the properties in seconds.
uint32_t DurationSeconds(const QString& s);

// The short date and long time of DT (the time left out at midnight); empty
// before 2000-01-01, which is how the service marks "never".
QString DateTimeToText(TDateTime dt, const TTaskTextFormats& formats);
// The time of day as a short time.
QString TimeToShortText(TDateTime dt, const TTaskTextFormats& formats);

// TryFormat under the names of this layer.
QString TryFormatTask(const QString& fmt, TFormatArgs args);

// The items of the set bits, joined with ", ".
QString DaysOfWeekToText(int mask, const TTaskTextFormats& formats);  // bit 0 Sunday
QString WeeksOfMonthToText(int mask);                                 // "First" .. "Fourth", "Last"
QString DaysOfMonthToText(uint32_t mask);                             // 1 .. 31, bit 31 "Last"
QString MonthsOfYearToText(int mask, const TTaskTextFormats& formats);  // bit 0 January

// "every day", "every 2 hours", "every 15 minutes" ...: the largest whole unit.
QString EveryIntervalToText(int64_t secs);
// The repetition of a trigger: " - After triggered, repeat every 15 minutes
// for a duration of 8 hours"; a duration of 0 is unlimited.
QString RepetitionToText(int64_t intervalSecs, int64_t durationSecs);
