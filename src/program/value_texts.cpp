/*
 * Turns sizes, counts, dates and weekdays into the text shown to the user, plus the date note
 * written into the INI file. The functions keep no state; number separators and day names come
 * from NumberLocale, and words pass through Tr. Out-of-range dates and days yield an empty or
 * fixed text instead of an error.
 */
#include "program/value_texts.h"

#include <QLocale>
#include <QStringList>

#include "foundation/number_format.h"
#include "foundation/stored_dates.h"
#include "foundation/string_utils.h"
#include "foundation/translation.h"
#include "program/program_values.h"
#include "program/vk_settings.h"

QString SizeToText(bool dropWhole, int64_t bytes, const TVkLogSettings& prefs) {
  return FormatByteSize(prefs.DecimalSizes, dropWhole, NumberLocale().decimalPoint().at(0), bytes);
}

namespace {
QString CountNumber(int64_t n, bool grouped) {
  return grouped ? NumberLocale().toString(qlonglong(n)) : QString::number(n);
}
}  // namespace

QString FileCountText(int64_t n, bool inParens) {
  QString text;
  if (n == 0)
    text = Tr("No files");
  else if (n == 1)
    text = Tr("1 file");
  else
    text = CountNumber(n, n > 9999) + u' ' + Tr("files");
  return inParens ? QStringLiteral(" (") + text + u')' : text;
}

QString CopiedFilesText(int64_t copied, int64_t total, int64_t copiedBytes, int64_t totalBytes,
                        const TVkLogSettings& prefs) {
  // One decision for both numbers keeps them alike: 5000 of 12000 gives "5,000 of 12,000" in an
  // English locale, although 5000 alone would stay ungrouped.
  const bool grouped = copied > 9999 || total > 9999;
  return Tr("%1 of %2 files copied (%3 of %4)")
      .arg(CountNumber(copied, grouped), CountNumber(total, grouped), SizeToText(false, copiedBytes, prefs),
           SizeToText(false, totalBytes, prefs));
}

QString OrdinalText(int n) {
  switch (n) {
    case 0: return Tr("no ");
    case 1: return Tr("1st ");
    case 2: return Tr("2nd ");
    case 3: return Tr("3rd ");
    default: return QString::number(n) + Tr("th ");
  }
}

QString TimestampToText(TDateTime t) {
  // Written as a negated range so that NaN, which fails every comparison, is also reported as
  // invalid.
  if (!(t >= 1 && t < 219148)) return Tr("Invalid timestamp");
  return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), t);
}

QString DateTimeToShortText(TDateTime t) {
  // A date that was never set (0) falls below this limit and shows as blank.
  if (t < EncodeDate(2000, 1, 1)) return {};
  return FormatDateTime(DateFmtShort + u' ' + TimeFmtShort, t);
}

QString IniDateComment(TDateTime t) {
  if (t <= 0) return {};
  return QStringLiteral(" ; ") + FormatDateTime(QStringLiteral("yyyy-mm-dd"), t);
}

QString WeekdaysToText(int days) {
  QStringList names;
  // Bit i maps to ISO day i + 1: 17 (bits 0 and 4) gives Monday and Friday. Higher bits are
  // ignored, and 0 gives an empty text.
  for (int i = 0; i < 7; ++i)
    if (days & (1 << i)) names << ShortDayName(i + 1);
  return names.join(u',');
}

// Day names stand inside translated sentences, so they follow the language in use
// as shown numbers do, not LC_TIME alone.
QString LongDayName(int day) {
  return day >= 1 && day <= 7 ? NumberLocale().dayName(day, QLocale::LongFormat) : QString();
}

QString ShortDayName(int day) {
  return day >= 1 && day <= 7 ? NumberLocale().dayName(day, QLocale::ShortFormat) : QString();
}

// The sign is reversed from the usual comparison, so an ascending sort puts the newest first and
// unreadable texts, counted as day 0, after later dates.
int CompareDateTimeText(const QString& a, const QString& b) {
  TDateTime ta = 0, tb = 0;
  if (!TryStoredTextToDateTime(a, ta)) ta = 0;
  if (!TryStoredTextToDateTime(b, tb)) tb = 0;
  return tb < ta ? -1 : tb > ta ? 1 : 0;
}

QString ExtToTypeKey(const QString& ext) {
  // Only one leading dot goes: ".zip" becomes "zip", "..zip" becomes ".zip".
  const QString bare = ext.startsWith(u'.') ? ext.mid(1) : ext;
  return bare.isEmpty() ? QStringLiteral("<ohne>") : bare;
}
