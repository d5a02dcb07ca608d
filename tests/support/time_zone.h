#pragma once
// Sets the process time zone (TZ) for the life of the object and restores it after.
#include <stdlib.h>
#include <time.h>

#include <string>

class TTimeZone {
 public:
  explicit TTimeZone(const char* zone) {
    if (const char* old = getenv("TZ")) {
      had_ = true;
      old_ = old;
    }
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TTimeZone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  TTimeZone(const TTimeZone&) = delete;
  TTimeZone& operator=(const TTimeZone&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};
