#include "app/signal_cancel.h"

#include <atomic>

namespace {
std::atomic<int> g_signal{0};

extern "C" void OnCancelSignal(int sig) { g_signal.store(sig); }
}  // namespace

TSignalCancel::TSignalCancel() {
  g_signal.store(0);
  struct sigaction sa {};
  sa.sa_handler = OnCancelSignal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, &oldInt_);
  ::sigaction(SIGTERM, &sa, &oldTerm_);
}

TSignalCancel::~TSignalCancel() {
  ::sigaction(SIGINT, &oldInt_, nullptr);
  ::sigaction(SIGTERM, &oldTerm_, nullptr);
}

void TSignalCancel::pump() {
  RunHost::pump();
  const int sig = g_signal.exchange(0);
  if (sig == 0) return;
  received_ = true;
  if (control_) control_->CancelCopy(sig == SIGTERM);
}
