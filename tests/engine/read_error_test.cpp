// Files whose reads fail with a real I/O error (btrfs blocks that fail their
// checksums) on the first block, after a short read, and on the last block:
// every path that copies, moves, compresses, encrypts, hashes, compares,
// restores or uploads reports the read error and leaves no file under the
// destination's name and no temporary file behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QMap>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/archive/gzip_thread.h"
#include "engine/archive/zip_archive.h"
#include "engine/archive/zip_write.h"
#include "engine/archive/zip_read.h"
#include "engine/compare_thread.h"
#include "engine/decrypt_thread.h"
#include "engine/core/file_errors.h"
#include "engine/net/ftp_copy_threads.h"
#include "engine/net/ftp_test_fixture.h"
#include "engine/unzip_thread.h"
#include "engine/win_copy_thread.h"
#include "engine/worker_test_support.h"
#include "foundation/ext_file_stream.h"
#include "foundation/file_copy.h"
#include "foundation/file_ops.h"
#include "foundation/long_path.h"
#include "foundation/stream_hash.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/shell_file_ops.h"
#include "platform/win_errors.h"
#include "support/faulty_disk.h"
#include "support/ftp_server.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {

constexpr int kSize = 200000;
constexpr int kBuf = 65536;
constexpr qint64 kBlock = 4096;

struct TFault {
  const char* name;
  qint64 offset;  // the first failing byte, 4 KiB bad from there; -1: the last block
};
// A 64 KiB read from 0 gets 16 KiB, then the next read fails: a short read
// that must not pass for the end of the file.
const TFault kFaults[] = {{"first", 0}, {"after-short-read", 16384}, {"last", -1}};

qint64 BadOffset(const TFault& f, qint64 size) { return f.offset >= 0 ? f.offset : (size - 1) / kBlock * kBlock; }

std::shared_ptr<TEncryption> Password() { return std::make_shared<TEncryption>(QByteArray("pw"), 3, kBuf); }

// The backup copies that the compare worker reads, as the copy worker makes them.
struct TCopyKind {
  const char* name;
  TCopyOptions options;
  bool encrypt;
};
const TCopyKind kCopyKinds[] = {
    {"gz", {coCompress}, false},
    {"gze", {coCompress}, true},
    {"enc", {}, true},
    {"zip", {coCompress, coZipCompress}, false},
    {"encrypted zip", {coCompress, coZipCompress}, true},
};

QString SourceName(const TFault& f) { return QStringLiteral("src-") + QLatin1String(f.name); }
QString CopyName(const TCopyKind& k, const TFault& f) {
  return QStringLiteral("copy-%1-%2").arg(QLatin1String(k.name), QLatin1String(f.name));
}

int RunWinCopy(const QString& src, const QString& dst, TCopyOptions options, bool encrypt, const QString& temp,
               TShellCopyModes shell = 0) {
  auto worker = std::make_unique<TWinCopyThread>(src, dst, encrypt ? Password() : nullptr, options, kBuf);
  worker->SetTempDir(temp);
  worker->SetShellCopy(shell);
  std::unique_ptr<TCopyThread> w = std::move(worker);
  return RunToEnd(w);
}

// "failed" when Code is Want, else what came instead.
QString Expect(int code, int want) {
  return code == want ? QStringLiteral("failed") : QStringLiteral("code 0x%1").arg(code, 0, 16);
}

class ReadErrorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    disk_ = new TFaultyDisk;
    references_ = new QMap<QString, QByteArray>;
    TTempDir work;
    unsigned seed = 1;
    for (const TFault& f : kFaults) {
      const QByteArray data = RandomBytes(kSize, seed++);
      disk_->AddFile(SourceName(f), data, {{BadOffset(f, kSize), kBlock}});
      references_->insert(SourceName(f), data);
      // Every file gets its own data: the fixture finds the blocks by content.
      for (const TCopyKind& k : kCopyKinds) {
        const QByteArray reference = RandomBytes(kSize, seed++);
        const QString made = work.file(QStringLiteral("made"));
        DeleteFilePath(made);
        const int code = RunWinCopy(work.write(QStringLiteral("ref"), reference), made, k.options, k.encrypt, work.path());
        if (code != 0) {
          mountError_ = new QString(QStringLiteral("making the %1 copy gave 0x%2").arg(k.name).arg(code, 0, 16));
          return;
        }
        const QByteArray copy = ReadWholeFile(made);
        disk_->AddFile(CopyName(k, f), copy, {{BadOffset(f, copy.size()), kBlock}});
        references_->insert(CopyName(k, f), reference);
      }
    }
    mountError_ = new QString(disk_->Mount());
  }
  static void TearDownTestSuite() {
    delete disk_;
    delete mountError_;
    delete references_;
  }
  void SetUp() override {
    ASSERT_TRUE(mountError_->isEmpty()) << mountError_->toStdString();
    ASSERT_TRUE(QDir().mkpath(out_)) << "out";
    ASSERT_TRUE(QDir().mkpath(temp_)) << "temp";
  }

  static QString Source(const TFault& f) { return disk_->file(SourceName(f)); }
  // The reference of a copy on the faulty disk, written to a sound file.
  QString Reference(const QString& name) { return tmp_.write(QStringLiteral("ref/") + name, references_->value(name)); }

  static TFaultyDisk* disk_;
  static QString* mountError_;
  static QMap<QString, QByteArray>* references_;
  TTempDir tmp_;
  const QString out_ = tmp_.file(QStringLiteral("out"));    // the destinations' folder
  const QString temp_ = tmp_.file(QStringLiteral("temp"));  // the workers' temporary folder
};
TFaultyDisk* ReadErrorTest::disk_ = nullptr;
QString* ReadErrorTest::mountError_ = nullptr;
QMap<QString, QByteArray>* ReadErrorTest::references_ = nullptr;

TEST_F(ReadErrorTest, TheFixtureGivesAShortReadThenTheError) {
  const int fd = ::open(EncodeFileName(Source(kFaults[1])).constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  QByteArray buffer(kBuf, '\0');
  const ssize_t first = ::read(fd, buffer.data(), size_t(kBuf));
  const ssize_t second = ::read(fd, buffer.data(), size_t(kBuf));
  const int error = errno;
  ::close(fd);
  EXPECT_EQ(first, 16384);
  EXPECT_EQ(second, -1);
  EXPECT_EQ(error, EIO);
}

TEST_F(ReadErrorTest, EveryLocalPathReportsTheErrorAndLeavesNoFile) {
  struct TPath {
    const char* name;
    // Reads the data of Fault into Dest; returns what went wrong, "failed" when it reported the read error.
    std::function<QString(const TFault& fault, const QString& dest)> run;
  };
  auto worker = [&](TCopyOptions options, bool encrypt, int want, TShellCopyModes shell = 0) {
    return [=, this](const TFault& f, const QString& d) {
      return Expect(RunWinCopy(Source(f), d, options, encrypt, temp_, shell), want);
    };
  };
  auto zip = [&](int64_t maxSize, const QByteArray& password, bool compress) {
    return [=, this](const TFault& f, const QString& d) {
      try {
        TZipWrite archive(d, disk_->file(QString()), maxSize, password, 0, kBuf);
        archive.SetTempDir(temp_);
        archive.AddFile(Source(f), compress);
        archive.WriteDirectory();
      } catch (const EZipError& e) {
        return Expect(e.ErrorCode & 0xFF, int(errRead));
      }
      return QStringLiteral("no error");
    };
  };
  auto compare = [&](const TCopyKind& kind) {
    return [&kind, this](const TFault& f, const QString&) {
      auto w = std::make_unique<TCompareThread>(disk_->file(CopyName(kind, f)), Reference(CopyName(kind, f)),
                                                kind.encrypt ? Password() : nullptr, kind.options.Has(coCompress),
                                                kind.options.Has(coZipCompress), kBuf);
      w->SetTempDir(temp_);
      std::unique_ptr<TCopyThread> worker = std::move(w);
      return Expect(RunToEnd(worker) & 0xFF, int(errRead));
    };
  };
  auto plainCompare = [this](bool badCopy) {
    return [=, this](const TFault& f, const QString&) {
      const QString good = Reference(SourceName(f));
      std::unique_ptr<TCopyThread> w = std::make_unique<TCompareThread>(
          badCopy ? Source(f) : good, badCopy ? good : Source(f), nullptr, false, false, kBuf);
      return Expect(RunToEnd(w), badCopy ? int(cwRead2) : int(cwRead));
    };
  };
  // A restore of a backup copy on the faulty disk.
  auto restore = [&](const TCopyKind& kind, auto make) {
    return [&kind, make, this](const TFault& f, const QString& d) {
      std::unique_ptr<TCopyThread> w = make(disk_->file(CopyName(kind, f)), d, kind.encrypt ? Password() : nullptr);
      w->SetTempDir(temp_);
      return Expect(RunToEnd(w) & 0xFF, int(errRead));
    };
  };
  auto gunzip = [](const QString& s, const QString& d, std::shared_ptr<TEncryption> e) {
    return std::make_unique<TGUnZipThread>(s, d, std::move(e), kBuf);
  };
  auto decrypt = [](const QString& s, const QString& d, std::shared_ptr<TEncryption> e) {
    return std::make_unique<TDecryptThread>(s, d, std::move(e), kBuf);
  };
  auto unzip = [](const QString& s, const QString& d, std::shared_ptr<TEncryption> e) {
    return std::make_unique<TUnZipThread>(s, d, std::move(e), kBuf);
  };
  const TPath paths[] = {
      {"CopyFileChecked",
       [](const TFault& f, const QString& d) {
         try {
           CopyFileChecked(Source(f), d, -1, kBuf);
         } catch (const ECopyError& e) {
           return e.ErrorCode == ERROR_IO_DEVICE && e.Message().startsWith(QStringLiteral("Error reading from"))
                      ? QStringLiteral("failed")
                      : e.Message();
         }
         return QStringLiteral("no error");
       }},
      {"CopyStreamFile",
       [](const TFault& f, const QString& d) { return Expect(CopyStreamFile(Source(f), d, kBuf), ERROR_IO_DEVICE); }},
      {"move to another file system",
       [](const TFault& f, const QString& d) { return Expect(RenameFileXL(Source(f), d), ERROR_IO_DEVICE); }},
      {"desktop copy",
       [](const TFault& f, const QString& d) {
         return Expect(ShellItemOperation(Source(f), d, FOF_NOCONFIRMATION, FO_COPY), ERROR_IO_DEVICE);
       }},
      {"desktop move",
       [](const TFault& f, const QString& d) {
         return Expect(ShellItemOperation(Source(f), d, FOF_NOCONFIRMATION, FO_MOVE), ERROR_IO_DEVICE);
       }},
      {"copy worker", worker({}, false, int(opCopy) | int(cwRead))},
      // The desktop's copy knows only failure.
      {"copy worker, desktop copy", worker({}, false, int(opCopy) | int(cwWrite), scmCopy)},
      {"gzip worker", worker({coCompress}, false, int(opGzip) | int(cwRead))},
      {"encrypting gzip worker", worker({coCompress}, true, int(opGzip) | int(cwRead))},
      {"encrypting worker", worker({}, true, int(opEncrypt) | int(cwRead))},
      {"per-file zip worker", worker({coCompress, coZipCompress}, false, int(opZip) | int(cwRead))},
      {"stored per-file zip worker", worker({coZipCompress}, false, int(opZip) | int(cwRead))},
      {"encrypted per-file zip worker", worker({coCompress, coZipCompress}, true, int(opZip) | int(cwRead))},
      {"zip writer", zip(0, {}, true)},
      {"zip writer, stored", zip(0, {}, false)},
      {"zip writer, encrypted", zip(0, "pw", true)},
      {"zip writer in parts", zip(kBuf, {}, true)},
      {"zip writer in parts, stored", zip(kBuf, {}, false)},
      {"hash",
       [](const TFault& f, const QString&) {
         TExtFileStream in(Source(f), fmOpenRead);
         QString hash = QStringLiteral("unset");
         HashStream(hkSha256, in, kBuf, {}, hash);
         return hash.isEmpty() ? QStringLiteral("failed") : QStringLiteral("hash ") + hash;
       }},
      {"compare, bad reference", plainCompare(false)},
      {"compare, bad copy", plainCompare(true)},
      {"compare gz", compare(kCopyKinds[0])},
      {"compare gze", compare(kCopyKinds[1])},
      {"compare enc", compare(kCopyKinds[2])},
      {"compare zip", compare(kCopyKinds[3])},
      {"compare encrypted zip", compare(kCopyKinds[4])},
      {"restore gz", restore(kCopyKinds[0], gunzip)},
      {"restore gze", restore(kCopyKinds[1], gunzip)},
      {"restore enc", restore(kCopyKinds[2], decrypt)},
      {"restore zip", restore(kCopyKinds[3], unzip)},
      {"restore encrypted zip", restore(kCopyKinds[4], unzip)},
      {"zip reader",
       [this](const TFault& f, const QString& d) {
         try {
           TZipRead archive(disk_->file(CopyName(kCopyKinds[3], f)), {}, 0, kBuf);
           archive.SetTempDir(temp_);
           archive.ReadDirectory();
           archive.ExtractToFile(0, d, false);
         } catch (const EZipError& e) {
           return Expect(e.ErrorCode & 0xFF, int(errRead));
         }
         return QStringLiteral("no error");
       }},
      {"zip reader compare, bad reference",
       [this](const TFault& f, const QString&) {
         const QString reference = Reference(SourceName(f));
         const QString name = tmp_.file(QStringLiteral("ref/set.zip"));
         DeleteFilePath(name);
         {
           TZipWrite archive(name, tmp_.file(QStringLiteral("ref")), QByteArray(), 0, kBuf);
           archive.AddFile(reference, true);
           archive.WriteDirectory();
         }
         try {
           TZipRead archive(name, {}, 0, kBuf);
           archive.SetTempDir(temp_);
           archive.ReadDirectory();
           archive.CompareToFile(0, Source(f));
         } catch (const EZipError& e) {
           return Expect(e.ErrorCode & 0xFF, int(errRead));
         }
         return QStringLiteral("no error");
       }},
  };
  for (const TFault& f : kFaults) {
    for (const TPath& p : paths) {
      SCOPED_TRACE(std::string(p.name) + ", bad " + f.name);
      const QString dest = out_ + QStringLiteral("/out.bin");
      EXPECT_EQ(p.run(f, dest), QStringLiteral("failed"));
      EXPECT_EQ(FolderEntries(out_), QStringList());
      EXPECT_EQ(FolderEntries(temp_), QStringList());
      EXPECT_TRUE(PathExists(Source(f)));
      DeleteFilePath(dest);
    }
  }
}

TEST_F(ReadErrorTest, UploadsReportTheErrorAndLeaveNoFileOnTheServer) {
  const QString home = tmp_.file(QStringLiteral("home"));
  QDir().mkpath(home);
  TPyFtpServer::TOptions o;
  o.Root = home;
  TPyFtpServer server(o);
  TExtFtp ftp;
  ConfigureTestClient(ftp, server.Port(), QStringLiteral("tester"), QStringLiteral("secret"), tmp_.file("ftp.log"));
  ftp.SetTempDir(temp_);
  ASSERT_TRUE(ftp.DoConnect(1, false)) << ftp.IndyError().toStdString();
  struct TMode {
    const char* name;
    TCopyOptions options;
    bool encrypt;
    int op;
  } modes[] = {
      {"plain", {}, false, opCopy},
      {"gzip", {coCompress}, false, opGzip},
      {"encrypted gzip", {coCompress}, true, opGzip},
      {"encrypted", {}, true, opEncrypt},
      {"per-file zip", {coCompress, coZipCompress}, false, opZip},
      {"encrypted per-file zip", {coCompress, coZipCompress}, true, opZip},
  };
  for (const TFault& f : kFaults) {
    for (const TMode& m : modes) {
      SCOPED_TRACE(std::string(m.name) + ", bad " + f.name);
      std::unique_ptr<TCopyThread> w = std::make_unique<TWriteFtpThread>(
          ftp, Source(f), ftp.CurrentDir(), QStringLiteral("up.bin"), m.encrypt ? Password() : nullptr, m.options, kBuf);
      EXPECT_EQ(RunToEnd(w), m.op | int(cwRead));
      EXPECT_EQ(FolderEntries(home), QStringList());
      EXPECT_EQ(FolderEntries(temp_), QStringList());
    }
    SCOPED_TRACE(std::string("the client's file upload, bad ") + f.name);
    EXPECT_EQ(ftp.CopyFile(Source(f), QStringLiteral("up.bin")), int(sevError) | int(errFtpWrite));
    EXPECT_EQ(FolderEntries(home), QStringList());
  }
  // Checking an upload reads the local file as its reference.
  for (const TFault& f : kFaults) {
    SCOPED_TRACE(std::string("compare with the server, bad ") + f.name);
    const QString name = SourceName(f);
    tmp_.write(QStringLiteral("home/") + name, references_->value(name));
    std::unique_ptr<TCopyThread> w =
        std::make_unique<TCompareFtpThread>(ftp, name, Source(f), kSize, nullptr, false, false, kBuf);
    EXPECT_EQ(RunToEnd(w) & 0xFF, int(errRead));
    EXPECT_EQ(FolderEntries(temp_), QStringList());
  }
}

}  // namespace
