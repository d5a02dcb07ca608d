#pragma once
// Numbers, sizes, counts and dates as the program shows them. Sizes follow the
// preference DecimalSizes handed in; the separators of numbers come from
// NumberLocale (the language in use), names of days from the default QLocale.
// Main thread (reads the locale formats).
#include <QString>
#include <cstdint>

#include "foundation/date_time.h"

struct TVkLogSettings;

// "512 B", "1.50 KiB", "15.3 MB", "120 GB": units of 1000 with DecimalSizes of
// Prefs, else of 1024; DropWhole leaves out the decimals of a whole value.
QString SizeToText(bool dropWhole, int64_t bytes, const TVkLogSettings& prefs);
// "No files", "1 file", "%u files" (grouped digits from 10000 on); InParens: " (...)".
QString FileCountText(int64_t n, bool inParens);
// "%u of %u files copied (%s of %s)".
QString CopiedFilesText(int64_t copied, int64_t total, int64_t copiedBytes, int64_t totalBytes,
                        const TVkLogSettings& prefs);
// "no ", "1st ", "2nd ", "3rd ", else N + "th ".
QString OrdinalText(int n);
// "yyyy-mm-dd hh:nn:ss"; "Invalid timestamp" outside 1899-12-31 .. 2499-12-31.
QString TimestampToText(TDateTime t);
// DateFmtShort + " " + TimeFmtShort; empty before 2000-01-01.
QString DateTimeToShortText(TDateTime t);
// " ; yyyy-mm-dd" after a date stored as a number; empty for T <= 0.
QString IniDateComment(TDateTime t);
// Short day names of the set bits (bit 0 Monday .. bit 6 Sunday), joined by ",".
QString WeekdaysToText(int days);
// The locale's names of ISO weekday Day (1 Monday .. 7 Sunday); empty outside.
QString LongDayName(int day);
QString ShortDayName(int day);
// -1, 0 or 1 as B is earlier than, equal to or later than A (unreadable texts count as 0).
int CompareDateTimeText(const QString& a, const QString& b);
// The extension without its leading "."; "<ohne>" for an empty extension or ".".
QString ExtToTypeKey(const QString& ext);
