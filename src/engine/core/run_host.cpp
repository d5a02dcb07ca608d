#include "engine/core/run_host.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/core/pause_event.h"

namespace {
RunHost g_defaultHost;
std::atomic<RunHost*> g_host{nullptr};
int g_inputHolds = 0;  // main thread only
}  // namespace

void RunHost::pump() {
  if (QCoreApplication::instance())
    QCoreApplication::processEvents(TInputHold::Active() ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
}

void RunHost::pumpWaiting(int ms) {
  if (QCoreApplication::instance()) {
    // The timer ends the wait when no event comes.
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(std::max(ms, 0));
    QCoreApplication::processEvents(TInputHold::Active() ? QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents
                                                         : QEventLoop::WaitForMoreEvents);
  } else {
    sleepMs(ms);
  }
  pump();
}

void RunHost::sleepMs(int ms) {
  if (ms <= 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool RunHost::waitMs(TEvent& done, int ms) {
  if (ms > 0) return done.WaitFor(std::chrono::milliseconds(ms));
  std::this_thread::yield();
  return done.IsSet();
}

int64_t RunHost::tickMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

RunHost& RunHost::current() {
  RunHost* h = g_host.load();
  return h ? *h : g_defaultHost;
}

void RunHost::setCurrent(RunHost* host) { g_host.store(host); }

TInputHold::TInputHold() { ++g_inputHolds; }

TInputHold::~TInputHold() { --g_inputHolds; }

bool TInputHold::Active() { return g_inputHolds > 0; }
