#pragma once
// Pumps the current run host at most every few milliseconds: for loops that
// would pump after every entry of a large tree, where a window needs no
// more and each pump costs a poll of the event queue. The first call pumps.
// Main thread only.
#include <cstdint>

#include "engine/core/run_host.h"

class TPacedPump {
 public:
  explicit TPacedPump(int ms = 10) : ms_(ms) {}

  void operator()() {
    RunHost& host = RunHost::current();
    const int64_t tick = host.tickMs();
    if (pumped_ && tick - last_ < ms_ && tick >= last_) return;
    pumped_ = true;
    last_ = tick;
    host.pump();
  }

 private:
  int ms_;
  int64_t last_ = 0;
  bool pumped_ = false;
};
