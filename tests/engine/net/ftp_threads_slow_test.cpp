// Where the FTP upload worker keeps its processed data: in memory up to
// 50 MiB of source, in a private temporary file above.
#include <gtest/gtest.h>

#include <QDir>
#include <memory>
#include <mutex>

#include "engine/net/ftp_copy_threads.h"
#include "engine/net/ftp_test_fixture.h"
#include "engine/worker_test_support.h"
#include "support/ftp_server.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {

TEST(FtpThreadsSlow, ProcessedDataGoesToATemporaryFileAboveFiftyMebibytes) {
  TTempDir tmp;
  QDir().mkpath(tmp.file("home"));
  QDir().mkpath(tmp.file("temp"));
  TPyFtpServer::TOptions o;
  o.Root = tmp.file("home");
  TPyFtpServer server(o);
  TExtFtp ftp;
  ConfigureTestClient(ftp, server.Port(), "tester", "secret", tmp.file("client.log"));
  ftp.SetTempDir(tmp.file("temp"));
  ASSERT_TRUE(ftp.DoConnect(1, false));
  const int64_t limit = 52428800;
  for (int64_t size : {limit, limit + 1}) {
    const QString source = tmp.write("local/big.bin", RandomBytes(int(size), 11));
    std::unique_ptr<TCopyThread> worker(new TWriteFtpThread(
        ftp, source, "/", "big.bin.gz", nullptr, TCopyOptions::FromBits(1u << coCompress), 1 << 20));
    std::mutex m;
    int seen = -1;  // files open in the temporary folder while the upload starts
    worker->SetOnProgress([&](TFileAction a, int64_t count, bool) {
      if (a == acFtpWrite && count < 0) {
        std::lock_guard lock(m);
        seen = OpenFilesIn(tmp.file("temp"));
      }
    });
    ASSERT_EQ(RunToEnd(worker), 0) << size;
    EXPECT_EQ(seen, size == limit ? 0 : 1) << size;  // "gzip.tmp", nameless
    EXPECT_EQ(FolderEntries(tmp.file("temp")), QStringList()) << size;
  }
}

}  // namespace
