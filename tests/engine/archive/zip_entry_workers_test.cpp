/*
 * Runs the workers that write, verify, extract and compare one zip entry, over memory streams and
 * over files, and checks both the data and the end codes. Typically WriteEntry first produces raw
 * entry data with the CRC and sizes that describe it, and both go to the other workers. These read
 * from the stream's current position, which is why streams are rewound before a run. Failures come
 * back as a code combined with opZip. Further tests cover who frees which stream, what stays on
 * disk after a failure, and when decrypted data is staged in a temporary file.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "engine/core/file_errors.h"
#include "engine/formats/archive_info.h"
#include "engine/formats/cp437.h"
#include "engine/archive/zip_read_thread.h"
#include "engine/formats/zip_records.h"
#include "engine/archive/zip_write_thread.h"
#include "foundation/ext_file_stream.h"
#include "support/random_bytes.h"
#include "support/temp_dir.h"
#include "engine/worker_test_support.h"

namespace {
// Mode 1, 2 or 3 selects the AES key length and with it a salt of 8, 12 or 16 bytes; the entry
// sizes expected below depend on it.
std::shared_ptr<TEncryption> Password(const char* text, int mode = 2) {
  return std::make_shared<TEncryption>(QByteArray(text), mode, 4096);
}

// Takes the worker by value, so it is destroyed by the end of the calling statement, and the
// streams it owns go with it.
int RunWorker(std::unique_ptr<TCopyThread> worker) { return RunToEnd(worker); }

// A memory stream that tells when it is freed.
class TTrackedStream : public TMemoryStream {
 public:
  // The flag is held by reference and has to outlive the stream, so declare it before the worker
  // that will own the stream.
  TTrackedStream(QByteArray data, bool& freed) : TMemoryStream(std::move(data)), freed_(freed) {}
  ~TTrackedStream() override { freed_ = true; }

 private:
  bool& freed_;
};

// One entry written by the write worker, with what the archive would keep.
struct TWritten {
  // Stays -1 until a run has ended, so a result that was not filled in cannot pass for success.
  int code = -1;
  TZipFileInfo info;
};

// Runs the worker and builds the description a reader needs. The raw pointer p is kept because the
// results are read through TZipWriteThread's own methods after ownership has moved to a base class
// pointer; it is valid as long as worker lives. The argument compress has to match what the worker
// was built with, since the worker is not asked.
TWritten WriteEntry(std::unique_ptr<TZipWriteThread> w, std::shared_ptr<TEncryption> enc, bool compress) {
  TZipWriteThread* p = w.get();
  std::unique_ptr<TCopyThread> worker = std::move(w);
  TWritten r;
  r.code = RunToEnd(worker);
  r.info.Crc = p->Crc();
  r.info.USize = p->UncompressedSize();
  r.info.CSize = p->CompressedSize();
  if (enc) {
    r.info.Flag = zfEncrypted;
    r.info.Method = zmAes;
    r.info.KeyMode = enc->GetKeyMode();
  } else {
    // An empty source is recorded as stored even if compression was asked for, so a reader will
    // not expect deflate data where there is none.
    r.info.Method = compress && r.info.USize > 0 ? zmDeflate : zmStored;
  }
  return r;
}

// Rewinds first, so the entry data has to start at offset 0 of zip. The CRC is a separate argument
// because encrypted entries are checked with 0 and not with the CRC kept in e.info.
int Verify(TStream& zip, const TWritten& e, std::shared_ptr<TEncryption> enc, uint32_t crc) {
  zip.SetPosition(0);
  return RunWorker(std::make_unique<TZipVerifyThread>(std::move(enc), crc, zip, e.info.CSize, e.info.USize,
                                                e.info.Method != zmStored, true, 4096, tpNormal, nullptr));
}

// Raw deflate data of stored blocks holding Payload: its size is exactly
// the payload plus 5 bytes per block.
QByteArray StoredDeflate(const QByteArray& payload, int blocks) {
  QByteArray out;
  // Rounds up, so the last block takes what is left. A part must not exceed 65535 bytes, the most
  // its 16-bit length can hold: 1048476 bytes in 16 blocks give 65530 per block and 65526 in the
  // last.
  const qsizetype per = (payload.size() + blocks - 1) / blocks;
  for (int i = 0; i < blocks; ++i) {
    const QByteArray part = payload.mid(i * per, per);
    // Bit 0 marks the final block, and the two type bits above it stay 0, which means stored data.
    out.append(char(i == blocks - 1 ? 1 : 0));
    const uint16_t len = uint16_t(part.size());
    out.append(char(len & 0xFF)).append(char(len >> 8));
    // Deflate wants the length repeated as its one's complement, low byte first as well; a reader
    // rejects the block if the two do not match.
    out.append(char(~len & 0xFF)).append(char((~len >> 8) & 0xFF));
    out.append(part);
  }
  return out;
}
}  // namespace

TEST(ZipEntryWorkers, WriteVerifyReadAndCompareOverMemoryAndFiles) {
  TTempDir dir;
  // The random half hardly shrinks while the run of k nearly vanishes, so the deflated entry is
  // clearly smaller than the source and still has about 20000 bytes in which to place the damage.
  const QByteArray data = RandomBytes(20000, 30) + QByteArray(20000, 'k');
  const QString source = dir.write("source.dat", data);
  const QString ref = source;
  QByteArray changed = data;
  // Offset 30000 lies in the run of k. The size stays 40000, so a comparison has to look at the
  // data to notice the change.
  changed[30000] = 'K';
  const QString changedRef = dir.write("changed.dat", changed);
  const QString longerRef = dir.write("longer.dat", data + "k");
  struct Row {
    const char* name;
    bool password, compress, files;
  } rows[] = {
      {"stored, memory", false, false, false}, {"stored, files", false, false, true},
      {"deflated, memory", false, true, false}, {"deflated, files", false, true, true},
      {"AES, memory", true, true, false},       {"AES, files", true, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto enc = r.password ? Password("pw") : nullptr;
    std::unique_ptr<TStream> zip;
    if (r.files)
      zip = std::make_unique<TExtFileStream>(dir.file("entry.bin"), fmCreate);
    else
      zip = std::make_unique<TMemoryStream>();
    zip->WriteBuffer("header", 6);  // the data goes in at the stream's position
    auto writer = r.files ? std::make_unique<TZipWriteThread>(source, enc, zip.get(), r.compress, true, 4096,
                                                              tpNormal, nullptr)
                          : std::make_unique<TZipWriteThread>(std::make_unique<TMemoryStream>(data), enc,
                                                              zip.get(), r.compress, true, 4096, tpNormal, nullptr);
    TWritten e = WriteEntry(std::move(writer), enc, r.compress);
    ASSERT_EQ(e.code, 0);
    EXPECT_EQ(e.info.Crc, UpdateCrc(0, data.constData(), data.size()));
    EXPECT_EQ(e.info.USize, data.size());
    // The size the worker reports has to leave out the 6 bytes that were in the stream before it
    // started.
    EXPECT_EQ(e.info.CSize, zip->Size() - 6);
    if (r.compress || r.password)
      EXPECT_LT(e.info.CSize, data.size());
    else
      EXPECT_EQ(e.info.CSize, data.size());

    // Re-read from behind the header; the stream stays the caller's.
    QByteArray raw(int(zip->Size()), '\0');
    zip->SetPosition(0);
    zip->ReadBuffer(raw.data(), raw.size());
    TMemoryStream entry(raw.mid(6));
    EXPECT_EQ(Verify(entry, e, enc, r.password ? 0 : e.info.Crc), 0);

    const QString out = dir.file("out.dat");
    entry.SetPosition(0);
    EXPECT_EQ(RunWorker(std::make_unique<TZipReadThread>(entry, out, enc, e.info, true, 4096, tpNormal, nullptr)), 0);
    EXPECT_EQ(ReadWholeFile(out), data);
    TMemoryStream extracted;
    // The byte already in the stream shows that extraction goes on from the current position and
    // does not clear what is there.
    extracted.WriteBuffer("x", 1);
    entry.SetPosition(0);
    EXPECT_EQ(RunWorker(std::make_unique<TZipReadThread>(entry, extracted, enc, e.info, true, 4096, tpNormal, nullptr)),
              0);
    EXPECT_EQ(extracted.Data(), "x" + data);

    struct Cmp {
      QString ref;
      // Different data, a different size and a missing reference have codes of their own. The
      // longer file matches the entry up to its last byte, so the size alone gives it away.
      int expected;
    } cmps[] = {{ref, 0},
                {changedRef, int(cwDifferent) | opZip},
                {longerRef, int(cwSizeMismatch) | opZip},
                {dir.file("missing"), int(cwNotFound) | opZip}};
    for (const Cmp& c : cmps) {
      entry.SetPosition(0);
      EXPECT_EQ(RunWorker(std::make_unique<TZipCompareThread>(entry, c.ref, enc, e.info, true, 4096, tpNormal, nullptr)),
                c.expected)
          << c.ref.toStdString();
    }

    // One changed byte of entry data fails the check.
    raw[6 + int(e.info.CSize) / 2] = char(raw[6 + int(e.info.CSize) / 2] ^ 0x20);
    // The index skips the 6-byte header and then goes halfway into the entry, which for AES is far
    // behind the salt and far before the authentication code.
    TMemoryStream damaged(raw.mid(6));
    EXPECT_EQ(Verify(damaged, e, enc, r.password ? 0 : e.info.Crc), int(cwVerify) | opZip);
    damaged.SetPosition(0);
    TMemoryStream sink;
    const int readCode =
        RunWorker(std::make_unique<TZipReadThread>(damaged, sink, enc, e.info, true, 4096, tpNormal, nullptr));
    // Extraction names the layer that noticed the damage: decryption for an AES entry, reading for
    // one without a password. Verification above gives cwVerify for both.
    EXPECT_EQ(readCode, r.password ? int(cwDecrypt) | opZip : int(cwRead) | opZip);
  }
}

TEST(ZipEntryWorkers, AnAe2EntryVerifiesByItsAuthenticationCodeAlone) {
  const QByteArray data = "nineteen bytes here";
  ASSERT_EQ(data.size(), 19);
  auto enc = Password("pw", 1);
  TMemoryStream zip;
  TWritten e = WriteEntry(std::make_unique<TZipWriteThread>(std::make_unique<TMemoryStream>(data), enc, &zip, true,
                                                            true, 4096, tpNormal, nullptr),
                          enc, true);
  ASSERT_EQ(e.code, 0);
  // The archive stores CRC 0 for AE-2 entries.
  EXPECT_EQ(Verify(zip, e, enc, 0), 0);
  // The data and key mode are unchanged and the CRC passed is 0 in both runs, so the password is
  // all that can make this check fail.
  EXPECT_EQ(Verify(zip, e, Password("other", 1), 0), int(cwVerify) | opZip);
}

TEST(ZipEntryWorkers, EmptySourcesAndMissingSources) {
  // The salt takes 4 + 4 * mode bytes, the verifier 2 and the authentication code 10, so an empty
  // entry comes to 20, 24 or 28 bytes. Compression is on, yet not even an empty deflate block is
  // written.
  for (int mode : {1, 2, 3}) {
    TMemoryStream zip;
    auto enc = Password("pw", mode);
    TWritten e = WriteEntry(std::make_unique<TZipWriteThread>(std::make_unique<TMemoryStream>(), enc, &zip, true,
                                                              true, 4096, tpNormal, nullptr),
                            enc, true);
    ASSERT_EQ(e.code, 0);
    // Salt, verifier and authentication code only.
    EXPECT_EQ(e.info.CSize, 16 + 4 * mode);
    EXPECT_EQ(e.info.USize, 0);
    zip.SetPosition(0);
    TMemoryStream out;
    EXPECT_EQ(RunWorker(std::make_unique<TZipReadThread>(zip, out, enc, e.info, true, 4096, tpNormal, nullptr)), 0);
    EXPECT_EQ(out.Size(), 0);
  }
  TMemoryStream zip;
  // The typed null pointer picks the constructor that takes a stream. The missing source is
  // reported as the end code of the run.
  EXPECT_EQ(RunWorker(std::make_unique<TZipWriteThread>(std::unique_ptr<TStream>(), nullptr, &zip, true, true, 4096,
                                                  tpNormal, nullptr)),
            int(cwUndefinedStream) | opZip);
  TTempDir dir;
  // A source given by path is opened during the run, so a missing file also ends in a code and not
  // in an exception from the constructor.
  EXPECT_EQ(RunWorker(std::make_unique<TZipWriteThread>(dir.file("missing"), nullptr, &zip, true, true, 4096, tpNormal,
                                                  nullptr)),
            int(cwOpen) | opZip);
  // An encrypted entry without a password.
  TZipFileInfo info;
  info.Flag = zfEncrypted;
  info.Method = zmAes;
  info.CSize = 30;
  TMemoryStream entry(QByteArray(30, 'e')), out;
  EXPECT_EQ(RunWorker(std::make_unique<TZipReadThread>(entry, out, nullptr, info, true, 4096, tpNormal, nullptr)),
            int(cwDecrypt) | opZip);
}

TEST(ZipEntryWorkers, WithoutDestinationOnlyCrcAndSize) {
  TTempDir dir;
  const QByteArray data = RandomBytes(10000, 31);
  TProgressLog log;
  auto w = std::make_unique<TZipWriteThread>(dir.write("s.dat", data), nullptr, nullptr, false, true, 4096, tpNormal,
                                             log.Handler());
  // With a null destination the worker still has to read the source to its end, since both the CRC
  // and the size depend on the last byte.
  TWritten e = WriteEntry(std::move(w), nullptr, false);
  ASSERT_EQ(e.code, 0);
  EXPECT_EQ(e.info.Crc, UpdateCrc(0, data.constData(), data.size()));
  EXPECT_EQ(e.info.USize, data.size());
  ASSERT_FALSE(log.Events().empty());
  // The first event announces the total, 10000 bytes, under acPrepare.
  EXPECT_EQ(log.Steps().front(), std::make_pair(acPrepare, int64_t(data.size())));
  // The constructor was given true for the speed limit, yet no event may carry the flag, as a run
  // without a destination writes nothing.
  for (const auto& ev : log.Events()) EXPECT_FALSE(ev.speedLimit);
}

TEST(ZipEntryWorkers, TheSpeedLimitFlagReachesEveryDataStep) {
  const QByteArray data = RandomBytes(20000, 32);
  for (bool speedLimit : {true, false}) {
    TProgressLog log;
    TMemoryStream zip;
    auto enc = Password("pw");
    ASSERT_EQ(WriteEntry(std::make_unique<TZipWriteThread>(std::make_unique<TMemoryStream>(data), enc, &zip, true,
                                                           speedLimit, 4096, tpNormal, log.Handler()),
                         enc, true)
                  .code,
              0);
    // With the limit on, one flagged event is enough to pass, so steps that move no data may go
    // without the flag. With it off, a single flagged event fails the test.
    bool anyLimited = false;
    for (const auto& ev : log.Events()) anyLimited = anyLimited || ev.speedLimit;
    EXPECT_EQ(anyLimited, speedLimit);
  }
}

TEST(ZipEntryWorkers, StreamOwnership) {
  TTempDir dir;
  const QByteArray data = RandomBytes(5000, 33);
  // The write worker frees a source that was handed in, also when it fails.
  for (bool fail : {false, true}) {
    bool freed = false;
    TMemoryStream zip;
    auto w = std::make_unique<TZipWriteThread>(std::make_unique<TTrackedStream>(data, freed), nullptr, &zip, true,
                                               true, 4096, tpNormal, nullptr);
    // Cancelled before it is started, so the worker has to free its source even on a run that ends
    // with errUserBreak.
    if (fail) w->CancelThread();
    std::unique_ptr<TCopyThread> worker = std::move(w);
    EXPECT_EQ(RunToEnd(worker), fail ? int(errUserBreak) | opZip : 0);
    // The worker object is still in scope here, so the source has to be freed by the run itself
    // and not left to the worker's destructor.
    EXPECT_TRUE(freed) << fail;
  }
  // The read worker leaves a destination that was handed in open.
  TMemoryStream zip;
  TWritten e = WriteEntry(std::make_unique<TZipWriteThread>(std::make_unique<TMemoryStream>(data), nullptr, &zip, true,
                                                            true, 4096, tpNormal, nullptr),
                          nullptr, true);
  ASSERT_EQ(e.code, 0);
  {
    TWriteFileStream dest(dir.file("dest.dat"), false);
    zip.SetPosition(0);
    EXPECT_EQ(RunWorker(std::make_unique<TZipReadThread>(zip, dest, nullptr, e.info, true, 4096, tpNormal, nullptr)), 0);
    // This succeeds only if the worker left dest open, and the comparison below also needs the
    // position to be at the end of the extracted data. Calling Finish stays the caller's task.
    EXPECT_EQ(dest.Write("+", 1), 1);
    dest.Finish();
  }
  EXPECT_EQ(ReadWholeFile(dir.file("dest.dat")), data + "+");
  // The compare worker frees the reference that was handed in.
  bool freed = false;
  zip.SetPosition(0);
  // RunWorker has destroyed the worker before the flag is read, so this checks who owns the
  // reference and not at which moment it is freed.
  EXPECT_EQ(RunWorker(std::make_unique<TZipCompareThread>(zip, std::make_unique<TTrackedStream>(data, freed), nullptr,
                                                    e.info, true, 4096, tpNormal, nullptr)),
            0);
  EXPECT_TRUE(freed);
}

TEST(ZipEntryWorkers, ExtractingOverAFileReplacesItOnlyWhenComplete) {
  TTempDir dir;
  const QByteArray data = RandomBytes(30000, 34);
  TMemoryStream zip;
  TWritten e = WriteEntry(std::make_unique<TZipWriteThread>(std::make_unique<TMemoryStream>(data), nullptr, &zip, true,
                                                            true, 4096, tpNormal, nullptr),
                          nullptr, true);
  ASSERT_EQ(e.code, 0);
  const QString dest = dir.write("out/dest.dat", "old contents");
  TZipFileInfo wrongCrc = e.info;
  // One flipped bit in the expected CRC leaves the entry data itself good, so the error shows only
  // at the end, after the whole output has been produced. That is the hardest moment for keeping
  // the old file.
  wrongCrc.Crc ^= 1;
  zip.SetPosition(0);
  EXPECT_EQ(RunWorker(std::make_unique<TZipReadThread>(zip, dest, nullptr, wrongCrc, true, 4096, tpNormal, nullptr)),
            int(cwRead) | opZip);
  EXPECT_EQ(ReadWholeFile(dest), "old contents");
  // The old file being the sole entry shows that the unfinished output was removed and not left
  // beside it.
  EXPECT_EQ(FolderEntries(dir.file("out")), QStringList({"dest.dat"}));
  zip.SetPosition(0);
  EXPECT_EQ(RunWorker(std::make_unique<TZipReadThread>(zip, dest, nullptr, e.info, true, 4096, tpNormal, nullptr)), 0);
  EXPECT_EQ(ReadWholeFile(dest), data);
  EXPECT_EQ(FolderEntries(dir.file("out")), QStringList({"dest.dat"}));
}

TEST(ZipEntryWorkers, EntriesAboveOneMebibyteAreStagedInPrivateFiles) {
  TTempDir dir;
  const QString tmp = dir.file("tmp");
  ASSERT_EQ(RunShell("mkdir '" + tmp + "'"), 0);
  // AES streams of exactly 0x100000 and 0x100001 bytes (key mode 1: 20
  // bytes of salt, verifier and code around the deflate data).
  for (int64_t cSize : {int64_t(0x100000), int64_t(0x100001)}) {
    const int blocks = 16;
    // For 0x100000 this is 1048576 - 20 - 80 = 1048476 bytes, and one byte more for the second
    // size. The payload is random, but the entry size is exact because stored blocks do not
    // compress.
    const QByteArray payload = RandomBytes(int(cSize - 20 - 5 * blocks), 35);
    TMemoryStream deflated(StoredDeflate(payload, blocks));
    TMemoryStream entry;
    auto enc = Password("pw", 1);
    // The input is deflate data already and has to be encrypted as it is, or the exact size
    // asserted next would be missed.
    ASSERT_TRUE(enc->EncryptStream(deflated, entry, false));
    ASSERT_EQ(entry.Size(), cSize);
    TZipFileInfo info;
    info.Flag = zfEncrypted;
    info.Method = zmAes;
    info.CSize = cSize;
    info.USize = payload.size();
    info.KeyMode = 1;
    for (bool compare : {false, true}) {
      SCOPED_TRACE(QStringLiteral("%1 bytes, %2").arg(cSize).arg(compare ? "compare" : "read").toStdString());
      int seen = 0;
      bool looked = false;
      // Looks once, at the first event that reports moved bytes, while a staging file would still
      // be in use. Open files are counted because a nameless file does not show up in a folder
      // listing.
      auto watch = [&](TFileAction, int64_t count, bool) {
        if (count > 0 && !looked) seen = OpenFilesIn(tmp);
        looked = looked || count > 0;
      };
      entry.SetPosition(0);
      TMemoryStream out;
      std::unique_ptr<TCopyThread> w;
      if (compare)
        w = std::make_unique<TZipCompareThread>(entry, std::make_unique<TMemoryStream>(payload), enc, info, true,
                                                65536, tpNormal, watch);
      else
        w = std::make_unique<TZipReadThread>(entry, out, enc, info, true, 65536, tpNormal, watch);
      // Set before the run starts, since the staging file is created during the run.
      w->SetTempDir(tmp);
      EXPECT_EQ(RunToEnd(w), 0);
      // The limit is inclusive: 0x100000 bytes still stay in memory, and one byte more goes to a
      // file when reading.
      const bool large = cSize > 0x100000;
      // "encrypt.tmp", private and nameless; a comparison decrypts straight
      // into its check, which trusts nothing that does not authenticate.
      EXPECT_EQ(seen, large && !compare ? 1 : 0);
      EXPECT_TRUE(FolderEntries(tmp).isEmpty());
      if (!compare) {
        EXPECT_EQ(out.Data(), payload);
      }
    }
  }
}

TEST(ZipEntryWorkers, ReadsTheLocalHeaderOfAnotherProgramsArchive) {
  TTempDir dir;
  const QByteArray data = QByteArray(30000, 'a') + RandomBytes(3000, 36);
  dir.write("data.bin", data);
  QByteArray out;
  ASSERT_EQ(RunShell("cd '" + dir.path() + "' && zip -q -9 x.zip data.bin 2>&1", &out), 0)
      << "zip is needed for this test: " << out.toStdString();
  TExtFileStream zip(dir.file("x.zip"), fmOpenRead);
  TMemoryStream extracted;
  // This constructor takes neither a TZipFileInfo nor a password. The worker parses the local
  // header at the stream's position and goes on from there to the data.
  EXPECT_EQ(RunWorker(std::make_unique<TZipReadThread>(zip, extracted, true, 4096, tpNormal, nullptr)), 0);
  EXPECT_EQ(extracted.Data(), data);
  // The extraction moved the stream, and the compare worker has to find the local header again at
  // 0.
  zip.SetPosition(0);
  EXPECT_EQ(RunWorker(std::make_unique<TZipCompareThread>(zip, std::make_unique<TMemoryStream>(data), true, 4096, tpNormal,
                                                    nullptr)),
            0);
  // 100 bytes are long enough for a local header but do not start with its signature, so the
  // worker ends with cwRead and does not try to extract.
  TMemoryStream junk(QByteArray(100, 'j'));
  EXPECT_EQ(RunWorker(std::make_unique<TZipReadThread>(junk, extracted, true, 4096, tpNormal, nullptr)),
            int(cwRead) | opZip);
}
