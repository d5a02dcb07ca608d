#include "app/signal_cancel.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>

namespace {
std::atomic<int> g_signal{0};
// Wakes the event loop: the handler writes a byte, the notifier reads it.
int g_wake[2] = {-1, -1};

extern "C" void OnCancelSignal(int sig) {
  g_signal.store(sig);
  if (g_wake[1] < 0) return;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
  errno = saved;
}

void DrainWake() {
  char buffer[64];
  while (::read(g_wake[0], buffer, sizeof buffer) > 0) {
  }
}
}  // namespace

TSignalCancel::TSignalCancel() {
  g_signal.store(0);
  if (QCoreApplication::instance() && ::pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) == 0) {
    notifier_ = std::make_unique<QSocketNotifier>(g_wake[0], QSocketNotifier::Read);
    // The request itself waits for the next pump, where the run takes it;
    // a window waiting meanwhile is told at once.
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
      DrainWake();
      if (g_signal.load() != 0 && OnSignal) OnSignal();
    });
  }
  struct sigaction sa {};
  sa.sa_handler = OnCancelSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, &oldInt_);
  ::sigaction(SIGTERM, &sa, &oldTerm_);
}

TSignalCancel::~TSignalCancel() {
  ::sigaction(SIGINT, &oldInt_, nullptr);
  ::sigaction(SIGTERM, &oldTerm_, nullptr);
  notifier_.reset();
  for (int& fd : g_wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void TSignalCancel::pump() {
  RunHost::pump();
  const int sig = g_signal.exchange(0);
  if (sig == 0) return;
  received_ = true;
  if (control_) control_->CancelCopy(sig == SIGTERM);
  if (OnSignal) OnSignal();
}
