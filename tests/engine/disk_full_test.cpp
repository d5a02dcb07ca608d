// Every writer over an existing file on a volume that fills up: it reports a
// full disk, the old file stays byte-identical and no temporary file stays.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/archive/gzip_thread.h"
#include "engine/archive/zip_archive.h"
#include "engine/archive/zip_read.h"
#include "engine/archive/zip_write.h"
#include "engine/core/file_errors.h"
#include "engine/decrypt_thread.h"
#include "engine/unzip_thread.h"
#include "engine/win_copy_thread.h"
#include "engine/worker_test_support.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {

constexpr int kBuf = 65536;
// The volume holds the old file and about half of the new one.
constexpr int64_t kVolume = 1 << 20;
constexpr int kSize = 1 << 20;

std::shared_ptr<TEncryption> Password() { return std::make_shared<TEncryption>(QByteArray("pw"), 3, kBuf); }

int RunWorker(std::unique_ptr<TCopyThread> w) {
  w->SetOverwrite(true);
  return RunToEnd(w);
}

int RunWinCopy(const QString& src, const QString& dst, TCopyOptions options, bool encrypt) {
  return RunWorker(std::make_unique<TWinCopyThread>(src, dst, encrypt ? Password() : nullptr, options, kBuf));
}

// The code of what a zip writer raises; 0 when it completes.
int ZipWrite(const QString& dst, const QString& base, const QString& src, int64_t partSize, bool encrypt,
             bool compress) {
  try {
    TZipWrite zip(dst, base, partSize, encrypt ? QByteArray("pw") : QByteArray());
    try {
      zip.AddFile(src, compress);
      zip.WriteDirectory();
    } catch (const EZipError&) {
      zip.DeleteZipFile();
      throw;
    }
  } catch (const EZipError& e) {
    return e.ZipError;
  }
  return 0;
}

TEST(DiskFull, EveryWriterReportsItAndKeepsTheOldFile) {
  TTempDir tmp;
  TSmallVolume volume(tmp, kVolume);
  ASSERT_TRUE(volume.Mounted()) << "mounting a tmpfs needs root";
  // Random data does not shrink, so every form of it is about as large.
  const QString src = tmp.write(QStringLiteral("data.bin"), RandomBytes(kSize, 41));
  const QString base = tmp.path();
  auto winCopy = [&](TCopyOptions options, bool encrypt, const char* name) {
    const QString made = tmp.file(QString::fromLatin1(name));
    return RunWinCopy(src, made, options, encrypt) == 0 ? made : QString();
  };
  const QString enc = winCopy({}, true, "data.enc");
  const QString gz = winCopy({coCompress}, false, "data.gz");
  const QString zip = winCopy({coCompress, coZipCompress}, false, "data.zip");
  ASSERT_FALSE(enc.isEmpty() || gz.isEmpty() || zip.isEmpty());
  const int diskFull = 0x4000 | 0x100 | errDiskFull;

  struct TWriter {
    const char* name;
    // Writes into Dest; returns the code.
    std::function<int(const QString& dest)> run;
    int code;
  };
  const TWriter writers[] = {
      {"copy worker", [&](const QString& d) { return RunWinCopy(src, d, {}, false); }, int(opCopy) | int(cwDiskFull)},
      {"gzip worker", [&](const QString& d) { return RunWinCopy(src, d, {coCompress}, false); }, int(opGzip) | int(cwDiskFull)},
      {"encrypting gzip worker", [&](const QString& d) { return RunWinCopy(src, d, {coCompress}, true); },
       int(opGzip) | int(cwDiskFull)},
      {"per-file zip worker", [&](const QString& d) { return RunWinCopy(src, d, {coCompress, coZipCompress}, false); },
       int(opZip) | int(cwDiskFull)},
      {"encrypting worker", [&](const QString& d) { return RunWinCopy(src, d, {}, true); }, int(opEncrypt) | int(cwDiskFull)},
      {"decryption",
       [&](const QString& d) { return RunWorker(std::make_unique<TDecryptThread>(enc, d, Password(), kBuf)); },
       int(opDecrypt) | int(cwDiskFull)},
      {"gunzip", [&](const QString& d) { return RunWorker(std::make_unique<TGUnZipThread>(gz, d, nullptr, kBuf)); },
       int(opGunzip) | int(cwDiskFull)},
      {"per-file unzip",
       [&](const QString& d) { return RunWorker(std::make_unique<TUnZipThread>(zip, d, nullptr, kBuf)); },
       int(opGunzip) | int(cwDiskFull)},
      {"zip extraction",
       [&](const QString& d) {
         try {
           TZipRead reader(zip, {});
           reader.ReadDirectory();
           reader.ExtractToFile(0, d, false);
         } catch (const EZipError& e) {
           return e.ZipError;
         }
         return 0;
       },
       diskFull},
      {"zip writer, stored", [&](const QString& d) { return ZipWrite(d, base, src, 0, false, false); }, diskFull},
      {"zip writer, deflated", [&](const QString& d) { return ZipWrite(d, base, src, 0, false, true); }, diskFull},
      {"zip writer, AES", [&](const QString& d) { return ZipWrite(d, base, src, 0, true, true); }, diskFull},
      {"zip writer, parts", [&](const QString& d) { return ZipWrite(d, base, src, 300000, false, true); },
       diskFull},
  };
  // The old file (a last file and a first part) takes nearly half of the volume.
  const QByteArray old = RandomBytes(int(kVolume / 2 - 200000), 42);
  const QByteArray oldPart = RandomBytes(100000, 43);
  const QStringList oldFiles{"target.z01", "target.zip"};
  for (const TWriter& w : writers) {
    SCOPED_TRACE(w.name);
    tmp.write(QStringLiteral("small/target.zip"), old);
    tmp.write(QStringLiteral("small/target.z01"), oldPart);
    const int code = w.run(volume.file(QStringLiteral("target.zip")));
    EXPECT_EQ(code, w.code) << std::hex << code;
    EXPECT_TRUE(ReadWholeFile(volume.file(QStringLiteral("target.zip"))) == old);
    EXPECT_TRUE(ReadWholeFile(volume.file(QStringLiteral("target.z01"))) == oldPart);
    EXPECT_EQ(FolderEntries(volume.file(QString())), oldFiles);
  }
}

}  // namespace
