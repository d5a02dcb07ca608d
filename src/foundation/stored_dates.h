#pragma once
// Dates and times stored as text in task and settings files. They are written
// in ISO form so that a stored file means the same under every locale, and
// read as ISO first, then in the locale's short and long forms (files written
// by older versions). No state; any thread.
#include <QString>

#include "foundation/date_time.h"

QString DateToStoredText(TDateTime dt);      // "yyyy-mm-dd"
QString TimeToStoredText(TDateTime dt);      // "hh:nn:ss"
QString DateTimeToStoredText(TDateTime dt);  // "yyyy-mm-dd hh:nn:ss"

// The date part only; false (Value untouched) for an empty or unreadable text.
bool TryStoredTextToDate(const QString& text, TDateTime& value);
// A time of day ("hh:nn" or "hh:nn:ss", or the locale's forms) as a fraction of a day.
bool TryStoredTextToTime(const QString& text, TDateTime& value);
// Date with optional time; a date alone gives midnight.
bool TryStoredTextToDateTime(const QString& text, TDateTime& value);
