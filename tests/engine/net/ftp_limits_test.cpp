// Servers that never end a reply or a listing: the client ends with its error
// within the response time-out, in a child process whose peak memory stays small.
#include <gtest/gtest.h>

#include "support/memory_probe.h"
#include "support/python_server.h"

namespace {

constexpr int64_t kMemoryBoundKiB = 100 * 1024;
constexpr int64_t kResponseTimeoutMs = 10000;  // the probe's client setting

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
    EXPECT_LT(run.ElapsedMs, kResponseTimeoutMs) << c.mode;
    EXPECT_GT(run.PeakRssKiB, 0) << c.mode;
    EXPECT_LT(run.PeakRssKiB, kMemoryBoundKiB) << c.mode;
  }
}

}  // namespace
