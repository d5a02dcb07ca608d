#include "engine/win_copy_thread.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "engine/decrypt_thread.h"
#include "engine/core/file_errors.h"
#include "engine/formats/archive_info.h"
#include "engine/formats/cp437.h"
#include "engine/formats/enc_file.h"
#include "engine/formats/le_bytes.h"
#include "engine/formats/zip_records.h"
#include "engine/unzip_thread.h"
#include "platform/deferred_flush.h"
#include "platform/name_codec.h"
#include "platform/posix_file.h"
#include "platform/replace_file.h"
#include "support/random_bytes.h"
#include "support/short_disk.h"
#include "support/temp_dir.h"
#include "worker_test_support.h"

namespace {
std::shared_ptr<TEncryption> Password(const char* text, int mode) {
  return std::make_shared<TEncryption>(QByteArray(text), mode, 65536);
}

struct TRun {
  int code = -1;
  int errorType = 0;
  int ratio = 0;
  QString message;
};

TRun Copy(const QString& src, const QString& dst, TCopyOptions options, std::shared_ptr<TEncryption> enc = {},
          TShellCopyModes shell = 0) {
  auto w = std::make_unique<TWinCopyThread>(src, dst, std::move(enc), options, 65536);
  w->SetShellCopy(shell);
  TRun r;
  r.errorType = w->ErrorType();
  std::unique_ptr<TCopyThread> worker = std::move(w);
  r.code = RunToEnd(worker);
  r.ratio = worker->Ratio();
  r.message = worker->SysErrorMsg();
  return r;
}

int Decrypt(const QString& src, const QString& dst, std::shared_ptr<TEncryption> enc, int* errorType = nullptr) {
  auto w = std::make_unique<TDecryptThread>(src, dst, std::move(enc), 4096);
  if (errorType) *errorType = w->ErrorType();
  std::unique_ptr<TCopyThread> worker = std::move(w);
  return RunToEnd(worker);
}

QString Q(const QString& path) { return QLatin1Char('\'') + path + QLatin1Char('\''); }

void FlipByte(const TTempDir& dir, const QString& name, qsizetype at) {
  QByteArray bytes = ReadWholeFile(dir.file(name));
  bytes[at] = char(bytes[at] ^ 0x55);
  dir.write(name, bytes);
}

uint16_t Le16(const QByteArray& b, int at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }
uint32_t Le32(const QByteArray& b, int at) { return uint32_t(Le16(b, at)) | uint32_t(Le16(b, at + 2)) << 16; }

// Offset of the central record: the end record's directory offset.
int CentralOffset(const QByteArray& zip) { return int(Le32(zip, int(zip.size()) - 6)); }

void RequireTool(const char* command, const char* package) {
  ASSERT_EQ(RunShell(QString::fromLatin1(command) + QStringLiteral(" >/dev/null 2>&1")), 0)
      << package << " is needed for this test";
}
}  // namespace

TEST(WinCopyThread, ErrorTypeFollowsTheOptions) {
  struct Row {
    const char* name;
    TCopyOptions options;
    bool password;
    int errorType;
  } rows[] = {
      {"plain", {}, false, 0x1000},
      {"encrypted", {coVerify}, true, 0x5000},
      {"gzip", {coCompress}, true, 0x2000},
      {"per-file zip", {coZipCompress}, true, 0x4000},
  };
  for (const Row& r : rows) {
    TWinCopyThread w("/a", "/b", r.password ? Password("x", 1) : nullptr, r.options, 4096);
    EXPECT_EQ(w.ErrorType(), r.errorType) << r.name;
  }
  EXPECT_EQ((TCopyOptions{coCompress, coResetArchive}.Bits()), 0x1001);
  EXPECT_TRUE(TCopyOptions::FromBits(0x0800).Has(coNoCache));
}

TEST(WinCopyThread, PerFileZipsPassUnzipAndPython) {
  RequireTool("unzip -v", "unzip");
  RequireTool("7z i", "p7zip-full");
  struct Row {
    const char* name;
    QString file;
    QByteArray data;
    TCopyOptions options;
    uint16_t method, flags;
    QByteArray storedName;
  } rows[] = {
      {"deflated", "text.txt", QByteArray(100000, 't') + RandomBytes(5000, 1), {coZipCompress, coCompress, coVerify},
       zmDeflate, 0x0082, "text.txt"},
      {"stored", "data.bin", RandomBytes(70000, 2), {coZipCompress, coVerify}, zmStored, 0x0080, "data.bin"},
      {"CP437 name", QString::fromUtf8("\xc3\x84pfel.txt"), "apples", {coZipCompress, coCompress}, zmDeflate, 0x0082,
       QByteArray("\x8e") + "pfel.txt"},
      {"UTF-8 name", QString::fromUtf8("\xe6\x97\xa5\xe8\xa8\x98.txt"), "diary", {coZipCompress}, zmStored, 0x0880,
       "\xe6\x97\xa5\xe8\xa8\x98.txt"},
      {"empty", "empty", "", {coZipCompress, coCompress, coVerify}, zmStored, 0x0080, "empty"},
      {"name that is not UTF-8", DecodeFileName(QByteArray("caf\xe9.txt")), "raw", {coZipCompress}, zmStored, 0x0080,
       "caf\xe9.txt"},
      {"name with a backslash", "a\\b.txt", "one name", {coZipCompress}, zmStored, 0x0080, "a\\b.txt"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TTempDir dir;
    const QString src = dir.write("src/" + r.file, r.data);
    SetMTime(src, 1700000000);
    const QString zip = dir.file("out.zip");
    TRun run = Copy(src, zip, r.options);
    ASSERT_EQ(run.code, 0) << run.message.toStdString();

    // Made on Unix when the name keeps bytes that are not UTF-8 or holds a
    // backslash, which unzip would take for a folder from another system.
    const bool unix = r.storedName == "caf\xe9.txt" || r.storedName.contains('\\');
    const QByteArray bytes = ReadWholeFile(zip);
    EXPECT_EQ(Le16(bytes, 4), unix ? 0x0314 : 20);
    EXPECT_EQ(Le16(bytes, 6), r.flags);
    EXPECT_EQ(Le16(bytes, 8), r.method);
    EXPECT_EQ(bytes.mid(30, r.storedName.size()), r.storedName);
    const int central = CentralOffset(bytes);
    EXPECT_EQ(Le16(bytes, central + 8), r.flags);
    EXPECT_EQ(Le16(bytes, central + 4), unix ? 0x0314 : 20);
    EXPECT_EQ(Le32(bytes, central + 38) >> 16, unix ? 0100644u : 0u);
    EXPECT_EQ(Le32(bytes, central + 16), r.data.isEmpty() ? 0u : UpdateCrc(0, r.data.constData(), r.data.size()));

    TGzFileInfo info;
    EXPECT_EQ(GetZipFileInfo(zip, info), 0);
    EXPECT_EQ(info.Filename, r.file);
    EXPECT_EQ(info.USize, r.data.size());
    EXPECT_EQ(info.Origin, poOwn);

    // Every reader passes over the mark's extra field.
    QByteArray out;
    EXPECT_EQ(RunShell("unzip -t " + Q(zip) + " 2>&1", &out), 0) << out.toStdString();
    EXPECT_EQ(RunShell("/usr/bin/python3 -m zipfile -t " + Q(zip) + " 2>&1", &(out = {})), 0) << out.toStdString();
    EXPECT_EQ(RunShell("7z t " + Q(zip) + " 2>&1", &(out = {})), 0) << out.toStdString();
    EXPECT_EQ(RunShell("mkdir " + Q(dir.file("x")) + " && cd " + Q(dir.file("x")) + " && LC_ALL=C.UTF-8 unzip -q " +
                           Q(zip) + " 2>&1",
                       &(out = {})),
              0)
        << out.toStdString();
    EXPECT_EQ(ReadWholeFile(dir.file("x/" + r.file)), r.data) << FolderEntries(dir.file("x")).join("|").toStdString();
  }
}

TEST(WinCopyThread, AesPerFileZipsPass7z) {
  RequireTool("7z i", "p7zip-full");
  struct Row {
    const char* name;
    int size;
    int mode;
    uint16_t vendorVersion;
    uint16_t aesMethod;
  } rows[] = {
      {"19 bytes, AE-2", 19, 1, 2, zmDeflate},
      {"20 bytes, AE-1", 20, 2, 1, zmDeflate},
      {"empty", 0, 3, 2, zmStored},
      {"10 MB", 10 * 1024 * 1024, 3, 1, zmDeflate},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TTempDir dir;
    const QByteArray data = RandomBytes(r.size / 2, 7) + QByteArray(r.size - r.size / 2, 'z');
    const QString src = dir.write("f.bin", data);
    const QString zip = dir.file("f.zip");
    // Without coCompress: encrypted entries are deflated anyway.
    TRun run = Copy(src, zip, {coZipCompress, coVerify}, Password("pass word", r.mode));
    ASSERT_EQ(run.code, 0) << run.message.toStdString();

    const QByteArray bytes = ReadWholeFile(zip);
    const int central = CentralOffset(bytes);
    const uint32_t crc = r.vendorVersion == 2 ? 0 : UpdateCrc(0, data.constData(), data.size());
    EXPECT_EQ(Le16(bytes, 4), 51);
    EXPECT_EQ(Le16(bytes, 6), 0x0081);
    EXPECT_EQ(Le16(bytes, 8), zmAes);
    EXPECT_EQ(Le32(bytes, 14), crc);
    EXPECT_EQ(Le32(bytes, central + 16), crc);
    TPKExtraEncField aes;
    aes.Version = r.vendorVersion;
    aes.Mode = uint8_t(r.mode);
    aes.Method = r.aesMethod;
    EXPECT_EQ(bytes.mid(30 + 5, 11), aes.Bytes());
    if (r.size == 0) {
      EXPECT_EQ(Le32(bytes, 18), uint32_t(4 + 4 * r.mode + 12));  // the bare AES stream
    }

    QByteArray out;
    EXPECT_EQ(RunShell("7z t -p'pass word' " + Q(zip) + " 2>&1", &out), 0) << out.toStdString();
    EXPECT_NE(RunShell("7z t -pwrong " + Q(zip) + " 2>&1", &(out = {})), 0);
    if (r.size > 0) {
      // The first byte of the encrypted data: after the name, the extra fields, the salt and the check.
      FlipByte(dir, "f.zip", 30 + Le16(bytes, 26) + Le16(bytes, 28) + 4 * r.mode + 4 + 2);
      EXPECT_NE(RunShell("7z t -p'pass word' " + Q(zip) + " 2>&1", &(out = {})), 0);
    }
  }
}

TEST(WinCopyThread, EncryptedFilesRoundTripWithTheirHeader) {
  for (int mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    TTempDir dir;
    const QByteArray data = RandomBytes(150000 + mode, uint32_t(mode));
    const QString src = dir.write("doc.txt", data);
    SetMTime(src, 1650000000);
    ::chmod(EncodeFileName(src).constData(), 0444);
    const QString enc = dir.file("doc.txt.enc");
    TRun run = Copy(src, enc, {coVerify, coTimeStamp, coAttributes}, Password("pw", mode));
    ASSERT_EQ(run.code, 0) << run.message.toStdString();
    EXPECT_EQ(run.ratio, 1000);

    const QByteArray bytes = ReadWholeFile(enc);
    QByteArray header("KTE");
    TLeWriter(header).U8(uint8_t(0x43 + 8 * mode)).U32(1650000000).U16(0x21);
    EXPECT_EQ(bytes.left(10), header);
    EXPECT_EQ(bytes.size(), 10 + 4 + 4 * mode + 2 + data.size() + 10);

    const QString back = dir.file("back.txt");
    int errorType = 0;
    ASSERT_EQ(Decrypt(enc, back, Password("pw", 1), &errorType), 0);
    EXPECT_EQ(errorType, 0x6000);
    EXPECT_EQ(ReadWholeFile(back), data);
    EXPECT_EQ(MTime(back).tv_sec, 1650000000);
    struct stat st {};
    ::stat(EncodeFileName(back).constData(), &st);
    EXPECT_FALSE(st.st_mode & S_IWUSR);  // read-only from the header's attributes

    EXPECT_EQ(Decrypt(enc, dir.file("wrong"), Password("other", mode)), 0x6000 | cwDecrypt);
    FlipByte(dir, "doc.txt.enc", bytes.size() / 2);
    EXPECT_EQ(Decrypt(enc, dir.file("damaged"), Password("pw", mode)), 0x6000 | cwDecrypt);
  }
}

TEST(WinCopyThread, ShortHeaderBareStreamAndPlainCopy) {
  TTempDir dir;
  auto body = [](const QByteArray& plain) {
    TEncryption e("pw", 2, 4096);
    TMemoryStream s(plain), d;
    EXPECT_EQ(e.EncryptStreamEx(s, d, false), orOk);
    return d.Data();
  };
  // Without time and attributes the encrypted file's own are used.
  const QString shortEnc = dir.write("s.enc", QByteArray("KTER") + body("short header"));
  SetMTime(shortEnc, 1234567890);
  ASSERT_EQ(Decrypt(shortEnc, dir.file("s"), Password("pw", 1)), 0);
  EXPECT_EQ(ReadWholeFile(dir.file("s")), "short header");
  EXPECT_EQ(MTime(dir.file("s")).tv_sec, 1234567890);

  // A bare AES stream is read with the caller's key mode.
  const QString bare = dir.write("b.enc", body("bare stream"));
  ASSERT_EQ(Decrypt(bare, dir.file("b"), Password("pw", 2)), 0);
  EXPECT_EQ(ReadWholeFile(dir.file("b")), "bare stream");
  EXPECT_EQ(Decrypt(bare, dir.file("b1"), Password("pw", 1)), 0x6000 | cwDecrypt);
  EXPECT_EQ(Decrypt(dir.write("tiny.enc", "KT"), dir.file("t"), Password("pw", 2)), 0x6000 | cwDecrypt);
  EXPECT_EQ(Decrypt(dir.write("cut.enc", EncHeaderBytes(1, 0, 0).left(6)), dir.file("c"), Password("pw", 1)),
            0x6000 | errRead);

  // Without encryption: a plain copy.
  int errorType = 0;
  ASSERT_EQ(Decrypt(shortEnc, dir.file("copy"), nullptr, &errorType), 0);
  EXPECT_EQ(errorType, 0x1000);
  EXPECT_EQ(ReadWholeFile(dir.file("copy")), ReadWholeFile(shortEnc));
}

TEST(WinCopyThread, EmptyEncryptedFileAndVerifyFailure) {
  TTempDir dir;
  const QString src = dir.write("empty", {});
  const QString enc = dir.file("empty.enc");
  ASSERT_EQ(Copy(src, enc, {coVerify}, Password("pw", 1)).code, 0);
  EXPECT_EQ(ReadWholeFile(enc).size(), 10 + 8 + 2 + 10);
  TGzFileInfo info;
  ASSERT_TRUE(GetEncFileInfo(enc, info));
  EXPECT_EQ(info.USize, 0);

  // Verifying with another password fails at the verifier.
  class TWrongVerify : public TWinCopyThread {
   public:
    using TWinCopyThread::TWinCopyThread;

   protected:
    void Execute() override {
      int r = EncryptCopy();
      if (r == 0) {
        SetCrypting(Password("not it", 1));
        r = VerifyEncryptedCopy();
      }
      FinishThread(r);
    }
  };
  std::unique_ptr<TCopyThread> w =
      std::make_unique<TWrongVerify>(dir.write("x", "data"), dir.file("x.enc"), Password("pw", 1), TCopyOptions{},
                                     4096);
  EXPECT_EQ(RunToEnd(w), 0x5000 | cwVerify);
}

TEST(WinCopyThread, ShellCopyModeIsAPlainReplacingCopy) {
  TTempDir dir;
  const QByteArray data = RandomBytes(300000, 9);
  const QString src = dir.write("s.bin", data);
  SetMTime(src, 1555555555);
  const QString dst = dir.write("d.bin", "old contents");
  // Neither overwrite nor time stamps asked for: the desktop's copy replaces and keeps the time.
  TRun run = Copy(src, dst, {coVerify}, nullptr, scmCopy | scmQuiet);
  ASSERT_EQ(run.code, 0) << run.message.toStdString();
  EXPECT_EQ(ReadWholeFile(dst), data);
  EXPECT_EQ(MTime(dst).tv_sec, 1555555555);
  EXPECT_EQ(Copy(dir.file("missing"), dst, {}, nullptr, scmCopy).code, 0x1000 | cwNotFound);
  EXPECT_EQ(Copy(src, dir.file("no/such/folder/x"), {}, nullptr, scmCopy).code, 0x1000 | cwWrite);
}

TEST(WinCopyThread, CompressedCopyRatioAndMissingSource) {
  TTempDir dir;
  const QString src = dir.write("z", QByteArray(100000, 'a'));
  TRun run = Copy(src, dir.file("z.zip"), {coZipCompress, coCompress});
  ASSERT_EQ(run.code, 0);
  EXPECT_GT(run.ratio, 0);
  EXPECT_LT(run.ratio, 20);
  EXPECT_EQ(Copy(dir.file("missing"), dir.file("m.zip"), {coZipCompress}).code, 0x4000 | cwNotFound);
  // An existing destination without overwrite stays as it was.
  const QString existing = dir.write("e.zip", "keep");
  EXPECT_EQ(Copy(src, existing, {coZipCompress}).code, 0x4000 | cwCreate);
  EXPECT_EQ(ReadWholeFile(existing), "keep");
}

TEST(WinCopyThread, AnEncryptedEntryReplacesAPipeOnlyOnceItChecksOut) {
  // A pipe at the destination is never written: the checked file takes its
  // place, a failed one leaves it.
  TTempDir dir;
  const QString text = dir.write(QStringLiteral("source.txt"), QByteArray("line of text\n").repeated(20000));
  ASSERT_EQ(Copy(text, dir.file("text.zip"), {coCompress, coZipCompress}, Password("right", 3)).code, 0);
  dir.write(QStringLiteral("bad.zip"), ReadWholeFile(dir.file("text.zip")));
  FlipByte(dir, QStringLiteral("bad.zip"), 200);
  const QString pipe = dir.file(QStringLiteral("pipe"));
  const QByteArray p = EncodeFileName(pipe);
  ASSERT_EQ(::mkfifo(p.constData(), 0600), 0);
  for (const char* password : {"wrong", "right"}) {
    SCOPED_TRACE(password);
    const bool right = std::string(password) == "right";
    const int reader = ::open(p.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::unique_ptr<TCopyThread> w = std::make_unique<TUnZipThread>(
        dir.file(right ? "text.zip" : "bad.zip"), pipe, Password("right", 3), 4096);
    w->SetOverwrite(true);
    const int code = RunToEnd(w);
    w.reset();
    EXPECT_EQ(code, right ? 0 : int(cwDecrypt) | opGunzip);
    char c;
    EXPECT_LE(::read(reader, &c, 1), 0);
    ::close(reader);
    struct stat st {};
    ASSERT_EQ(::lstat(p.constData(), &st), 0);
    EXPECT_EQ(S_ISREG(st.st_mode), right);
    if (right) {
      EXPECT_TRUE(ReadWholeFile(pipe) == ReadWholeFile(text));
    }
  }
}

TEST(WinCopyThread, FailedRestoresLeaveTheOldFileAndNoNewOne) {
  TTempDir dir;
  const QByteArray data = RandomBytes(158890, 21);
  const QString source = dir.write(QStringLiteral("source.dat"), data);
  // Text deflates, so a flipped byte there breaks the deflate data before
  // the authentication code is reached.
  const QString text = dir.write(QStringLiteral("source.txt"), QByteArray("line of text\n").repeated(20000));
  ASSERT_EQ(Copy(source, dir.file("copy.enc"), {}, Password("right", 3)).code, 0);
  ASSERT_EQ(Copy(source, dir.file("copy.gze"), {coCompress}, Password("right", 3)).code, 0);
  ASSERT_EQ(Copy(source, dir.file("copy.gz"), {coCompress}).code, 0);
  ASSERT_EQ(Copy(source, dir.file("copy.zip"), {coCompress, coZipCompress}, Password("right", 3)).code, 0);
  ASSERT_EQ(Copy(text, dir.file("text.zip"), {coCompress, coZipCompress}, Password("right", 3)).code, 0);
  // A flipped byte in the middle of each body; the archives are long enough.
  for (const char* name : {"flipped.enc", "flipped.gz", "flipped.zip"}) {
    const QString from = QStringLiteral("copy") + QString::fromLatin1(name).mid(7);
    dir.write(QString::fromLatin1(name), ReadWholeFile(dir.file(from)));
    FlipByte(dir, QString::fromLatin1(name), 80000);
  }
  dir.write(QStringLiteral("flipped-text.zip"), ReadWholeFile(dir.file("text.zip")));
  FlipByte(dir, QStringLiteral("flipped-text.zip"), 200);
  struct Row {
    const char* name;
    const char* file;
    const char* password;  // null: none
    int kind;              // 0 decrypt, 1 gunzip, 2 unzip
    int code;              // 0: any failure
  } rows[] = {
      {"wrong password, .enc", "copy.enc", "wrong", 0, 0},
      {"flipped byte, .enc", "flipped.enc", "right", 0, 0},
      {"wrong password, .gze", "copy.gze", "wrong", 1, 0},
      {"flipped byte, .gz", "flipped.gz", nullptr, 1, 0},
      {"wrong password, zip", "copy.zip", "wrong", 2, int(cwDecrypt) | opGunzip},
      {"flipped byte, zip", "flipped.zip", "right", 2, int(cwDecrypt) | opGunzip},
      {"flipped byte in deflated text, zip", "flipped-text.zip", "right", 2, int(cwDecrypt) | opGunzip},
  };
  const QString out = dir.file(QStringLiteral("out"));
  ASSERT_TRUE(ForceDirectories(out));
  for (const Row& r : rows) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::string(r.name) + (existing ? ", over a file" : ", new"));
      const QString dest = out + QStringLiteral("/restored.dat");
      if (existing) dir.write(QStringLiteral("out/restored.dat"), "the old contents");
      auto enc = r.password ? Password(r.password, 3) : nullptr;
      std::unique_ptr<TCopyThread> w;
      const QString src = dir.file(QString::fromLatin1(r.file));
      if (r.kind == 0) w = std::make_unique<TDecryptThread>(src, dest, enc, 4096);
      if (r.kind == 1) w = std::make_unique<TGUnZipThread>(src, dest, enc, 4096);
      if (r.kind == 2) w = std::make_unique<TUnZipThread>(src, dest, enc, 4096);
      w->SetOverwrite(true);
      const int code = RunToEnd(w);
      if (r.code != 0)
        EXPECT_EQ(code, r.code);
      else
        EXPECT_NE(code, 0);
      if (existing) {
        EXPECT_EQ(ReadWholeFile(dest), "the old contents");
        EXPECT_EQ(FolderEntries(out), QStringList{"restored.dat"});
      } else {
        EXPECT_EQ(FolderEntries(out), QStringList());
      }
      DeleteFilePath(dest);
    }
  }
  // The intact archives still restore.
  for (const auto& [archive, original] : {std::pair{"copy.zip", "source.dat"}, std::pair{"text.zip", "source.txt"}}) {
    SCOPED_TRACE(archive);
    std::unique_ptr<TCopyThread> w =
        std::make_unique<TUnZipThread>(dir.file(archive), out + QStringLiteral("/whole"), Password("right", 3), 4096);
    w->SetOverwrite(true);
    EXPECT_EQ(RunToEnd(w), 0);
    EXPECT_EQ(ReadWholeFile(out + QStringLiteral("/whole")), ReadWholeFile(dir.file(original)));
  }
}

// Copies named without waiting for the disk still learn of data that the
// device refuses after it was written into the cache: the copy fails and no
// name appears.
TEST(WinCopyThread, DeferredCopiesFailWhenTheDeviceRefusesTheirData) {
  TTempDir dir;
  TShortDisk disk(dir);
  if (!disk.Error().isEmpty()) GTEST_SKIP() << disk.Error().toStdString();
  const QString src = dir.write("src.bin", RandomBytes(400000, 11));
  const TCopyOptions options[] = {{}, {coCompress}, {coZipCompress, coCompress}};
  auto copy = [&](const QString& name, const TCopyOptions& o) {
    std::unique_ptr<TCopyThread> worker =
        std::make_unique<TWinCopyThread>(src, disk.path() + QLatin1Char('/') + name, nullptr, o, 65536);
    worker->SetDeferredFlush(true);
    return RunToEnd(worker);
  };
  ASSERT_EQ(copy(QStringLiteral("before"), {}), 0);
  EXPECT_EQ(ReadWholeFile(disk.path() + QStringLiteral("/before")), ReadWholeFile(src));
  ASSERT_TRUE(disk.RunOut());
  int n = 0;
  for (const TCopyOptions& o : options) {
    const QString name = QStringLiteral("after%1").arg(++n);
    const int code = copy(name, o);
    EXPECT_TRUE((code & 0xFFF) == cwWrite || (code & 0xFFF) == cwDiskFull) << name.toStdString() << " " << code;
    struct stat st;
    EXPECT_NE(::lstat(EncodeFileName(disk.path() + QLatin1Char('/') + name).constData(), &st), 0) << name.toStdString();
  }
  EXPECT_NE(FlushDeferredCommits(), 0);
}

// A copy left without its name is complete but nameless until its Commit:
// times and read-only bit are on it then; a copy that needs its name for
// what follows is named by the worker; data the device refuses fails the
// worker or the Commit, and no name appears.
TEST(WinCopyThread, ACopyLeftWithoutItsNameIsWholeOnceNamed) {
  TTempDir dir;
  TShortDisk disk(dir);
  if (!disk.Error().isEmpty()) GTEST_SKIP() << disk.Error().toStdString();
  const QByteArray data = RandomBytes(300000, 13);
  const QString src = dir.write("src.bin", data);
  ASSERT_EQ(RunShell("touch -d '2021-03-04 05:06:07' " + Q(src) + " && chmod 0440 " + Q(src)), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(EncodeFileName(src).constData(), 4321, 4322), 0);
  }
  const QString out = disk.path() + QLatin1Char('/');
  unsigned keep = 0;
  int code = 0;
  auto copy = [&](const QString& name, bool permissions) {
    std::unique_ptr<TCopyThread> worker = std::make_unique<TDecryptThread>(src, out + name, nullptr, 65536);
    worker->SetDeferredFlush(true);
    worker->SetSourceMode(true);
    worker->SetCopyPermissions(permissions);
    worker->SetNameLater(true);
    code = RunToEnd(worker);
    return worker->TakeUnnamed(keep);
  };
  // With the permissions too: they go onto the open file, so the name shows
  // the data, the time, the mode and (as root) the owner at once.
  QStringList named{QStringLiteral("lost+found")};
  for (bool permissions : {false, true}) {
    SCOPED_TRACE(permissions);
    const QString name = permissions ? QStringLiteral("permissions") : QStringLiteral("later");
    std::unique_ptr<TReplaceFile> later = copy(name, permissions);
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(later);
    EXPECT_EQ(FolderEntries(disk.path()), named);
    ASSERT_EQ(later->Commit(keep), 0);
    named << name;
    named.sort();
    EXPECT_EQ(ReadWholeFile(out + name), data);
    struct stat st {};
    ASSERT_EQ(::lstat(EncodeFileName(out + name).constData(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, MTime(src).tv_sec);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    if (permissions) {
      EXPECT_EQ(st.st_mode & 07777, 0440u);
    }
    if (root) {
      EXPECT_EQ(st.st_uid, permissions ? 4321u : 0u);
    }
    if (root && permissions) {
      EXPECT_EQ(st.st_gid, 4322u);
    }
  }
  EXPECT_EQ(FlushDeferredCommits(), 0);

  ASSERT_TRUE(disk.RunOut());
  std::unique_ptr<TReplaceFile> later = copy(QStringLiteral("refused"), false);
  if (code == 0) {
    ASSERT_TRUE(later);
    EXPECT_NE(later->Commit(keep), 0);
  }
  later.reset();
  EXPECT_EQ(FolderEntries(disk.path()), named);
  (void)FlushDeferredCommits();
}

TEST(WinCopyThread, APipeInPlaceOfASourceIsRefusedWithoutWaitingForAWriter) {
  TTempDir dir;
  const QString pipe = dir.file(QStringLiteral("pipe"));
  ASSERT_EQ(::mkfifo(EncodeFileName(pipe).constData(), 0600), 0);
  // Nobody ever writes into it: a worker that opened it to read would wait for ever.
  const TRun r = Copy(pipe, dir.file(QStringLiteral("copy")), {});
  EXPECT_EQ(r.code, int(opCopy) | int(cwOpen));
  EXPECT_FALSE(PathExists(dir.file(QStringLiteral("copy"))));
}


TEST(WinCopyThread, ASourceThatIsALinkIsNeverReadThrough) {
  // A file swapped for a link after it was listed: the worker reads nothing
  // of what the link leads to, in any form, and writes nothing.
  TTempDir dir;
  const QString real = dir.write("real.bin", RandomBytes(200000, 5));
  const QString link = dir.file("link.bin");
  ASSERT_EQ(::symlink(EncodeFileName(real).constData(), EncodeFileName(link).constData()), 0);
  struct TCase {
    const char* name;
    TCopyOptions options;
    bool encrypted;
    const char* ext;
  } cases[] = {
      {"plain", {}, false, ""},
      {"gzip", {coCompress}, false, ".gz"},
      {"encrypted", {}, true, ".enc"},
      {"zip per file", {coCompress, coZipCompress}, false, ".zip"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString dst = dir.file(QStringLiteral("copy.bin") + QLatin1String(c.ext));
    const TRun r = Copy(link, dst, c.options, c.encrypted ? Password("pw", 1) : nullptr);
    EXPECT_EQ(r.code & 0xFFF, int(cwOpen)) << r.message.toStdString();
    EXPECT_FALSE(PathExists(dst));
  }
}

TEST(WinCopyThread, ABackupCopyTakesItsListedTimesAndAttributesBeforeItsName) {
  TTempDir dir;
  const QByteArray data = RandomBytes(3 * 65536, 17);
  const QString src = dir.write("src.bin", data);
  TCopyThread::TNamedProps props;
  props.Times.Valid = true;
  props.Times.LastWriteTime = UnixTimespecToFileTime(1614834367, 123456700);
  props.Times.LastAccessTime = UnixTimespecToFileTime(1614834000, 500000000);
  props.Changed = props.Times;
  props.Changed.LastWriteTime = UnixTimespecToFileTime(1614834360, 123456700);
  props.AllTimes = true;
  struct TCase {
    const char* name;
    bool changes, readOnly, local;
    int code;
    time_t mtime;
  } cases[] = {
      {"unchanged", false, false, false, 0, 1614834367},
      {"read-only", false, true, true, 0, 1614834367},
      {"changed while read", true, true, true, int(opCopy) | int(cwChangedWarning), 1614834360},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString out = dir.file(QString::fromLatin1(c.name));
    props.ReadOnly = c.readOnly;
    std::unique_ptr<TCopyThread> worker =
        std::make_unique<TWinCopyThread>(src, out, nullptr, TCopyOptions{}, 65536);
    worker->SetNamedProps(props);
    worker->SetDestAbsent(true);
    // Written through the guard's own descriptor: closed once, by the guard.
    worker->SetLocalDest(c.local);
    bool grown = false;
    if (c.changes)
      worker->SetOnProgress([&](TFileAction, int64_t count, bool) {
        if (count <= 0 || grown) return;
        grown = true;
        RunShell("printf more >> " + Q(src));
      });
    ASSERT_EQ(RunToEnd(worker), c.code) << worker->SysErrorMsg().toStdString();
    // Looked at before it is read: the read moves its access time.
    struct stat st {};
    ASSERT_EQ(::lstat(EncodeFileName(out).constData(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, c.mtime);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456700);
    EXPECT_EQ(st.st_atim.tv_sec, 1614834000);
    EXPECT_EQ(st.st_mode & 0222, c.readOnly ? 0u : 0200u);
    EXPECT_EQ(ReadWholeFile(out), data);
  }

  // A name that appeared after the listing is never replaced: the copy fails
  // when it is named, and leaves nothing of its own.
  const QString taken = dir.write("taken", "planted");
  std::unique_ptr<TCopyThread> worker = std::make_unique<TWinCopyThread>(src, taken, nullptr, TCopyOptions{}, 65536);
  worker->SetDestAbsent(true);
  worker->SetLocalDest(true);
  EXPECT_EQ(RunToEnd(worker), int(opCopy) | int(cwRename));
  worker.reset();
  EXPECT_EQ(OpenFilesIn(dir.path()), 0);
  EXPECT_EQ(ReadWholeFile(taken), QByteArray("planted"));
  EXPECT_EQ(FolderEntries(dir.path()), QStringList({"changed while read", "read-only", "src.bin", "taken", "unchanged"}));
}
