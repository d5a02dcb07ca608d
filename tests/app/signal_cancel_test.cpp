#include "app/signal_cancel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <chrono>
#include <thread>

#include "backup/copy_supervision.h"
#include "engine/file_errors.h"
#include "engine/win_copy_thread.h"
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

TEST(SignalCancel, SigintCancelsTheRunAndLeavesNoPartialFile) {
  TTempDir tmp;
  TBuStatus status = bsOK;
  EXPECT_EQ(CopyUntilSignal(SIGINT, tmp, status) & 0xFFF, errUserBreak);
  EXPECT_EQ(status, bsCanceled);
  // The final name still holds the complete old file, and nothing else is left.
  EXPECT_EQ(ReadWholeFile(tmp.file("dest/big.bin")), "old");
  EXPECT_EQ(QDir(tmp.file("dest")).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"});
}

TEST(SignalCancel, SigtermCancelsAll) {
  TTempDir tmp;
  TBuStatus status = bsOK;
  EXPECT_EQ(CopyUntilSignal(SIGTERM, tmp, status) & 0xFFF, errUserBreak);
  EXPECT_EQ(status, bsCancelAll);
  // The final name still holds the complete old file, and nothing else is left.
  EXPECT_EQ(ReadWholeFile(tmp.file("dest/big.bin")), "old");
  EXPECT_EQ(QDir(tmp.file("dest")).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"});
}

}  // namespace
