// The watchdog against an FTP upload or download whose server stops answering.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "engine/core/file_errors.h"
#include "engine/core/pause_event.h"
#include "engine/net/ftp_copy_threads.h"
#include "engine/net/ftp_test_fixture.h"
#include "engine/worker_test_support.h"
#include "run/copy_supervision.h"
#include "support/ftp_server.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {

// Real waits on a clock that runs twice as fast: a time-out of one second
// on this clock ends after half a second of real time.
// The time-out of a wait that is expected to end by itself.
constexpr int kGenerousTimeoutS = 120;

class TDoubleSpeedHost : public RunHost {
 public:
  int64_t tickMs() override { return 2 * RunHost::tickMs(); }
};

TEST(FtpSupervision, AHungUploadEndsAtTheTimeOutAndTheNextFileReconnects) {
  TTempDir dir;
  dir.write("root/.keep", "");
  TPyFtpServer::TOptions o;
  o.Root = dir.file("root");
  o.StallStor = 256 * 1024;
  o.StallTimes = 1;
  TPyFtpServer server(o);
  TExtFtp ftp;
  ConfigureTestClient(ftp, server.Port(), o.User, o.Password, dir.file("ftp.log"));
  ASSERT_TRUE(ftp.DoConnect(1, false)) << ftp.IndyError().toStdString();
  dir.write("big.bin", RandomBytes(24 << 20, 7));
  dir.write("small.txt", "after the stall\n");

  TDoubleSpeedHost host;
  TCopySupervision sup(host);
  sup.CopyTimeout = 1;
  std::unique_ptr<TCopyThread> worker = std::make_unique<TWriteFtpThread>(
      ftp, dir.file("big.bin"), ftp.CurrentDir(), QStringLiteral("big.bin"), nullptr, TCopyOptions(), 0);
  worker->SetOnProgress(sup.ProgressHandler());
  QString msg;
  const int result = sup.WaitForFtpThread(worker, msg);
  // The stalled session never answers again: only the time-out ends the wait.
  EXPECT_EQ(result & 0xFFF, 0x11D) << result;

  // The next file gets a new connection and arrives; a loaded machine may take
  // longer than the short time-out to log on again.
  sup.CopyTimeout = kGenerousTimeoutS;
  worker = std::make_unique<TWriteFtpThread>(ftp, dir.file("small.txt"), ftp.CurrentDir(), QStringLiteral("small.txt"),
                                             nullptr, TCopyOptions(), 0);
  worker->SetOnProgress(sup.ProgressHandler());
  EXPECT_EQ(sup.WaitForFtpThread(worker, msg), 0) << msg.toStdString();
  EXPECT_EQ(ReadWholeFile(dir.file("root/small.txt")), "after the stall\n");
}

TEST(FtpSupervision, AHungDownloadEndsAtTheTimeOutKeepsTheOldFileAndTheNextFileReconnects) {
  TTempDir dir;
  const QByteArray big = RandomBytes(24 << 20, 8);
  dir.write("root/big.bin", big);
  dir.write("root/small.txt", "after the stall\n");
  TPyFtpServer::TOptions o;
  o.Root = dir.file("root");
  o.StallRetr = 256 * 1024;
  o.StallTimes = 1;
  TPyFtpServer server(o);
  TExtFtp ftp;
  ConfigureTestClient(ftp, server.Port(), o.User, o.Password, dir.file("ftp.log"));
  ftp.SetTempDir(dir.file("temp"));
  dir.write("temp/.keep", "");
  ASSERT_TRUE(ftp.DoConnect(1, false)) << ftp.IndyError().toStdString();
  const QString local = dir.write("local/big.bin", "the old content");

  TDoubleSpeedHost host;
  TCopySupervision sup(host);
  sup.CopyTimeout = 1;
  std::unique_ptr<TCopyThread> worker = std::make_unique<TReadFtpThread>(
      ftp, QStringLiteral("big.bin"), local, big.size(), nullptr, false, false, 0);
  worker->SetOnProgress(sup.ProgressHandler());
  QString msg;
  const int result = sup.WaitForFtpThread(worker, msg);
  // The stalled session never answers again: only the time-out ends the wait.
  EXPECT_EQ(result & 0xFFF, 0x11D) << result;
  EXPECT_EQ(ReadWholeFile(local), "the old content");

  const QString small = dir.file("local/small.txt");
  sup.CopyTimeout = kGenerousTimeoutS;
  worker = std::make_unique<TReadFtpThread>(ftp, QStringLiteral("small.txt"), small, 16, nullptr, false, false, 0);
  worker->SetOnProgress(sup.ProgressHandler());
  EXPECT_EQ(sup.WaitForFtpThread(worker, msg), 0) << msg.toStdString();
  EXPECT_EQ(ReadWholeFile(small), "after the stall\n");
  EXPECT_EQ(FolderEntries(dir.file("local")), (QStringList{"big.bin", "small.txt"}));
}

}  // namespace
