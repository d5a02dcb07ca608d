// Sources whose reads fail with a real I/O error (a device-mapper "error"
// target) on the first block, after a short read, and on the last block:
// every path that copies, compresses, encrypts, hashes or uploads reports the
// read error and leaves no file under the destination's name.
#include <gtest/gtest.h>

#include <QDir>
#include <functional>

#include "engine/core/file_errors.h"
#include "engine/archive/zip_archive.h"
#include "engine/archive/zip_write.h"
#include "engine/net/ftp_copy_threads.h"
#include "engine/net/ftp_test_fixture.h"
#include "engine/win_copy_thread.h"
#include "engine/worker_test_support.h"
#include "foundation/file_copy.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_ops.h"
#include "foundation/stream_hash.h"
#include "platform/posix_file.h"
#include "platform/win_errors.h"
#include "support/faulty_disk.h"
#include "support/ftp_server.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {

constexpr int kSize = 200000;
constexpr int kBuf = 65536;

struct TFault {
  const char* name;
  qint64 offset;  // the first failing byte; 4 KiB are bad from there
};
// A 64 KiB read from 0 gets 16 KiB, then the next read fails: a short read
// that must not pass for the end of the file.
const TFault kFaults[] = {{"first", 0}, {"after-short-read", 16384}, {"last", kSize / 4096 * 4096}};

std::shared_ptr<TEncryption> Password() { return std::make_shared<TEncryption>(QByteArray("pw"), 3, kBuf); }

int RunWinCopy(const QString& src, const QString& dst, TCopyOptions options, bool encrypt) {
  std::unique_ptr<TCopyThread> w =
      std::make_unique<TWinCopyThread>(src, dst, encrypt ? Password() : nullptr, options, kBuf);
  return RunToEnd(w);
}

class ReadErrorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    disk_ = new TFaultyDisk;
    for (const TFault& f : kFaults)
      disk_->AddFile(QString::fromLatin1(f.name), RandomBytes(kSize, unsigned(f.offset)), {{f.offset, 4096}});
    mountError_ = new QString(disk_->Mount());
  }
  static void TearDownTestSuite() {
    delete disk_;
    delete mountError_;
  }
  void SetUp() override { ASSERT_TRUE(mountError_->isEmpty()) << mountError_->toStdString(); }

  static TFaultyDisk* disk_;
  static QString* mountError_;
  TTempDir tmp_;
};
TFaultyDisk* ReadErrorTest::disk_ = nullptr;
QString* ReadErrorTest::mountError_ = nullptr;

TEST_F(ReadErrorTest, EveryLocalPathReportsTheErrorAndLeavesNoFile) {
  struct TPath {
    const char* name;
    // Copies Source to Dest; returns what went wrong, empty when it claims success.
    std::function<QString(const QString& source, const QString& dest)> run;
  };
  auto code = [](int c, int expected) {
    return c == expected ? QStringLiteral("failed") : QStringLiteral("code 0x%1").arg(c, 0, 16);
  };
  const TPath paths[] = {
      {"CopyFileChecked",
       [](const QString& s, const QString& d) {
         try {
           CopyFileChecked(s, d, -1, kBuf);
         } catch (const ECopyError& e) {
           return e.ErrorCode == ERROR_IO_DEVICE && e.Message().startsWith(QStringLiteral("Error reading from"))
                      ? QStringLiteral("failed")
                      : e.Message();
         }
         return QString();
       }},
      {"CopyStreamFile",
       [&](const QString& s, const QString& d) { return code(CopyStreamFile(s, d, kBuf), ERROR_IO_DEVICE); }},
      {"copy worker",
       [&](const QString& s, const QString& d) { return code(RunWinCopy(s, d, {}, false), int(opCopy) | int(cwRead)); }},
      {"gzip worker",
       [&](const QString& s, const QString& d) {
         return code(RunWinCopy(s, d, {coCompress}, false), int(opGzip) | int(cwRead));
       }},
      {"encrypting gzip worker",
       [&](const QString& s, const QString& d) {
         return code(RunWinCopy(s, d, {coCompress}, true), int(opGzip) | int(cwRead));
       }},
      {"per-file zip worker",
       [&](const QString& s, const QString& d) {
         return code(RunWinCopy(s, d, {coCompress, coZipCompress}, false), int(opZip) | int(cwRead));
       }},
      {"encrypting worker",
       [&](const QString& s, const QString& d) { return code(RunWinCopy(s, d, {}, true), int(opEncrypt) | int(cwRead)); }},
      {"zip writer",
       [&](const QString& s, const QString& d) {
         try {
           TZipWrite zip(d, disk_->file(QString()), QByteArray());
           zip.AddFile(s, true);
           zip.WriteDirectory();
         } catch (const EZipError& e) {
           return code(e.ErrorCode & 0xFF, int(errRead));
         }
         return QString();
       }},
      {"hash",
       [](const QString& s, const QString&) {
         TExtFileStream in(s, fmOpenRead);
         QString hash = QStringLiteral("unset");
         HashStream(hkSha256, in, kBuf, {}, hash);
         return hash.isEmpty() ? QStringLiteral("failed") : QStringLiteral("hash ") + hash;
       }},
  };
  for (const TFault& f : kFaults) {
    for (const TPath& p : paths) {
      SCOPED_TRACE(std::string(p.name) + ", bad " + f.name);
      const QString dest = tmp_.file(QStringLiteral("out"));
      EXPECT_EQ(p.run(disk_->file(QString::fromLatin1(f.name)), dest), QStringLiteral("failed"));
      EXPECT_FALSE(PathExists(dest));
      EXPECT_EQ(FolderEntries(tmp_.path()), QStringList());
      DeleteFilePath(dest);
    }
  }
}

TEST_F(ReadErrorTest, UploadsReportTheErrorAndLeaveNoFileOnTheServer) {
  const QString home = tmp_.file(QStringLiteral("home"));
  QDir().mkpath(home);
  QDir().mkpath(tmp_.file(QStringLiteral("temp")));
  TPyFtpServer::TOptions o;
  o.Root = home;
  TPyFtpServer server(o);
  TExtFtp ftp;
  ConfigureTestClient(ftp, server.Port(), QStringLiteral("tester"), QStringLiteral("secret"), tmp_.file("ftp.log"));
  ftp.SetTempDir(tmp_.file(QStringLiteral("temp")));
  ASSERT_TRUE(ftp.DoConnect(1, false)) << ftp.IndyError().toStdString();
  struct TMode {
    const char* name;
    TCopyOptions options;
    bool encrypt;
    int op;
  } modes[] = {
      {"plain", {}, false, opCopy},
      {"gzip", {coCompress}, false, opGzip},
      {"encrypted", {}, true, opEncrypt},
      {"per-file zip", {coCompress, coZipCompress}, false, opZip},
  };
  for (const TFault& f : kFaults) {
    for (const TMode& m : modes) {
      SCOPED_TRACE(std::string(m.name) + ", bad " + f.name);
      std::unique_ptr<TCopyThread> w = std::make_unique<TWriteFtpThread>(
          ftp, disk_->file(QString::fromLatin1(f.name)), ftp.CurrentDir(), QStringLiteral("up.bin"),
          m.encrypt ? Password() : nullptr, m.options, kBuf);
      EXPECT_EQ(RunToEnd(w), m.op | int(cwRead));
      EXPECT_EQ(FolderEntries(home), QStringList());
      EXPECT_EQ(FolderEntries(tmp_.file(QStringLiteral("temp"))), QStringList());
    }
  }
}

}  // namespace
