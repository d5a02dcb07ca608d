#pragma once
// Sets the time zone (TZ) of the test process for the life of the object, and
// restores the old one. Servers started meanwhile inherit it.
#include <QByteArray>

class TTimeZoneGuard {
 public:
  explicit TTimeZoneGuard(const char* tz);
  ~TTimeZoneGuard();
  TTimeZoneGuard(const TTimeZoneGuard&) = delete;
  TTimeZoneGuard& operator=(const TTimeZoneGuard&) = delete;

 private:
  QByteArray old_;  // null = TZ was unset
};
