#include "app/signal_cancel.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include <QDir>
#include <chrono>
#include <thread>

#include "engine/core/file_errors.h"
#include "engine/win_copy_thread.h"
#include "run/copy_supervision.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {

// A real copy over an older file, held to 2 MB/s so that a signal arrives
// while it runs.
int CopyUntilSignal(int sig, const TTempDir& tmp, TBuStatus& status) {
  const QString src = tmp.write("big.bin", RandomBytes(8 << 20, 31));
  const QString dst = tmp.write("dest/big.bin", "old");
  TSignalCancel host;
  TCopySupervision sup(host);
  host.SetControl(&sup);
  sup.MaxRate = 2000;
  std::unique_ptr<TCopyThread> w = std::make_unique<TWinCopyThread>(src, dst, nullptr, TCopyOptions{}, 65536);
  w->SetOverwrite(true);
  w->SetOnProgress(sup.ProgressHandler());
  std::thread killer([sig] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(::getpid(), sig);
  });
  QString msg;
  int ratio = 0;
  const int result = sup.WaitForCopyThread(w, msg, ratio);
  killer.join();
  status = sup.BuStatus;
  EXPECT_TRUE(host.Received());
  return result;
}

// SIGINT cancels the run, SIGTERM cancels all; either way the final name still
// holds the complete old file, and nothing else is left.
TEST(SignalCancel, CancelsTheRunAndLeavesNoPartialFile) {
  for (const auto& [signal, expected] : {std::pair{SIGINT, bsCanceled}, std::pair{SIGTERM, bsCancelAll}}) {
    SCOPED_TRACE(signal);
    TTempDir tmp;
    TBuStatus status = bsOK;
    EXPECT_EQ(CopyUntilSignal(signal, tmp, status) & 0xFFF, errUserBreak);
    EXPECT_EQ(status, expected);
    EXPECT_EQ(ReadWholeFile(tmp.file("dest/big.bin")), "old");
    EXPECT_EQ(QDir(tmp.file("dest")).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"});
  }
}

}  // namespace
