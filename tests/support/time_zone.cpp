/*
 * Swaps the TZ variable for the object's life; tzset makes the C library reread it.
 */
#include "support/time_zone.h"

#include <stdlib.h>
#include <time.h>

TTimeZoneGuard::TTimeZoneGuard(const char* tz) {
  if (const char* old = getenv("TZ")) old_ = old;
  setenv("TZ", tz, 1);
  tzset();
}

TTimeZoneGuard::~TTimeZoneGuard() {
  if (old_.isNull())
    unsetenv("TZ");
  else
    setenv("TZ", old_.constData(), 1);
  tzset();
}
