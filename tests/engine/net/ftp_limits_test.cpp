// Servers that never end a reply or a listing, drip them, or answer a check
// download with gigabytes: the client ends with its error within its time-outs,
// in a child process whose peak memory stays small.
#include <gtest/gtest.h>

#include "support/memory_probe.h"
#include "support/python_server.h"
#include "support/temp_dir.h"

namespace {

constexpr int64_t kMemoryBoundKiB = 100 * 1024;

std::unique_ptr<QProcess> StartHostile(const QStringList& args, uint16_t& port) {
  return StartPythonServer(QStringList{QStringLiteral(VK_SOURCE_DIR "/tests/support/endless_ftp_server.py")} + args,
                           "hostile FTP server", port);
}

TEST(FtpLimits, EndlessReplyAndListingEndWithTheirError) {
  struct Case {
    const char* mode;
    const char* error;
  };
  const Case cases[] = {
      {"reply", "Reported error: Reply too long."},
      {"listing", "Reported error: Listing too large: the server sent more than 32 MiB."},
  };
  for (const Case& c : cases) {
    uint16_t port = 0;
    auto server = StartPythonServer(
        {QStringLiteral(VK_SOURCE_DIR "/tests/support/endless_ftp_server.py"), "--mode", c.mode}, "endless FTP server",
        port);
    const TProbeRun run = RunMemoryProbe({"ftp-list", QString::number(port)});
    StopProcess(server);
    EXPECT_EQ(run.ExitStatus, 0) << c.mode;
    EXPECT_EQ(run.Output, QByteArray("ok=0\n") + c.error + "\n") << c.mode;
    EXPECT_GT(run.PeakRssKiB, 0) << c.mode;
    EXPECT_LT(run.PeakRssKiB, kMemoryBoundKiB) << c.mode;
  }
}

// A reply or a download that drips one byte at a time must end with the
// time-out's error as one that never comes: a time-out that restarted with each
// byte would never end (the server drips for ever).
TEST(FtpLimits, DrippingServersEndWithinTheTimeOuts) {
  uint16_t port = 0;
  auto server = StartHostile({"--mode", "drip", "--interval", "0.2"}, port);
  TProbeRun run = RunMemoryProbe({"ftp-connect", QString::number(port)});
  StopProcess(server);
  EXPECT_EQ(run.Output, QByteArray("ok=0\nReported error: Read timed out.\n"));

  constexpr int kDataTimeoutMs = 2000;
  server = StartHostile({"--mode", "drip-data", "--interval", "0.2"}, port);
  run = RunMemoryProbe({"ftp-get", QString::number(port), QString::number(kDataTimeoutMs)});
  StopProcess(server);
  EXPECT_EQ(run.Output, QByteArray("code=11d\nReported error: Read timed out.\n"));  // 285, after every attempt
}

// The check download of a verified upload is compared while it arrives and
// ends one byte past the upload's size, whatever the server sends.
TEST(FtpLimits, AVerifyDownloadOfGigabytesStopsPastTheUpload) {
  TTempDir tmp;
  const QString file = tmp.write("upload.bin", QByteArray(100000, '\0'));
  uint16_t port = 0;
  auto server = StartHostile({"--mode", "bomb"}, port);
  const TProbeRun run = RunMemoryProbe({"ftp-verify", QString::number(port), file});
  StopProcess(server);
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(run.Output, QByteArray("code=115\n"));  // the copy's size differs
  EXPECT_GT(run.PeakRssKiB, 0);
  EXPECT_LT(run.PeakRssKiB, 64 * 1024);
}

}  // namespace
