#pragma once
// Sets the process time zone (TZ) for the life of the object and restores it after.
#include <time.h>

#include <optional>

#include "support/env_guard.h"

class TTimeZone {
 public:
  explicit TTimeZone(const char* zone) {
    env_.emplace();
    env_->set("TZ", zone);
    tzset();
  }
  ~TTimeZone() {
    env_.reset();
    tzset();
  }
  TTimeZone(const TTimeZone&) = delete;
  TTimeZone& operator=(const TTimeZone&) = delete;

 private:
  std::optional<TEnvGuard> env_;
};
