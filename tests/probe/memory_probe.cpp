// A small program that the memory tests run as a child process and measure:
// one operation on hostile input per run, its result on standard output. The
// test reads the peak resident size of this process (VmHWM), which it writes
// to descriptor 3 when that is open; a process of its own keeps the test
// program's memory out of the figure.
//   compare gz|zip|enc COPY REFERENCE     a verification worker
//   zip-compare ZIP REFERENCE            the first entry of an archive
//   ftp-connect PORT                     log in to 127.0.0.1:PORT
//   ftp-list PORT                        log in and list the login folder
//   ftp-verify PORT FILE                 upload FILE with verification
//   ftp-get PORT TIMEOUTMS               download "file" with that response time-out
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QString>

#include "engine/compare_thread.h"
#include "engine/archive/zip_archive.h"
#include "engine/archive/zip_read.h"
#include "engine/net/ftp_client.h"
#include "engine/net/ftp_copy_threads.h"
#include "foundation/path_utils.h"
#include "engine/worker_poll.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: vk_memory_probe compare|zip-compare|ftp-connect|ftp-list|ftp-verify|ftp-get ...\n");
  return 2;
}

void Print(const QString& text) { std::printf("%s\n", text.toUtf8().constData()); }

int Compare(const QString& kind, const QString& copy, const QString& reference) {
  const bool zip = kind == QLatin1String("zip");
  const bool gz = kind == QLatin1String("gz");
  std::shared_ptr<TEncryption> crypt;
  if (kind == QLatin1String("enc")) crypt = std::make_shared<TEncryption>("probe password", 3, 65536);
  std::unique_ptr<TCopyThread> worker(new TCompareThread(copy, reference, crypt, gz || zip, zip, 65536));
  TWorkerPoll poll;
  poll.TimeoutMs = 120000;
  Print(QStringLiteral("code=%1").arg(RunCopyWorker(worker, poll) & 0xFFF));
  return 0;
}

int ZipCompare(const QString& zipName, const QString& reference) {
  try {
    TZipRead zip(zipName, QByteArray());
    zip.ReadDirectory();
    zip.CompareToFile(0, reference);
    Print(QStringLiteral("code=0"));
  } catch (const EZipError& e) {
    Print(QStringLiteral("code=%1").arg(e.ZipError & 0xFFF));
  }
  return 0;
}

void Configure(TExtFtp& ftp, uint16_t port, int responseTimeoutMs = 10000) {
  TFtpParams p;
  p.Host = QStringLiteral("127.0.0.1");
  p.Port = port;
  p.Username = QStringLiteral("tester");
  p.ConnTimeout = 5000;
  p.ResponseTimeOut = responseTimeoutMs;
  ftp.SetParams(p);
  ftp.Password = QStringLiteral("secret");
}

int Ftp(bool list, uint16_t port) {
  TExtFtp ftp;
  Configure(ftp, port);
  bool ok = ftp.DoConnect(1, false);
  if (ok && list) ok = ftp.GetFileList();
  Print(QStringLiteral("ok=%1").arg(ok ? 1 : 0));
  Print(ftp.IndyError());
  return 0;
}

int FtpVerify(uint16_t port, const QString& file) {
  TExtFtp ftp;
  Configure(ftp, port);
  ftp.SetTempDir(ExtractFilePath(file));
  if (!ftp.DoConnect(1, false)) {
    Print(QStringLiteral("ok=0"));
    return 0;
  }
  std::unique_ptr<TCopyThread> worker(new TWriteFtpThread(ftp, file, QStringLiteral("/"), ExtractFileName(file),
                                                          nullptr, TCopyOptions{coVerify}, 65536));
  TWorkerPoll poll;
  poll.TimeoutMs = 120000;
  Print(QStringLiteral("code=%1").arg(RunCopyWorker(worker, poll) & 0xFFF, 0, 16));
  return 0;
}

int FtpGet(uint16_t port, int timeoutMs) {
  TExtFtp ftp;
  Configure(ftp, port, timeoutMs);
  TMemoryStream dest;
  const int code = ftp.DoConnect(1, false) ? ftp.Fill(QStringLiteral("file"), dest) : -1;
  Print(QStringLiteral("code=%1").arg(code & 0xFFF, 0, 16));
  Print(ftp.IndyError());
  return 0;
}

}  // namespace

// The peak resident size of this process image in KiB, -1 when unknown.
long PeakResidentKiB() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  long kib = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
  std::fclose(status);
  return kib;
}

int Run(int argc, char** argv) {
  if (argc < 3) return Usage();
  const QString command = QString::fromLocal8Bit(argv[1]);
  if (command == QLatin1String("compare") && argc == 5)
    return Compare(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
  if (command == QLatin1String("zip-compare") && argc == 4)
    return ZipCompare(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  if (command == QLatin1String("ftp-verify") && argc == 4)
    return FtpVerify(uint16_t(QString::fromLocal8Bit(argv[2]).toUInt()), QString::fromLocal8Bit(argv[3]));
  if (command == QLatin1String("ftp-get") && argc == 4)
    return FtpGet(uint16_t(QString::fromLocal8Bit(argv[2]).toUInt()), QString::fromLocal8Bit(argv[3]).toInt());
  if (command == QLatin1String("ftp-connect") || command == QLatin1String("ftp-list"))
    return Ftp(command == QLatin1String("ftp-list"), uint16_t(QString::fromLocal8Bit(argv[2]).toUInt()));
  return Usage();
}

int main(int argc, char** argv) {
  const int rc = Run(argc, argv);
  if (fcntl(3, F_GETFD) != -1) dprintf(3, "%ld\n", PeakResidentKiB());
  return rc;
}
