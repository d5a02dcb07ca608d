// The FTP transfer workers: an upload, download and compare matrix (plain,
// gzip, encrypted gzip, encrypted single file, per-file zip) against pyftpdlib
// and over TLS against vsftpd, read-back verification, failures and cancel.
#include "engine/net/ftp_copy_threads.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "engine/core/file_errors.h"
#include "engine/net/ftp_test_fixture.h"
#include "engine/worker_test_support.h"
#include "platform/posix_file.h"
#include "support/ftp_server.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"

namespace {

constexpr int kBuf = 65536;
constexpr int64_t kSourceTime = 1683356890;  // 2023-05-06 07:08:10 UTC, even seconds for zip times

struct TMode {
  const char* label;
  const char* ext;
  bool compress, zip, encrypt;
};
const TMode kModes[] = {
    {"plain", "", false, false, false},  {"gzip", ".gz", true, false, false}, {"gze", ".gze", true, false, true},
    {"enc", ".enc", false, false, true}, {"zip", ".zip", true, true, false},  {"zip aes", ".zip", true, true, true},
};

TCopyOptions Options(const TMode& m, bool verify) {
  TCopyOptions o;
  uint16_t bits = 0;
  if (m.compress) bits |= 1u << coCompress;
  if (m.zip) bits |= 1u << coZipCompress;
  if (verify) bits |= 1u << coVerify;
  return TCopyOptions::FromBits(bits);
}

// A worker's result: code and operation bits.
constexpr int Err(int code, int op) { return code | op; }

int OpBits(const TMode& m, bool reading) {
  if (m.zip) return opZip;
  if (m.compress) return reading ? opGunzip : opGzip;
  return m.encrypt && !reading ? opEncrypt : opCopy;
}

// Half text, half random: compressible, and not trivially so.
QByteArray Content(int size, unsigned seed) {
  QByteArray text;
  while (text.size() < size / 2) text += "Vaultkeep keeps every byte of every line. ";
  return (text.left(size / 2) + RandomBytes(size - size / 2, seed)).left(size);
}

class FtpThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(tmp_.file("home"));
    QDir().mkpath(tmp_.file("temp"));
  }

  std::shared_ptr<TEncryption> Encryption(const TMode& m, const QByteArray& password = "correct horse") {
    return m.encrypt ? std::make_shared<TEncryption>(password, 3, kBuf) : nullptr;
  }

  void Connect(TExtFtp& ftp, uint16_t port, const QString& user = "tester", const QString& password = "secret") {
    ConfigureTestClient(ftp, port, user, password, tmp_.file("client.log"));
    ftp.SetTempDir(tmp_.file("temp"));
    ASSERT_TRUE(ftp.DoConnect(1, false)) << ftp.IndyError().toStdString();
  }

  int Upload(TExtFtp& ftp, const TMode& m, const QString& source, const QString& dest, bool verify,
             int64_t* destSize = nullptr) {
    auto* w = new TWriteFtpThread(ftp, source, ftp.CurrentDir(), dest, Encryption(m), Options(m, verify), kBuf);
    std::unique_ptr<TCopyThread> worker(w);
    const int result = RunToEnd(worker);
    if (destSize && worker) *destSize = w->DestSize();
    return result;
  }

  int Download(TExtFtp& ftp, const TMode& m, const QString& server, int64_t size, const QString& local,
               uint32_t* modTime = nullptr, const QByteArray& password = "correct horse") {
    auto* r = new TReadFtpThread(ftp, server, local, size, Encryption(m, password), m.compress && !m.zip, m.zip, kBuf);
    std::unique_ptr<TCopyThread> worker(r);
    const int result = RunToEnd(worker);
    if (modTime && worker) *modTime = r->ModTime();
    return result;
  }

  int Compare(TExtFtp& ftp, const TMode& m, const QString& server, int64_t size, const QString& local) {
    std::unique_ptr<TCopyThread> worker(
        new TCompareFtpThread(ftp, server, local, size, Encryption(m), m.compress && !m.zip, m.zip, kBuf));
    return RunToEnd(worker);
  }

  // Uploads Data in mode M, reads it back, compares it; checks everything on the way.
  void RoundTrip(TExtFtp& ftp, const TMode& m, const QByteArray& data, const QString& serverDir) {
    const std::string label = std::string(m.label) + " " + std::to_string(data.size());
    const QString source = tmp_.write("local/source.bin", data);
    SetMTime(source, kSourceTime);
    const QString name = QStringLiteral("source.bin") + m.ext;
    int64_t sent = -1;
    ASSERT_EQ(Upload(ftp, m, source, name, !m.zip, &sent), 0) << label;
    const QByteArray onServer = ReadWholeFile(serverDir + "/" + name);
    EXPECT_EQ(sent, m.zip ? data.size() : onServer.size()) << label;
    if (!m.compress && !m.encrypt) {
      EXPECT_EQ(onServer, data) << label;
    }
    if (m.compress && !m.zip && !m.encrypt) {
      QByteArray out;
      EXPECT_EQ(RunShell("gzip -dc '" + serverDir + "/" + name + "'", &out), 0) << label;
      EXPECT_EQ(out, data) << label;
    }
    if (m.zip && !m.encrypt) {
      QByteArray out;
      EXPECT_EQ(RunShell("unzip -p '" + serverDir + "/" + name + "'", &out), 0) << label;
      EXPECT_EQ(out, data) << label;
    }

    // Over an existing local file.
    const QString back = tmp_.write("local/back.bin", "old contents");
    uint32_t modTime = 0;
    ASSERT_EQ(Download(ftp, m, name, onServer.size(), back, &modTime), 0) << label;
    EXPECT_EQ(ReadWholeFile(back), data) << label;
    if (m.zip) {
      EXPECT_NEAR(double(modTime), double(kSourceTime), 2.0) << label;  // DOS time: local, two seconds
    } else {
      EXPECT_EQ(modTime, m.compress || m.encrypt ? uint32_t(kSourceTime) : 0u) << label;
    }

    EXPECT_EQ(Compare(ftp, m, name, onServer.size(), source), 0) << label;
    if (!data.isEmpty()) {
      QByteArray changed = data;
      changed[changed.size() / 3] = char(changed[changed.size() / 3] ^ 0x20);
      const QString other = tmp_.write("local/other.bin", changed);
      EXPECT_EQ(Compare(ftp, m, name, onServer.size(), other), Err(cwDifferent, OpBits(m, true))) << label;
    }
    const QString longer = tmp_.write("local/longer.bin", data + "x");
    EXPECT_EQ(Compare(ftp, m, name, onServer.size(), longer), Err(cwSizeMismatch, OpBits(m, true))) << label;
    EXPECT_EQ(FolderEntries(tmp_.file("temp")), QStringList()) << label;
  }

  TTempDir tmp_;
};

TEST_F(FtpThreadsTest, MatrixAgainstPyftpdlib) {
  TPyFtpServer::TOptions o;
  o.Root = tmp_.file("home");
  TPyFtpServer server(o);
  TExtFtp ftp;
  Connect(ftp, server.Port());
  // Empty; small (memory); above 1 MiB (temporary files for downloaded archives).
  for (int size : {0, 70000, 1300000}) {
    for (const TMode& m : kModes) RoundTrip(ftp, m, Content(size, unsigned(size)), tmp_.file("home"));
  }
}

TEST_F(FtpThreadsTest, MatrixOverTlsAgainstVsftpd) {
  MakeTestCertificate(tmp_.path(), "server", "localhost");
  QDir().mkpath(tmp_.file("vsftpd"));
  TVsftpdServer server({tmp_.file("home"), tmp_.file("vsftpd"), tmp_.file("server.crt"), tmp_.file("server.key")});
  TExtFtp ftp;
  ConfigureTestClient(ftp, server.Port(), "anonymous", "guest@", tmp_.file("client.log"));
  ftp.SetSecureTransfer(2);
  ftp.SetTempDir(tmp_.file("temp"));
  ASSERT_TRUE(ftp.DoConnect(1, false)) << ftp.IndyError().toStdString();
  ASSERT_TRUE(ftp.TlsActive());
  ASSERT_TRUE(ftp.ChangeToDir("up"));
  for (const TMode& m : kModes) RoundTrip(ftp, m, Content(200000, 7), tmp_.file("home/up"));
}

// A changed byte is found by the read-back (zips are not read back); a server
// that holds another size than was sent fails the upload itself, and no file
// stays under its name.
TEST_F(FtpThreadsTest, ReadBackCatchesAServerSideChange) {
  const QString source = tmp_.write("local/s.bin", Content(100000, 3));
  for (const char* how : {"flip", "grow"}) {
    TPyFtpServer::TOptions o;
    o.Root = tmp_.file("home");
    o.CorruptUploads = how;
    TPyFtpServer server(o);
    TExtFtp ftp;
    Connect(ftp, server.Port());
    const bool grow = QByteArray(how) == "grow";
    for (const TMode& m : kModes) {
      const QString name = QStringLiteral("s.bin") + m.ext;
      const int expected = grow    ? Err(int(sevError) | errFtpWrite, OpBits(m, false))
                           : m.zip ? 0
                                   : Err(cwDifferent, OpBits(m, false));
      EXPECT_EQ(Upload(ftp, m, source, name, true), expected) << how << " " << m.label;
      if (grow) {
        EXPECT_FALSE(QFileInfo::exists(tmp_.file("home/" + name))) << m.label;
      }
    }
  }
}

TEST_F(FtpThreadsTest, ZipUploadIsNotReadBack) {
  TPyFtpServer::TOptions o;
  o.Root = tmp_.file("home");
  o.Log = tmp_.file("server.log");
  TPyFtpServer server(o);
  TExtFtp ftp;
  Connect(ftp, server.Port());
  const QString source = tmp_.write("local/z.txt", "zip me");
  ASSERT_EQ(Upload(ftp, kModes[4], source, "z.txt.zip", true), 0);
  EXPECT_EQ(CountCommands(ReadWholeFile(tmp_.file("server.log")), "RETR"), 0);
}

TEST_F(FtpThreadsTest, FailuresEndWithTheirCodes) {
  TPyFtpServer::TOptions o;
  o.Root = tmp_.file("home");
  o.Log = tmp_.file("server.log");
  auto server = std::make_unique<TPyFtpServer>(o);
  TExtFtp ftp;
  Connect(ftp, server->Port());
  const QByteArray data = Content(50000, 9);
  const QString source = tmp_.write("local/f.bin", data);
  const TMode& gze = kModes[2];

  EXPECT_EQ(Upload(ftp, kModes[0], tmp_.file("local/missing"), "x", false), Err(cwNotFound, opCopy));
  EXPECT_EQ(Upload(ftp, kModes[1], source, "", false), Err(cwCreate, opGzip));
  ASSERT_EQ(Upload(ftp, gze, source, "f.bin.gze", false), 0);
  const int64_t size = ReadWholeFile(tmp_.file("home/f.bin.gze")).size();

  // A wrong password leaves an existing local file as it was.
  const QString kept = tmp_.write("local/kept.bin", "previous version");
  EXPECT_EQ(Download(ftp, gze, "f.bin.gze", size, kept, nullptr, "wrong"), Err(cwDecrypt, opGunzip));
  EXPECT_EQ(ReadWholeFile(kept), "previous version");
  // An encrypted file read without a password.
  EXPECT_EQ(Download(ftp, kModes[1], "f.bin.gze", size, kept), Err(cwDecrypt, opGunzip));
  EXPECT_EQ(Download(ftp, kModes[0], "nothing.here", 10, kept), Err(int(sevError) | errFtpRead, opCopy));
  EXPECT_EQ(ReadWholeFile(kept), "previous version");

  // A missing local file is not compared at all.
  const int retr = CountCommands(ReadWholeFile(tmp_.file("server.log")), "RETR");
  EXPECT_EQ(Compare(ftp, kModes[0], "f.bin.gze", size, tmp_.file("local/none")), Err(cwNotFound, opCopy));
  EXPECT_EQ(CountCommands(ReadWholeFile(tmp_.file("server.log")), "RETR"), retr);

  // The server is gone: processed uploads fail at the reconnect and leave no temporary file.
  server.reset();
  EXPECT_EQ(Upload(ftp, gze, source, "g.bin.gze", false), Err(int(sevError) | errFtpConnect, opGzip));
  EXPECT_EQ(Upload(ftp, kModes[3], source, "g.bin.enc", false), Err(int(sevError) | errFtpConnect, opEncrypt));
  EXPECT_EQ(FolderEntries(tmp_.file("temp")), QStringList());
}

TEST_F(FtpThreadsTest, ComparisonStopsAtTheLocalFileSize) {
  // 8 MiB of zeros on the server, plain and packed by gzip and zip, against a
  // local file of ten bytes (a source that shrank since its backup).
  ASSERT_EQ(RunShell(QStringLiteral("cd '%1' && head -c 8M /dev/zero > zeros && gzip -c zeros > zeros.gz && "
                                    "zip -q zeros.zip zeros")
                         .arg(tmp_.file("home"))),
            0);
  TPyFtpServer::TOptions o;
  o.Root = tmp_.file("home");
  TPyFtpServer server(o);
  TExtFtp ftp;
  Connect(ftp, server.Port());
  const QString local = tmp_.write("local/shrunk.txt", "ten bytes!");
  struct Case {
    int mode;
    const char* name;
  };
  for (const Case& c : {Case{0, "zeros"}, Case{1, "zeros.gz"}, Case{4, "zeros.zip"}}) {
    const TMode& m = kModes[c.mode];
    const int64_t size = ReadWholeFile(tmp_.file(QStringLiteral("home/") + c.name)).size();
    EXPECT_EQ(Compare(ftp, m, c.name, size, local), Err(cwSizeMismatch, OpBits(m, true))) << m.label;
  }
  EXPECT_EQ(FolderEntries(tmp_.file("temp")), QStringList());
}

TEST_F(FtpThreadsTest, CancelLetsTheTransferEnd) {
  TPyFtpServer::TOptions o;
  o.Root = tmp_.file("home");
  o.Log = tmp_.file("server.log");
  o.HoldStor = tmp_.file("release");  // the upload is still under way when the cancel comes
  TPyFtpServer server(o);
  TExtFtp ftp;
  Connect(ftp, server.Port());
  const QByteArray data = Content(2000000, 5);
  const QString source = tmp_.write("local/c.bin", data);
  std::unique_ptr<TCopyThread> worker(
      new TWriteFtpThread(ftp, source, ftp.CurrentDir(), "c.bin", nullptr, TCopyOptions(), kBuf));
  std::atomic<int64_t> written{0};
  worker->SetOnProgress([&](TFileAction a, int64_t count, bool) {
    if (a == acFtpWrite && count > 0) written = count;
  });
  // The pauses after the cancel run on the fake clock.
  TFakeHost host;
  RunHost::setCurrent(&host);
  TWorkerPoll poll;
  poll.TimeoutMs = 600000;
  bool cancelled = false;
  int64_t cancelledAt = 0;
  // The server reads on once the worker waits for the end of its cancelled transfer.
  bool released = false;
  host.onPump = [&] {
    if (cancelled && !released) released = !tmp_.write("release", "").isEmpty();
  };
  poll.OnPoll = [&](TCopyThread& w) {
    if (!cancelled && written > 0) {
      cancelled = true;
      cancelledAt = host.tick;
      w.CancelThread();
      EXPECT_TRUE(w.Done());
    }
  };
  EXPECT_EQ(RunCopyWorker(worker, poll, host), Err(errUserBreak, opCopy));
  RunHost::setCurrent(nullptr);
  EXPECT_TRUE(cancelled);
  EXPECT_GE(host.tick - cancelledAt, 1200);  // the client's 200 ms and the worker's second
  EXPECT_EQ(ReadWholeFile(tmp_.file("home/c.bin")), data);
  EXPECT_EQ(CountCommands(ReadWholeFile(tmp_.file("server.log")), "STOR"), 1);
}

// The progress window pauses the worker while it asks whether to cancel; the
// cancel must resume it, since the wait for its end never ends otherwise.
TEST_F(FtpThreadsTest, ACancelResumesAPausedWorkerBeforeWaitingForItsEnd) {
  TPyFtpServer::TOptions o;
  o.Root = tmp_.file("home");
  TPyFtpServer server(o);
  TExtFtp reader, writer;
  Connect(reader, server.Port());
  Connect(writer, server.Port());
  tmp_.write("home/d.bin", Content(100000, 6));
  const QString source = tmp_.write("local/u.bin", Content(100000, 7));
  std::unique_ptr<TCopyThread> workers[] = {
      std::make_unique<TReadFtpThread>(reader, "d.bin", tmp_.file("local/d.bin"), 100000, nullptr, false, false, kBuf),
      std::make_unique<TWriteFtpThread>(writer, source, writer.CurrentDir(), "u.bin", nullptr, TCopyOptions(), kBuf)};
  for (std::unique_ptr<TCopyThread>& worker : workers) {
    TFakeHost host;
    RunHost::setCurrent(&host);
    // A wait while the worker is paused would last for ever: the test records it and resumes it.
    bool waitedWhilePaused = false;
    host.onPump = [&] {
      if (!worker->Paused()) return;
      waitedWhilePaused = true;
      worker->SetPaused(false);
    };
    worker->SetPaused(true);
    worker->Start();
    CancelWorker(*worker);
    EXPECT_TRUE(worker->Done());
    EXPECT_FALSE(waitedWhilePaused);
    worker->WaitFor();
    RunHost::setCurrent(nullptr);
  }
}

}  // namespace

TEST_F(FtpThreadsTest, ADownloadLongerThanListedStopsThereAndKeepsTheOldFile) {
  TPyFtpServer::TOptions o;
  o.Root = tmp_.file("home");
  TPyFtpServer server(o);
  TExtFtp ftp;
  Connect(ftp, server.Port());
  tmp_.write("home/long.bin", Content(4 << 20, 43));
  for (const TMode& m : {kModes[0], kModes[1]}) {
    SCOPED_TRACE(m.label);
    const QString local = tmp_.write("out/back.bin", "old contents");
    // The listing said 1000 bytes: what comes beyond them is not that file.
    std::atomic<int64_t> received{0};
    auto* r = new TReadFtpThread(ftp, "long.bin", local, 1000, nullptr, m.compress, false, kBuf);
    std::unique_ptr<TCopyThread> worker(r);
    worker->SetOnProgress([&](TFileAction a, int64_t count, bool) {
      if (a == acFtpRead && count > received) received = count;
    });
    EXPECT_EQ(RunToEnd(worker), Err(int(sevError) | errFtpRead, OpBits(m, true)));
    EXPECT_LT(received, 1 << 20);
    EXPECT_EQ(ReadWholeFile(local), "old contents");
    EXPECT_EQ(FolderEntries(tmp_.file("out")), QStringList{"back.bin"});
  }
  EXPECT_EQ(FolderEntries(tmp_.file("temp")), QStringList());
}

TEST_F(FtpThreadsTest, ADownloadCutShortFailsAndKeepsTheOldFile) {
  TPyFtpServer::TOptions o;
  o.Root = tmp_.file("home");
  o.CutRetr = true;
  TPyFtpServer server(o);
  TExtFtp ftp;
  Connect(ftp, server.Port());
  const QString source = tmp_.write("local/source.bin", Content(1 << 20, 41));
  QDir().mkpath(tmp_.file("out"));
  for (const TMode& m : kModes) {
    const QString name = QStringLiteral("cut.bin") + m.ext;
    ASSERT_EQ(Upload(ftp, m, source, name, false), 0) << m.label;
    const int64_t listed = ReadWholeFile(tmp_.file("home/" + name)).size();
    // Of unknown size, the reader asks the server by SIZE.
    for (const auto& [existing, size] : {std::pair(false, listed), std::pair(true, listed), std::pair(true, int64_t(-1))}) {
      SCOPED_TRACE(std::string(m.label) + (existing ? ", over a file" : ", new") + (size < 0 ? ", size unknown" : ""));
      const QString local = tmp_.file("out/back.bin");
      if (existing) tmp_.write("out/back.bin", "old contents");
      EXPECT_EQ(Download(ftp, m, name, size, local), Err(int(sevError) | errFtpRead, OpBits(m, true)));
      if (existing) {
        EXPECT_EQ(ReadWholeFile(local), "old contents");
      } else {
        EXPECT_FALSE(PathExists(local));
      }
      EXPECT_EQ(FolderEntries(tmp_.file("out")), existing ? QStringList{"back.bin"} : QStringList());
      DeleteFilePath(local);
    }
  }
  EXPECT_EQ(FolderEntries(tmp_.file("temp")), QStringList());
}
